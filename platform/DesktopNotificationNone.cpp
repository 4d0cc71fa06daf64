// Vidurara: a ring around the mouse pointer for presentations.
#include "DesktopNotification.h"

namespace platform {

// No session bus here: the line on stderr is all there is.
void notify(const QString &, const QString &) {}

} // namespace platform
