// Vidurara: a ring around the mouse pointer for presentations.
// A program whose orderly quit hangs: it takes the operating system's quit requests as
// the program does, says "ready", and on the first request says "quitting" and then
// blocks for good, as a quit stuck on a dead file system or display would.
#include "QuitSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  platform::onQuitRequest(&app, [] {
    std::puts("quitting");
    std::fflush(stdout);
    for (;;)
      ::pause();
  });
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}
