// Vidurara: a ring around the mouse pointer for presentations.
// A native Wayland window for the GNOME tests: full screen in one known colour, it
// prints "ready" once shown, "press X Y BUTTON" for every button press it gets and
// "wheel" for every turn of the wheel.
#include "ClickTarget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QWheelEvent>

#include <cstdio>

namespace {

class Target : public QRasterWindow {
protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor::fromRgb(clickTargetColour));
    if (!announced_ && isExposed()) {
      announced_ = true;
      std::printf("ready %d %d\n", width(), height());
      std::fflush(stdout);
    }
  }
  void mousePressEvent(QMouseEvent *event) override {
    const QPoint p = event->position().toPoint();
    std::printf("press %d %d %d\n", p.x(), p.y(), static_cast<int>(event->button()));
    std::fflush(stdout);
  }

  void wheelEvent(QWheelEvent *) override {
    std::printf("wheel\n");
    std::fflush(stdout);
  }

private:
  bool announced_ = false;
};

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  Target target;
  target.showFullScreen();
  return QCoreApplication::exec();
}
