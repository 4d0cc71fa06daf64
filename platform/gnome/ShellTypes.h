// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QRect>

namespace platform {

// One monitor as the extension's interface gives it, (iiiidd): its place in stage
// pixels, the scale GNOME gives it and its pixels per stage pixel, unchecked.
struct ShellMonitorRecord {
  int x = 0, y = 0, width = 0, height = 0;
  double scale = 0, ratio = 0;
};

QDBusArgument &operator<<(QDBusArgument &arg, const ShellMonitorRecord &monitor);
const QDBusArgument &operator>>(const QDBusArgument &arg, ShellMonitorRecord &monitor);

// Makes the interface's compound types known to Qt's D-Bus, once.
void registerShellTypes();

} // namespace platform

Q_DECLARE_METATYPE(platform::ShellMonitorRecord)
