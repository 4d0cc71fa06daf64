// Vidurara: a ring around the mouse pointer for presentations.
// The companion GNOME Shell extension, through the program's client, in a real headless
// GNOME Shell on Wayland: input made by the compositor's remote desktop service arrives
// as reports, the image shows on the screen where it was put, clicks pass through it to
// a Wayland window beneath, the service refuses what it must not take, and it serves the
// program that registered alone.
#include "ClickTarget.h"
#include "DevicePixels.h"
#include "GnomeSession.h"
#include "GnomeShellClient.h"
#include "NativeInterface.h"
#include "OverlaySurface.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using platform::GnomeShellClient;
using platform::ShellPointerState;
using namespace gnometest;

namespace {

// A frame as the program would hand over: opaque red border, transparent inside.
constexpr int frameSide = 64, frameBorder = 10;
QImage frameImage() {
  QImage image(frameSide, frameSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(image.rect(), Qt::red);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(image.rect().adjusted(frameBorder, frameBorder, -frameBorder, -frameBorder),
                   Qt::transparent);
  return image;
}

// A memory file of `bytes` bytes, sealed as the program hands pixels over, or not.
QDBusUnixFileDescriptor pixelFile(qint64 bytes, bool sealed = true) {
  const int fd = memfd_create("test-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  QDBusUnixFileDescriptor file;
  if (fd >= 0 && ftruncate(fd, bytes) == 0 &&
      (!sealed || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) == 0))
    file = QDBusUnixFileDescriptor(fd);
  if (fd >= 0)
    close(fd);
  return file;
}

// The shell's resident memory in kB.
qint64 shellKb() {
  QFile status(
      QStringLiteral("/proc/%1/status").arg(qEnvironmentVariable("VIDURARA_TEST_SHELL_PID")));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

QDBusMessage serviceCall(const QString &method, const QList<QVariant> &arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(GnomeShellClient::serviceName),
                                     QString::fromLatin1(GnomeShellClient::objectPath),
                                     QString::fromLatin1(GnomeShellClient::interfaceName), method);
  message.setArguments(arguments);
  return message;
}

// Counts the signals it hears.
class SignalEar : public QObject {
  Q_OBJECT
public:
  explicit SignalEar(QStringList *heard) : heard_(heard) {}
public slots:
  void heard(const QDBusMessage &message) { heard_->append(message.member()); }

private:
  QStringList *heard_;
};

} // namespace

class TestGnomeShell : public QObject {
  Q_OBJECT

  // The program: a connection of its own, so that it can leave the bus.
  QString programBus;
  std::unique_ptr<GnomeShellClient> program;
  GnomeShellClient &client() { return *program; }
  RemoteDesktop input;
  gnometest::ClickTarget target; // the Wayland window beneath
  QList<ShellPointerState> reports;

  ShellPointerState last() const {
    return reports.isEmpty() ? ShellPointerState() : reports.last();
  }

  ShellPointerState now() {
    ShellPointerState state;
    [&] { QVERIFY(client().queryPointer(&state)); }();
    return state;
  }

  // Moves the pointer to `to` (stage pixels) and waits until the service says so.
  bool movePointer(QPoint to) { return movePointerTo(input, to) && now().pointer == to; }

  // How many times the reports went from `held` false to true.
  template <typename Held> int onsets(Held held) const {
    int n = 0;
    bool before = false;
    for (const ShellPointerState &s : reports) {
      n += held(s) && !before;
      before = held(s);
    }
    return n;
  }

  // The screen as the shell draws it.
  static QRgb screenPixel(QPoint at) {
    const QImage image = gnometest::screenshot(QRect(at, QSize(1, 1)));
    return image.isNull() ? 0 : image.pixel(0, 0);
  }

