// Vidurara: a ring around the mouse pointer for presentations.
// The operating system's quit requests (SIGTERM, SIGINT, SIGHUP): the first starts the
// orderly quit; when that quit hangs, a second SIGTERM or SIGINT ends the program at once
// by its default action. SIGHUP, which logind sends together with SIGTERM at a session's
// end, never counts as the first of two; a signal ignored by whoever started the program
// stays ignored.
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// The signal masks of `pid` named by `fields` ("SigIgn", "SigCgt", "ShdPnd", ...), joined,
// from the kernel's view of it.
quint64 signalMask(qint64 pid, const QList<QByteArray> &fields) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  quint64 mask = 0;
  for (const QByteArray &line : status.readAll().split('\n')) {
    const int colon = line.indexOf(':');
    if (colon > 0 && fields.contains(line.left(colon)))
      mask |= line.mid(colon + 1).trimmed().toULongLong(nullptr, 16);
  }
  return mask;
}

// The process's state letter ('T': stopped).
char processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return '?';
  const QByteArray text = stat.readAll();
  const int end = text.lastIndexOf(')');
  return end > 0 && end + 2 < text.size() ? text.at(end + 2) : '?';
}

// Ignored or caught: its default action is off.
quint64 notDefault(qint64 pid) { return signalMask(pid, {"SigIgn", "SigCgt"}); }
// Sent but not yet delivered.
quint64 pending(qint64 pid) { return signalMask(pid, {"ShdPnd", "SigPnd"}); }

quint64 bit(int signal) { return quint64(1) << (signal - 1); }

} // namespace

class TestQuitSignals : public QObject {
  Q_OBJECT

private slots:
  // Each row sends its signals in order: the first `together` at once, of which the
  // first starts the quit, which hangs; those after them but the last must leave it
  // alone; the last must end the program by its default action.
  void secondSignalEndsHungQuit_data() {
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("together");
    QTest::addColumn<int>("ignoredAtStart"); // 0: none
    QTest::newRow("Ctrl+C twice") << QList<int>{SIGINT, SIGINT} << 1 << 0;
    QTest::newRow("SIGTERM twice") << QList<int>{SIGTERM, SIGTERM} << 1 << 0;
    QTest::newRow("SIGTERM, SIGINT") << QList<int>{SIGTERM, SIGINT} << 1 << 0;
    QTest::newRow("SIGINT, SIGTERM") << QList<int>{SIGINT, SIGTERM} << 1 << 0;
    // A closed terminal asks to quit; the first SIGTERM after it only asks again.
    QTest::newRow("SIGHUP, SIGTERM, SIGTERM") << QList<int>{SIGHUP, SIGTERM, SIGTERM} << 1 << 0;
    QTest::newRow("SIGINT, SIGHUP, SIGINT") << QList<int>{SIGINT, SIGHUP, SIGINT} << 1 << 0;
    // The end of a session: logind sends SIGTERM and SIGHUP at once.
    QTest::newRow("SIGTERM and SIGHUP at once, then SIGINT")
        << QList<int>{SIGTERM, SIGHUP, SIGINT} << 2 << 0;
    // Started with SIGINT ignored (a background job): it stays ignored.
    QTest::newRow("SIGINT ignored; SIGTERM, SIGINT, SIGTERM")
        << QList<int>{SIGTERM, SIGINT, SIGTERM} << 1 << SIGINT;
  }
  void secondSignalEndsHungQuit() {
    QFETCH(QList<int>, sent);
    QFETCH(int, together);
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

    // Stopped meanwhile, so that they are pending together, and the kernel delivers them in
    // the order of their numbers (SIGHUP first), not in the order sent.
    if (together > 1) {
      QCOMPARE(::kill(pid, SIGSTOP), 0);
      QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', 10000);
    }
    for (int i = 0; i < together; ++i)
      QCOMPARE(::kill(pid, sent[i]), 0);
    if (together > 1)
      QCOMPARE(::kill(pid, SIGCONT), 0);
    // The quit has begun, and it hangs.
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 10000);
    QCOMPARE(program.readLine(), QByteArray("quitting\n"));
    for (int i = together; i + 1 < sent.size(); ++i) {
      QVERIFY2(notDefault(pid) & bit(sent[i]), "a signal that must not end the quit would");
      // Had it ended the program, the exit below would name it.
      QCOMPARE(::kill(pid, sent[i]), 0);
      // Delivered, so that the next one of its kind is not merged with it.
      QTRY_VERIFY_WITH_TIMEOUT(!(pending(pid) & bit(sent[i])), 10000);
    }

    QCOMPARE(::kill(pid, sent.last()), 0);
    QVERIFY2(program.waitForFinished(10000), "the second signal did not end the hung quit");
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), sent.last()); // the signal that ended it
  }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "test_quit_signals.moc"
