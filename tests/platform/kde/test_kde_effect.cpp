// Vidurara: a ring around the mouse pointer for presentations.
// The companion KWin effect's service, in a private KWin (tests/kde-session.sh), through
// the program's own client: it serves the registered program alone, sends it alone the
// pointer's changes, refuses malformed images before reading them, and frees itself for
// the next program when the registered one leaves the bus.
#include "GnomeShellClient.h"
#include "KdeSession.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using kdetest::screenshot;
using kdetest::xdotool;
using platform::GnomeShellClient;
using platform::ShellPointerState;

namespace {

const QString service = QString::fromLatin1(GnomeShellClient::serviceName);
const QString path = QString::fromLatin1(GnomeShellClient::objectPath);
const QString interface = QString::fromLatin1(GnomeShellClient::interfaceName);

// A memory file holding `bytes` bytes, sealed as the program seals it, or not.
QDBusUnixFileDescriptor memoryFile(qsizetype bytes, bool sealed) {
  const int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, bytes) != 0)
    return {};
  if (sealed)
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  QDBusUnixFileDescriptor file(fd);
  ::close(fd);
  return file;
}

} // namespace

class TestKdeEffect : public QObject {
  Q_OBJECT

  QString programBus;
  std::unique_ptr<GnomeShellClient> program;
  QList<ShellPointerState> reports;
  int heard = 0; // reports a stranger heard

  // The program on a connection of its own, so that it can leave the bus.
  bool connectProgram() {
    static int n = 0;
    programBus = QStringLiteral("program %1").arg(++n);
    program = std::make_unique<GnomeShellClient>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, programBus), nullptr,
        QStringLiteral("org.kde.KWin"));
    reports.clear();
    connect(program.get(), &GnomeShellClient::pointerChanged, this,
            [this](const ShellPointerState &s) { reports.append(s); });
    return QTest::qWaitFor([this] { return program->available(); }, 10000) &&
           program->registerProgram() == GnomeShellClient::Registration::Registered;
  }

  // A call from a connection other than the program's.
  static QDBusMessage callAs(QDBusConnection bus, const QString &method,
                             const QList<QVariant> &arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
  }

public slots:
  void heardByStranger() { ++heard; }

