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

} // namespace

class TestKdeDialogs : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Program> program;
  QProcess dialog;
  const int scale = qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE") > 0
                        ? qEnvironmentVariableIntValue("VIDURARA_KDE_SCALE")
                        : 1;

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

private slots:
  void initTestCase() {
    QVERIFY(!outputRect().isEmpty());
    QVERIFY(dir.isValid());
    // KWin knows the log-out screen by its executable's file name.
    QVERIFY(QFile::copy(QStringLiteral(VIDURARA_DIALOG_WINDOW),
                        dir.filePath(QStringLiteral("ksmserver-logout-greeter"))));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("ksmserver-logout-greeter")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    dialog.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    dialog.setProcessEnvironment(env);
  }

  void cleanup() {
    if (dialog.state() != QProcess::NotRunning) {
      dialog.kill();
      dialog.waitForFinished();
    }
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
        << QStringLiteral(VIDURARA_DIALOG_WINDOW)
        << QStringLiteral("org.kde.polkit-kde-authentication-agent-1") << true;
    QTest::newRow("log-out screen")
        << QStringLiteral("ksmserver-logout-greeter") << QString() << true;
    QTest::newRow("ordinary window")
        << QStringLiteral(VIDURARA_DIALOG_WINDOW) << QStringLiteral("org.example.editor") << false;
  }
  void dialogOverRing() {
    QFETCH(QString, executable);
    QFETCH(QString, appId);
    QFETCH(bool, aboveRing);
    const QPoint home(600, 480);
    QVERIFY(moveTo(home));
    program = std::make_unique<Program>(prefs);
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(home), QString(), 20000);

    if (!executable.contains(u'/'))
      executable = dir.filePath(executable);
    dialog.start(executable, appId.isEmpty() ? QStringList() : QStringList{appId});
    QVERIFY2(dialog.waitForStarted(), qPrintable(dialog.errorString()));
    QByteArray said;
    while (!said.contains("ready\n") && dialog.waitForReadyRead(20000))
      said += dialog.readAllStandardOutput();
    QVERIFY2(said.contains("ready\n"), said.constData());
    // Where KWin placed it: the ring goes over its left edge, or its right one.
    QRect onScreen;
    QTRY_VERIFY_WITH_TIMEOUT((onScreen = boundsOf(screenshot(outputRect()), Dialog)).size() ==
                                 QSize(400, 300) * scale,
                             10000);
    const QPoint centre = onScreen.left() >= 70 * scale
                              ? QPoint(onScreen.left(), onScreen.center().y())
                              : QPoint(onScreen.right() + 1, onScreen.center().y());
    QVERIFY(moveTo(centre));
    const QRect around =
        QRect(centre - QPoint(60, 60) * scale, QSize(120, 120) * scale) & outputRect();
    // The ring's pixels on the window, or beside it.
    const auto blueIn = [&](bool inside) {
      const QImage shot = screenshot(around);
      int n = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          n += onScreen.contains(around.topLeft() + QPoint(x, y)) == inside &&
               testsupport::near(shot.pixelColor(x, y), Blue, 24);
      return n;
    };
    // The ring follows the pointer beside the window in any case.
    QTRY_VERIFY_WITH_TIMEOUT(blueIn(false) > 100 * scale, 5000);
    if (aboveRing) {
      QCOMPARE(blueIn(true), 0);
      QTest::qWait(300); // the ring stays beneath while the pointer is still
      QCOMPARE(blueIn(true), 0);
    } else {
      QTRY_VERIFY(blueIn(true) > 100 * scale);
    }

    dialog.kill();
    dialog.waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(ringProblemAt(centre), QString(), 5000);
  }
};

QTEST_GUILESS_MAIN(TestKdeDialogs)
#include "test_kde_dialogs.moc"
