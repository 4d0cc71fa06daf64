// Vidurara: a ring around the mouse pointer for presentations.
#include "OneInstance.h"

#include "RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

// What a later start sends, and what the running program answers once it has acted.
constexpr char Request[] = "raise\n";
constexpr char Answer[] = "ok\n";
// How long a later start keeps trying: the running program may be starting itself.
constexpr int PatienceMs = 5000;

} // namespace

OneInstance::OneInstance(const QString &display) {
  // Only a folder that no one else can write to: in a shared one another user could plant
  // the socket and take a later start's request, or hold the lock.
  const QString folder = platform::privateRuntimeFolder(&noFolder_);
  if (!folder.isEmpty()) {
    const QString base = QDir(folder).filePath(QStringLiteral("vidurara-") + display);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Never stale by age: a program may run for days. A dead owner makes it stale.
    lock_->setStaleLockTime(0);
  }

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
  if (lock_ && lock_->isLocked())
    lock_->unlock();
}

bool OneInstance::claim() {
  // Without a lock that guards, every start runs: better two rings than none.
  if (!lock_) {
    std::fprintf(
        stderr,
        "vidurara: no private folder for the lock (%s); another start will not find this one\n",
        qPrintable(noFolder_));
    return true;
  }
  if (!lock_->tryLock(0)) {
    if (lock_->error() == QLockFile::LockFailedError)
      return false;
    std::fprintf(stderr, "vidurara: cannot make %s; another start will not find this one\n",
                 QFile::encodeName(lockPath_).constData());
    return true;
  }
  // Holding the lock, a socket left behind by a program that crashed is ours to remove.
  QLocalServer::removeServer(socketPath_);
  if (!server_.listen(socketPath_)) {
    // A lock nobody answers behind would tell every later start that we hang.
    std::fprintf(stderr,
                 "vidurara: cannot listen at %s: %s; another start will not find this one\n",
                 QFile::encodeName(socketPath_).constData(), qPrintable(server_.errorString()));
    lock_->unlock();
  }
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

void OneInstance::tellNoAnswer() {
  const QString text =
      QStringLiteral("Vidurara is already running on this display but does not answer.\n\n"
                     "End it (in a terminal: pkill -x vidurara), then start Vidurara again.");
  std::fprintf(stderr, "vidurara: %s\n",
               qPrintable(QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" "))));
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Vidurara does not answer"), text,
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("noAnswer"));
  box.exec();
}