private slots:
  void initTestCase() { QVERIFY(connectProgram()); }

  // Registered, the program hears where the pointer goes.
  void pointerReported() {
    reports.clear();
    QVERIFY(xdotool(QStringLiteral("mousemove 321 234")));
    QTRY_VERIFY(!reports.isEmpty() && reports.last().pointer == QPoint(321, 234));
    ShellPointerState state;
    QVERIFY(program->queryPointer(&state));
    QCOMPARE(state.pointer, QPoint(321, 234));
    QCOMPARE(program->queryMonitors().size(), 1);
  }

  // Anyone else is refused, whatever the call.
  void strangerRefused_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<QVariant>>("arguments");
    QTest::addColumn<QString>("error");
    const QString denied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    QTest::newRow("Register") << "Register"
                              << QList<QVariant>{QString::fromLatin1(GnomeShellClient::version)}
                              << denied;
    QTest::newRow("GetPointer") << "GetPointer" << QList<QVariant>{} << denied;
    QTest::newRow("GetMonitors") << "GetMonitors" << QList<QVariant>{} << denied;
    QTest::newRow("MoveImage") << "MoveImage" << QList<QVariant>{10, 10} << denied;
    QTest::newRow("HideImage") << "HideImage" << QList<QVariant>{} << denied;
    QTest::newRow("StopFollowing") << "StopFollowing" << QList<QVariant>{} << denied;
  }
  void strangerRefused() {
    QFETCH(QString, method);
    QFETCH(QList<QVariant>, arguments);
    QFETCH(QString, error);
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    QCOMPARE(callAs(stranger, method, arguments).errorName(), error);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
  }

  // The pointer's reports go to the program alone: a stranger listening hears none.
  void strangerHearsNothing() {
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener"));
    heard = 0;
    QVERIFY(stranger.connect(QString(), path, interface, QStringLiteral("PointerChanged"), this,
                             SLOT(heardByStranger())));
    reports.clear();
    QVERIFY(xdotool(QStringLiteral("mousemove 400 300")));
    QTRY_VERIFY(!reports.isEmpty() && reports.last().pointer == QPoint(400, 300));
    // The program heard the move: a broadcast would come with it, not later.
    QVERIFY(testsupport::staysFor(200, [this] { return heard == 0; }));
    stranger.disconnect(QString(), path, interface, QStringLiteral("PointerChanged"), this,
                        SLOT(heardByStranger()));
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
  }

  // Malformed images are refused before their pixels are read, and the service goes on.
  void refusesBadImages_data() {
    QTest::addColumn<QList<int>>("numbers"); // x, y, anchorX, anchorY, width, height, stride
    QTest::addColumn<qsizetype>("fileBytes");
    QTest::addColumn<bool>("sealed");
    const QList<int> good{100, 100, 0, 0, 10, 10, 40};
    QTest::newRow("larger than 1024")
        << QList<int>{100, 100, 0, 0, 1025, 10, 4100} << qsizetype(41000) << true;
    QTest::newRow("empty") << QList<int>{100, 100, 0, 0, 0, 10, 0} << qsizetype(0) << true;
    QTest::newRow("rows too short")
        << QList<int>{100, 100, 0, 0, 10, 10, 39} << qsizetype(390) << true;
    QTest::newRow("anchor outside")
        << QList<int>{100, 100, 11, 0, 10, 10, 40} << qsizetype(400) << true;
    QTest::newRow("far off") << QList<int>{40000, 100, 0, 0, 10, 10, 40} << qsizetype(400) << true;
    QTest::newRow("file too small") << good << qsizetype(399) << true;
    QTest::newRow("file too large") << good << qsizetype(401) << true;
    QTest::newRow("file not sealed") << good << qsizetype(400) << false;
  }
  void refusesBadImages() {
    QFETCH(QList<int>, numbers);
    QFETCH(qsizetype, fileBytes);
    QFETCH(bool, sealed);
    QList<QVariant> arguments;
    for (int n : numbers)
      arguments << n;
    arguments << QVariant::fromValue(memoryFile(fileBytes, sealed));
    // From the program's own connection: refused for what it sent, not for who it is.
    const QDBusMessage reply =
        callAs(QDBusConnection(programBus), QStringLiteral("ShowImage"), arguments);
    QCOMPARE(reply.errorName(), QStringLiteral("org.vidurara.Vidurara.Shell.Error.InvalidArgs"));
    ShellPointerState state;
    QVERIFY(program->queryPointer(&state));
  }

  // The program's image shows; when the program leaves the bus it goes, and the next
  // program may register.
  void freedWhenTheProgramLeaves() {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 0));
    program->showImage(QPoint(700, 500), QPoint(20, 20), image);
    QTRY_COMPARE(screenshot(QRect(700, 500, 1, 1)).pixelColor(0, 0), QColor(255, 0, 0));
    program.reset();
    QDBusConnection::disconnectFromBus(programBus);
    QTRY_VERIFY(screenshot(QRect(700, 500, 1, 1)).pixelColor(0, 0) != QColor(255, 0, 0));
    QVERIFY(connectProgram());
  }

  // Another version of the program is told the effect's version.
  void otherVersionRefused() {
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    program.reset();
    QDBusConnection::disconnectFromBus(programBus);
    const QDBusMessage reply = callAs(other, QStringLiteral("Register"), {QStringLiteral("0.0")});
    QCOMPARE(reply.errorName(),
             QStringLiteral("org.vidurara.Vidurara.Shell.Error.VersionMismatch"));
    QCOMPARE(reply.errorMessage(), QString::fromLatin1(GnomeShellClient::version));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    QVERIFY(connectProgram());
  }
};

QTEST_GUILESS_MAIN(TestKdeEffect)
#include "test_kde_effect.moc"
