// Vidurara: a ring around the mouse pointer for presentations.
// The real program in a private KWin on Wayland (nested in Xvfb) with the companion
// effect: its ring follows the pointer over a full-screen native Wayland window, on every
// monitor and across them, also after the monitors changed, answers the chords
// whichever window is in front, and flashes at a click that still reaches the window
// beneath. Without the effect it says so once in a message box and shows no ring.
#include "BlackboxSupport.h"
#include "ClickTarget.h"
#include "KdeSession.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

using namespace kdetest;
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

// The full-screen native Wayland window of another application beneath: one line in
// `presses` for each press it gets.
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
  QStringList presses; // "press X Y BUTTON"

private:
  QProcess process_;
};

} // namespace

class TestKdeBlackbox : public QObject {
  Q_OBJECT

  ClickTarget target;
  std::unique_ptr<Program> program;
  // Positions are the monitors' pixels (KWin's outputs on the Xvfb display, where XTEST
  // moves the pointer): at scale 2 one of KWin's logical pixels is 2x2 of them, and the
  // ring is twice as large. Clear of the Control Panel also when Qt doubles its size.
  QList<Output> layout = outputs();
  bool changed = false; // the layout is no longer the session's
  const QPoint home{700, 560};

  QImage screen() { return screenshot(outputRect()); }
  const Output *outputAt(QPoint p) const {
    for (const Output &o : layout)
      if (o.rect.contains(p))
        return &o;
    return nullptr;
  }
  // A point of `output` near `p`, on a pixel corner of the program's: at 192 dpi one of
  // its pixels is 2x2 pixels of a monitor at scale 2.
  static QPoint onGrid(const Output &output, QPoint p) {
    return output.rect.topLeft() + (p - output.rect.topLeft()) / 2 * 2;
  }
  // Empty when the ring is centred on `centre`, as large as the scale of the monitor
  // there asks for, around what shows beneath its centre (the Wayland window, or KWin's
  // black where no window is); only its surroundings are read back.
  QString ringProblemAt(QPoint centre, QColor colour = Blue) {
    const Output *output = outputAt(centre);
    if (!output)
      return QStringLiteral("%1,%2 is on no monitor").arg(centre.x()).arg(centre.y());
    const int scale = output->scale;
    const int r = 60 * scale;
    const QRect around = QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r)) & output->rect;
    const QImage shot = screenshot(around);
    if (shot.isNull())
      return QStringLiteral("no screenshot");
    const QPoint inShot = centre - around.topLeft();
    // Up and left of the pointer's tip, clear of the arrow where KWin draws it itself.
    const QColor beneath = shot.pixelColor(inShot - QPoint(20, 20) * scale);
    const QString problem = ringProblem(shot, inShot, 100 * scale, 6 * scale, colour, beneath);
    return problem.isEmpty() ? problem
                             : QStringLiteral("ring at %1,%2 on %3: %4")
                                   .arg(centre.x())
                                   .arg(centre.y())
                                   .arg(output->name, problem);
  }
  bool ringAt(QPoint centre, QColor colour = Blue) {
    return ringProblemAt(centre, colour).isEmpty();
  }
  bool moveTo(QPoint to) {
    return xdotool(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y()));
  }

  void start(const QByteArray &prefsText = prefs()) {
    QVERIFY(moveTo(home));
    program = std::make_unique<Program>(prefsText);
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 20000);
  }

  // The keys pressed and released one after another, or with `quick` all in one go.
  void chord(const QString &modifier, bool quick = false) {
    if (quick)
      QVERIFY(xdotool(QStringLiteral("key %1+shift").arg(modifier)));
    else
      QVERIFY(
          xdotool(QStringLiteral("keydown %1 keydown shift keyup shift keyup %1").arg(modifier)));
  }

