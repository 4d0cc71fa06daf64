// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <functional>

class QObject;

namespace platform {

// The operating system's requests to end the program (on POSIX: SIGTERM at logout,
// SIGINT from Ctrl+C, SIGHUP when the terminal closes) call `quit` on the event loop of
// the calling thread, never inside a signal handler. After a SIGTERM or SIGINT these two
// take their default action, so that a second one ends the program at once, also when
// the quit hangs; SIGHUP (which logind sends together with SIGTERM at a session's end)
// only ever asks. Called once, on the GUI thread, after the application object exists;
// `context` owns the listener. Where there are no such signals this does nothing.
void onQuitRequest(QObject *context, std::function<void()> quit);

} // namespace platform
