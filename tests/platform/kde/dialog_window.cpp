// Vidurara: a ring around the mouse pointer for presentations.
// A native Wayland window of 400x300 pixels in one known colour, standing in for the
// system's dialogs that cannot run here: KWin knows a window by the file name of its
// executable and by its application id, the first argument when given. It prints
// "ready" once shown, and minimizes itself when it reads "minimize" on its input.
#include "DialogWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {

class Dialog : public QRasterWindow {
protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor::fromRgb(dialogWindowColour));
    if (!announced_ && isExposed()) {
      announced_ = true;
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }

private:
  bool announced_ = false;
};

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc > 1)
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
  Dialog dialog;
  dialog.resize(400, 300);
  dialog.show();
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray said;
  QObject::connect(&input, &QSocketNotifier::activated, &dialog, [&] {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    said.append(buffer, n);
    if (said.contains("minimize\n")) {
      said.clear();
      dialog.showMinimized();
    }
  });
  return QCoreApplication::exec();
}
