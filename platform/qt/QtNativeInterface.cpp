// Vidurara: a ring around the mouse pointer for presentations.
#include "QtNativeInterface.h"

#include "OverlaySurface.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {
// Shows nothing and catches nothing.
class NoOverlaySurface final : public OverlaySurface {
public:
  bool translucent() override { return true; }
  void show() override {}
  void showImage(const QImage &, QPoint, QPoint, const QRegion &, const QRegion &) override {}
  void moveImage(QPoint) override {}
  void hideImage() override {}
  void setClickable(const QRegion &) override {}
};
} // namespace

std::unique_ptr<OverlaySurface> QtNativeInterface::createOverlaySurface(QPoint at) {
  if (!overlays_)
    return std::make_unique<NoOverlaySurface>();
  return NativeInterface::createOverlaySurface(at);
}

InputState QtNativeInterface::queryInput() {
  InputState s;
  s.pointer = QCursor::pos();
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  s.control = mods & Qt::ControlModifier;
  s.shift = mods & Qt::ShiftModifier;
  s.alt = mods & Qt::AltModifier;
  s.mouseButton = QGuiApplication::mouseButtons() != Qt::NoButton;
  return s;
}

namespace {
// An empty mask means "no mask" to Qt, the whole window: nothing is a pixel outside it.
QRegion maskOf(const QRegion &region) { return region.isEmpty() ? QRegion(-1, -1, 1, 1) : region; }
} // namespace

void QtNativeInterface::setInputRegion(QWindow *window, const QRegion &region) {
  // Qt has no separate input shape: the mask shapes both what shows and what is hit.
  if (window)
    window->setMask(maskOf(region));
}

void QtNativeInterface::setVisibleRegion(QWindow *window, const QRegion &region, bool whole) {
  if (window)
    window->setMask(whole ? QRegion() : maskOf(region));
}

void QtNativeInterface::raise(QWindow *window) {
  if (window)
    window->raise();
}

void QtNativeInterface::setGeometry(QWindow *window, const QRect &geometry, bool raise) {
  if (!window)
    return;
  const qreal ratio = window->devicePixelRatio();
  window->setGeometry(
      QRect(fromDevicePixels(geometry.topLeft()), (QSizeF(geometry.size()) / ratio).toSize()));
  if (raise)
    window->raise();
}

} // namespace platform
