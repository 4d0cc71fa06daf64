// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>

// The settings stay plain values that their writers set directly. A writer outside the
// tracking loop (the Preferences window) then calls settingsChanged(), so that the
// ring, which sleeps while nothing moves, shows the change at once.
class SettingsNotifier : public QObject {
  Q_OBJECT
signals:
  void changed();
};

SettingsNotifier &settingsNotifier();

inline void settingsChanged() { emit settingsNotifier().changed(); }
