// Vidurara: a ring around the mouse pointer for presentations.
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// The write end, for the handler; -1 until the listener exists.
volatile sig_atomic_t wakeFd = -1;

constexpr int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Which of them we handle (the others were ignored by whoever started us); set before
// any handler is installed.
volatile sig_atomic_t handled[std::size(QuitSignals)] = {};

// Only async-signal-safe work here: one byte that wakes the event loop. A full socket
// already holds a wake-up, so a failed write loses nothing. After a SIGTERM or SIGINT
// these two take their default action, so that a second one ends a quit that hangs, as
// in any terminal program. SIGHUP only ever asks: it says that the terminal is gone, and
// at a session's end logind sends it together with SIGTERM, which must not cut short the
// save.
void wake(int signal) {
  const int saved = errno;
  if (signal != SIGHUP) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < std::size(QuitSignals); ++i)
      if (handled[i] && QuitSignals[i] != SIGHUP)
        ::sigaction(QuitSignals[i], &fallback, nullptr);
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &byte, 1);
  errno = saved;
}

} // namespace

void onQuitRequest(QObject *context, std::function<void()> quit) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
    return;
  wakeFd = fds[1];
  auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, quit] {
    char bytes[64];
    while (::read(int(notifier->socket()), bytes, sizeof bytes) > 0) {
    }
    quit();
  });

  struct sigaction action {};
  action.sa_handler = wake;
  // The others wait while the handler runs, and then meet the actions it has set.
  sigemptyset(&action.sa_mask);
  for (int signal : QuitSignals)
    sigaddset(&action.sa_mask, signal);
  // Interrupted system calls resume: the rest of the program never sees EINTR.
  action.sa_flags = SA_RESTART;
  // A signal ignored by whoever started us (nohup, a background job) stays ignored.
  for (std::size_t i = 0; i < std::size(QuitSignals); ++i) {
    struct sigaction previous {};
    handled[i] =
        !(::sigaction(QuitSignals[i], nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN);
  }
  for (std::size_t i = 0; i < std::size(QuitSignals); ++i)
    if (handled[i])
      ::sigaction(QuitSignals[i], &action, nullptr);
}

} // namespace platform
