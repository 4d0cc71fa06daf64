// Vidurara: a ring around the mouse pointer for presentations.
#include "QtOverlaySurface.h"

#include "DevicePixels.h"

#include <QWindow>

namespace platform {

namespace {
// An empty mask means "no mask" to Qt, the whole window: nothing is a pixel outside it.
QRegion maskOf(const QRegion &region) { return region.isEmpty() ? QRegion(-1, -1, 1, 1) : region; }
} // namespace

std::unique_ptr<QtOverlaySurface> QtOverlaySurface::create(QPoint at) {
  std::unique_ptr<QtOverlaySurface> surface(new QtOverlaySurface);
  if (!surface->createWindow(at, overlayFlags()))
    return nullptr;
  return surface;
}

void QtOverlaySurface::setInputRegion(const QRegion &region) {
  // Qt has no separate input shape: the mask shapes both what shows and what is hit.
  window()->setMask(maskOf(region));
}

void QtOverlaySurface::setVisibleRegion(const QRegion &region, bool whole) {
  window()->setMask(whole ? QRegion() : maskOf(region));
}

void QtOverlaySurface::setGeometry(const QRect &geometry) {
  QWindow *w = window();
  const qreal ratio = w->devicePixelRatio();
  w->setGeometry(
      QRect(fromDevicePixels(geometry.topLeft()), (QSizeF(geometry.size()) / ratio).toSize()));
  w->raise();
}

} // namespace platform
