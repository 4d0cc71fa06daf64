// Vidurara: a ring around the mouse pointer for presentations.
// What the tests in the private headless GNOME Shell (tests/gnome-session.sh) share:
// input made by the compositor's remote desktop service, the screen read back through
// the shell's screenshot service, and a look inside the shell.
#pragma once

#include "ClickTarget.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

namespace gnometest {

// The Wayland window of another application that the tests look at and click through
// to, full screen on the first monitor, the desktop on the others in its colour: one
// line in `presses` for each press it gets.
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
    const QString background = QStringLiteral("org.gnome.desktop.background");
    for (const QStringList &setting :
         {QStringList{QStringLiteral("picture-options"), QStringLiteral("none")},
          QStringList{QStringLiteral("color-shading-type"), QStringLiteral("solid")},
          QStringList{QStringLiteral("primary-color"), QColor::fromRgb(clickTargetColour).name()}})
      if (QProcess::execute(QStringLiteral("gsettings"),
                            QStringList{QStringLiteral("set"), background} + setting) != 0)
        return false;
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
  bool motion(double dx, double dy) {
    return call(QStringLiteral("NotifyPointerMotionRelative"), {dx, dy});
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

// Test-only look inside the shell (it answers with --unsafe-mode only).
inline QString shellEval(const QString &code) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
      QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
  message.setArguments({code});
  const QList<QVariant> reply = QDBusConnection::sessionBus().call(message).arguments();
  return reply.value(0).toBool() ? reply.value(1).toString() : QString();
}

// The shell's screenshots take areas in the units of its own interface: stage pixels
// divided by the scale it draws the interface at (the primary monitor's in mutter's
// physical layout, 1 in the logical one).
inline int interfaceScale() {
  static int scale = 0;
  if (scale == 0)
    scale = shellEval(QStringLiteral(
                          "imports.gi.St.ThemeContext.get_for_stage(global.stage).scale_factor"))
                .toInt();
  return scale > 0 ? scale : 1;
}

// The part of the stage given (stage pixels), as the shell draws it, in the pixels of
// the monitors it is on (null when the shell refused), read back through its
// screenshot service.
inline QImage screenshot(const QRect &area) {
  static QTemporaryDir shots;
  const QString file = shots.filePath(QStringLiteral("shot.png"));
  const int ui = interfaceScale();
  const int left = area.left() / ui, top = area.top() / ui;
  const int right = (area.right() + ui) / ui, bottom = (area.bottom() + ui) / ui;
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
  message.setArguments({left, top, right - left, bottom - top, false, file});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
  if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
    return {};
  const QImage shot(file);
  // Cut to the area asked for, when the interface's units were coarser.
  const int perStagePixel = shot.width() / ((right - left) * ui);
  if (ui == 1 || perStagePixel < 1)
    return shot;
  const QPoint offset = area.topLeft() - QPoint(left, top) * ui;
  return shot.copy(QRect(offset * perStagePixel, area.size() * perStagePixel));
}

// A monitor as tests/gnome-session.sh made it: its place in stage pixels, its scale,
// and how many of its pixels one stage pixel covers.
struct Monitor {
  QRect stage;
  int scale = 1;
  int pixelsPerStagePixel = 1;
};

// The session's monitors, left to right, from what tests/gnome-session.sh was told.
inline QList<Monitor> monitors() {
  const bool logical = qgetenv("VIDURARA_GNOME_LAYOUT") == "logical";
  QList<Monitor> list;
  int x = 0;
  for (const QByteArray &m : qgetenv("VIDURARA_GNOME_MONITORS").split(' ')) {
    const QList<QByteArray> sizeScale = m.split('@');
    const QList<QByteArray> size = sizeScale[0].split('x');
    if (size.size() != 2)
      continue;
    Monitor monitor;
    monitor.scale = sizeScale.size() > 1 ? sizeScale[1].toInt() : 1;
    monitor.pixelsPerStagePixel = logical ? monitor.scale : 1;
    const int ratio = monitor.pixelsPerStagePixel;
    monitor.stage = QRect(x, 0, size[0].toInt() / ratio, size[1].toInt() / ratio);
    x += monitor.stage.width();
    list.append(monitor);
  }
  return list;
}

// The monitors with the second one at the other of scales 1 and 2, as many pixels
// large (its stage size changes in the logical layout).
inline QList<Monitor> secondAtOtherScale(QList<Monitor> layout) {
  Monitor &second = layout[1];
  const QSize pixels = second.stage.size() * second.pixelsPerStagePixel;
  second.scale = 3 - second.scale;
  second.pixelsPerStagePixel = qgetenv("VIDURARA_GNOME_LAYOUT") == "logical" ? second.scale : 1;
  second.stage.setSize(pixels / second.pixelsPerStagePixel);
  return layout;
}

// Lays the session's virtual monitors out as given, left to right, until the next
// change, as the display settings do before asking to keep a change.
inline bool applyMonitors(const QList<Monitor> &layout) {
  const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
  const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
  const QDBusMessage state = QDBusConnection::sessionBus().call(
      QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCurrentState")));
  if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
    return false;
  QStringList logical;
  for (qsizetype i = 0; i < layout.size(); ++i) {
    const Monitor &m = layout[i];
    const QSize pixels = m.stage.size() * m.pixelsPerStagePixel;
    logical << QStringLiteral("(%1, %2, %3.0, uint32 0, %4, [('Meta-%5', '%6x%7@60.000', "
                              "@a{sv} {})])")
                   .arg(m.stage.x())
                   .arg(m.stage.y())
                   .arg(m.scale)
                   .arg(i == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(i)
                   .arg(pixels.width())
                   .arg(pixels.height());
  }
  QProcess gdbus;
  gdbus.start(QStringLiteral("gdbus"),
              {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
               service, QStringLiteral("--object-path"), path, QStringLiteral("--method"),
               service + QStringLiteral(".ApplyMonitorsConfig"),
               QString::number(state.arguments()[0].toUInt()), QStringLiteral("1"),
               QLatin1Char('[') + logical.join(QStringLiteral(", ")) + QLatin1Char(']'),
               QStringLiteral("@a{sv} {}")});
  return gdbus.waitForFinished() && gdbus.exitStatus() == QProcess::NormalExit &&
         gdbus.exitCode() == 0;
}

// The stage around `at` (stage pixels), `monitorPixels` of the monitor's pixels each
// way and no further than the monitor, in its pixels (the shell's screenshots are),
// with `at` in those pixels.
struct Shot {
  QImage image;
  QPoint at;
};
inline Shot shootAround(QPoint at, int monitorPixels, const Monitor &monitor) {
  const int ratio = monitor.pixelsPerStagePixel;
  const int half = (monitorPixels + ratio - 1) / ratio;
  const QRect area = QRect(at - QPoint(half, half), QSize(2 * half, 2 * half)) & monitor.stage;
  return {screenshot(area), (at - area.topLeft()) * ratio};
}

// Where the shell has the pointer, in stage pixels.
inline QPoint stagePointer() {
  const QStringList f = shellEval(QStringLiteral("global.get_pointer().slice(0, 2).join(' ')"))
                            .remove(QLatin1Char('"'))
                            .split(QLatin1Char(' '));
  return f.size() == 2 ? QPoint(f[0].toInt(), f[1].toInt()) : QPoint(-1, -1);
}

// Where the shell has the pointer, to a fraction of a stage pixel. The cursor tracker
// belongs to the display up to mutter 47 and to the back end from 48 on.
inline QPointF exactStagePointer() {
  const QStringList f =
      shellEval(QStringLiteral("(() => { const t = global.backend.get_cursor_tracker?.() ?? "
                               "imports.gi.Meta.CursorTracker.get_for_display(global.display); "
                               "const [p] = t.get_pointer(); return p.x + ' ' + p.y; })()"))
          .remove(QLatin1Char('"'))
          .split(QLatin1Char(' '));
  return f.size() == 2 ? QPointF(f[0].toDouble(), f[1].toDouble()) : QPointF(-1, -1);
}

// Moves the pointer to `to` (stage pixels) and waits until the shell has it there. In
// the physical layout mutter multiplies motion by the scale of the monitor under the
// pointer, and a motion into a monitor of another scale lands elsewhere or nowhere:
// the pointer goes to the monitor's edge, steps two pixels across, and goes on at the
// next monitor's scale.
inline bool movePointerTo(RemoteDesktop &input, QPoint to) {
  const QList<Monitor> all = monitors();
  QDeadlineTimer deadline(10000); // a few legs, each read back, on a loaded machine
  QPointF from = exactStagePointer();
  while (from != QPointF(to)) {
    const QPoint pixel(qFloor(from.x()), qFloor(from.y()));
    QPointF motion = QPointF(to) - from;
    for (const Monitor &m : all) {
      if (!m.stage.contains(pixel))
        continue;
      const qreal factor = qreal(m.scale) / m.pixelsPerStagePixel;
      const QPointF edge(qBound(m.stage.left(), to.x(), m.stage.right()),
                         qBound(m.stage.top(), to.y(), m.stage.bottom()));
      const auto toward = [](qreal a, qreal b) { return a < b ? 2.0 : a > b ? -2.0 : 0.0; };
      motion = from != edge ? (edge - from) / factor
                            : QPointF(toward(from.x(), to.x()), toward(from.y(), to.y()));
    }
    if (!input.motion(motion.x(), motion.y()))
      return false;
    const QPointF before = from;
    while ((from = exactStagePointer()) == before) {
      if (deadline.hasExpired())
        return false;
      QTest::qWait(20);
    }
  }
  return stagePointer() == to;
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
