// Vidurara: a ring around the mouse pointer for presentations.
// One running program per user and display, from outside: the real executable in the
// test's X session. A second start reaches the first through a folder that no other user
// can write to, also when the session names no runtime folder and another user's files
// stand in the shared temporary folder; when the first program does not answer, the
// second start says so in a message box and fails.
#include "BlackboxSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::minimised;
using testsupport::panelWindows;
using testsupport::windowsOf;
using testsupport::xdotool;

namespace {

// Another user ("nobody"), whose files the test plants as root.
constexpr uid_t OtherUser = 65534;

const QString NoAnswerTitle = QStringLiteral("Vidurara does not answer");

// The program's name for the test's display, as it names its lock and socket.
QString displayTag() {
  QString name = QStringLiteral("x11") + QString::fromLocal8Bit(qgetenv("DISPLAY"));
  for (QChar &c : name)
    if (!c.isLetterOrNumber() && c != u'-')
      c = u'-';
  return name;
}

bool makeFolder(const QString &path, mode_t mode, uid_t owner) {
  const QByteArray native = QFile::encodeName(path);
  return QDir().mkdir(path) && ::chmod(native.constData(), mode) == 0 &&
         ::chown(native.constData(), owner, owner) == 0;
}

// A socket another user planted where a program might look for ours. It answers every
// request as the program would, so that a start it fooled would report success.
class PlantedSocket : public QObject {
public:
  bool plant(const QString &path) {
    server_.setSocketOptions(QLocalServer::WorldAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket *peer = server_.nextPendingConnection()) {
        ++connections;
        connect(peer, &QLocalSocket::readyRead, peer, [peer] {
          peer->readAll();
          peer->write("ok\n");
          peer->flush();
        });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      }
    });
    return server_.listen(path) &&
           ::chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
  }
  int connections = 0;

private:
  QLocalServer server_;
};

// Starts the program. As root it runs without root's capabilities, so that other users'
// files bind it as they bind any user.
void start(QProcess &program, const QProcessEnvironment &env, const QString &folder = {}) {
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  if (!folder.isEmpty())
    program.setWorkingDirectory(folder);
  if (::geteuid() == 0)
    program.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-all"),
                   QStringLiteral("--"), QStringLiteral(VIDURARA_EXECUTABLE)});
  else
    program.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
}

void stop(QProcess &program) {
  if (program.state() != QProcess::NotRunning) {
    ::kill(pid_t(program.processId()), SIGCONT);
    program.kill();
    program.waitForFinished();
  }
}

QStringList entries(const QString &folder) {
  QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

} // namespace

