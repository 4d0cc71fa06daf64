// Vidurara: a ring around the mouse pointer for presentations.
#include "DevicePixels.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {
// A point between or beyond monitors maps through the primary screen. The result is null only when
// Qt has no screen.
QScreen *screenAt(QPoint logical) {
  QScreen *screen = QGuiApplication::screenAt(logical);
  return screen ? screen : QGuiApplication::primaryScreen();
}
} // namespace

// 1.0 without any screen, so callers never scale by zero.
qreal devicePixelRatioAt(QPoint logical) {
  const QScreen *screen = screenAt(logical);
  return screen ? screen->devicePixelRatio() : 1.0;
}

// Scales the offset from the screen's origin, which stays fixed. With origin (1920,0), ratio 2 and
// point (2020,50): (1920,0)+(200,100) gives (2120,100).
QPoint ScreenMapping::toDevice(QPoint point) const {
  return ratio == 1.0 ? point : origin + (QPointF(point - origin) * ratio).toPoint();
}

// The inverse of toDevice. Rounding in toPoint can put a round trip one pixel off at fractional
// ratios.
QPoint ScreenMapping::fromDevice(QPoint point) const {
  return ratio == 1.0 ? point : origin + (QPointF(point - origin) / ratio).toPoint();
}

namespace {
// A null screen gives the identity mapping: origin (0,0), ratio 1.
ScreenMapping mappingOf(const QScreen *screen) {
  ScreenMapping mapping;
  if (screen) {
    mapping.origin = screen->geometry().topLeft();
    mapping.ratio = screen->devicePixelRatio();
  }
  return mapping;
}
} // namespace

QPoint toDevicePixels(QPoint logical) { return mappingOf(screenAt(logical)).toDevice(logical); }

QPoint fromDevicePixels(QPoint device) {
  const auto screens = QGuiApplication::screens();
  QScreen *found = QGuiApplication::primaryScreen();
  for (QScreen *screen : screens) {
    const QRect g = screen->geometry();
    // A screen's device rectangle keeps its logical top-left corner and scales only its size. The
    // first screen in Qt's list that holds the point wins, or else the primary.
    if (QRect(g.topLeft(), g.size() * screen->devicePixelRatio()).contains(device)) {
      found = screen;
      break;
    }
  }
  return mappingOf(found).fromDevice(device);
}

ScreenMapping screenMappingAt(QPoint logical) {
  ScreenMapping mapping;
  const QScreen *chosen = screenAt(logical);
  if (!chosen)
    return mapping;
  // Both functions take the first screen of the list that holds the point.
  QRegion logicalTaken, deviceTaken;
  // Removing what earlier screens already claim leaves each region only the points that the
  // first-match rule really sends through this screen.
  for (const QScreen *screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const QRect device(g.topLeft(), g.size() * screen->devicePixelRatio());
    if (screen == chosen) {
      mapping = mappingOf(screen);
      mapping.logical = QRegion(g) - logicalTaken;
      mapping.device = QRegion(device) - deviceTaken;
      break;
    }
    logicalTaken += g;
    deviceTaken += device;
  }
  return mapping;
}

} // namespace platform
