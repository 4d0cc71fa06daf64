// Vidurara: a ring around the mouse pointer for presentations.
// The installed program as a user starts it, in the test's X session with a private home
// folder: its Control Panel shows, its ring surrounds the pointer, and closing the panel
// ends it with exit code 0 and the first-run preferences written.
// The program to start comes from VIDURARA_INSTALLED_PROGRAM (default /usr/bin/vidurara).
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {

const QColor Blue(0, 0, 255);
const QColor Beneath(230, 220, 150);
const QByteArray kFirstRunFile = "#Window1Position 70,10\n#AutoShutOff False\n#MyColor 0,0,255\n"
                                 "#CircleSize 100\n#CircleLineWidth 6\n";

QString program() {
  const QString path = qEnvironmentVariable("VIDURARA_INSTALLED_PROGRAM");
  return path.isEmpty() ? QStringLiteral("/usr/bin/vidurara") : path;
}

// The window id of `pid`'s window titled "Vidurara", once the window manager manages it.
QString panelOf(qint64 pid) {
  QString out;
  testsupport::run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}, &out);
  for (const QString &line : out.split(u'\n')) {
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    if (f.size() >= 5 && f[2].toLongLong() == pid && f.mid(4).join(u' ') == u"Vidurara")
      return f[0];
  }
  return {};
}

} // namespace

class InstalledProgramCheck : public QObject {
  Q_OBJECT

private slots:
  void startsDrawsAndClosesCleanly() {
    // Another application's window beneath the ring, so that the ring's edges show.
    QWidget backdrop;
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, Beneath);
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(200, 150, 900, 600);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    const QPoint home(600, 400);
    QVERIFY(testsupport::xdotool(
        {QStringLiteral("mousemove"), QString::number(home.x()), QString::number(home.y())}));

    // A fresh account: an empty home folder with no configuration folder yet.
    QTemporaryDir account;
    QVERIFY(account.isValid());
    const QString config = account.filePath(QStringLiteral(".config"));
    const QString runtime = account.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(config) && QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess vidurara;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), account.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    vidurara.setProcessEnvironment(env);
    vidurara.setProcessChannelMode(QProcess::ForwardedChannels);
    vidurara.start(program(), {});
    QVERIFY2(vidurara.waitForStarted(), qPrintable(program()));
    auto stop = qScopeGuard([&] {
      if (vidurara.state() != QProcess::NotRunning) {
        vidurara.kill();
        vidurara.waitForFinished();
      }
    });

    QString panel;
    QTRY_VERIFY_WITH_TIMEOUT(!(panel = panelOf(vidurara.processId())).isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(
        testsupport::ringProblem(testsupport::grabScreen(), home, 100, 6, Blue, Beneath), QString(),
        10000);

    // The window manager's close request, as the close box sends it.
    QVERIFY(testsupport::run(QStringLiteral("wmctrl"),
                             {QStringLiteral("-i"), QStringLiteral("-c"), panel}));
    QVERIFY2(vidurara.waitForFinished(10000), "the program did not end when its panel closed");
    QCOMPARE(vidurara.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vidurara.exitCode(), 0);
    QFile written(config + QStringLiteral("/vidurara3.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), kFirstRunFile);
  }
};

QTEST_MAIN(InstalledProgramCheck)
#include "installed_program_check.moc"
