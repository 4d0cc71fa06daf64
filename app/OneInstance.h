// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

// One running program per user and display. The first start holds a lock file in a
// folder private to the user (platform::privateRuntimeFolder) and listens on a local
// socket beside it; a later start finds
// the lock held, asks the running one through the socket to bring its Control Panel
// to the front, and ends. The lock of a program that crashed is taken over (QLockFile
// sees that its process is gone), so a crash never blocks the next start.
class OneInstance final : public QObject {
  Q_OBJECT
public:
  // `display` names the display (platform::displayName()).
  explicit OneInstance(const QString &display);
  ~OneInstance() override;

  // True when this start is to run: it now holds the lock and listens, or, where no
  // private folder, lock or socket can be had, runs unguarded (said on stderr).
  bool claim();
  // Asks the running program to come to the front; true when it answered.
  bool wakeRunning();
  // Says, in a message box and on stderr, that the running program does not answer and
  // what to do. Returns when the user has answered the box.
  static void tellNoAnswer();

signals:
  // A later start asked for the Control Panel.
  void activationRequested();

private:
  QString lockPath_;
  QString socketPath_;
  QString noFolder_; // why there is no private folder
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};
