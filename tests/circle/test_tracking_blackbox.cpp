// Vidurara: a ring around the mouse pointer for presentations.
// The real program under the test's X session (compositing and window manager):
// pointer, keys and clicks through XTEST, the ring read back from the screen.
#include "BlackboxSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdlib>
#include <memory>

using testsupport::args;
using testsupport::around;
using testsupport::Backdrop;
using testsupport::Beneath;
using testsupport::Blue;
using testsupport::ClickRed;
using testsupport::grabScreen;
using testsupport::movePointer;
using testsupport::pixelsOf;
using testsupport::Program;
using testsupport::ringProblem;
using testsupport::xdotool;
using testsupport::xGeometry;

namespace {

QByteArray prefs(int size, int width, QColor colour, bool autoShutOff) {
  return QStringLiteral("#Window1Position 70,10\n#AutoShutOff %1\n#MyColor %2,%3,%4\n"
                        "#CircleSize %5\n#CircleLineWidth %6\n")
      .arg(autoShutOff ? "True" : "False")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(size)
      .arg(width)
      .toLatin1();
}

} // namespace

class TestTrackingBlackbox : public QObject {
  Q_OBJECT

  std::unique_ptr<Backdrop> backdrop;
  std::unique_ptr<Program> program;
  const QPoint home{600, 400};

  // Starts the program over the backdrop and waits for its ring around `home`.
  void start(const QByteArray &prefsText = {}, int size = 100, int width = 6,
             QColor colour = Blue) {
    QVERIFY(movePointer(home));
    program = std::make_unique<Program>(prefsText);
    QVERIFY(program->process.waitForStarted());
    QVERIFY(!program->panel().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        ringProblem(grabScreen(), home, size, width, colour, Beneath).isEmpty(), 10000);
  }

  // The Control Panel's content below the menu bar (its bottom 64 rows, where the
  // button is), for telling its caption from an earlier look.
  QImage buttonImage() {
    const QRect g = xGeometry(program->panel());
    return grabScreen().copy(g.adjusted(0, g.height() - 64, 0, 0));
  }

  // Holds the keys as a person does, long enough for the 25 ms polling to see them.
  void chord(const char *keys) {
    QVERIFY(xdotool({QStringLiteral("keydown"), QString::fromLatin1(keys)}));
    QTest::qWait(120);
    QVERIFY(xdotool({QStringLiteral("keyup"), QString::fromLatin1(keys)}));
  }

  // Presses the button long enough for the 25 ms polling to see it.
  void click() {
    QVERIFY(xdotool(args(QStringLiteral("mousedown 1"))));
    QTest::qWait(80);
    QVERIFY(xdotool(args(QStringLiteral("mouseup 1"))));
  }

private slots:
  void initTestCase() {
    backdrop = std::make_unique<Backdrop>(Beneath);
    backdrop->setGeometry(200, 150, 900, 600);
    backdrop->show();
    QVERIFY(QTest::qWaitForWindowExposed(backdrop.get()));
  }

  void init() {
    backdrop->presses.clear();
    backdrop->activateWindow();
    backdrop->raise();
  }

  void cleanup() { program.reset(); }

