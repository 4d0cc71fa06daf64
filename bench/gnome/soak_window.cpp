// Vidurara: a ring around the mouse pointer for presentations.
// The control window of the GNOME memory soak: a plain X11 window on the shell's XWayland
// display, of the Control Panel's kind (a menu bar and one bold button), whose button
// says "Hide" after Control+Shift and "Show" after Alt+Shift, typed into it. It repaints
// as the Control Panel does over the same chords, with no ring and no extension client.
// Prints "ready" once shown.
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>

namespace {

class Window : public QMainWindow {
public:
  Window() {
    setWindowTitle(QStringLiteral("Soak control"));
    for (const char *title : {"File", "Check for Update", "Vidurara Help", "Vidurara"})
      menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    auto *content = new QWidget(this);
    content->setFixedSize(100, 64);
    setCentralWidget(content);
    button_ = new QPushButton(QStringLiteral("Hide"), content);
    button_->setGeometry(14, 14, 60, 20);
    QFont bold = button_->font();
    bold.setBold(true);
    button_->setFont(bold);
    button_->setFocusPolicy(Qt::NoFocus);
  }

protected:
  void keyPressEvent(QKeyEvent *event) override {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods.testFlag(Qt::ShiftModifier) && mods.testFlag(Qt::ControlModifier))
      button_->setText(QStringLiteral("Hide"));
    else if (mods.testFlag(Qt::ShiftModifier) && mods.testFlag(Qt::AltModifier))
      button_->setText(QStringLiteral("Show"));
  }
  void showEvent(QShowEvent *) override {
    std::printf("ready\n");
    std::fflush(stdout);
  }

private:
  QPushButton *button_ = nullptr;
};

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Window window;
  window.move(70, 10);
  window.show();
  window.raise();
  window.activateWindow();
  return QApplication::exec();
}
