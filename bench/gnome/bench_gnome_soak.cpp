// Vidurara: a ring around the mouse pointer for presentations.
// GNOME Shell's resident memory over a long run of chords and clicks: run inside
// tests/gnome-session.sh, which names the shell's process, with the running program
// (and its extension) or, given "none", the shell alone with the same input.
//
//   bench_gnome_soak PROGRAM|none [PAIRS [CLICKS [SECONDS [panel]]]]
//
// PAIRS Alt+Shift/Control+Shift pairs (750 unless given) and CLICKS clicks (100) are
// spread evenly over SECONDS (240) through the compositor's remote desktop service,
// with a full-screen Wayland window in front, as a presentation is; with "panel" the
// program's Control Panel stays in front, with the keyboard. Prints the shell's resident
// memory at the start and after each 150 pairs.
#include "GnomeBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace gnometest;
using namespace gnomebench;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_gnome_soak PROGRAM|none [PAIRS [CLICKS [SECONDS]]]\n");
    return 2;
  }
  const QString executable = QString::fromLocal8Bit(argv[1]);
  const int pairs = argc > 2 ? QByteArray(argv[2]).toInt() : 750;
  const int clicks = argc > 3 ? QByteArray(argv[3]).toInt() : 100;
  const int seconds = argc > 4 ? QByteArray(argv[4]).toInt() : 240;
  const bool panelInFront = argc > 5 && QByteArray(argv[5]) == "panel";
  const qint64 shell = qEnvironmentVariable("VIDURARA_TEST_SHELL_PID").toLongLong();
  RemoteDesktop input;
  if (!input.start() || !movePointerTo(input, QPoint(640, 400))) {
    std::fprintf(stderr, "bench_gnome_soak: no remote desktop session\n");
    return 1;
  }
  std::unique_ptr<gnomebench::Program> program;
  if (executable != QLatin1String("none")) {
    program = std::make_unique<gnomebench::Program>();
    if (!program->start(executable)) {
      std::fprintf(stderr, "bench_gnome_soak: no ring on the pointer\n");
      return 1;
    }
  }
  ClickTarget presentation;
  if (!panelInFront && !presentation.start()) {
    std::fprintf(stderr, "bench_gnome_soak: no full-screen window\n");
    return 1;
  }
  QThread::sleep(5); // started, the shell settled
  const char *who =
      program ? panelInFront ? "with the program, its Control Panel in front" : "with the program"
              : "alone";
  const qint64 start = residentKb(shell);
  const QString self = QString::number(shell);
  std::printf("gnome-shell %s: %.1f MB at the start (anonymous %.1f, files %.1f, shared "
              "memory %.1f MB)\n",
              who, start / 1024.0, statusField(shell, self, "RssAnon") / 1024.0,
              statusField(shell, self, "RssFile") / 1024.0,
              statusField(shell, self, "RssShmem") / 1024.0);
  std::fflush(stdout);

  const auto chord = [&input](uint modifier) {
    for (uint key : {modifier, keyShiftL})
      input.key(key, true);
    for (uint key : {keyShiftL, modifier})
      input.key(key, false);
  };
  const int actions = pairs + clicks;
  const double every = actions > 0 ? seconds * 1000.0 / actions : 0;
  QElapsedTimer wall;
  wall.start();
  int pairsDone = 0, clicksDone = 0;
  for (int i = 0; i < actions; ++i) {
    // The clicks spread among the pairs.
    if (clicks > 0 && qint64(clicksDone) * actions < qint64(i) * clicks) {
      input.button(btnLeft, true);
      input.button(btnLeft, false);
      ++clicksDone;
    } else {
      chord(keyAltL);
      chord(keyControlL);
      if (++pairsDone % 150 == 0 || pairsDone == pairs) {
        const qint64 now = residentKb(shell);
        std::printf("gnome-shell %s after %d pairs and %d clicks, %.0f s: %.1f MB (%+.1f MB; "
                    "anonymous %.1f, files %.1f, shared memory %.1f MB)\n",
                    who, pairsDone, clicksDone, wall.elapsed() / 1000.0, now / 1024.0,
                    (now - start) / 1024.0, statusField(shell, self, "RssAnon") / 1024.0,
                    statusField(shell, self, "RssFile") / 1024.0,
                    statusField(shell, self, "RssShmem") / 1024.0);
        std::fflush(stdout);
      }
    }
    const qint64 due = qint64((i + 1) * every);
    if (wall.elapsed() < due)
      QThread::msleep(ulong(due - wall.elapsed()));
  }
  return 0;
}
