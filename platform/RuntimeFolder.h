// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QString>

namespace platform {

// A folder for the program's lock and socket that no other user can write to: the
// session's runtime folder, or else one the program makes for itself in the temporary
// folder. Always an absolute path to a directory, never a link, owned by the user and
// closed to everybody else (mode 0700). Empty when neither can be had; `problem` then
// says why.
QString privateRuntimeFolder(QString *problem);

} // namespace platform
