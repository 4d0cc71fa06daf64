// Vidurara: a ring around the mouse pointer for presentations.
#include "QuitSignals.h"

namespace platform {

// No POSIX signals here: the session's own close requests reach the windows.
void onQuitRequest(QObject *, std::function<void()>) {}

} // namespace platform
