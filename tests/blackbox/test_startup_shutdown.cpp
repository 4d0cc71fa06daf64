// Vidurara: a ring around the mouse pointer for presentations.
// The real program from outside, in the test's own X session with a window manager and
// a temporary configuration folder: where its Control Panel opens, and what closing the
// Control Panel like its close box, or the session's end by a signal, does to the process
// and to the preferences file.
#include "BlackboxSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

const QByteArray kFirstRunFile = "#Window1Position 70,10\n#AutoShutOff False\n#MyColor 0,0,255\n"
                                 "#CircleSize 100\n#CircleLineWidth 6\n";

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot be read>");
}

} // namespace

class TestStartupShutdown : public QObject {
  Q_OBJECT

private slots:
  void panelPositionRoundTrip_data() {
    QTest::addColumn<QByteArray>("saved"); // empty: no configuration folder at all
    QTest::addColumn<QPoint>("opensAt");   // left, top of the content area
    QTest::addColumn<QPoint>("moveTo");    // where the user drags it; null: left alone
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("endedBy"); // a signal, or 0: the close box

    QTest::newRow("first run on a fresh account")
        << QByteArray() << QPoint(10, 70) << QPoint() << kFirstRunFile << 0;
    QTest::newRow("saved position, then moved")
        << QByteArray("#Window1Position 200,300\n#AutoShutOff True\n#MyColor 10,20,30\n"
                      "#CircleSize 150\n#CircleLineWidth 8\n")
        << QPoint(300, 200) << QPoint(412, 333)
        << QByteArray("#Window1Position 333,412\n#AutoShutOff True\n#MyColor 10,20,30\n"
                      "#CircleSize 150\n#CircleLineWidth 8\n")
        << 0;
    QTest::newRow("saved partly off the screen, title bar shown")
        << QByteArray("#Window1Position 40,-20\n#AutoShutOff False\n#MyColor 0,0,255\n"
                      "#CircleSize 100\n#CircleLineWidth 6\n")
        << QPoint(-20, 40) << QPoint()
        << QByteArray("#Window1Position 40,-20\n#AutoShutOff False\n#MyColor 0,0,255\n"
                      "#CircleSize 100\n#CircleLineWidth 6\n")
        << 0;
    // A title bar above the screen could not be taken hold of: the first run's place.
    QTest::newRow("saved with the title bar off the screen")
        << QByteArray("#Window1Position -5,-20\n#AutoShutOff False\n#MyColor 0,0,255\n"
                      "#CircleSize 100\n#CircleLineWidth 6\n")
        << QPoint(10, 70) << QPoint() << kFirstRunFile << 0;
    // The file's numbers saturate to 32 bits, far beyond the window system's 16 and
    // every screen: the program still starts, at the first run's place.
    QTest::newRow("saved at the 32-bit limits")
        << QByteArray("#Window1Position 2147483647,-2147483648\n#AutoShutOff False\n"
                      "#MyColor 0,0,255\n#CircleSize 100\n#CircleLineWidth 6\n")
        << QPoint(10, 70) << QPoint() << kFirstRunFile << 0;
    // Logout, Ctrl+C and a closed terminal end it like the close box: saved, exit code 0.
    const std::pair<const char *, int> endings[] = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto &[name, number] : endings)
      QTest::addRow("moved, then %s", name)
          << QByteArray("#Window1Position 200,300\n#AutoShutOff True\n#MyColor 10,20,30\n"
                        "#CircleSize 150\n#CircleLineWidth 8\n")
          << QPoint(300, 200) << QPoint(412, 333)
          << QByteArray("#Window1Position 333,412\n#AutoShutOff True\n#MyColor 10,20,30\n"
                        "#CircleSize 150\n#CircleLineWidth 8\n")
          << number;
  }

  void panelPositionRoundTrip() {
    QFETCH(QByteArray, saved);
    QFETCH(QPoint, opensAt);
    QFETCH(QPoint, moveTo);
    QFETCH(QByteArray, written);
    QFETCH(int, endedBy);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString config = tmp.path() + "/config";
    const QString file = config + "/vidurara3.txt";
    if (!saved.isEmpty()) {
      QVERIFY(QDir().mkdir(config));
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write(saved) == saved.size());
    }
    const QString runtime = tmp.path() + "/runtime";
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_RUNTIME_DIR", runtime);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
    QVERIFY(program.waitForStarted());
    // Whatever happens below, the program does not outlive the test.
    auto stop = qScopeGuard([&] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
      }
    });

    QStringList windows;
    QTRY_COMPARE_WITH_TIMEOUT((windows = testsupport::panelWindows(program.processId())).size(), 1,
                              15000);
    const QString panel = windows.first();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::xGeometry(panel).topLeft(), opensAt, 5000);

    if (!moveTo.isNull()) {
      QVERIFY(testsupport::xdotool(
          {"windowmove", panel, QString::number(moveTo.x()), QString::number(moveTo.y())}));
      QTRY_COMPARE_WITH_TIMEOUT(testsupport::xGeometry(panel).topLeft(), moveTo, 5000);
    }

    if (endedBy) {
      QCOMPARE(::kill(pid_t(program.processId()), endedBy), 0);
    } else {
      // The window manager's close request, as the close box sends it.
      QVERIFY(testsupport::closeLikeCloseBox(panel));
    }
    QVERIFY2(program.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(readAll(file), written);

    if (saved.isEmpty()) {
      // The fresh account's configuration folder was made for the user alone.
      struct stat st {};
      QCOMPARE(::stat(QFile::encodeName(config).constData(), &st), 0);
      QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
    QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"vidurara3.txt"});
  }

  // The X server goes away under the running program (a crashed or killed session): it
  // ends promptly instead of spinning, and the signal plumbing does not hold it up; also
  // while the ring moves with the pointer, it ends without a crash.
  void xServerGoesAway_data() {
    QTest::addColumn<int>("moves");
    QTest::newRow("pointer still") << 0;
    QTest::newRow("ring moving with the pointer") << 12;
  }
  void xServerGoesAway() {
    QFETCH(int, moves);
    // A private server, the program on it, its Control Panel shown. Under load a server
    // that had just told its number was seen to refuse the program (the program then
    // ends at once, before any window): such a start is tried again with a new server.
    std::unique_ptr<QProcess> server, program;
    QProcessEnvironment env;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir().mkdir(tmp.path() + "/runtime"));
    QFile::setPermissions(tmp.path() + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto stop = [&] {
      for (QProcess *p : {program.get(), server.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
          p->kill();
          p->waitForFinished();
        }
      }
    };
    auto stopAtEnd = qScopeGuard(stop);
    const auto panelShown = [&] {
      QProcess search;
      search.setProcessEnvironment(env);
      search.start("xdotool", {"search", "--onlyvisible", "--pid",
                               QString::number(program->processId()), "--name", "^Vidurara$"});
      return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      stop();
      server = std::make_unique<QProcess>();
      server->start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
      QVERIFY(server->waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT(server->canReadLine(), 15000);
      env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", ":" + QString::fromLatin1(server->readLine().trimmed()));
      env.insert("XDG_CONFIG_HOME", tmp.path());
      env.insert("XDG_RUNTIME_DIR", tmp.path() + "/runtime");
      program = std::make_unique<QProcess>();
      program->setProcessEnvironment(env);
      program->setProcessChannelMode(QProcess::ForwardedOutputChannel);
      program->start(QStringLiteral(VIDURARA_EXECUTABLE), {});
      QVERIFY(program->waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT(program->state() != QProcess::Running || panelShown(), 15000);
      if (program->state() == QProcess::Running)
        break;
      qWarning().noquote() << "the server refused the program; a new one:"
                           << QString::fromLocal8Bit(server->readAllStandardError()).trimmed();
    }
    QCOMPARE(program->state(), QProcess::Running);
    for (int i = 0; i < moves; ++i) {
      QProcess move;
      move.setProcessEnvironment(env);
      move.start("xdotool", {"mousemove_relative", "--", "3", "2"});
      QVERIFY(move.waitForFinished(5000) && move.exitCode() == 0);
    }

    server->kill();
    QVERIFY(server->waitForFinished(5000));
    // It may have ended already while the server's end was awaited.
    QTRY_COMPARE_WITH_TIMEOUT(program->state(), QProcess::NotRunning, 10000);
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
  }
};

QTEST_GUILESS_MAIN(TestStartupShutdown)
#include "test_startup_shutdown.moc"
