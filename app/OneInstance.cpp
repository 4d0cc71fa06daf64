// Vidurara: a ring around the mouse pointer for presentations.
#include "OneInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

// What a later start sends, and what the running program answers once it has acted.
constexpr char Request[] = "raise\n";
constexpr char Answer[] = "ok\n";
// How long a later start keeps trying: the running program may be starting itself.
constexpr int PatienceMs = 5000;

} // namespace

OneInstance::OneInstance(const QString &display) {
  // Qt makes the runtime folder (mode 0700) when the session has none.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString base = QDir(folder).filePath(QStringLiteral("vidurara-") + display);
  lockPath_ = base + QStringLiteral(".lock");
  socketPath_ = base + QStringLiteral(".socket");
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // Never stale by age: a program may run for days. A dead owner makes it stale.
  lock_->setStaleLockTime(0);

  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine())
          return;
        const bool asked = peer->readLine().trimmed() == QByteArray(Request).trimmed();
        if (asked)
          emit activationRequested();
        peer->write(asked ? Answer : "?\n");
        peer->disconnectFromServer();
      });
    }
  });
}

OneInstance::~OneInstance() {
  server_.close();
  if (lock_->isLocked())
    lock_->unlock();
}

bool OneInstance::claim() {
  if (!lock_->tryLock(0))
    // A runtime folder that takes no file guards nothing: then every start runs.
    return lock_->error() != QLockFile::LockFailedError;
  // Holding the lock, a socket left behind by a program that crashed is ours to remove.
  QLocalServer::removeServer(socketPath_);
  server_.listen(socketPath_);
  return true;
}

bool OneInstance::wakeRunning() {
  const QDeadlineTimer deadline(PatienceMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected(int(deadline.remainingTime()))) {
      socket.write(Request);
      if (socket.waitForBytesWritten(int(deadline.remainingTime())) &&
          socket.waitForReadyRead(int(deadline.remainingTime())))
        return socket.readLine() == Answer;
      return false;
    }
    // The running program holds the lock but may not listen yet.
    QThread::msleep(50);
  }
  return false;
}
