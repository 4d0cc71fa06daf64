// Vidurara: a ring around the mouse pointer for presentations.
// CPU of GNOME Shell and of a client of the companion extension while the pointer
// rests, with an image shown: run inside tests/gnome-session.sh, which names the
// shell's process. Without the extension on the bus it measures the shell alone.
//   bench_gnome_idle [SECONDS [no-image]]
#include "GnomeShellClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// User and system time of a process so far, in seconds.
double cpuSeconds(const QByteArray &pid) {
  QFile stat(QByteArrayLiteral("/proc/") + pid + QByteArrayLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray line = stat.readAll();
  // Fields after the command name, which is in parentheses and may hold spaces.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QByteArray shell = qgetenv("VIDURARA_TEST_SHELL_PID");
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
  const bool image = argc <= 2 || QByteArray(argv[2]) != "no-image";

  platform::GnomeShellClient client;
  // The extension serves a registered program only.
  const bool extension =
      client.available() &&
      client.registerProgram() == platform::GnomeShellClient::Registration::Registered;
  int reports = 0;
  QObject::connect(&client, &platform::GnomeShellClient::pointerChanged, [&reports] { ++reports; });
  if (extension && image) {
    QImage ring(96, 96, QImage::Format_ARGB32_Premultiplied);
    ring.fill(0x80ff0000);
    client.showImage(QPoint(448, 348), QPoint(48, 48), ring);
  }

  double shellStart = 0, selfStart = 0;
  QElapsedTimer wall;
  // A moment for the start-up to settle, then the span measured.
  QTimer::singleShot(10000, [&] {
    shellStart = cpuSeconds(shell);
    selfStart = cpuSeconds(self);
    wall.start();
    QTimer::singleShot(seconds * 1000, [&] {
      const double span = wall.elapsed() / 1000.0;
      const double shellPct = 100 * (cpuSeconds(shell) - shellStart) / span;
      const double selfPct = 100 * (cpuSeconds(self) - selfStart) / span;
      std::printf("pointer still %.0f s, extension %s%s: gnome-shell %.2f %%, client %.2f %%, "
                  "together %.2f %% of a core; %d reports\n",
                  span, extension ? "enabled" : "not installed",
                  extension && image ? ", image shown" : "", shellPct, selfPct, shellPct + selfPct,
                  reports);
      QCoreApplication::quit();
    });
  });
  return QCoreApplication::exec();
}
