// Vidurara: a ring around the mouse pointer for presentations.
// The operating system's quit requests (SIGTERM, SIGINT, SIGHUP): the first starts the
// orderly quit; when that quit hangs, the second ends the program at once by its
// default action. A signal ignored by whoever started the program stays ignored.
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// The signals `pid` ignores, from the kernel's view of it.
quint64 ignoredSignals(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("SigIgn:"))
      return line.mid(7).trimmed().toULongLong(nullptr, 16);
  return 0;
}

quint64 bit(int signal) { return quint64(1) << (signal - 1); }

} // namespace

class TestQuitSignals : public QObject {
  Q_OBJECT

private slots:
  void secondSignalEndsHungQuit_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("ignoredAtStart"); // 0: none
    QTest::newRow("SIGINT, SIGINT (Ctrl+C twice)") << SIGINT << SIGINT << 0;
    QTest::newRow("SIGTERM, SIGTERM") << SIGTERM << SIGTERM << 0;
    QTest::newRow("SIGTERM, then SIGINT") << SIGTERM << SIGINT << 0;
    QTest::newRow("SIGHUP, then SIGTERM") << SIGHUP << SIGTERM << 0;
    // Started with SIGINT ignored (a background job): it stays ignored after the first.
    QTest::newRow("SIGINT ignored; SIGTERM, SIGINT, SIGTERM") << SIGTERM << SIGTERM << SIGINT;
  }
  void secondSignalEndsHungQuit() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, ignoredAtStart);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (ignoredAtStart)
      // An ignored signal stays ignored across exec.
      program.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("trap '' %1; exec \"$0\"").arg(ignoredAtStart),
                     QStringLiteral(QUIT_HANG)});
    else
      program.start(QStringLiteral(QUIT_HANG), {});
    auto stop = qScopeGuard([&] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
      }
    });
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 10000);
    QCOMPARE(program.readLine(), QByteArray("ready\n"));
    const pid_t pid = pid_t(program.processId());

    QCOMPARE(::kill(pid, first), 0);
    // The quit has begun, and it hangs.
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 10000);
    QCOMPARE(program.readLine(), QByteArray("quitting\n"));
    if (ignoredAtStart) {
      QVERIFY(ignoredSignals(pid) & bit(ignoredAtStart));
      // Had it ended the program, the exit below would name it.
      QCOMPARE(::kill(pid, ignoredAtStart), 0);
    }

    QCOMPARE(::kill(pid, second), 0);
    QVERIFY2(program.waitForFinished(10000), "the second signal did not end the hung quit");
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), second); // the signal that ended it
  }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "test_quit_signals.moc"
