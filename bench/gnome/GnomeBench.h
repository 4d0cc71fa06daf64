// Vidurara: a ring around the mouse pointer for presentations.
// What the benchmarks inside tests/gnome-session.sh share: a process's CPU, wake-ups and
// memory, and the real program started on the shell's XWayland display.
#pragma once

#include "GnomeSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace gnomebench {

inline QByteArray procFile(qint64 pid, const QString &task, const char *name) {
  QFile f(QStringLiteral("/proc/%1/task/%2/%3").arg(pid).arg(task, QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList tasks(qint64 pid) {
  return QDir(QStringLiteral("/proc/%1/task").arg(pid))
      .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// CPU time of all threads of a process so far, in ns (schedstat: clock ticks count only
// 10 ms steps, too coarse for fractions of a percent).
inline qint64 cpuNs(qint64 pid) {
  qint64 sum = 0;
  for (const QString &task : tasks(pid))
    sum += procFile(pid, task, "schedstat").split(' ').value(0).toLongLong();
  return sum;
}

// A field of /proc/PID/task/TID/status, in its unit.
inline qint64 statusField(qint64 pid, const QString &task, const QByteArray &field) {
  for (const QByteArray &line : procFile(pid, task, "status").split('\n'))
    if (line.startsWith(field + ':'))
      return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Voluntary context switches of all threads, or of the first (the GUI thread) alone.
inline qint64 wakeups(qint64 pid, bool guiThreadOnly) {
  qint64 sum = 0;
  for (const QString &task : guiThreadOnly ? QStringList{QString::number(pid)} : tasks(pid))
    sum += statusField(pid, task, "voluntary_ctxt_switches");
  return sum;
}

inline qint64 residentKb(qint64 pid) { return statusField(pid, QString::number(pid), "VmRSS"); }

inline QString shellEnv(const char *name) {
  return gnometest::shellEval(QStringLiteral("imports.gi.GLib.getenv('%1')").arg(name))
      .remove(QLatin1Char('"'));
}

// "at" when the ring's image is centred on the pointer, "off" when elsewhere, "none"
// when no image shows.
inline QString ringVsPointer() {
  return gnometest::shellEval(
             QStringLiteral(
                 "(() => { const a = Main.layoutManager.uiGroup.get_children().find(c => "
                 "c.visible && c.content instanceof imports.gi.St.ImageContent); if (!a) return "
                 "'none'; const [x, y] = global.get_pointer(); return Math.abs(a.x + a.width / 2 - "
                 "x) <= 1.5 && Math.abs(a.y + a.height / 2 - y) <= 1.5 ? 'at' : 'off'; })()"))
      .remove(QLatin1Char('"'));
}

// The real program with a blue ring of 100 pixels, on the shell's XWayland display, its
// settings in a folder of its own; true once its ring is on the pointer.
class Program {
public:
  bool start(const QString &executable) {
    QFile prefs(config_.filePath(QStringLiteral("vidurara3.txt")));
    if (!prefs.open(QIODevice::WriteOnly))
      return false;
    prefs.write("#Window1Position 70,10\n#MyColor 0,0,255\n#CircleSize 100\n"
                "#CircleLineWidth 6\n#AutoShutOff False\n");
    prefs.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), shellEnv("DISPLAY"));
    env.insert(QStringLiteral("XAUTHORITY"), shellEnv("XAUTHORITY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(executable, {});
    return process_.waitForStarted() &&
           QTest::qWaitFor([] { return ringVsPointer() == QLatin1String("at"); }, 20000);
  }
  ~Program() {
    process_.kill();
    process_.waitForFinished();
  }
  qint64 pid() const { return process_.processId(); }

private:
  QTemporaryDir config_;
  QProcess process_;
};

} // namespace gnomebench
