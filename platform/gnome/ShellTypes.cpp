// Vidurara: a ring around the mouse pointer for presentations.
#include "ShellTypes.h"

#include <QDBusMetaType>

namespace platform {

// Writes the six fields in the interface's (iiiidd) order; the reading operator below must take
// them in this same order, or every monitor after the first is misread.
QDBusArgument &operator<<(QDBusArgument &arg, const ShellMonitorRecord &m) {
  arg.beginStructure();
  arg << m.x << m.y << m.width << m.height << m.scale << m.ratio;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ShellMonitorRecord &m) {
  arg.beginStructure();
  arg >> m.x >> m.y >> m.width >> m.height >> m.scale >> m.ratio;
  arg.endStructure();
  return arg;
}

// The function-local static runs the lambda on the first call only, even when several threads call
// at once; later calls register nothing again.
void registerShellTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<ShellMonitorRecord>();
    qDBusRegisterMetaType<QList<ShellMonitorRecord>>();
    qDBusRegisterMetaType<QList<QRect>>();
    return true;
  }();
  Q_UNUSED(registered);
}

} // namespace platform