class TestOneInstance : public QObject {
  Q_OBJECT

private slots:
  // The session names no runtime folder, and the one Qt would use in the temporary
  // folder belongs to another user (Qt then answers none). The program makes a private
  // folder of its own; nothing of it lands in the current folder or loose in the shared
  // one, and nothing another user planted there takes the second start's request.
  void sharedTemporaryFolder_data() {
    QTest::addColumn<bool>("plantedSocket");  // where the socket went without a private folder
    QTest::addColumn<bool>("ownFolderTaken"); // another user made the private folder first
    QTest::newRow("runtime folder of another user") << false << false;
    QTest::newRow("socket planted in the shared folder") << true << false;
    QTest::newRow("private folder made by another user") << false << true;
  }
  void sharedTemporaryFolder() {
    QFETCH(bool, plantedSocket);
    QFETCH(bool, ownFolderTaken);
    if (::geteuid() != 0)
      QSKIP("planting another user's files takes root");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString shared = tmp.filePath(QStringLiteral("shared"));
    const QString current = tmp.filePath(QStringLiteral("current"));
    const QString config = tmp.filePath(QStringLiteral("config"));
    // Like /tmp: anyone may add to it, and it is not ours.
    QVERIFY(makeFolder(shared, 01777, OtherUser));
    QVERIFY(makeFolder(current, 0700, 0));
    QVERIFY(makeFolder(config, 0700, 0));
    QVERIFY(makeFolder(shared + QStringLiteral("/runtime-root"), 0700, OtherUser));
    const QString socketName =
        QStringLiteral("vidurara-") + displayTag() + QStringLiteral(".socket");
    const QString own = shared + QStringLiteral("/vidurara-0");
    PlantedSocket planted;
    if (plantedSocket)
      QVERIFY(planted.plant(shared + u'/' + socketName));
    if (ownFolderTaken) {
      QVERIFY(makeFolder(own, 0777, OtherUser));
      QVERIFY(planted.plant(own + u'/' + socketName));
    }
    const QStringList plantedEntries = entries(shared);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), shared);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

    QProcess first, second;
    auto stopBoth = qScopeGuard([&] {
      stop(second);
      stop(first);
    });
    start(first, env, current);
    QVERIFY(first.waitForStarted());
    QStringList panels;
    QTRY_COMPARE_WITH_TIMEOUT((panels = panelWindows(first.processId())).size(), 1, 15000);
    QVERIFY(xdotool({QStringLiteral("windowminimize"), panels.first()}));
    QTRY_VERIFY(minimised(panels.first()));

    start(second, env, current);
    QVERIFY(second.waitForStarted());
    if (ownFolderTaken) {
      // No folder is private: both run, rather than one that another user may stop.
      QTRY_COMPARE_WITH_TIMEOUT(panelWindows(second.processId()).size(), 1, 15000);
      QCOMPARE(entries(shared), plantedEntries);
    } else {
      // Waited for with the event loop running, so that a planted socket could answer.
      QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
      QCOMPARE(second.exitStatus(), QProcess::NormalExit);
      QCOMPARE(second.exitCode(), 0);
      QCOMPARE(planted.connections, 0);
      // The first program heard the request: its Control Panel came to the front.
      QTRY_VERIFY(!minimised(panels.first()));
      QStringList expected = plantedEntries;
      expected << QStringLiteral("vidurara-0");
      expected.sort();
      QCOMPARE(entries(shared), expected);
      struct stat st {};
      QCOMPARE(::lstat(QFile::encodeName(own).constData(), &st), 0);
      QVERIFY(S_ISDIR(st.st_mode));
      QCOMPARE(st.st_uid, uid_t(0));
      QCOMPARE(st.st_mode & 07777, mode_t(0700));
      QCOMPARE(entries(own),
               (QStringList{QStringLiteral("vidurara-") + displayTag() + QStringLiteral(".lock"),
                            socketName}));
    }
    QCOMPARE(planted.connections, 0);
    QCOMPARE(entries(current), QStringList());
  }

  // The first program holds the lock but does not answer (stopped, as a hung program
  // would be): the second start says so in a message box, shows no Control Panel, and
  // ends with a failure once the box is answered.
  void silentHolder() {
    testsupport::Program first;
    QVERIFY(first.process.waitForStarted());
    QVERIFY(!first.panel().isEmpty());
    QCOMPARE(::kill(pid_t(first.process.processId()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(first.process.processId()), SIGCONT); });

    QProcess second;
    auto stopSecond = qScopeGuard([&] { stop(second); });
    second.setProcessEnvironment(first.environment());
    second.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
    QVERIFY(second.waitForStarted());
    QStringList boxes;
    QTRY_COMPARE_WITH_TIMEOUT((boxes = windowsOf(second.processId(), NoAnswerTitle)).size(), 1,
                              20000);
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(panelWindows(second.processId()), QStringList());

    // The user answers the box.
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), boxes.first()}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(second.waitForFinished(10000), "the second start did not end");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(said.contains(QLatin1String("already running on this display but does not answer")),
             qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("pkill -x vidurara")), qPrintable(said));
  }
};

QTEST_GUILESS_MAIN(TestOneInstance)
#include "test_one_instance.moc"
