// Vidurara: a ring around the mouse pointer for presentations.
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Empty when `path` is private to us; otherwise why not. lstat: a link is refused, since
// whoever may change the link decides where it leads.
QString whyNotPrivate(const QString &path) {
  if (path.isEmpty())
    return QStringLiteral("the session has no usable runtime folder");
  if (!QDir::isAbsolutePath(path))
    return QStringLiteral("\"%1\" is not an absolute path").arg(path);
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(st.st_mode))
    return QStringLiteral("%1 is a link").arg(path);
  if (!S_ISDIR(st.st_mode))
    return QStringLiteral("%1 is not a folder").arg(path);
  if (st.st_uid != ::geteuid())
    return QStringLiteral("%1 belongs to another user").arg(path);
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    return QStringLiteral("%1 is open to other users").arg(path);
  return {};
}

} // namespace

QString privateRuntimeFolder(QString *problem) {
  // Qt answers nothing when the session has no runtime folder and the one it would use
  // in the temporary folder belongs to someone else.
  const QString session = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString sessionProblem = whyNotPrivate(session);
  if (sessionProblem.isEmpty())
    return session;
  QString temp = QDir::tempPath();
  if (!QDir::isAbsolutePath(temp))
    temp = QStringLiteral("/tmp");
  const QString own = temp + QStringLiteral("/vidurara-") + QString::number(::geteuid());
  // One that exists already is checked like any other: another user may have made it.
  ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
  const QString ownProblem = whyNotPrivate(own);
  if (ownProblem.isEmpty())
    return own;
  if (problem)
    *problem = sessionProblem + QStringLiteral("; ") + ownProblem;
  return {};
}

} // namespace platform