private slots:
  void initTestCase() {
    QVERIFY(!outputRect().isEmpty());
    QVERIFY(!qgetenv("DISPLAY").isEmpty());
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      return;
    QVERIFY(target.start());
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::near(screenshot(QRect(home, QSize(1, 1))).pixelColor(0, 0), Beneath), 10000);
  }

  void cleanupTestCase() { target.stop(); }

  void cleanup() {
    xdotool(QStringLiteral("keyup shift keyup ctrl keyup alt mouseup 1"));
    program.reset();
    if (std::exchange(changed, false)) {
      layout = outputs();
      for (const Output &o : layout)
        QVERIFY(onHost(QStringLiteral("xdotool"),
                       {QStringLiteral("windowsize"), o.window, QString::number(o.rect.width()),
                        QString::number(o.rect.height())}));
      QVERIFY(layOut(layout));
      // The Wayland window full screen on the first monitor again.
      target.stop();
      QVERIFY(target.start());
    }
    // The ring goes with the program that leaves, before the next one starts.
    QTRY_COMPARE(pixelsOf(screen(), Blue) + pixelsOf(screen(), ClickRed), 0);
  }

  // Over a native Wayland window, full screen, the ring follows the pointer.
  void followsPointer() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      QSKIP("needs the effect");
    start();
    for (QPoint to : {QPoint(300, 600), QPoint(900, 600), QPoint(1100, 160), home}) {
      QVERIFY(moveTo(to));
      QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(to), QString(), 5000);
    }
  }

  // On each monitor the ring is at the pointer, drawn for that monitor's scale.
  void everyMonitor() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      QSKIP("needs the effect");
    start();
    for (const Output &output : layout)
      // Clear of the Control Panel, twice as large at 192 dpi.
      for (QPoint offset : {QPoint(0, 250), QPoint(-301, 233), QPoint(211, -97)}) {
        const QPoint at = onGrid(output, output.rect.center() + offset);
        QVERIFY(moveTo(at));
        QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(at), QString(), 5000);
      }
  }

  // The pointer moved by hand from one monitor onto the next and back, in small steps,
  // the ring following it by itself: once over, it is right at the pointer and drawn for
  // the scale of the monitor it is on.
  void crossing() {
    if (layout.size() < 2)
      QSKIP("needs two monitors");
    start();
    const Output &left = layout[0], &right = layout[1];
    const int y = std::min(left.rect.height(), right.rect.height()) / 2;
    const QPoint a = onGrid(left, QPoint(left.rect.right() - 160, y));
    const QPoint b = onGrid(right, QPoint(right.rect.left() + 160, y));
    QVERIFY(moveTo(a));
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(a), QString(), 5000);
    for (const auto &[from, to] : {std::pair(a, b), std::pair(b, a)}) {
      constexpr int steps = 16;
      for (int i = 1; i <= steps; ++i)
        QVERIFY(moveTo(from + (to - from) * i / steps));
      QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(to), QString(), 5000);
    }
  }

  // The set-up changed while the program runs, as a person changes it in System Settings
  // (or the nested output's window is resized, as a new mode): afterwards the ring is at
  // the pointer on the changed monitor, drawn for its scale, and again once it is back.
  void screensChange_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("first monitor's scale") << QStringLiteral("scale");
    QTest::newRow("monitor moved down") << QStringLiteral("position");
    QTest::newRow("monitor off and on") << QStringLiteral("off");
    QTest::newRow("monitor resized") << QStringLiteral("size");
  }
  void screensChange() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      QSKIP("needs the effect");
    QFETCH(QString, change);
    if ((change == QLatin1String("position") || change == QLatin1String("off")) &&
        layout.size() < 2)
      QSKIP("needs two monitors");
    start();
    // The last monitor changes (the first for its scale: KWin's nested outputs take the
    // pointer right only at a scale other than 1 at its origin).
    const qsizetype changing = change == QLatin1String("scale") ? 0 : layout.size() - 1;
    // Where a monitor made smaller has no pixels, and the ring fits at scale 2.
    const QPoint at =
        onGrid(layout[changing], layout[changing].rect.bottomRight() - QPoint(240, 240));
    QVERIFY(moveTo(at));
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(at), QString(), 5000);
    changed = true;
    Output &o = layout[changing];
    if (change == QLatin1String("scale")) {
      o.scale = 3 - o.scale;
      QVERIFY(layOut(layout));
      // The Wayland window full screen on the first monitor again.
      target.stop();
      QVERIFY(target.start());
    } else if (change == QLatin1String("position")) {
      o.logicalY = 120;
      QVERIFY(layOut(layout));
      // The Wayland window full screen on the first monitor again.
      target.stop();
      QVERIFY(target.start());
    } else if (change == QLatin1String("off")) {
      // Asked again while KWin has not, as layOut does: a request can go unanswered.
      for (int i = 0; i < 3 && laidOut(layout); ++i)
        if (kscreenDoctor({QStringLiteral("output.%1.disable").arg(o.name)}))
          (void)QTest::qWaitFor([&] { return !laidOut(layout); }, 5000);
      QVERIFY(!laidOut(layout));
      // The ring on the monitor left.
      QVERIFY(moveTo(home));
      QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 5000);
      QVERIFY(layOut(layout));
      // The Wayland window full screen on the first monitor again.
      target.stop();
      QVERIFY(target.start());
    } else {
      // Smaller, then as large again: the ring where the monitor grew back.
      for (QSize size : {o.rect.size() * 3 / 4, o.rect.size()}) {
        QVERIFY(onHost(QStringLiteral("xdotool"),
                       {QStringLiteral("windowsize"), o.window, QString::number(size.width()),
                        QString::number(size.height())}));
        o.rect.setSize(size);
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(layout), 15000);
      }
    }
    // KWin has its pointer where the change left it: a person's next move puts it back.
    QVERIFY(moveTo(at + QPoint(2, 2)));
    QVERIFY(moveTo(at));
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(at), QString(), 5000);
  }

  // Alt+Shift hides the ring and Control+Shift shows it again while the Wayland window
  // has the focus; also chords let go at once.
  void chords_data() {
    QTest::addColumn<bool>("quick");
    QTest::newRow("held") << false;
    QTest::newRow("let go at once") << true;
  }
  void chords() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      QSKIP("needs the effect");
    QFETCH(bool, quick);
    start();
    chord(QStringLiteral("alt"), quick);
    QTRY_COMPARE(pixelsOf(screen(), Blue), 0);
    // A hidden ring stays hidden while the pointer moves.
    QVERIFY(moveTo(home + QPoint(50, 20)));
    QVERIFY(testsupport::staysFor(200, [this] { return pixelsOf(screen(), Blue) == 0; }));
    chord(QStringLiteral("ctrl"), quick);
    QTRY_COMPARE(ringProblemAt(home + QPoint(50, 20)), QString());
  }

  // A quick click: the ring turns red where it was; then the normal ring again or, with
  // auto shut-off, none. The Wayland window beneath gets the click at the ring's centre.
  void clickFlash_data() {
    QTest::addColumn<bool>("autoShutOff");
    QTest::newRow("auto shut-off off") << false;
    QTest::newRow("auto shut-off on") << true;
  }
  void clickFlash() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") == QLatin1String("none"))
      QSKIP("needs the effect");
    QFETCH(bool, autoShutOff);
    start(prefs(autoShutOff));
    target.presses.clear();
    QVERIFY(xdotool(QStringLiteral("click 1")));
    QTRY_COMPARE(ringProblemAt(home, ClickRed), QString());
    // The window's own pixels are KWin's logical ones.
    const int scale = layout.first().scale;
    QTRY_COMPARE(target.presses, QStringList{QStringLiteral("press %1 %2 %3")
                                                 .arg(home.x() / scale)
                                                 .arg(home.y() / scale)
                                                 .arg(int(Qt::LeftButton))});
    QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(screen(), ClickRed), 0, 5000);
    if (autoShutOff) {
      // No ring after the flash, also while a person takes a moment for the chord.
      QVERIFY(testsupport::staysFor(300, [this] { return pixelsOf(screen(), Blue) == 0; }));
      chord(QStringLiteral("ctrl"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 15000);
  }

  // Without the effect: one message box that says what to do, and no ring anywhere.
  void withoutEffect() {
    if (qEnvironmentVariable("VIDURARA_TEST_KDE_EFFECT") != QLatin1String("none"))
      QSKIP("needs a KWin without the effect (CMakeLists.txt)");
    QVERIFY(moveTo(home));
    program = std::make_unique<Program>(prefs());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(box = program->window(QStringLiteral("Vidurara on Wayland"))).isEmpty(), 20000);
    QVERIFY(!program->panel().isEmpty());
    // A ring, if one were drawn, would show at the pointer within this.
    QVERIFY(moveTo(home + QPoint(100, 40)));
    QVERIFY(testsupport::staysFor(500, [this] { return pixelsOf(screen(), Blue) == 0; }));
  }
};

QTEST_GUILESS_MAIN(TestKdeBlackbox)
#include "test_kde_blackbox.moc"
