// Vidurara: a ring around the mouse pointer for presentations.
// The X11 back end's input delivery against real XTEST input: each change of the
// pointer (also a warp), the modifier keys and the buttons is delivered, a quick click as
// a press and a release, a quick chord as held, the scroll wheel never as a click, and
// nothing while nothing happens; a window following the pointer moves with it without a
// delivery.
#include "NativeInterface.h"
#include "OverlaySurface.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <ctime>
#include <memory>

using platform::InputState;
using testsupport::args;
using testsupport::xdotool;

namespace {

// A window of this process under the pointer, so that presses land on a client (not
// on the desktop, where the window manager opens its menus) and show that Qt still
// gets its own button and wheel events.
class Target : public QWindow {
public:
  int presses = 0;
  int wheelSteps = 0;
  QPoint lastMove; // global

protected:
  void mousePressEvent(QMouseEvent *) override { ++presses; }
  void mouseMoveEvent(QMouseEvent *e) override { lastMove = e->globalPosition().toPoint(); }
  void wheelEvent(QWheelEvent *) override { ++wheelSteps; }
};

// Another program holding the pointer grabbed and asking for no motion, as window
// pickers do (xkill, xwininfo): motion then goes to no window at all.
class PointerGrab {
public:
  PointerGrab() : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(
        c_,
        xcb_grab_pointer(c_, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    held_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
  }
  ~PointerGrab() { xcb_disconnect(c_); }
  PointerGrab(const PointerGrab &) = delete;
  PointerGrab &operator=(const PointerGrab &) = delete;
  bool held() const { return held_; }
  // Moves the pointer as a device does: nothing comes back to the mover.
  void moveBy(int dx, int dy) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, int16_t(dx),
                        int16_t(dy), 0);
    xcb_flush(c_);
  }

private:
  xcb_connection_t *c_;
  bool held_ = false;
};

} // namespace

class TestX11Input : public QObject {
  Q_OBJECT

  std::unique_ptr<Target> target;
  QList<InputState> states; // delivered since init()

