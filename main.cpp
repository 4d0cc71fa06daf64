// Vidurara: a ring around the mouse pointer for presentations.
#include "App.h"
#include "NativeInterface.h"
#include "OneInstance.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
  // The program reads no command line: Qt is given the program name only.
  (void)argc;
  int qtArgc = 1;
  char *qtArgv[] = {argv[0], nullptr};

  platform::prepareApplication();
  App app(qtArgc, qtArgv);
  // A second start on the same display brings the running program's Control Panel to
  // the front and ends; it never reads nor writes the preferences.
  OneInstance instance(platform::displayName());
  if (!instance.claim()) {
    if (!instance.wakeRunning())
      std::fprintf(stderr, "vidurara: already running on this display, but it did not answer\n");
    return 0;
  }
  QObject::connect(&instance, &OneInstance::activationRequested, &app, &App::BringToFront);
  app.InstallMenuBar();
  QTimer::singleShot(0, &app, &App::Event_Open);
  const int code = app.exec();
  app.Finalise();
  return code;
}
