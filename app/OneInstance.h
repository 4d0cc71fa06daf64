// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

// One running program per user and display. The first start holds a lock file in the
// user's runtime folder and listens on a local socket beside it; a later start finds
// the lock held, asks the running one through the socket to bring its Control Panel
// to the front, and ends. The lock of a program that crashed is taken over (QLockFile
// sees that its process is gone), so a crash never blocks the next start.
class OneInstance final : public QObject {
  Q_OBJECT
public:
  // `display` names the display (platform::displayName()).
  explicit OneInstance(const QString &display);
  ~OneInstance() override;

  // True when this is the only running program: it now holds the lock and listens.
  bool claim();
  // Asks the running program to come to the front; true when it answered.
  bool wakeRunning();

signals:
  // A later start asked for the Control Panel.
  void activationRequested();

private:
  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};
