// Vidurara: a ring around the mouse pointer for presentations.
#include "NativeInterface.h"

#include "DevicePixels.h"

namespace platform {

qreal NativeInterface::scaleAt(QPoint logical) const { return devicePixelRatioAt(logical); }

} // namespace platform
