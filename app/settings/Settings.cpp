// Vidurara: a ring around the mouse pointer for presentations.
#include "Module1.h"
#include "SettingsChanged.h"
#include "prefModule.h"

SettingsNotifier &settingsNotifier() {
  static SettingsNotifier notifier;
  return notifier;
}