  // The ring as the preferences file sets it, around the pointer, following it.
  void ring_data() {
    QTest::addColumn<QByteArray>("prefsText");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("no file: defaults") << QByteArray() << 100 << 6 << Blue;
    QTest::newRow("from the file")
        << prefs(60, 10, QColor(0, 160, 0), false) << 60 << 10 << QColor(0, 160, 0);
    QTest::newRow("odd size and width")
        << prefs(81, 7, QColor(255, 0, 255), false) << 81 << 7 << QColor(255, 0, 255);
  }
  void ring() {
    QFETCH(QByteArray, prefsText);
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(QColor, colour);
    start(prefsText, size, width, colour);
    if (QTest::currentTestFailed())
      return;
    const QString problem = ringProblem(grabScreen(), home, size, width, colour, Beneath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The ring follows to the new position, and the old one is gone.
    const QPoint to = home + QPoint(170, -90);
    QVERIFY(movePointer(to));
    QImage screen;
    QString moved;
    QTRY_VERIFY2(
        (moved = ringProblem(screen = grabScreen(), to, size, width, colour, Beneath)).isEmpty(),
        qPrintable(moved));
    for (QPoint p : around(home, (size - width) / 2))
      QVERIFY(testsupport::near(screen.pixelColor(p), Beneath));
  }

  // The ring follows the pointer however it moves, with no further motion after: an
  // absolute XTEST move as remote-desktop servers send, and a warp (xdotool mousemove,
  // window managers, keyboard pointer tools), which makes no raw motion event. Twice:
  // the first move after the start and one while the ring is already following.
  void followsEveryMove_data() {
    QTest::addColumn<bool>("warp");
    QTest::newRow("absolute XTEST move") << false;
    QTest::newRow("warp") << true;
  }
  void followsEveryMove() {
    QFETCH(bool, warp);
    start();
    if (QTest::currentTestFailed())
      return;
    for (const QPoint to : {home + QPoint(170, -90), home + QPoint(-130, 70)}) {
      if (warp)
        QVERIFY(xdotool(
            {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
      else
        QVERIFY(movePointer(to));
      QString problem;
      QTRY_VERIFY2((problem = ringProblem(grabScreen(), to, 100, 6, Blue, Beneath)).isEmpty(),
                   qPrintable(problem));
    }
  }

  // The chords, whichever window has the focus and also while the Control Panel is
  // minimised.
  void chords_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("another application in front") << false;
    QTest::newRow("Control Panel minimised") << true;
  }
  void chords() {
    QFETCH(bool, minimised);
    start();
    if (QTest::currentTestFailed())
      return;
    if (minimised)
      QVERIFY(xdotool({QStringLiteral("windowminimize"), program->panel()}));
    QTRY_VERIFY(backdrop->isActiveWindow() || minimised);

    chord("alt+shift");
    QTRY_COMPARE(pixelsOf(grabScreen(), Blue), 0);
    QVERIFY(testsupport::staysFor(200, [] { return pixelsOf(grabScreen(), Blue) == 0; }));

    chord("ctrl+shift");
    QTRY_VERIFY(ringProblem(grabScreen(), home, 100, 6, Blue, Beneath).isEmpty());
    // Control+Shift again while shown changes nothing.
    chord("ctrl+shift");
    QString problem;
    QVERIFY2(testsupport::staysFor(300,
                                   [&] {
                                     problem =
                                         ringProblem(grabScreen(), home, 100, 6, Blue, Beneath);
                                     return problem.isEmpty();
                                   }),
             qPrintable(problem));
    QCOMPARE(program->process.state(), QProcess::Running);
  }

  // A click: the red ring at the click position, unmoved for about a second while the
  // pointer goes elsewhere; then the normal ring around the pointer or, with auto
  // shut-off, no ring and the caption "Show".
  void clickFlash_data() {
    QTest::addColumn<bool>("autoShutOff");
    QTest::addColumn<bool>("quick");         // released within a millisecond, between two polls
    QTest::addColumn<bool>("againWhileRed"); // a second click while tracking is frozen
    QTest::newRow("auto shut-off off") << false << false << false;
    QTest::newRow("auto shut-off on") << true << false << false;
    QTest::newRow("quick click") << false << true << false;
    QTest::newRow("second click while red") << false << true << true;
  }
  void clickFlash() {
    QFETCH(bool, autoShutOff);
    QFETCH(bool, quick);
    QFETCH(bool, againWhileRed);
    start(prefs(100, 6, Blue, autoShutOff));
    if (QTest::currentTestFailed())
      return;
    QElapsedTimer clock;
    clock.start();
    if (quick)
      QVERIFY(xdotool(args(QStringLiteral("click 1"))));
    else
      click();
    QString red;
    QTRY_VERIFY2((red = ringProblem(grabScreen(), home, 100, 6, ClickRed, Beneath)).isEmpty(),
                 qPrintable(red));
    // After the click, which may have moved the focus: the caption is still "Hide".
    const QImage hideCaption = buttonImage();
    const QPoint away = home + QPoint(-250, 150);
    QVERIFY(movePointer(away));
    // Tracking is frozen for the red second: every look that ends within it shows the
    // red ring at the click and no ring at the pointer.
    int looks = 0;
    for (;;) {
      const QImage screen = grabScreen();
      if (clock.elapsed() >= 1000)
        break;
      ++looks;
      red = ringProblem(screen, home, 100, 6, ClickRed, Beneath);
      QVERIFY2(red.isEmpty(), qPrintable(red));
      QCOMPARE(pixelsOf(screen, Blue), 0);
      if (clock.elapsed() >= 700)
        break;
      QTest::qWait(100);
    }
    QVERIFY2(looks > 0, "the screen was never read within the red second");
    // Frozen tracking sees no click: this one must not bring a second flash later.
    if (againWhileRed)
      QVERIFY(xdotool(args(QStringLiteral("click 1"))));

    if (!autoShutOff) {
      QTRY_VERIFY(ringProblem(grabScreen(), away, 100, 6, Blue, Beneath).isEmpty());
      QVERIFY(clock.elapsed() >= 1000);
      QVERIFY(testsupport::staysFor(300, [] { return pixelsOf(grabScreen(), ClickRed) == 0; }));
      return;
    }
    QTRY_COMPARE(pixelsOf(grabScreen(), ClickRed), 0);
    QVERIFY(clock.elapsed() >= 1000);
    QVERIFY(testsupport::staysFor(200, [] {
      const QImage screen = grabScreen();
      return pixelsOf(screen, Blue) == 0 && pixelsOf(screen, ClickRed) == 0;
    }));
    // The caption has changed, and it is "Show": Control+Shift brings the ring back
    // and the caption of the start.
    QVERIFY(buttonImage() != hideCaption);
    chord("ctrl+shift");
    QTRY_VERIFY(ringProblem(grabScreen(), away, 100, 6, Blue, Beneath).isEmpty());
    QTRY_COMPARE(buttonImage(), hideCaption);
  }

  // A press where the overlay is transparent (inside the ring) reaches the window
  // beneath.
  // Also when hand-edited settings leave the ring no hole: a dot or a disc under the
  // pointer would take every click of the desktop.
  void clickThrough_data() {
    QTest::addColumn<QByteArray>("prefsText");
    QTest::addColumn<bool>("ringShows");
    QTest::newRow("default ring") << QByteArray() << true;
    QTest::newRow("empty file: size 0, line 0") << QByteArray("") << false;
    QTest::newRow("line wider than the ring") << prefs(5, 6, Blue, false) << false;
    QTest::newRow("thick line, no hole") << prefs(40, 20, Blue, false) << false;
  }
  void clickThrough() {
    QFETCH(QByteArray, prefsText);
    QFETCH(bool, ringShows);
    if (ringShows) {
      start(prefsText);
    } else {
      QVERIFY(movePointer(home));
      program = std::make_unique<Program>(prefsText);
      QVERIFY(program->process.waitForStarted());
      QVERIFY(!program->panel().isEmpty());
      // The overlay is up, and no ring shows: such settings draw none.
      QTRY_VERIFY(!program->overlays().isEmpty());
      QVERIFY(testsupport::staysFor(500, [] { return pixelsOf(grabScreen(), Blue) == 0; }));
    }
    if (QTest::currentTestFailed())
      return;
    backdrop->presses.clear();
    QVERIFY(xdotool(args(QStringLiteral("click 1"))));
    QTRY_COMPARE(backdrop->presses.size(), 1);
    QCOMPARE(backdrop->presses.first(), home);
  }

  // The overlay dragged by its red ring during a flash: afterwards the ring still
  // surrounds the pointer.
  void dragOverlay() {
    start();
    if (QTest::currentTestFailed())
      return;
    click();
    QTRY_VERIFY(ringProblem(grabScreen(), home, 100, 6, ClickRed, Beneath).isEmpty());
    const QPoint onRing = home + QPoint(47, 0);
    QVERIFY(movePointer(onRing));
    QTest::qWait(60); // a person's pause on the ring before pressing
    const qsizetype pressesBeneath = backdrop->presses.size();
    QVERIFY(xdotool(args(QStringLiteral("mousedown 1"))));
    for (int i = 0; i < 8; ++i)
      QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 15 5"))));
    QVERIFY(xdotool(args(QStringLiteral("mouseup 1"))));
    const QPoint pointer = onRing + QPoint(120, 40);
    // The red ring went with the window.
    QTRY_VERIFY(
        ringProblem(grabScreen(), home + QPoint(120, 40), 100, 6, ClickRed, Beneath).isEmpty());
    // The press on the ring was the overlay's.
    QCOMPARE(backdrop->presses.size(), pressesBeneath);
    QTRY_VERIFY(ringProblem(grabScreen(), pointer, 100, 6, Blue, Beneath).isEmpty());
  }

  // Windows that come to the front after the overlay, also ones that stay on top
  // themselves, stay beneath the ring.
  void staysAbove_data() {
    QTest::addColumn<bool>("staysOnTop");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("window activated later") << false << false;
    QTest::newRow("stays-on-top window") << true << false;
    QTest::newRow("full-screen window, as a slide show") << false << true;
  }
  void staysAbove() {
    QFETCH(bool, staysOnTop);
    QFETCH(bool, fullScreen);
    start();
    if (QTest::currentTestFailed())
      return;
    const QColor colour(120, 200, 120);
    Backdrop later(colour, staysOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags());
    later.setGeometry(home.x() - 150, home.y() - 150, 300, 300);
    if (fullScreen)
      later.showFullScreen();
    else
      later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    later.activateWindow();
    later.raise();
    QTRY_VERIFY(later.isActiveWindow());
    QString problem;
    QTRY_VERIFY2((problem = ringProblem(grabScreen(), home, 100, 6, Blue, colour)).isEmpty(),
                 qPrintable(problem));
  }

  // Closing the Control Panel as its close box does saves its live position and ends
  // the program with 0, also during the red second of a click.
  void closeSaves_data() {
    QTest::addColumn<bool>("duringFlash");
    QTest::newRow("tracking") << false;
    QTest::newRow("during the red second") << true;
  }
  void closeSaves() {
    QFETCH(bool, duringFlash);
    const QColor colour(10, 20, 30);
    start(prefs(90, 4, colour, true), 90, 4, colour);
    if (QTest::currentTestFailed())
      return;
    const QString id = program->panel();
    QVERIFY(testsupport::run(QStringLiteral("wmctrl"),
                             args(QStringLiteral("-i -r %1 -e 0,333,222,-1,-1").arg(id))));
    // Moved, and settled: two reads agree.
    QPoint live;
    QTRY_VERIFY((live = xGeometry(id).topLeft()) != QPoint(10, 70) &&
                live == xGeometry(id).topLeft());
    if (duringFlash) {
      click();
      QTRY_VERIFY(ringProblem(grabScreen(), home, 90, 4, ClickRed, Beneath).isEmpty());
    }
    QVERIFY(testsupport::closeLikeCloseBox(id));
    QVERIFY(program->process.waitForFinished(5000));
    QCOMPARE(program->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->process.exitCode(), 0);
    QCOMPARE(program->prefsFile().split(u'\n', Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("#Window1Position %1,%2").arg(live.y()).arg(live.x()),
                          "#AutoShutOff True", "#MyColor 10,20,30", "#CircleSize 90",
                          "#CircleLineWidth 4"}));
    QCOMPARE(pixelsOf(grabScreen(), ClickRed), 0);
  }
};

QTEST_MAIN(TestTrackingBlackbox)
#include "test_tracking_blackbox.moc"