  int presses() const {
    int n = 0;
    for (qsizetype i = 0; i < states.size(); ++i)
      n += states[i].mouseButton && (i == 0 || !states[i - 1].mouseButton);
    return n;
  }
  bool lastIs(bool mouseButton) const {
    return !states.isEmpty() && states.last().mouseButton == mouseButton;
  }

private slots:
  void initTestCase() {
    QCOMPARE(QByteArray(platform::native().name()), QByteArray("x11"));
    QVERIFY(platform::native().deliversInput());
    connect(&platform::native(), &platform::NativeInterface::inputChanged, this,
            [this](const InputState &s) { states.append(s); });
    target = std::make_unique<Target>();
    target->setGeometry(100, 100, 400, 300);
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(target.get()));
    QVERIFY(xdotool(args(QStringLiteral("mousemove 300 250"))));
    QTRY_COMPARE(platform::native().queryInput().pointer, QPoint(300, 250));
  }

  // What the last case set off has landed before the next one starts counting: a move
  // there and back, and once the back end and Qt have it, they have everything before.
  void init() {
    const QPoint at = platform::native().queryInput().pointer;
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 1 0"))));
    QTRY_VERIFY(!states.isEmpty() && states.last().pointer == at + QPoint(1, 0));
    QTRY_COMPARE(target->lastMove, at + QPoint(1, 0));
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- -1 0"))));
    QTRY_COMPARE(states.last().pointer, at);
    QTRY_COMPARE(target->lastMove, at);
    states.clear();
    target->presses = target->wheelSteps = 0;
  }

  // A failed case must not leave a key or a button down for the next.
  void cleanup() {
    if (!QTest::currentTestFailed())
      return;
    for (const char *button : {"1", "2", "3"})
      xdotool({QStringLiteral("mouseup"), QString::fromLatin1(button)});
    xdotool(args(QStringLiteral("keyup ctrl+shift+alt")));
    xdotool(args(QStringLiteral("mousemove 300 250")));
  }

  // Nothing happens, nothing is delivered.
  void quiet() {
    QVERIFY(testsupport::staysFor(300, [this] { return states.isEmpty(); }));
  }

  // Every way the pointer moves is delivered: a device's relative motion, an absolute
  // XTEST move as remote-desktop servers send, and a warp (xdotool mousemove, window
  // managers, keyboard pointer tools), which makes no raw motion event; also with a
  // button held.
  void everyMove_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("grabbed");
    QTest::newRow("relative motion") << "relative" << false << false;
    QTest::newRow("absolute XTEST move") << "absolute" << false << false;
    QTest::newRow("warp") << "warp" << false << false;
    QTest::newRow("relative motion, button held") << "relative" << true << false;
    QTest::newRow("relative motion, grabbed without motion") << "relative" << false << true;
    QTest::newRow("warp, grabbed without motion") << "warp" << false << true;
  }
  void everyMove() {
    QFETCH(QString, how);
    QFETCH(bool, held);
    QFETCH(bool, grabbed);
    const QPoint start(300, 250), to(340, 230);
    std::unique_ptr<PointerGrab> grab;
    if (grabbed) {
      grab = std::make_unique<PointerGrab>();
      QVERIFY(grab->held());
    }
    if (held) {
      QVERIFY(xdotool(args(QStringLiteral("mousedown 1"))));
      QTRY_VERIFY(lastIs(true));
    }
    if (grab && how == QLatin1String("relative"))
      grab->moveBy(40, -20);
    else if (how == QLatin1String("relative"))
      QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 40 -20"))));
    else if (how == QLatin1String("absolute"))
      QVERIFY(testsupport::movePointer(to));
    else
      QVERIFY(xdotool(args(QStringLiteral("mousemove 340 230"))));
    QTRY_VERIFY(!states.isEmpty() && states.last().pointer == to);
    QCOMPARE(states.last().mouseButton, held);
    grab.reset();
    if (held) {
      QVERIFY(xdotool(args(QStringLiteral("mouseup 1"))));
      QTRY_VERIFY(lastIs(false));
    }
    QVERIFY(testsupport::movePointer(start));
    QTRY_COMPARE(states.last().pointer, start);
  }

  // Press and release within about a millisecond: delivered as the button down, then up.
  void quickClick_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("counts");
    QTest::newRow("left") << "1" << true;
    QTest::newRow("middle") << "2" << true;
    QTest::newRow("right") << "3" << true;
    QTest::newRow("wheel up") << "4" << false;
    QTest::newRow("wheel down") << "5" << false;
    QTest::newRow("wheel left") << "6" << false;
    QTest::newRow("wheel right") << "7" << false;
  }
  void quickClick() {
    QFETCH(QString, button);
    QFETCH(bool, counts);
    QVERIFY(xdotool({QStringLiteral("click"), button}));
    // Qt's own delivery is untouched.
    QTRY_COMPARE(target->presses, counts ? 1 : 0);
    QTRY_COMPARE(target->wheelSteps, counts ? 0 : 1);
    if (counts)
      QTRY_VERIFY(lastIs(false) && presses() == 1);
    QVERIFY(testsupport::staysFor(50, [&] { return presses() == (counts ? 1 : 0); }));
    QVERIFY(states.isEmpty() || lastIs(false));
  }

  // Several quick clicks in a row: each delivered press is followed by its release,
  // and at least one is delivered.
  void quickClicks() {
    QVERIFY(xdotool(args(QStringLiteral("click --repeat 3 --delay 5 1"))));
    QTRY_VERIFY(lastIs(false) && presses() >= 1);
    QVERIFY(presses() <= 3);
  }

  // A held button is down in every state delivered until it is released, also while
  // the pointer moves.
  void held_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("left") << "1";
    QTest::newRow("right") << "3";
  }
  void held() {
    QFETCH(QString, button);
    QVERIFY(xdotool({QStringLiteral("mousedown"), button}));
    QTRY_VERIFY(lastIs(true));
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 7 3"))));
    QTRY_COMPARE(states.last().pointer, QPoint(307, 253));
    QVERIFY(lastIs(true));
    QVERIFY(xdotool({QStringLiteral("mouseup"), button}));
    QTRY_VERIFY(lastIs(false));
    QCOMPARE(presses(), 1);
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- -7 -3"))));
    QTRY_COMPARE(states.last().pointer, QPoint(300, 250));
  }

  // A query made while the event loop is held up (as during the pause of a click) reads
  // the events that came before its reply: they are delivered all the same.
  void queryWhileEventsWait() {
    // The server handles XTEST's input after the request that made it, not always
    // before another client's next query: ask until the query sees it.
    QVERIFY(xdotool(args(QStringLiteral("mousedown 1"))));
    QTRY_VERIFY(platform::native().queryInput().mouseButton);
    QTRY_VERIFY(lastIs(true));
    QVERIFY(xdotool(args(QStringLiteral("mouseup 1"))));
    QTRY_VERIFY(!platform::native().queryInput().mouseButton);
    QTRY_VERIFY(lastIs(false));
    QCOMPARE(presses(), 1);
  }

  // The modifier keys, whichever window has the focus; other keys change nothing.
  void keys() {
    QVERIFY(xdotool(args(QStringLiteral("keydown ctrl"))));
    QTRY_VERIFY(!states.isEmpty() && states.last().control);
    QVERIFY(!states.last().shift && !states.last().alt);
    QVERIFY(xdotool(args(QStringLiteral("keydown shift"))));
    QTRY_VERIFY(states.last().control && states.last().shift);
    QVERIFY(xdotool(args(QStringLiteral("keyup ctrl+shift"))));
    QTRY_VERIFY(!states.last().control && !states.last().shift);
    QVERIFY(xdotool(args(QStringLiteral("keydown alt"))));
    QTRY_VERIFY(states.last().alt);
    QVERIFY(xdotool(args(QStringLiteral("keyup alt"))));
    QTRY_VERIFY(!states.last().alt);
    const qsizetype delivered = states.size();
    QVERIFY(xdotool(args(QStringLiteral("key x"))));
    QVERIFY(testsupport::staysFor(100, [&] { return states.size() == delivered; }));
  }

  // Keys pressed and let go together, quicker than a query's reply: a chord of Shift with
  // Control or Alt is delivered all the same, other keys make none.
  void quickChord_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("chord");
    QTest::newRow("ctrl+shift") << "ctrl+shift" << true;
    QTest::newRow("alt+shift") << "alt+shift" << true;
    QTest::newRow("shift+ctrl") << "shift+ctrl" << true;
    QTest::newRow("ctrl, then shift") << "ctrl shift" << false;
    QTest::newRow("ctrl+x") << "ctrl+x" << false;
  }
  void quickChord() {
    QFETCH(QString, keys);
    QFETCH(bool, chord);
    QVERIFY(xdotool(QStringList{QStringLiteral("key")} + args(keys)));
    // A move after the keys: once it is delivered, so is everything before it.
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 1 0"))));
    QTRY_VERIFY(!states.isEmpty() && states.last().pointer == QPoint(301, 250));
    const bool delivered = std::any_of(states.cbegin(), states.cend(), [](const InputState &s) {
      return s.shift && (s.control || s.alt);
    });
    QCOMPARE(delivered, chord);
    QVERIFY(!states.last().control && !states.last().shift && !states.last().alt);
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- -1 0"))));
    QTRY_COMPARE(states.last().pointer, QPoint(300, 250));
  }

  // A window shown around the pointer and handed to the back end: moves within the area
  // move it and are not delivered. What ends the following is delivered: a move out of
  // the area (the window stays where it was), a key, or the caller taking it back, after
  // which the pointer's place is delivered.
  void follow_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("a move out of the area") << "mousemove_relative -- 60 0" << QPoint(380, 258);
    QTest::newRow("a key") << "keydown shift" << QPoint(320, 258);
    QTest::newRow("taken back") << "" << QPoint(320, 258);
  }
  void follow() {
    QFETCH(QString, then);
    QFETCH(QPoint, pointer);
    std::unique_ptr<platform::OverlaySurface> surface =
        platform::native().createOverlaySurface(QPoint(0, 0));
    QVERIFY(surface);
    surface->show();
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 255, 255));
    const QPoint anchor(20, 15), start(300, 250);
    surface->showImage(image, start, anchor, QRegion(image.rect()), QRegion());
    surface->sync();
    const QString id = QString::number(surface->window()->winId());
    QTRY_COMPARE(testsupport::xGeometry(id).topLeft(), start - anchor);

    platform::PointerFollowing follow;
    follow.pointer = follow.anchor = follow.centre = start;
    follow.area = QRect(start - QPoint(50, 50), start + QPoint(50, 50));
    QVERIFY(surface->followPointer(follow));
    for (int i = 0; i < 4; ++i)
      QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 5 2"))));
    const QPoint followed = start + QPoint(20, 8);
    QTRY_COMPARE(testsupport::xGeometry(id).topLeft(), followed - anchor);
    QTRY_COMPARE(platform::native().lastPointer().value_or(QPoint()), followed);
    QCOMPARE(states.size(), 0);

    if (then.isEmpty()) {
      QVERIFY(surface->stopFollowing());
    } else {
      QVERIFY(xdotool(args(then)));
    }
    QTRY_VERIFY(!states.isEmpty() && states.last().pointer == pointer);
    QCOMPARE(states.last().shift, then.contains(QLatin1String("shift")));
    // Following has ended: a move is delivered and leaves the window alone.
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 0 3"))));
    QTRY_COMPARE(states.last().pointer, pointer + QPoint(0, 3));
    QCOMPARE(testsupport::xGeometry(id).topLeft(), followed - anchor);
    // Once the window is taken back, it has been moved by the back end, and not since.
    QCOMPARE(surface->stopFollowing(), !then.isEmpty());
    QCOMPARE(surface->stopFollowing(), false);

    surface.reset();
    xdotool(args(QStringLiteral("keyup shift")));
    QVERIFY(testsupport::movePointer(start));
    QTRY_COMPARE(states.last().pointer, start);
  }

  // The server stops recording the pointer's motion for the program (the connection for
  // it ends): raw motion takes over, and the input thread sleeps as before rather than
  // turn on the broken connection. Last, as recording does not come back.
  void recordingEnds() {
    QCOMPARE(testsupport::endRecordingClients(), 1);
    const auto cpuMs = [] {
      timespec t{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    // A move delivered: the input thread has come past the recording's end.
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- 9 4"))));
    QTRY_VERIFY(!states.isEmpty() && states.last().pointer == QPoint(309, 254));
    const qint64 before = cpuMs();
    QVERIFY2(testsupport::staysFor(1000, [&] { return cpuMs() - before < 100; }),
             "the program kept working with nothing to do");
    QVERIFY(xdotool(args(QStringLiteral("mousemove_relative -- -9 -4"))));
    QTRY_COMPARE(states.last().pointer, QPoint(300, 250));
  }
};

QTEST_MAIN(TestX11Input)
#include "test_x11_input.moc"
