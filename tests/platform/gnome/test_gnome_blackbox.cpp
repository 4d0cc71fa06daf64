// Vidurara: a ring around the mouse pointer for presentations.
// The real program in a headless GNOME Shell on Wayland with the companion extension:
// its ring follows the pointer over a full-screen Wayland window, on every monitor,
// answers the chords and flashes at a click that still reaches the window beneath.
// Without the extension, or with one of another version, it says so once in a message
// box and shows no ring. The shell moves the ring also while the program is stopped.
#include "BlackboxSupport.h"
#include "ClickTarget.h"
#include "GnomeSession.h"

#include <QProcess>
#include <QtTest>

#include <cstring>
#include <memory>

#include <signal.h>

using namespace gnometest;
using testsupport::pixelsOf;
using testsupport::Program;
using testsupport::ringProblem;

namespace {

const QColor Blue(0, 0, 255);
const QColor ClickRed(200, 0, 0);
const QColor Beneath = QColor::fromRgb(clickTargetColour);

QByteArray prefs(bool autoShutOff = false) {
  return QByteArrayLiteral("#Window1Position 70,10\n#MyColor 0,0,255\n#CircleSize 100\n"
                           "#CircleLineWidth 6\n#AutoShutOff ") +
         (autoShutOff ? "True\n" : "False\n");
}

// True when every stage pixel's rows of monitor pixels are alike in `shot`, as in an
// image drawn in stage pixels and enlarged to a monitor that has `ratio` pixels to one.
bool enlarged(const QImage &shot, int ratio) {
  const qsizetype bytes = shot.bytesPerLine();
  for (int y = 0; y + ratio <= shot.height(); y += ratio)
    for (int row = y + 1; row < y + ratio; ++row)
      if (std::memcmp(shot.constScanLine(y), shot.constScanLine(row), size_t(bytes)) != 0)
        return false;
  return true;
}

// The program's windows go through XWayland: the display the shell started.
QString shellEnv(const char *name) {
  QString value = shellEval(QStringLiteral("imports.gi.GLib.getenv('%1')").arg(name));
  return value.remove(QLatin1Char('"'));
}

} // namespace

class TestGnomeBlackbox : public QObject {
  Q_OBJECT

  RemoteDesktop input;
  gnometest::ClickTarget target; // the Wayland window beneath
  std::unique_ptr<Program> program;
  QRect stage;
  // Clear of the Control Panel also when Qt doubles its size.
  const QPoint home{600, 480};

  QImage screen() { return screenshot(stage); }
  // Empty when the ring is centred on `centre` (stage pixels), as many of the monitor's
  // pixels across as its scale asks for, drawn in the monitor's own pixels. Only the
  // ring's surroundings are read back, which stays quick under load.
  QString ringProblemAt(QPoint centre, QColor colour = Blue) {
    Monitor on;
    for (const Monitor &monitor : monitors())
      if (monitor.stage.contains(centre))
        on = monitor;
    return ringProblemOn(on, centre, colour);
  }
  QString ringProblemOn(const Monitor &on, QPoint centre, QColor colour = Blue) {
    const Shot shot = shootAround(centre, 60 * on.scale, on);
    if (on.pixelsPerStagePixel > 1 && enlarged(shot.image, on.pixelsPerStagePixel))
      return QStringLiteral("ring at %1,%2: drawn in stage pixels and enlarged")
          .arg(centre.x())
          .arg(centre.y());
    const QString problem =
        ringProblem(shot.image, shot.at, 100 * on.scale, 6 * on.scale, colour, Beneath);
    return problem.isEmpty()
               ? problem
               : QStringLiteral("ring at %1,%2: %3").arg(centre.x()).arg(centre.y()).arg(problem);
  }
  bool ringShownAt(QPoint centre, QColor colour = Blue) {
    return ringProblemAt(centre, colour).isEmpty();
  }

  void start(const QByteArray &prefsText = prefs()) {
    QVERIFY(movePointerTo(input, home));
    program = std::make_unique<Program>(prefsText);
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 20000);
  }

  void click() {
    QVERIFY(input.button(btnLeft, true));
    QVERIFY(input.button(btnLeft, false));
  }

  // The keys pressed and released one after another, or with `quick` all sent in one
  // go, so that they are let go before the shell or the program handle the presses.
  void chord(uint modifier, bool quick = false) {
    if (quick) {
      input.quickChord({modifier, keyShiftL});
    } else {
      for (uint key : {modifier, keyShiftL})
        QVERIFY(input.key(key, true));
      for (uint key : {keyShiftL, modifier})
        QVERIFY(input.key(key, false));
    }
    // Released as the shell sees it, as after a person's chord.
    QTRY_COMPARE(shellEval(QStringLiteral("global.get_pointer()[2] & 0xff")), QStringLiteral("0"));
  }

