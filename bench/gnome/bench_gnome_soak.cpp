// Vidurara: a ring around the mouse pointer for presentations.
// GNOME Shell's resident memory over a long run of chords and clicks: run inside
// tests/gnome-session.sh, which names the shell's process, with the running program
// (and its extension) or, given "none", the shell alone with the same input.
//
//   bench_gnome_soak PROGRAM|none [PAIRS [CLICKS [SECONDS [FRONT]]]]
//
// PAIRS Alt+Shift/Control+Shift pairs (750 unless given) and CLICKS clicks (100) are
// spread evenly over SECONDS (240) through the compositor's remote desktop service.
// FRONT is what the ring is shown over:
//   fullscreen  a full-screen Wayland window, as a presentation is (the default);
//   panel       the program's Control Panel, with the keyboard, its button flipping
//               between "Hide" and "Show" with the chords; alone, a plain X11 window
//               of the same kind that flips its button with the same chords typed
//               into it, so that the two repaint alike;
//   desktop     the desktop's background: the Control Panel minimised; alone, a ring of
//               the shell's own of the same size over it, hidden and shown by the same
//               chords and turned red by the clicks inside the shell, so that the shell
//               repaints the background beneath it alike.
// Prints the shell's resident memory at the start and after each 150 pairs, the frames
// the shell drew, what its JavaScript garbage collection gives back at the end, and last
// "growth over the soak: +N MB (highest +M MB)".
#include "GnomeBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace gnometest;
using namespace gnomebench;