  bool drawnAt(QPoint at) { return testsupport::near(QColor(screenPixel(at)), Qt::red); }
  bool clearAt(QPoint at) {
    return testsupport::near(QColor(screenPixel(at)), QColor(clickTargetColour));
  }

private slots:
  // The program on a connection of its own, registered.
  bool connectProgram() {
    static int n = 0;
    programBus = QStringLiteral("program %1").arg(++n);
    program = std::make_unique<GnomeShellClient>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, programBus));
    connect(program.get(), &GnomeShellClient::pointerChanged, this,
            [this](const ShellPointerState &s) { reports.append(s); });
    return QTest::qWaitFor([this] { return program->available(); }, 10000) &&
           program->registerProgram() == GnomeShellClient::Registration::Registered;
  }

  void initTestCase() {
    QVERIFY(connectProgram());
    QVERIFY(input.start());

    QVERIFY(target.start());
    // The window is on screen, full screen, once the shell shows its colour.
    QTRY_VERIFY_WITH_TIMEOUT(clearAt(QPoint(640, 400)), 10000);
  }

  void cleanupTestCase() { target.stop(); }

  void cleanup() {
    for (int code : {btnLeft, btnRight, btnMiddle})
      input.button(code, false);
    for (uint key : {keyShiftL, keyControlL, keyAltL})
      input.key(key, false);
    client().hideImage();
  }

  // Motion arrives as reports, and nothing arrives while the pointer rests.
  void pointerMoves() {
    QVERIFY(movePointer(QPoint(400, 300)));
    reports.clear();
    QVERIFY(input.motion(37, 21));
    QTRY_COMPARE(last().pointer, QPoint(437, 321));
    QVERIFY(input.motion(-100, 50));
    QTRY_COMPARE(last().pointer, QPoint(337, 371));

    // A span of stillness: no report may come in it.
    reports.clear();
    QVERIFY(testsupport::staysFor(1000, [this] { return reports.isEmpty(); }));
  }

  void modifiers_data() {
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<int>("which"); // 0 Control, 1 Shift, 2 Alt
    QTest::newRow("Control") << keyControlL << 0;
    QTest::newRow("Shift") << keyShiftL << 1;
    QTest::newRow("Alt") << keyAltL << 2;
  }
  void modifiers() {
    QFETCH(uint, keysym);
    QFETCH(int, which);
    const auto flags = [](const ShellPointerState &s) {
      return QList<bool>{s.control, s.shift, s.alt};
    };
    QList<bool> held{false, false, false};
    held[which] = true;

    QTRY_COMPARE(flags(now()), QList<bool>({false, false, false}));
    reports.clear();
    QVERIFY(input.key(keysym, true));
    QTRY_COMPARE(flags(last()), held);
    QVERIFY(input.key(keysym, false));
    QTRY_COMPARE(flags(last()), QList<bool>({false, false, false}));
  }

  // Reported in X11's numbering whatever the compositor's own masks say; the Wayland
  // window beneath gets the same button.
  void buttons_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("reported");
    QTest::addColumn<int>("qtButton");
    QTest::newRow("left") << btnLeft << 1u << int(Qt::LeftButton);
    QTest::newRow("middle") << btnMiddle << 2u << int(Qt::MiddleButton);
    QTest::newRow("right") << btnRight << 4u << int(Qt::RightButton);
  }
  void buttons() {
    QFETCH(int, code);
    QFETCH(uint, reported);
    QFETCH(int, qtButton);
    QVERIFY(movePointer(QPoint(500, 420)));
    reports.clear();
    target.presses.clear();
    QVERIFY(input.button(code, true));
    QTRY_COMPARE(last().buttons, reported);
    QVERIFY(input.button(code, false));
    QTRY_COMPARE(last().buttons, 0u);
    QTRY_COMPARE(target.presses, QStringList{QStringLiteral("press 500 420 %1").arg(qtButton)});
  }

  // The wheel is no button, as on X11.
  void scrollIsNoPress() {
    QVERIFY(movePointer(QPoint(510, 430)));
    reports.clear();
    target.presses.clear();
    QVERIFY(input.scroll(1));
    QVERIFY(input.scroll(-1));
    QTRY_COMPARE(target.presses, QStringList({QStringLiteral("wheel"), QStringLiteral("wheel")}));
    QVERIFY(input.motion(3, 0)); // the report that shows everything before it was seen
    QTRY_COMPARE(last().pointer, QPoint(513, 430));
    for (const ShellPointerState &s : std::as_const(reports))
      QCOMPARE(s.buttons, 0u);
  }

  // Presses released at once, each in one go: every one shows in a report.
  void quickPresses() {
    QVERIFY(movePointer(QPoint(520, 440)));
    reports.clear();
    constexpr int count = 12;
    for (int i = 0; i < count; ++i) {
      input.quickClick(btnLeft);
      QTest::qWait(30); // pacing, as a fast clicker's
    }
    const auto seen = [this] {
      return onsets([](const ShellPointerState &s) { return (s.buttons & 1u) != 0; });
    };
    QTRY_COMPARE(last().buttons, 0u);
    QTRY_COMPARE(seen(), count);
    qInfo("quick presses seen: %d of %d", seen(), count);
  }

  // Chords released at once, each sent in one go: every one shows in a report with
  // both keys down, although the seat has released them by the time the shell handles
  // the presses.
  void quickChords() {
    reports.clear();
    constexpr int count = 12;
    for (int i = 0; i < count; ++i) {
      input.quickChord({i % 2 ? keyAltL : keyControlL, keyShiftL});
      QTest::qWait(30); // pacing, as a fast typist's
    }
    const auto seen = [this] {
      return onsets([](const ShellPointerState &s) { return (s.control || s.alt) && s.shift; });
    };
    QTRY_COMPARE(now().shift, false);
    QTRY_VERIFY(!last().control && !last().shift && !last().alt);
    QTRY_COMPARE(seen(), count);
    qInfo("quick chords seen: %d of %d", seen(), count);
  }

  // Where the image is shown, moved and hidden, as the screen shows it.
  void imageShowMoveHide() {
    QVERIFY(movePointer(QPoint(100, 700))); // the cursor out of the way
    const QPoint first(300, 200), second(700, 450);
    const QPoint border(frameBorder / 2, frameSide / 2), inside(frameSide / 2, frameSide / 2);

    client().showImage(first, QPoint(0, 0), frameImage());
    QTRY_VERIFY(drawnAt(first + border));
    QVERIFY(clearAt(first + inside));
    QVERIFY(clearAt(first - QPoint(2, 2)));
    QVERIFY(drawnAt(first));
    QVERIFY(drawnAt(first + QPoint(frameSide - 1, frameSide - 1)));
    QVERIFY(clearAt(first + QPoint(frameSide, frameSide)));

    client().moveImage(second);
    QTRY_VERIFY(drawnAt(second + border));
    QVERIFY(clearAt(first + border));

    client().hideImage();
    QTRY_VERIFY(clearAt(second + border));
  }

  // Handed over, the image moves with the pointer in the shell and nothing is reported
  // while only the pointer moves in the area given; a key, a button or the pointer
  // leaving the area is reported, and the image stays where the shell moved it.
  void followsUntilHandedBack_data() {
    QTest::addColumn<int>("what"); // 0 a key, 1 a button, 2 out of the area
    QTest::newRow("key") << 0;
    QTest::newRow("button") << 1;
    QTest::newRow("leaving the area") << 2;
  }
  void followsUntilHandedBack() {
    QFETCH(int, what);
    const QPoint start(400, 300), half(frameSide / 2, frameSide / 2);
    const QPoint border(-frameSide / 2 + frameBorder / 2, 0);
    QVERIFY(movePointer(start));
    client().showImage(start, half, frameImage());
    QTRY_VERIFY(drawnAt(start + border));
    platform::PointerFollowing follow;
    follow.pointer = follow.anchor = follow.centre = start;
    follow.area = QRect(start - QPoint(100, 100), QSize(200, 200));
    platform::ScreenMapping screen;
    screen.logical = screen.device = QRegion(0, 0, 1280, 800);
    client().followPointer(follow, screen);
    QVERIFY(!client().stopFollowing()); // not moved yet
    client().followPointer(follow, screen);
    reports.clear();

    const QPoint moved = start + QPoint(60, -40);
    QVERIFY(input.motion(60, -40));
    QTRY_VERIFY(drawnAt(moved + border));
    QVERIFY(clearAt(start + border));
    // (A report of the move to the start may still come in late.)
    const auto reportedAt = [this](QPoint p) {
      return std::any_of(reports.cbegin(), reports.cend(),
                         [p](const ShellPointerState &r) { return r.pointer == p; });
    };
    QVERIFY(!reportedAt(moved));

    if (what == 0) {
      QVERIFY(input.key(keyShiftL, true));
      QTRY_VERIFY(last().shift);
    } else if (what == 1) {
      QVERIFY(input.button(btnLeft, true));
      QTRY_COMPARE(last().buttons, 1u);
    } else {
      QVERIFY(input.motion(60, 0)); // 20 pixels out
      QTRY_COMPARE(last().pointer, moved + QPoint(60, 0));
    }
    QVERIFY(reportedAt(what == 2 ? moved + QPoint(60, 0) : moved));
    // Handed back: the image stays where the shell moved it, and moves no more.
    QVERIFY(input.motion(-30, 0));
    QTRY_COMPARE(last().pointer.x(), moved.x() + (what == 2 ? 30 : -30));
    QVERIFY(drawnAt(moved + border));
    QCOMPARE(client().stopFollowing(), std::optional<QPoint>(last().pointer));
  }

  // Stage pixels span every monitor: the pointer is reported, and the image shown, on
  // each of them (tests/platform/gnome/CMakeLists.txt runs this also on two monitors).
  void everyMonitor() {
    for (const Monitor &monitor : monitors()) {
      const QRect area = monitor.stage;
      QVERIFY(movePointer(area.center()));
      QTRY_COMPARE(last().pointer, area.center());

      const QPoint topLeft = area.topLeft() + QPoint(40, 40);
      client().showImage(topLeft, QPoint(0, 0), frameImage());
      QTRY_VERIFY(drawnAt(topLeft + QPoint(2, 2)));
      client().hideImage();
      QTRY_VERIFY(!drawnAt(topLeft + QPoint(2, 2)));
    }
  }

  // The service reports each monitor as the session made it: its place on the stage,
  // its scale, and its pixels per stage pixel (the scale in mutter's logical layout, 1
  // in the physical one); CMakeLists.txt runs this also on monitors of mixed scales in
  // both layouts.
  void monitorsReported() {
    const QList<Monitor> made = monitors();
    const QList<platform::ShellMonitor> reported = client().queryMonitors();
    QCOMPARE(reported.size(), made.size());
    for (qsizetype i = 0; i < made.size(); ++i) {
      QCOMPARE(reported[i].stage, made[i].stage);
      QCOMPARE(reported[i].scale, qreal(made[i].scale));
      QCOMPARE(reported[i].pixelsPerStagePixel, qreal(made[i].pixelsPerStagePixel));
    }
  }

  // The second monitor given the other of scales 1 and 2: the service says so, and
  // again when the scale comes back.
  void monitorsChange() {
    const QList<Monitor> made = monitors();
    if (made.size() != 2)
      QSKIP("needs two monitors");
    const QList<Monitor> changed = secondAtOtherScale(made);

    QList<QList<platform::ShellMonitor>> said;
    connect(&client(), &GnomeShellClient::monitorsChanged, this,
            [&said](const QList<platform::ShellMonitor> &m) { said.append(m); });
    for (const QList<Monitor> &layout : {changed, made}) {
      QList<platform::ShellMonitor> want;
      for (const Monitor &m : layout)
        want.append({m.stage, qreal(m.scale), qreal(m.pixelsPerStagePixel)});
      QVERIFY(applyMonitors(layout));
      QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() && said.last() == want, 15000);
      QCOMPARE(client().queryMonitors(), want);
    }
    disconnect(&client(), &GnomeShellClient::monitorsChanged, this, nullptr);
  }

  // On every monitor each image pixel is one pixel of the monitor (not a blurred or
  // blocky enlargement), and the image's anchor is where it was put.
  void imagePixelForPixel() {
    QImage board(21, 13, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < board.height(); ++y)
      for (int x = 0; x < board.width(); ++x)
        board.setPixel(x, y, (x + y) % 2 ? 0u : qRgb(255, 0, 0));
    const QPoint anchor(9, 5);
    for (const Monitor &monitor : monitors()) {
      const QPoint at = monitor.stage.center() + QPoint(-37, 23);
      client().showImage(at, anchor, board);
      const auto problem = [&]() -> QString {
        const Shot shot = shootAround(at, 30, monitor);
        const QPoint topLeft = shot.at - anchor;
        for (int y = -1; y <= board.height(); ++y)
          for (int x = -1; x <= board.width(); ++x) {
            const bool drawn = board.rect().contains(x, y) && (x + y) % 2 == 0;
            const QRgb want = drawn ? qRgb(255, 0, 0) : clickTargetColour;
            const QRgb got = shot.image.pixel(topLeft + QPoint(x, y));
            if (!testsupport::near(QColor(got), QColor(want)))
              return QStringLiteral("monitor at %1, image pixel %2,%3: %4, want %5")
                  .arg(monitor.stage.x())
                  .arg(x)
                  .arg(y)
                  .arg(QColor(got).name(), QColor(want).name());
          }
        return {};
      };
      QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 15000);
      client().hideImage();
      QTRY_VERIFY(clearAt(at));
    }
  }

  // A click where the image is drawn or transparent reaches the Wayland window beneath.
  void clicksPassThrough_data() {
    QTest::addColumn<QPoint>("inImage");
    QTest::newRow("drawn pixel") << QPoint(frameBorder / 2, frameSide / 2);
    QTest::newRow("transparent pixel") << QPoint(frameSide / 2, frameSide / 2);
  }
  void clicksPassThrough() {
    QFETCH(QPoint, inImage);
    const QPoint topLeft(600, 300);
    const QPoint at = topLeft + inImage;
    QVERIFY(movePointer(at));
    client().showImage(topLeft, QPoint(0, 0), frameImage());
    QTRY_VERIFY(drawnAt(topLeft + QPoint(frameBorder / 2, frameSide / 2)));
    target.presses.clear();
    QVERIFY(input.button(btnLeft, true));
    QVERIFY(input.button(btnLeft, false));
    QTRY_COMPARE(
        target.presses,
        QStringList{
            QStringLiteral("press %1 %2 %3").arg(at.x()).arg(at.y()).arg(int(Qt::LeftButton))});
  }

  // An image shown by a program that leaves the bus goes with it, and so does its
  // registration: the next program may register.
  void imageGoesWithItsProgram() {
    QVERIFY(movePointer(QPoint(100, 700)));
    const QPoint topLeft(200, 500);
    client().showImage(topLeft, QPoint(0, 0), frameImage());
    QTRY_VERIFY(drawnAt(topLeft + QPoint(2, 2)));
    program.reset();
    QDBusConnection::disconnectFromBus(programBus);
    QTRY_VERIFY(clearAt(topLeft + QPoint(2, 2)));
    QVERIFY(connectProgram());
  }

  // Any other client of the bus is refused for every method, with the program's
  // version or not.
  void strangerRefused_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<QVariant>>("arguments");
    QTest::newRow("Register") << QStringLiteral("Register")
                              << QList<QVariant>{QString::fromLatin1(GnomeShellClient::version)};
    QTest::newRow("GetPointer") << QStringLiteral("GetPointer") << QList<QVariant>{};
    QTest::newRow("GetMonitors") << QStringLiteral("GetMonitors") << QList<QVariant>{};
    QTest::newRow("ShowImage") << QStringLiteral("ShowImage")
                               << QList<QVariant>{0, 0, 0,  0,
                                                  4, 4, 16, QVariant::fromValue(pixelFile(64))};
    QTest::newRow("MoveImage") << QStringLiteral("MoveImage") << QList<QVariant>{10, 10};
    QTest::newRow("HideImage") << QStringLiteral("HideImage") << QList<QVariant>{};
    QTest::newRow("StopFollowing") << QStringLiteral("StopFollowing") << QList<QVariant>{};
  }
  void strangerRefused() {
    QFETCH(QString, method);
    QFETCH(QList<QVariant>, arguments);
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    const QDBusMessage reply = stranger.call(serviceCall(method, arguments));
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
  }

  // A stranger listening to every signal of the service's interface hears nothing while
  // the pointer moves, keys are pressed and a button clicked; the program hears it all.
  void strangerHearsNothing() {
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    QStringList heard;
    SignalEar ear(&heard);
    for (const char *name : {"PointerChanged", "MonitorsChanged"})
      QVERIFY(stranger.connect(QString(), QString(),
                               QString::fromLatin1(GnomeShellClient::interfaceName),
                               QString::fromLatin1(name), &ear, SLOT(heard(QDBusMessage))));
    QVERIFY(movePointer(QPoint(400, 300)));
    reports.clear();
    QVERIFY(input.motion(20, 10));
    QVERIFY(input.key(keyControlL, true));
    QVERIFY(input.key(keyShiftL, true));
    QVERIFY(input.key(keyShiftL, false));
    QVERIFY(input.key(keyControlL, false));
    input.quickClick(btnLeft);
    QTRY_VERIFY(onsets([](const ShellPointerState &s) { return s.control && s.shift; }) == 1 &&
                onsets([](const ShellPointerState &s) { return s.buttons != 0; }) == 1 &&
                !last().control && last().buttons == 0 && last().pointer == QPoint(420, 310));
    // A round trip of the stranger's own: whatever was sent to it before has arrived.
    QVERIFY(stranger.interface()->isServiceRegistered(
        QString::fromLatin1(GnomeShellClient::serviceName)));
    QCoreApplication::processEvents();
    QCOMPARE(heard, QStringList());
  }

  // A shell's modal dialog (as polkit's password prompt and the log-out dialog are)
  // opened over the image covers it: the dialog, or the shade it lays over the rest.
  void modalDialogCoversImage() {
    QVERIFY(movePointer(QPoint(100, 700)));
    const QPoint centre(640, 400);
    client().showImage(centre, QPoint(frameSide / 2, frameSide / 2), frameImage());
    const QPoint border = centre + QPoint(-frameSide / 2 + 2, 0);
    QTRY_VERIFY(drawnAt(border));
    // The shell's own modules: through `imports` up to GNOME 44, as ES modules after.
    QVERIFY(!shellEval(
                 QStringLiteral(
                     "const open = m => { const dialog = new m.ModalDialog();"
                     "dialog.contentLayout.add_child(new imports.gi.St.Label({text: 'Password'}));"
                     "global._viduraraTestDialog = dialog; dialog.open(); };"
                     "let legacy = null; try { legacy = imports.ui.modalDialog; } catch (e) {}"
                     "if (legacy) open(legacy);"
                     "else import('resource:///org/gnome/shell/ui/modalDialog.js').then(open);"
                     "'opening'"))
                 .isEmpty());
    QTRY_VERIFY(!drawnAt(border));
    qInfo("the image's red under the dialog: %s", qPrintable(QColor(screenPixel(border)).name()));
    QCOMPARE(
        shellEval(QStringLiteral(
            "global._viduraraTestDialog.close(); delete global._viduraraTestDialog; 'closed'")),
        QStringLiteral("\"closed\""));
    QTRY_VERIFY(drawnAt(border));
  }

  // An image larger than the largest ring needs is refused before its pixels are read:
  // the shell's memory stays as it was, also when asked again and again.
  void oversizedImageRefused() {
    constexpr int side = 4096;
    const qint64 before = shellKb();
    QVERIFY(before > 0);
    for (int i = 0; i < 5; ++i) {
      const QDBusUnixFileDescriptor file = pixelFile(qint64(side) * side * 4);
      QVERIFY(file.isValid());
      QDBusMessage reply =
          QDBusConnection(programBus)
              .call(serviceCall(QStringLiteral("ShowImage"),
                                {0, 0, 0, 0, side, side, side * 4, QVariant::fromValue(file)}));
      QCOMPARE(reply.errorName(), QStringLiteral("org.vidurara.Vidurara.Shell.Error.InvalidArgs"));
    }
    const qint64 after = shellKb();
    qInfo("shell memory before %lld kB, after five refused images of 64 MiB %lld kB", before,
          after);
    QVERIFY2(after - before < 8 * 1024,
             qPrintable(QStringLiteral("%1 kB more").arg(after - before)));
  }

  // Everything out of range is refused with an error, and nothing else is answered.
  void refusesBadInput_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<QVariant>>("arguments");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("org.vidurara.Vidurara.Shell.Error.InvalidArgs");
    const auto pixels = [](int bytes) { return QVariant::fromValue(pixelFile(bytes)); };
    const QString show = QStringLiteral("ShowImage");
    QTest::newRow("huge image") << show
                                << QList<QVariant>{0, 0, 0, 0, 100000, 100000, 400000, pixels(16)}
                                << invalid;
    QTest::newRow("too wide") << show << QList<QVariant>{0, 0, 0, 0, 3000, 1, 12000, pixels(12000)}
                              << invalid;
    QTest::newRow("no height") << show << QList<QVariant>{0, 0, 0, 0, 4, 0, 16, pixels(0)}
                               << invalid;
    QTest::newRow("negative size")
        << show << QList<QVariant>{0, 0, 0, 0, -4, -4, 16, pixels(16)} << invalid;
    QTest::newRow("stride short of a row")
        << show << QList<QVariant>{0, 0, 0, 0, 4, 4, 12, pixels(48)} << invalid;
    QTest::newRow("fewer pixels than rows")
        << show << QList<QVariant>{0, 0, 0, 0, 4, 4, 16, pixels(63)} << invalid;
    QTest::newRow("more pixels than rows")
        << show << QList<QVariant>{0, 0, 0, 0, 4, 4, 16, pixels(65)} << invalid;
    // Its sender could shrink it under the shell's mapping.
    QTest::newRow("file not sealed")
        << show << QList<QVariant>{0, 0, 0, 0, 4, 4, 16, QVariant::fromValue(pixelFile(64, false))}
        << invalid;
    QTest::newRow("anchor outside the image")
        << show << QList<QVariant>{0, 0, 5, 0, 4, 4, 16, pixels(64)} << invalid;
    QTest::newRow("anchor above the image")
        << show << QList<QVariant>{0, 0, 0, -1, 4, 4, 16, pixels(64)} << invalid;
    QTest::newRow("shown far off")
        << show << QList<QVariant>{40000, 0, 0, 0, 4, 4, 16, pixels(64)} << invalid;
    QTest::newRow("moved far off")
        << QStringLiteral("MoveImage") << QList<QVariant>{0, -40000} << invalid;
    QTest::newRow("moved to the edge of int")
        << QStringLiteral("MoveImage") << QList<QVariant>{2147483647, 0} << invalid;
    QTest::newRow("wrong types") << QStringLiteral("MoveImage")
                                 << QList<QVariant>{QStringLiteral("1"), 2}
                                 << QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("unknown method")
        << QStringLiteral("Eval") << QList<QVariant>{QStringLiteral("1")}
        << QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
  }
  void refusesBadInput() {
    QFETCH(QString, method);
    QFETCH(QList<QVariant>, arguments);
    QFETCH(QString, error);
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(GnomeShellClient::serviceName),
        QString::fromLatin1(GnomeShellClient::objectPath),
        QString::fromLatin1(GnomeShellClient::interfaceName), method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(programBus).call(message);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
  }

  // Disabling the extension takes its name, its surface and its reports away; enabling
  // it again brings them back.
  void disableAndEnable() {
    const QString surfaces = QStringLiteral("Main.layoutManager.uiGroup.get_n_children()");
    const QString enabled = shellEval(surfaces);
    QVERIFY(!enabled.isEmpty());

    QVERIFY(extensionCall(QStringLiteral("DisableExtension")));
    QTRY_VERIFY(!client().available());
    QCOMPARE(shellEval(surfaces).toInt(), enabled.toInt() - 1);

    QVERIFY(extensionCall(QStringLiteral("EnableExtension")));
    QTRY_VERIFY(client().available());
    QCOMPARE(shellEval(surfaces), enabled);
    QCOMPARE(client().registerProgram(), GnomeShellClient::Registration::Registered);
    reports.clear();
    QVERIFY(input.motion(5, 5));
    QTRY_VERIFY(!reports.isEmpty());
  }

  // Another process that owns the service's name (taken while the extension is off) is
  // not GNOME Shell: the program neither talks to it nor hears its signals.
  void squatterNotTrusted() {
    QVERIFY(extensionCall(QStringLiteral("DisableExtension")));
    QTRY_VERIFY(!client().available());
    QDBusConnection squatter =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatter"));
    QVERIFY(squatter.registerService(QString::fromLatin1(GnomeShellClient::serviceName)));
    QVERIFY(!client().available());
    QCOMPARE(client().registerProgram(), GnomeShellClient::Registration::Unavailable);
    reports.clear();
    QDBusMessage fake = QDBusMessage::createSignal(
        QString::fromLatin1(GnomeShellClient::objectPath),
        QString::fromLatin1(GnomeShellClient::interfaceName), QStringLiteral("PointerChanged"));
    fake << 1 << 2 << true << true << false << 0u;
    QVERIFY(squatter.send(fake));
    // The program's own round trip to the bus: the signal, if taken, came before.
    QVERIFY(!client().available());
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 0);

    QVERIFY(squatter.unregisterService(QString::fromLatin1(GnomeShellClient::serviceName)));
    QVERIFY(extensionCall(QStringLiteral("EnableExtension")));
    QTRY_VERIFY(client().available());
    QCOMPARE(client().registerProgram(), GnomeShellClient::Registration::Registered);
  }

  // The client passes a refusal on.
  void clientReportsRefusal() {
    QString failed;
    connect(&client(), &GnomeShellClient::callFailed, this,
            [&failed](const QString &name, const QString &) { failed = name; });
    client().showImage(QPoint(0, 0), QPoint(0, 0),
                       QImage(4000, 2, QImage::Format_ARGB32_Premultiplied));
    QTRY_COMPARE(failed, QStringLiteral("org.vidurara.Vidurara.Shell.Error.InvalidArgs"));
  }
};

QTEST_GUILESS_MAIN(TestGnomeShell)
#include "test_gnome_shell.moc"
