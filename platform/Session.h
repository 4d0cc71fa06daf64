// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QString>

namespace platform {

// The display this program shows on, as a name fit for a file name ("x11-0" for the
// X display :0): one running program per user and display.
QString displayName();

// True where the desktop shows one menu bar for the whole application at the top of the
// screen (macOS); elsewhere each window carries its own.
bool applicationMenuBar();

// Called before the QApplication exists: picks the Qt platform plugin this program
// needs (XWayland under a Wayland session).
void prepareApplication();

} // namespace platform
