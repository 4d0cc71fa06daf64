// Vidurara: a ring around the mouse pointer for presentations.
// The running program and GNOME Shell while the pointer moves with the ring shown: run
// inside tests/gnome-session.sh with the extension, which names the shell's process.
// For 10 s the pointer moves in a circle through the compositor's remote desktop
// service (500 relative moves, one turn every 2 s); then it is moved 200 times to a
// random place nearby, and once the compositor has taken each move the shell is asked
// (through its Eval) whether the ring is centred on the pointer, until it is. While the
// pointer moves in the circle, the shell itself checks each frame it paints: is the
// ring centred on the pointer position of the last motion it handled before painting?
//
//   bench_gnome_tracking PROGRAM
//
// Prints the CPU of the program and of the shell in percent of one core, the program's
// wake-ups (voluntary context switches of all its threads, and of its GUI thread alone)
// in the 10 s, and the median, 90th percentile and largest time from a move until the
// ring is seen on the pointer, and how many frames painted during the circle showed the
// ring off the pointer. Figures only; it never fails on a slow machine.
#include "GnomeBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace gnometest;
using namespace gnomebench;

namespace {

double percentile(QList<double> v, double p) {
  if (v.isEmpty())
    return -1;
  std::sort(v.begin(), v.end());
  return v[std::min<qsizetype>(v.size() - 1, qsizetype(std::ceil(p * double(v.size()))) - 1)];
}

// Checks in the shell, at every frame painted from now on, whether the ring's image is
// centred on the pointer where the shell's last motion event put it: a look through Eval
// costs more than a frame of lag would, and waits behind the frame being painted.
void watchFrames() {
  shellEval(QStringLiteral(
      "(() => { const C = imports.gi.Clutter; const w = global.__viduraraFrames = { frames: 0, "
      "off: 0, x: null, y: null }; w.motion = global.stage.connect('captured-event', (s, e) => "
      "{ if (e.type() === C.EventType.MOTION) [w.x, w.y] = e.get_coords(); return "
      "C.EVENT_PROPAGATE; }); w.paint = global.stage.connect('after-paint', () => { if (w.x "
      "=== null) return; const a = Main.layoutManager.uiGroup.get_children().find(c => "
      "c.visible && c.content instanceof imports.gi.St.ImageContent); ++w.frames; if (!a || "
      "Math.abs(a.x + a.width / 2 - w.x) > 1.5 || Math.abs(a.y + a.height / 2 - w.y) > 1.5) "
      "++w.off; }); })()"));
}

// Frames painted since watchFrames(), and of those with the ring off the pointer.
QPair<int, int> framesWatched() {
  const QStringList f =
      shellEval(
          QStringLiteral("(() => { const w = global.__viduraraFrames; "
                         "global.stage.disconnect(w.motion); global.stage.disconnect(w.paint); "
                         "return w.frames + ' ' + w.off; })()"))
          .remove(QLatin1Char('"'))
          .split(QLatin1Char(' '));
  return {f.value(0).toInt(), f.value(1).toInt()};
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_gnome_tracking PROGRAM\n");
    return 2;
  }
  const qint64 shell = qEnvironmentVariable("VIDURARA_TEST_SHELL_PID").toLongLong();
  RemoteDesktop input;
  if (!input.start() || !movePointerTo(input, QPoint(640, 400))) {
    std::fprintf(stderr, "bench_gnome_tracking: no remote desktop session\n");
    return 1;
  }

  gnomebench::Program program;
  if (!program.start(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "bench_gnome_tracking: no ring on the pointer\n");
    return 1;
  }
  QThread::sleep(3); // started, the shell settled
  const qint64 pid = program.pid();

  // A circle of radius 200, one turn every 100 moves, a move every 20 ms.
  constexpr int moves = 500, steps = 100, radius = 200;
  const qint64 program0 = cpuNs(pid), shell0 = cpuNs(shell), wake0 = wakeups(pid, false),
               gui0 = wakeups(pid, true);
  watchFrames();
  QElapsedTimer wall;
  wall.start();
  QPoint at(radius, 0);
  for (int i = 1; i <= moves; ++i) {
    const double a = 2 * M_PI * (i % steps) / steps;
    const QPoint next(qRound(radius * std::cos(a)), qRound(radius * std::sin(a)));
    input.motion(next.x() - at.x(), next.y() - at.y());
    at = next;
    const qint64 due = qint64(i) * 20;
    if (wall.elapsed() < due)
      QThread::msleep(ulong(due - wall.elapsed()));
  }
  const double seconds = wall.nsecsElapsed() / 1e9;
  const double programPct = (cpuNs(pid) - program0) / 1e7 / seconds;
  const double shellPct = (cpuNs(shell) - shell0) / 1e7 / seconds;
  const qint64 wake = wakeups(pid, false) - wake0, gui = wakeups(pid, true) - gui0;
  const auto [frames, framesOff] = framesWatched();

  // The ring's lag behind single moves.
  QList<double> lags, looks;
  int missed = 0, firstLook = 0;
  QRandomGenerator random(22);
  QPoint offset = at;
  for (int i = 0; i < 200; ++i) {
    const QPoint next(random.bounded(-150, 151), random.bounded(-150, 151));
    input.motion(next.x() - offset.x(), next.y() - offset.y());
    QElapsedTimer t; // from the compositor's answer: the move is in its queue
    t.start();
    offset = next;
    bool seen = false;
    for (int look = 0; t.elapsed() < 200 && !seen; ++look) {
      QElapsedTimer one;
      one.start();
      seen = ringVsPointer() == QLatin1String("at");
      looks.append(one.nsecsElapsed() / 1e6);
      firstLook += seen && look == 0;
    }
    if (seen)
      lags.append(t.nsecsElapsed() / 1e6);
    else
      ++missed;
    QThread::msleep(20);
  }
  std::printf("pointer moving (%d moves in %.1f s): program %.3f %% of a core, %lld wake-ups "
              "(%lld of its GUI thread); gnome-shell %.2f %%\n",
              moves, seconds, programPct, wake, gui, shellPct);
  std::printf("frames painted while it moved: %d, with the ring off the pointer of the last "
              "motion handled: %d\n",
              frames, framesOff);
  std::printf("ring on the pointer after a move: median %.2f ms, p90 %.2f ms, max %.2f ms, "
              "%d of 200 not within 200 ms; %d of 200 at the first look (a look takes a "
              "median %.2f ms)\n",
              percentile(lags, 0.5), percentile(lags, 0.9), percentile(lags, 1.0), missed,
              firstLook, percentile(looks, 0.5));
  return 0;
}
