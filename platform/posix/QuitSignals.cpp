// Vidurara: a ring around the mouse pointer for presentations.
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// The write end, for the handler; -1 until the listener exists.
volatile sig_atomic_t wakeFd = -1;

// Only async-signal-safe work here: one byte that wakes the event loop. A full socket
// already holds a wake-up, so a failed write loses nothing.
void wake(int) {
  const int saved = errno;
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
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: the rest of the program never sees EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
}

} // namespace platform
