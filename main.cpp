// Vidurara: a ring around the mouse pointer for presentations.
#include "App.h"
#include "OneInstance.h"
#include "Session.h"

#include <QTimer>

int main(int argc, char *argv[]) {
  // The program reads no command line: Qt is given the program name only.
  (void)argc;
  int qtArgc = 1;
  char *qtArgv[] = {argv[0], nullptr};

  platform::prepareApplication();
  App app(qtArgc, qtArgv);
  // A second start on the same display brings the running program's Control Panel to
  // the front and ends; it never reads nor writes the preferences. When the running one
  // does not answer, the user is told what to do, and the start fails.
  OneInstance instance(platform::displayName());
  if (!instance.claim()) {
    if (instance.wakeRunning())
      return 0;
    OneInstance::tellNoAnswer();
    return 1;
  }
  QObject::connect(&instance, &OneInstance::activationRequested, &app, &App::BringToFront);
  app.InstallMenuBar();
  QTimer::singleShot(0, &app, &App::Event_Open);
  const int code = app.exec();
  app.Finalise();
  return code;
}
