// Vidurara: a ring around the mouse pointer for presentations.
#include "QtNativeInterface.h"

#include "QtOverlaySurface.h"

#include <QCursor>
#include <QGuiApplication>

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

// With overlays off, callers still get a surface whose calls all do nothing, so they never need a
// null check here. QtOverlaySurface::create can itself still return null when the window system
// refuses the window.
std::unique_ptr<OverlaySurface> QtNativeInterface::createOverlaySurface(QPoint at) {
  if (!overlays_)
    return std::make_unique<NoOverlaySurface>();
  return QtOverlaySurface::create(at);
}

// A poll at the moment of the call: the pointer from QCursor, the modifiers asked of the window
// system rather than taken from the last event. Any held button counts as the one mouseButton.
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

} // namespace platform
