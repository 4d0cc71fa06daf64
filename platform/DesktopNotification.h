// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QString>

namespace platform {

// Shows a message in the desktop's notification area (org.freedesktop.Notifications on
// the session bus), where there is one. Never waits for it: it returns at once, also
// when the program is about to end, and a desktop without the service shows nothing.
void notify(const QString &summary, const QString &body);

} // namespace platform
