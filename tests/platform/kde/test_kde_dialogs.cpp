// Vidurara: a ring around the mouse pointer for presentations.
// The real program in a private KWin on Wayland (nested in Xvfb) with the companion
// effect: the ring stays above ordinary windows but below the system's dialogs that ask
// for a password or to log out, and shows whole again once such a dialog is gone.
#include "BlackboxSupport.h"
#include "DialogWindow.h"
#include "KdeSession.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kdetest;
using testsupport::pixelsOf;
using testsupport::Program;
using testsupport::ringProblem;

namespace {

const QColor Blue(0, 0, 255);
const QColor Dialog = QColor::fromRgb(dialogWindowColour);
const QColor Background(0, 0, 0); // KWin's, with no window beneath

const QByteArray prefs = QByteArrayLiteral("#Window1Position 70,10\n#MyColor 0,0,255\n"
                                           "#CircleSize 100\n#CircleLineWidth 6\n"
                                           "#AutoShutOff False\n");

// Where `colour` shows on `shot`, as one rectangle.
QRect boundsOf(const QImage &shot, QColor colour) {
  QRect bounds;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (testsupport::near(shot.pixelColor(x, y), colour, 24))
        bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// A stand-in window of its own process: known to KWin by `executable`'s file name and
// by `appId`.
class StandIn {
public:
  StandIn() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  ~StandIn() { stop(); }
  // Once shown.
  bool start(const QString &executable, const QString &appId) {
    process_.start(executable, appId.isEmpty() ? QStringList() : QStringList{appId});
    QByteArray said;
    while (!said.contains("ready\n") && process_.waitForReadyRead(20000))
      said += process_.readAllStandardOutput();
    return said.contains("ready\n");
  }
  bool minimize() { return process_.write("minimize\n") > 0 && process_.waitForBytesWritten(); }
  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

private:
  QProcess process_;
};

} // namespace

class TestKdeDialogs : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Program> program;
  StandIn dialog, window;
  const int scale = qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE") > 0
                        ? qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE")
                        : 1;
  const QString agent = QStringLiteral("org.kde.polkit-kde-authentication-agent-1");

  QString ringProblemAt(QPoint centre) {
    const int r = 60 * scale;
    const QRect around = QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r)) & outputRect();
    const QImage shot = screenshot(around);
    if (shot.isNull())
      return QStringLiteral("no screenshot");
    return ringProblem(shot, centre - around.topLeft(), 100 * scale, 6 * scale, Blue, Background);
  }
  bool moveTo(QPoint to) {
    return xdotool(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y()));
  }
  void start() {
    const QPoint home(600, 480);
    QVERIFY(moveTo(home));
    program = std::make_unique<Program>(prefs);
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 20000);
  }
  // Where KWin placed the stand-in shown: null until it is there.
  QRect standInOnScreen() {
    const QRect bounds = boundsOf(screenshot(outputRect()), Dialog);
    return bounds.size() == QSize(400, 300) * scale ? bounds : QRect();
  }
  // The ring moved over the left edge of `onScreen`, or its right one: how many of its
  // pixels show on it, once as many as a quarter of the ring show beside it.
  int ringOn(const QRect &onScreen, QPoint *centre) {
    *centre = onScreen.left() >= 70 * scale ? QPoint(onScreen.left(), onScreen.center().y())
                                            : QPoint(onScreen.right() + 1, onScreen.center().y());
    if (!moveTo(*centre))
      return -1;
    const QRect around =
        QRect(*centre - QPoint(60, 60) * scale, QSize(120, 120) * scale) & outputRect();
    const auto blueIn = [&](bool inside) {
      const QImage shot = screenshot(around);
      int n = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          n += onScreen.contains(around.topLeft() + QPoint(x, y)) == inside &&
               testsupport::near(shot.pixelColor(x, y), Blue, 24);
      return n;
    };
    if (!QTest::qWaitFor([&] { return blueIn(false) > 100 * scale; }, 5000))
      return -1;
    return blueIn(true);
  }

private slots:
  void initTestCase() {
    QVERIFY(!outputRect().isEmpty());
    QVERIFY(dir.isValid());
    // KWin knows the log-out screen by its executable's file name.
    const QString greeter = dir.filePath(QStringLiteral("ksmserver-logout-greeter"));
    QVERIFY(QFile::copy(QStringLiteral(VIDURARA_DIALOG_WINDOW), greeter));
    QVERIFY(QFile::setPermissions(greeter, QFile::ReadOwner | QFile::ExeOwner));
  }

  void cleanup() {
    dialog.stop();
    window.stop();
    program.reset();
    QTRY_COMPARE(pixelsOf(screenshot(outputRect()), Blue), 0);
  }

  // A window opened over the ring: the ring's pixels on it are its own, or the ring's
  // where it is ordinary; closed again, the ring shows whole.
  void dialogOverRing_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<bool>("aboveRing");
    QTest::newRow("authentication agent")
        << QStringLiteral(VIDURARA_DIALOG_WINDOW) << agent << true;
    QTest::newRow("log-out screen")
        << QStringLiteral("ksmserver-logout-greeter") << QString() << true;
    QTest::newRow("ordinary window")
        << QStringLiteral(VIDURARA_DIALOG_WINDOW) << QStringLiteral("org.example.editor") << false;
  }
  void dialogOverRing() {
    QFETCH(QString, executable);
    QFETCH(QString, appId);
    QFETCH(bool, aboveRing);
    start();
    if (!executable.contains(u'/'))
      executable = dir.filePath(executable);
    QVERIFY(dialog.start(executable, appId));
    QRect onScreen;
    QTRY_VERIFY_WITH_TIMEOUT(!(onScreen = standInOnScreen()).isNull(), 10000);
    QPoint centre;
    if (aboveRing) {
      // And stays beneath, frame after frame, while the pointer is still.
      QVERIFY(testsupport::staysFor(300, [&] { return ringOn(onScreen, &centre) == 0; }));
    } else {
      QVERIFY(ringOn(onScreen, &centre) > 100 * scale);
    }
    dialog.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(centre), QString(), 5000);
  }

  // A password prompt put away (minimized) keeps nothing above the ring: an ordinary
  // window opened after it is beneath the ring again.
  void minimizedDialog() {
    start();
    QVERIFY(dialog.start(QStringLiteral(VIDURARA_DIALOG_WINDOW), agent));
    QTRY_VERIFY_WITH_TIMEOUT(!standInOnScreen().isNull(), 10000);
    QVERIFY(dialog.minimize());
    QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(screenshot(outputRect()), Dialog), 0, 10000);
    QVERIFY(
        window.start(QStringLiteral(VIDURARA_DIALOG_WINDOW), QStringLiteral("org.example.editor")));
    QRect onScreen;
    QTRY_VERIFY_WITH_TIMEOUT(!(onScreen = standInOnScreen()).isNull(), 10000);
    QPoint centre;
    QVERIFY(ringOn(onScreen, &centre) > 100 * scale);
  }
};

QTEST_GUILESS_MAIN(TestKdeDialogs)
#include "test_kde_dialogs.moc"