namespace {

// A plain X11 window on the shell's XWayland display; true once it is shown.
bool startControlWindow(QProcess &control) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), shellEnv("DISPLAY"));
  env.insert(QStringLiteral("XAUTHORITY"), shellEnv("XAUTHORITY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  control.setProcessEnvironment(env);
  control.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  control.start(QStringLiteral(VIDURARA_SOAK_WINDOW), {});
  return control.waitForStarted() &&
         QTest::qWaitFor(
             [&control] { return control.canReadLine() || control.waitForReadyRead(100); }, 20000);
}

// A ring of the shell's own at the pointer, the size of the program's (100 pixels across,
// lines of 6), that Alt+Shift hides, Control+Shift shows and a press turns red: the
// frames the program's ring makes the shell draw over the background, without it.
bool startShellRing() {
  return shellEval(QStringLiteral(
             "(() => { const {Clutter, Cogl, St} = imports.gi; const side = 112; "
             "const image = (r, g, b) => { const p = new Uint8Array(side * side * 4); "
             "for (let y = 0; y < side; ++y) for (let x = 0; x < side; ++x) { const d = "
             "Math.hypot(x + 0.5 - side / 2, y + 0.5 - side / 2); if (d > 50 || d < 44) "
             "continue; const i = (y * side + x) * 4; p[i] = b; p[i + 1] = g; p[i + 2] = r; "
             "p[i + 3] = 255; } const c = St.ImageContent.new_with_preferred_size(side, side); "
             "try { c.set_data(p, Cogl.PixelFormat.BGRA_8888_PRE, side, side, side * 4); } "
             "catch (e) { c.set_data(global.stage.context.get_backend().get_cogl_context(), p, "
             "Cogl.PixelFormat.BGRA_8888_PRE, side, side, side * 4); } return c; }; "
             "const blue = image(0, 0, 255), red = image(200, 0, 0); "
             "const a = new Clutter.Actor({width: side, height: side, reactive: false}); "
             "a.set_content(blue); const [x, y] = global.get_pointer(); "
             "a.set_position(x - side / 2, y - side / 2); Main.layoutManager.uiGroup.add_child(a); "
             "global.__viduraraSoakRing = global.stage.connect('captured-event', (s, e) => { "
             "const t = e.type(); if (t === Clutter.EventType.BUTTON_PRESS) a.set_content(red); "
             "if (t === Clutter.EventType.KEY_PRESS && e.get_key_symbol() === "
             "Clutter.KEY_Shift_L) { const m = e.get_state(); if (m & "
             "Clutter.ModifierType.MOD1_MASK) a.hide(); else if (m & "
             "Clutter.ModifierType.CONTROL_MASK) { a.set_content(blue); a.show(); } } return "
             "Clutter.EVENT_PROPAGATE; }); return 'ready'; })()")) == QLatin1String("\"ready\"");
}

// The shell's resident memory now, in kB, printed.
qint64 printMemory(qint64 shell, const char *who, const QString &when, qint64 start) {
  const QString self = QString::number(shell);
  const qint64 now = residentKb(shell);
  std::printf("gnome-shell %s %s: %.1f MB (%+.1f MB; anonymous %.1f, files %.1f, shared "
              "memory %.1f MB)\n",
              who, qPrintable(when), now / 1024.0, (now - start) / 1024.0,
              statusField(shell, self, "RssAnon") / 1024.0,
              statusField(shell, self, "RssFile") / 1024.0,
              statusField(shell, self, "RssShmem") / 1024.0);
  std::fflush(stdout);
  return now;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QByteArray front = argc > 5 ? QByteArray(argv[5]) : QByteArray("fullscreen");
  if (argc < 2 || (front != "fullscreen" && front != "panel" && front != "desktop")) {
    std::fprintf(stderr, "usage: bench_gnome_soak PROGRAM|none [PAIRS [CLICKS [SECONDS "
                         "[fullscreen|panel|desktop]]]]\n");
    return 2;
  }
  const QString executable = QString::fromLocal8Bit(argv[1]);
  const int pairs = argc > 2 ? QByteArray(argv[2]).toInt() : 750;
  const int clicks = argc > 3 ? QByteArray(argv[3]).toInt() : 100;
  const int seconds = argc > 4 ? QByteArray(argv[4]).toInt() : 240;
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
  if (front == "fullscreen" && !presentation.start()) {
    std::fprintf(stderr, "bench_gnome_soak: no full-screen window\n");
    return 1;
  }
  QProcess control;
  if (front == "panel" && !program && !startControlWindow(control)) {
    std::fprintf(stderr, "bench_gnome_soak: no control window\n");
    return 1;
  }
  if (front == "desktop" && program &&
      shellEval(QStringLiteral("global.get_window_actors().forEach(a => "
                               "a.meta_window.minimize()); 1"))
          .isEmpty()) {
    std::fprintf(stderr, "bench_gnome_soak: the Control Panel stays\n");
    return 1;
  }
  if (front == "desktop" && !program && !startShellRing()) {
    std::fprintf(stderr, "bench_gnome_soak: no ring of the shell's own\n");
    return 1;
  }
  QThread::sleep(5); // started, the shell settled
  const char *who = nullptr;
  if (front == "fullscreen")
    who = program ? "with the program, a full-screen window in front"
                  : "alone, a full-screen window in front";
  else if (front == "panel")
    who = program ? "with the program, its Control Panel in front"
                  : "alone, a plain X11 window in front";
  else
    who = program ? "with the program, its Control Panel minimised"
                  : "alone, its own ring over the background";
  // The frames the shell draws during the soak: each is a repaint of what changed.
  shellEval(QStringLiteral("global.__viduraraSoakFrames = 0; global.__viduraraSoakId = "
                           "global.stage.connect('after-paint', () => "
                           "global.__viduraraSoakFrames++); 1"));
  const qint64 start = residentKb(shell);
  printMemory(shell, who, QStringLiteral("at the start"), start);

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
  qint64 highest = start;
  for (int i = 0; i < actions; ++i) {
    // The clicks spread among the pairs.
    if (clicks > 0 && qint64(clicksDone) * actions < qint64(i) * clicks) {
      input.button(btnLeft, true);
      input.button(btnLeft, false);
      ++clicksDone;
    } else {
      chord(keyAltL);
      chord(keyControlL);
      if (++pairsDone % 150 == 0 || pairsDone == pairs)
        highest = std::max(highest, printMemory(shell, who,
                                                QStringLiteral("after %1 pairs and %2 clicks, %3 s")
                                                    .arg(pairsDone)
                                                    .arg(clicksDone)
                                                    .arg(wall.elapsed() / 1000.0, 0, 'f', 0),
                                                start));
    }
    const qint64 due = qint64((i + 1) * every);
    if (wall.elapsed() < due)
      QThread::msleep(ulong(due - wall.elapsed()));
  }
  QThread::sleep(2); // the last frames drawn
  const qint64 end = residentKb(shell);
  const QString frames = shellEval(QStringLiteral(
      "global.stage.disconnect(global.__viduraraSoakId); global.__viduraraSoakFrames"));
  std::printf("gnome-shell %s: %s frames drawn\n", who, qPrintable(frames));
  shellEval(QStringLiteral("imports.system.gc(); 1"));
  QThread::sleep(2);
  printMemory(shell, who, QStringLiteral("after its JavaScript garbage collection"), start);
  std::printf("growth over the soak: %+.1f MB (highest %+.1f MB)\n", (end - start) / 1024.0,
              (std::max(highest, end) - start) / 1024.0);
  if (control.state() != QProcess::NotRunning) {
    control.kill();
    control.waitForFinished();
  }
  return 0;
}
