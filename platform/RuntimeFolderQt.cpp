// Vidurara: a ring around the mouse pointer for presentations.
#include "RuntimeFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

// Without POSIX ownership and modes there is nothing more to check than Qt does.
QString privateRuntimeFolder(QString *problem) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
    return folder;
  if (problem)
    *problem = QStringLiteral("the system names no runtime folder");
  return {};
}

} // namespace platform
