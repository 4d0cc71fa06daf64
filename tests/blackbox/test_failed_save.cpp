// Vidurara: a ring around the mouse pointer for presentations.
// A save that fails, from outside: the real program with a folder standing where its
// preferences file belongs. Closing the Control Panel says so in a message box, which the
// test answers, and then quits as before; a box left open does not hold up the session's
// end. When the session ends the program, the failure goes to the desktop's notification
// service, here a stand-in on a private session bus.
#include "BlackboxSupport.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QtTest>

#include <csignal>
#include <memory>

using testsupport::closeLikeCloseBox;
using testsupport::windowsOf;
using testsupport::xdotool;

namespace {

const QString BoxTitle = QStringLiteral("Settings not saved");

// A session bus of the test's own. It starts no service on demand, so that nothing but
// the test answers on it.
class PrivateBus {
public:
  PrivateBus() {
    QFile config(folder_.filePath(QStringLiteral("bus.conf")));
    const QByteArray text = "<busconfig><type>session</type>"
                            "<listen>unix:dir=" +
                            QFile::encodeName(folder_.path()) +
                            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                            "<allow send_destination=\"*\"/><allow eavesdrop=\"true\"/>"
                            "<allow own=\"*\"/></policy></busconfig>\n";
    if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
      return;
    config.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000))
      address = QString::fromLatin1(daemon_.readLine().trimmed());
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    daemon_.kill();
    daemon_.waitForFinished();
  }
  QDBusConnection connection() {
    return QDBusConnection::connectToBus(address, QStringLiteral("test"));
  }
  QString address;

private:
  QTemporaryDir folder_;
  QProcess daemon_;
};

struct Notice {
  QString appName, summary, body;
};

// Stands in for the desktop's notification service and keeps what it is asked to show.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  QList<Notice> notices;
public slots:
  uint Notify(const QString &appName, uint, const QString &, const QString &summary,
              const QString &body, const QStringList &, const QVariantMap &, int) {
    notices.append({appName, summary, body});
    return uint(notices.size());
  }
};

// The program with a folder where its preferences file belongs, so that every save fails
// (also for root); the folder's own content must survive.
void blockPrefsFile(testsupport::Program &program) {
  const QString file = program.config.filePath(QStringLiteral("vidurara3.txt"));
  QVERIFY(QDir().mkdir(file));
  QFile keep(file + QStringLiteral("/keep"));
  QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("kept\n") == 5);
}

void checkBlockedFileKept(testsupport::Program &program) {
  QFile keep(program.config.filePath(QStringLiteral("vidurara3.txt/keep")));
  QVERIFY(keep.open(QIODevice::ReadOnly));
  QCOMPARE(keep.readAll(), QByteArray("kept\n"));
}

} // namespace

class TestFailedSave : public QObject {
  Q_OBJECT

private slots:
  // The user closes the Control Panel and the save fails: a box says so once, with the
  // file and the reason, and the program waits for it. Answered, the program quits with
  // 0 as before; still open when the session ends the program, it does not hold that up.
  void closedPanel_data() {
    QTest::addColumn<int>("endedBy"); // 0: the user answers the box
    QTest::newRow("box answered") << 0;
    QTest::newRow("box open, then SIGTERM") << SIGTERM;
  }
  void closedPanel() {
    QFETCH(int, endedBy);
    PrivateBus bus; // no notification service on it
    QVERIFY(!bus.address.isEmpty());
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    testsupport::Program program({}, env, QProcess::SeparateChannels);
    blockPrefsFile(program);
    const QString panel = program.panel();
    QVERIFY(!panel.isEmpty());

    QVERIFY(closeLikeCloseBox(panel));
    QStringList boxes;
    QTRY_COMPARE_WITH_TIMEOUT((boxes = windowsOf(program.process.processId(), BoxTitle)).size(), 1,
                              10000);
    QCOMPARE(program.process.state(), QProcess::Running);
    if (endedBy) {
      QCOMPARE(::kill(pid_t(program.process.processId()), endedBy), 0);
    } else {
      QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), boxes.first()}));
      QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    }
    QVERIFY2(program.process.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    checkBlockedFileKept(program);
    // Said once in the box; the console has its line.
    const QString said = QString::fromLocal8Bit(program.process.readAllStandardError());
    const QString line = QStringLiteral("vidurara: the settings could not be saved to ") +
                         program.config.filePath(QStringLiteral("vidurara3.txt")) +
                         QStringLiteral(": ");
    QVERIFY2(said.contains(line), qPrintable(said));
  }

  // The session ends the program (logout, Ctrl+C) and the save fails: no box, which no
  // one may be there to answer, but a notification with the file and the reason; the
  // program ends with 0 as before. Without a notification service it ends all the same.
  void sessionEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("service");
    QTest::newRow("SIGTERM, notification service") << SIGTERM << true;
    QTest::newRow("SIGINT, notification service") << SIGINT << true;
    QTest::newRow("SIGTERM, no notification service") << SIGTERM << false;
  }
  void sessionEnd() {
    QFETCH(int, signal);
    QFETCH(bool, service);
    PrivateBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection connection = bus.connection();
    QVERIFY(connection.isConnected());
    NotificationService notifications;
    if (service) {
      QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                        &notifications, QDBusConnection::ExportAllSlots));
      QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    testsupport::Program program({}, env);
    blockPrefsFile(program);
    QVERIFY(!program.panel().isEmpty());

    QCOMPARE(::kill(pid_t(program.process.processId()), signal), 0);
    QVERIFY2(program.process.waitForFinished(10000), "the program did not end");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    checkBlockedFileKept(program);
    if (!service)
      return;
    QTRY_COMPARE_WITH_TIMEOUT(notifications.notices.size(), 1, 5000);
    const Notice &notice = notifications.notices.first();
    QCOMPARE(notice.appName, QStringLiteral("Vidurara"));
    QCOMPARE(notice.summary, BoxTitle);
    QVERIFY2(notice.body.contains(program.config.filePath(QStringLiteral("vidurara3.txt")) +
                                  QStringLiteral(": ")),
             qPrintable(notice.body));
  }
};

QTEST_GUILESS_MAIN(TestFailedSave)
#include "test_failed_save.moc"
