// Vidurara: a ring around the mouse pointer for presentations.
// The real program in a private KWin on Wayland (nested in Xvfb) with the companion
// effect: its ring follows the pointer over a full-screen native Wayland window, answers
// the chords whichever window is in front, and flashes at a click that still reaches the
// window beneath. Without the effect it says so once in a message box and shows no ring.
#include "BlackboxSupport.h"
#include "ClickTarget.h"
#include "KdeSession.h"

#include <QProcess>
#include <QtTest>

#include <memory>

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
  // Positions are the monitor's pixels (KWin's output on the Xvfb display, where XTEST
  // moves the pointer): at scale 2 one of KWin's logical pixels is 2x2 of them, and the
  // ring is twice as large. Clear of the Control Panel also when Qt doubles its size.
  const int scale = qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE") > 0
                        ? qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE")
                        : 1;
  const QPoint home{600, 480};

  QImage screen() { return screenshot(outputRect()); }
  // Empty when the ring is centred on `centre`; only its surroundings are read back.
  QString ringProblemAt(QPoint centre, QColor colour = Blue) {
    const int r = 60 * scale;
    const QRect around = QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r)) & outputRect();
    const QImage shot = screenshot(around);
    if (shot.isNull())
      return QStringLiteral("no screenshot");
    const QString problem =
        ringProblem(shot, centre - around.topLeft(), 100 * scale, 6 * scale, colour, Beneath);
    return problem.isEmpty()
               ? problem
               : QStringLiteral("ring at %1,%2: %3").arg(centre.x()).arg(centre.y()).arg(problem);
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
    QVERIFY(moveTo(home + QPoint(50, 20)));
    QTest::qWait(200); // a hidden ring stays hidden while the pointer moves
    QCOMPARE(pixelsOf(screen(), Blue), 0);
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
    QTRY_COMPARE(target.presses, QStringList{QStringLiteral("press %1 %2 %3")
                                                 .arg(home.x() / scale)
                                                 .arg(home.y() / scale)
                                                 .arg(int(Qt::LeftButton))});
    QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(screen(), ClickRed), 0, 5000);
    if (autoShutOff) {
      QTest::qWait(300); // past the flash's end, as a person's chord would be
      QCOMPARE(pixelsOf(screen(), Blue), 0);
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
    QVERIFY(moveTo(home + QPoint(100, 40)));
    QTest::qWait(500); // a ring, if one were drawn, would show by now
    QCOMPARE(pixelsOf(screen(), Blue), 0);
  }
};

QTEST_GUILESS_MAIN(TestKdeBlackbox)
#include "test_kde_blackbox.moc"
