// Vidurara: a ring around the mouse pointer for presentations.
#include "GnomeNativeInterface.h"

#include "OverlaySurface.h"

#include <QImage>
#include <QWindow>

namespace platform {

namespace {

// The shell draws the image in its own layer above every window; it is never reactive,
// so every press reaches the window beneath.
class ShellOverlaySurface final : public OverlaySurface {
public:
  explicit ShellOverlaySurface(GnomeShellClient &client) : client_(client) {
    // The shell restarted or the extension came back: show again what was shown.
    connect(&client_, &GnomeShellClient::availableChanged, this, [this](bool available) {
      if (available && shown_ && !image_.isNull())
        client_.showImage(at_, anchor_, image_);
    });
  }
  ~ShellOverlaySurface() override {
    if (shown_ && !image_.isNull())
      client_.hideImage();
  }

  bool translucent() override { return true; }
  void show() override { shown_ = true; }
  void showImage(const QImage &image, QPoint at, QPoint anchor, const QRegion &,
                 const QRegion &) override {
    image_ = image;
    at_ = at;
    anchor_ = anchor;
    if (shown_)
      client_.showImage(at, anchor, image);
  }
  void moveImage(QPoint at) override {
    if (at == at_ || image_.isNull())
      return;
    at_ = at;
    if (shown_)
      client_.moveImage(at);
  }
  void hideImage() override {
    if (shown_ && !image_.isNull())
      client_.hideImage();
    image_ = QImage();
  }
  void setClickable(const QRegion &) override {}

private:
  GnomeShellClient &client_;
  QImage image_;
  QPoint at_, anchor_;
  bool shown_ = false;
};

} // namespace

std::unique_ptr<GnomeNativeInterface> GnomeNativeInterface::create() {
  std::unique_ptr<GnomeNativeInterface> made(new GnomeNativeInterface);
  if (!made->client_.available())
    return nullptr;
  return made;
}

GnomeNativeInterface::GnomeNativeInterface() {
  connect(&client_, &GnomeShellClient::pointerChanged, this,
          [this](const ShellPointerState &shell) { deliver(fromShell(shell)); });
  connect(&client_, &GnomeShellClient::monitorsChanged, this,
          [this](const QList<ShellMonitor> &monitors) { setMonitors(monitors); });
  monitors_ = client_.queryMonitors();
  // Back after the shell restarted or the extension was enabled again: what changed
  // meanwhile was not reported.
  connect(&client_, &GnomeShellClient::availableChanged, this, [this](bool available) {
    if (!available)
      return;
    setMonitors(client_.queryMonitors());
    ShellPointerState shell;
    if (client_.queryPointer(&shell))
      deliver(fromShell(shell));
  });
}

GnomeNativeInterface::~GnomeNativeInterface() = default;

InputState GnomeNativeInterface::fromShell(const ShellPointerState &shell) {
  InputState state;
  // Under XWayland an X11 client's pixels are the stage's.
  state.pointer = fromDevicePixels(shell.pointer);
  state.control = shell.control;
  state.shift = shell.shift;
  state.alt = shell.alt;
  state.mouseButton = shell.buttons != 0; // any button flashes the ring
  return state;
}

void GnomeNativeInterface::setMonitors(const QList<ShellMonitor> &monitors) {
  if (monitors == monitors_)
    return;
  monitors_ = monitors;
  emit scalesChanged();
}

void GnomeNativeInterface::deliver(const InputState &state) {
  if (haveLast_ && state == last_)
    return;
  last_ = state;
  haveLast_ = true;
  emit inputChanged(state);
}

InputState GnomeNativeInterface::queryInput() {
  // The shell not answering (restarting): the last state it reported.
  ShellPointerState shell;
  return client_.queryPointer(&shell) ? fromShell(shell) : last_;
}

void GnomeNativeInterface::setGeometry(QWindow *window, const QRect &geometry, bool) {
  // XWayland's pixels are the stage's, which are Qt's at the scale GNOME gives X11
  // clients.
  window->setGeometry(geometry);
}

qreal GnomeNativeInterface::scaleAt(QPoint logical) const {
  const QPoint stage = toDevicePixels(logical);
  for (const ShellMonitor &monitor : monitors_)
    if (monitor.stage.contains(stage))
      return monitor.scale;
  return NativeInterface::scaleAt(logical);
}

std::unique_ptr<OverlaySurface> GnomeNativeInterface::createOverlaySurface(QPoint) {
  return std::make_unique<ShellOverlaySurface>(client_);
}

} // namespace platform
