// Vidurara: a ring around the mouse pointer for presentations.
// What the tests in the private headless GNOME Shell (tests/gnome-session.sh) share:
// input made by the compositor's remote desktop service, the screen read back through
// the shell's screenshot service, and a look inside the shell.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace gnometest {

// The Wayland window of another application that the tests look at and click through
// to, full screen: one line in `presses` for each press it gets.
class ClickTarget : public QObject {
public:
  ClickTarget() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
      while (process_.canReadLine())
        presses.append(QString::fromUtf8(process_.readLine()).trimmed());
    });
  }
  ~ClickTarget() override { stop(); }

  // True once the window says it is up; `presses` is then empty.
  bool start() {
    process_.start(QStringLiteral(VIDURARA_CLICK_TARGET), {});
    const bool ready = QTest::qWaitFor(
        [this] { return !presses.filter(QStringLiteral("ready")).isEmpty(); }, 20000);
    presses.clear();
    return ready;
  }
  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  QStringList presses; // "press X Y BUTTON", "wheel"

private:
  QProcess process_;
};

// Linux input codes and X keysyms that the remote desktop service takes.
constexpr int btnLeft = 272, btnRight = 273, btnMiddle = 274;
constexpr uint keyShiftL = 0xffe1, keyControlL = 0xffe3, keyAltL = 0xffe9;

// Pointer, keys and buttons as a remote desktop client makes them: real input events
// through the compositor, seen by every client as a user's.
class RemoteDesktop {
public:
  bool start() {
    QDBusMessage create =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       service, QStringLiteral("CreateSession"));
    const QDBusReply<QDBusObjectPath> path = QDBusConnection::sessionBus().call(create);
    if (!path.isValid())
      return false;
    session_ = path.value().path();
    return call(QStringLiteral("Start"), {});
  }
  bool motion(int dx, int dy) {
    return call(QStringLiteral("NotifyPointerMotionRelative"),
                {static_cast<double>(dx), static_cast<double>(dy)});
  }
  bool button(int code, bool pressed) {
    return call(QStringLiteral("NotifyPointerButton"), {code, pressed});
  }
  bool scroll(int steps) { return call(QStringLiteral("NotifyPointerAxisDiscrete"), {0u, steps}); }
  // Press and release sent together, without waiting for either answer: the
  // compositor gets both before it handles the press.
  void quickClick(int code) {
    for (bool pressed : {true, false})
      send(QStringLiteral("NotifyPointerButton"), {code, pressed});
  }
  // The keys pressed in order and released in reverse, all sent together as above.
  void quickChord(const QList<uint> &keysyms) {
    for (uint keysym : keysyms)
      send(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true});
    for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
      send(QStringLiteral("NotifyKeyboardKeysym"), {*it, false});
  }
  bool key(uint keysym, bool pressed) {
    return call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, pressed});
  }

private:
  QDBusMessage message(const QString &method, const QList<QVariant> &arguments) const {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service, session_, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
    m.setArguments(arguments);
    return m;
  }
  bool call(const QString &method, const QList<QVariant> &arguments) {
    return QDBusConnection::sessionBus().call(message(method, arguments)).type() ==
           QDBusMessage::ReplyMessage;
  }
  void send(const QString &method, const QList<QVariant> &arguments) {
    QDBusConnection::sessionBus().send(message(method, arguments));
  }

  const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
  QString session_;
};

// The screen, or the part of it given, as the shell draws it (null when the shell
// refused), read back through its screenshot service.
inline QImage screenshot(const QRect &area) {
  static QTemporaryDir shots;
  const QString file = shots.filePath(QStringLiteral("shot.png"));
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
  message.setArguments({area.x(), area.y(), area.width(), area.height(), false, file});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
  if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
    return {};
  return QImage(file);
}

// Test-only look inside the shell (it answers with --unsafe-mode only).
inline QString shellEval(const QString &code) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
      QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
  message.setArguments({code});
  const QList<QVariant> reply = QDBusConnection::sessionBus().call(message).arguments();
  return reply.value(0).toBool() ? reply.value(1).toString() : QString();
}

// Where the shell has the pointer, in stage pixels.
inline QPoint stagePointer() {
  const QStringList f = shellEval(QStringLiteral("global.get_pointer().slice(0, 2).join(' ')"))
                            .remove(QLatin1Char('"'))
                            .split(QLatin1Char(' '));
  return f.size() == 2 ? QPoint(f[0].toInt(), f[1].toInt()) : QPoint(-1, -1);
}

// Moves the pointer to `to` (stage pixels) and waits until the shell has it there.
inline bool movePointerTo(RemoteDesktop &input, QPoint to) {
  const QPoint from = stagePointer();
  if (from != to && !input.motion(to.x() - from.x(), to.y() - from.y()))
    return false;
  QDeadlineTimer deadline(5000);
  while (stagePointer() != to) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(20);
  }
  return true;
}

// Enables or disables the companion extension as `gnome-extensions` would.
inline bool extensionCall(const QString &method) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
      QStringLiteral("org.gnome.Shell.Extensions"), method);
  message.setArguments({QStringLiteral("vidurara@vidurara.org")});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace gnometest
