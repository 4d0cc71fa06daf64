// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QPoint>
#include <QRegion>

namespace platform {

// Qt's pixels, in which every position of this program is given, and the window
// system's device pixels, screen by screen. They differ when Qt scales the interface
// (a scale factor or a font resolution above 96 dpi); Qt keeps each screen's origin.
QPoint toDevicePixels(QPoint logical);
QPoint fromDevicePixels(QPoint device);
// The scale of the screen that shows the point given in Qt's pixels (the primary
// screen's where no screen does).
qreal devicePixelRatioAt(QPoint logical);

// One screen's part of that mapping, for a back end that maps points off the GUI thread
// (or in another process) as the two functions above would.
struct ScreenMapping {
  QRegion logical; // Qt's pixels mapped through this screen
  QRegion device;  // device pixels mapped through this screen
  QPoint origin;   // its top-left corner, the same in both
  qreal ratio = 1; // device pixels per Qt pixel
  // A point mapped through this screen alone, as the two functions map it.
  QPoint toDevice(QPoint point) const;
  QPoint fromDevice(QPoint point) const;
};

// The screen through which toDevicePixels and fromDevicePixels map `logical` (Qt's
// pixels), and the points they map through it.
ScreenMapping screenMappingAt(QPoint logical);

} // namespace platform