private slots:
  void initTestCase() {
    const QStringList size =
        shellEval(QStringLiteral("global.stage.width + ' ' + global.stage.height"))
            .remove(QLatin1Char('"'))
            .split(QLatin1Char(' '));
    QCOMPARE(size.size(), 2);
    stage = QRect(0, 0, size[0].toInt(), size[1].toInt());
    QVERIFY(input.start());
    qputenv("DISPLAY", shellEnv("DISPLAY").toLocal8Bit());
    qputenv("XAUTHORITY", shellEnv("XAUTHORITY").toLocal8Bit());
    // The resolution GNOME's settings daemon gives X11 programs, where the test is given
    // one (192 dpi under the physical layout with a primary monitor at scale 2): Qt
    // then scales the program's windows.
    const QByteArray dpi = qgetenv("VIDURARA_TEST_XFT_DPI");
    if (!dpi.isEmpty()) {
      QProcess xrdb;
      xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
      xrdb.write("Xft.dpi: " + dpi + "\n");
      xrdb.closeWriteChannel();
      QVERIFY(xrdb.waitForFinished() && xrdb.exitCode() == 0);
    }
    QVERIFY(!qgetenv("DISPLAY").isEmpty());

    QVERIFY(target.start());
    // Full screen once the shell shows its colour where no panel covers it.
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::near(screenshot(QRect(home, QSize(1, 1))).pixelColor(0, 0), Beneath), 10000);
  }

  void cleanupTestCase() { target.stop(); }

  void cleanup() {
    input.button(btnLeft, false);
    for (uint key : {keyShiftL, keyControlL, keyAltL})
      input.key(key, false);
    program.reset();
  }

  // Over a native Wayland window, full screen, the ring follows the pointer.
  void followsPointer() {
    start();
    for (QPoint to : {QPoint(300, 250), QPoint(900, 600), home}) {
      QVERIFY(movePointerTo(input, to));
      QTRY_VERIFY_WITH_TIMEOUT(ringShownAt(to), 5000);
    }
  }

  // The program stopped (SIGSTOP): the shell moves the ring with the pointer by itself;
  // a chord made meanwhile is handed back and acts once the program runs again.
  void followsWhileStopped() {
    start();
    const QPoint first = home + QPoint(-100, -60);
    QVERIFY(movePointerTo(input, first));
    QTRY_VERIFY_WITH_TIMEOUT(ringShownAt(first), 5000);
    const auto pid = pid_t(program->process.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QPoint to;
    for (QPoint step : {QPoint(150, 80), QPoint(-40, 120)}) {
      to = home + step;
      QVERIFY(movePointerTo(input, to));
      const bool followed = QTest::qWaitFor([&] { return ringShownAt(to); }, 5000);
      if (!followed)
        ::kill(pid, SIGCONT);
      QVERIFY2(followed, qPrintable(ringProblemAt(to)));
    }
    chord(keyAltL);
    QVERIFY(ringShownAt(to)); // the program has not seen it yet
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QTRY_COMPARE(pixelsOf(screen(), Blue), 0);
    chord(keyControlL);
    QTRY_VERIFY(ringShownAt(to));
  }

  // Alt+Shift hides the ring and Control+Shift shows it again, whatever window has
  // the focus; also chords let go at once.
  void chords_data() {
    QTest::addColumn<bool>("quick");
    QTest::newRow("held") << false;
    QTest::newRow("let go at once") << true;
  }
  void chords() {
    QFETCH(bool, quick);
    start();
    chord(keyAltL, quick);
    QTRY_COMPARE(pixelsOf(screen(), Blue), 0);
    QVERIFY(movePointerTo(input, home + QPoint(50, 20)));
    chord(keyControlL, quick);
    QTRY_VERIFY(ringShownAt(home + QPoint(50, 20)));
  }

  // A click: the ring turns red where it was; then the normal ring again or, with auto
  // shut-off, none. The Wayland window beneath gets the click at the ring's centre.
  void clickFlash_data() {
    QTest::addColumn<bool>("autoShutOff");
    QTest::newRow("auto shut-off off") << false;
    QTest::newRow("auto shut-off on") << true;
  }
  void clickFlash() {
    QFETCH(bool, autoShutOff);
    start(prefs(autoShutOff));
    target.presses.clear();
    click();
    QTRY_VERIFY(ringShownAt(home, ClickRed));
    QTRY_COMPARE(
        target.presses,
        QStringList{
            QStringLiteral("press %1 %2 %3").arg(home.x()).arg(home.y()).arg(int(Qt::LeftButton))});
    QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(screen(), ClickRed), 0, 5000);
    if (autoShutOff) {
      // No ring after the flash, also while a person takes a moment for the chord.
      QVERIFY(testsupport::staysFor(300, [this] { return pixelsOf(screen(), Blue) == 0; }));
      chord(keyControlL);
    }
    // A loaded machine (the whole suite at once) may take over 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(ringShownAt(home), 15000);
  }

  // The shell's stage spans every monitor: the ring is right on each, in either of
  // mutter's layouts (CMakeLists.txt runs this also on monitors of mixed scales).
  void everyMonitor() {
    start();
    QVERIFY(!program->panel().isEmpty()); // its X11 windows are there too
    for (const Monitor &monitor : monitors()) {
      for (const QPoint &offset : {QPoint(0, 0), QPoint(-211, 97)}) {
        // Even: at 192 dpi a pixel of the program's is two stage pixels, and the ring's
        // centre is on a pixel corner of the program's.
        const QPoint at = (monitor.stage.center() + offset / monitor.pixelsPerStagePixel) / 2 * 2;
        QVERIFY(movePointerTo(input, at));
        QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(at), QString(), 15000);
      }
    }
  }

  // The second monitor's scale changes under the resting pointer (in the physical
  // layout, where its stage pixels stay): the ring follows at once, and again when the
  // scale comes back.
  void scaleChanges() {
    const QList<Monitor> made = monitors();
    if (made.size() != 2 || made[1].pixelsPerStagePixel != 1)
      QSKIP("needs two monitors in the physical layout");
    start();
    const QPoint at = made[1].stage.center() / 2 * 2;
    QVERIFY(movePointerTo(input, at));
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemOn(made[1], at), QString(), 15000);
    const QList<Monitor> changed = secondAtOtherScale(made);
    for (const QList<Monitor> &layout : {changed, made}) {
      QVERIFY(applyMonitors(layout));
      QTRY_COMPARE_WITH_TIMEOUT(ringProblemOn(layout[1], at), QString(), 15000);
    }
  }

  // The extension turned off and on again while the program runs (as a shell restart
  // does): the ring goes with it and comes back where the pointer is, and follows it.
  void extensionComesBack() {
    start();
    QVERIFY(extensionCall(QStringLiteral("DisableExtension")));
    QTRY_COMPARE(pixelsOf(screen(), Blue), 0);
    QVERIFY(extensionCall(QStringLiteral("EnableExtension")));
    QTRY_VERIFY_WITH_TIMEOUT(ringShownAt(home), 10000);
    QVERIFY(movePointerTo(input, home + QPoint(-120, 60)));
    QTRY_VERIFY_WITH_TIMEOUT(ringShownAt(home + QPoint(-120, 60)), 5000);
  }

  // Without the extension: one message box that says what to do, no ring anywhere,
  // and the Control Panel still there once the box is answered.
  void withoutExtension() {
    QVERIFY(extensionCall(QStringLiteral("DisableExtension")));
    QVERIFY(movePointerTo(input, home));
    program = std::make_unique<Program>(prefs());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(box = program->window(QStringLiteral("Vidurara on Wayland"))).isEmpty(), 20000);
    QVERIFY(!program->panel().isEmpty());
    // The shell has the pointer there: a ring, if one were drawn, would show within this.
    QVERIFY(movePointerTo(input, home + QPoint(100, 40)));
    QVERIFY(testsupport::staysFor(500, [this] { return pixelsOf(screen(), Blue) == 0; }));

    QVERIFY(testsupport::run(QStringLiteral("wmctrl"), {QStringLiteral("-ic"), box}));
    QTRY_VERIFY(program->window(QStringLiteral("Vidurara on Wayland")).isEmpty());
    QCOMPARE(program->process.state(), QProcess::Running);
    QVERIFY(!program->window(QStringLiteral("Vidurara")).isEmpty());
    QVERIFY(extensionCall(QStringLiteral("EnableExtension")));
  }

  // The shell still runs the extension of another version (installed before an upgrade,
  // until the next login): a message box says so, and no ring shows.
  void otherExtensionVersion() {
    if (qEnvironmentVariable("VIDURARA_TEST_EXTENSION") != QLatin1String("other-version"))
      QSKIP("needs the extension built as another version (CMakeLists.txt)");
    QVERIFY(movePointerTo(input, home));
    program = std::make_unique<Program>(prefs());
    QTRY_VERIFY_WITH_TIMEOUT(!program->window(QStringLiteral("Vidurara on Wayland")).isEmpty(),
                             20000);
    // The shell has the pointer there: a ring, if one were drawn, would show within this.
    QVERIFY(movePointerTo(input, home + QPoint(100, 40)));
    QVERIFY(testsupport::staysFor(500, [this] { return pixelsOf(screen(), Blue) == 0; }));
  }
};

QTEST_GUILESS_MAIN(TestGnomeBlackbox)
#include "test_gnome_blackbox.moc"
