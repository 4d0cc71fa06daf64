// Vidurara: a ring around the mouse pointer for presentations.
// The check-for-updates window, opened through the application's own "Check Now" command,
// with the update check behind it talking to a real HTTP server on 127.0.0.1.
#include "App.h"
#include "AppVersion.h"
#include "MenuBar1.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"
#include "WindowTestSupport.h"
#include "selfTest.h"
#include "updateWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Triggers the "Check Now" item through App's menu bar, as the user's command would, and returns
// the selfTest window that the command shows, looked up through SingleInstance. Returns null when
// there is no menu bar or no item of that name, so initTestCase must install the menu bar before
// any test calls it.
selfTest *checkNow() {
  auto *app = static_cast<App *>(QCoreApplication::instance());
  QAction *item =
      app->menuBar() ? app->menuBar()->item(QStringLiteral("CheckforUpdateCheckNow")) : nullptr;
  if (!item)
    return nullptr;
  item->trigger();
  return SingleInstance<selfTest>::find();
}

// Collects the visible top-level selfTest windows. A repeated command must reuse the one window
// rather than open a second, and this list is how the tests count them.
QList<selfTest *> visibleCheckWindows() {
  QList<selfTest *> windows;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *window = qobject_cast<selfTest *>(widget); window && window->isVisible())
      windows << window;
  return windows;
}

} // namespace

// QtTest runs these slots in the order they are declared and calls cleanup after each test
// function and after each data row of check.
class TestSelfTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanup();
  void window();
  void checkNowTwice();
  void closeBoxStartsNoCheck();
  void check_data();
  void check();

private:
  // One server serves every test. initTestCase points updateWindow at it, and each test sets the
  // answer with serve before it starts a check.
  FeedServer server_;
};

void TestSelfTest::initTestCase() {
  // Without the menu bar, checkNow finds no item and returns null.
  static_cast<App *>(QCoreApplication::instance())->InstallMenuBar();
  updateWindow::setFeedUrl(server_.feedUrl());
}

// The update window is closed before the selfTest window. The QTRY then waits until both are gone,
// so the next test's checkNow cannot get a window left over from this one through SingleInstance.
void TestSelfTest::cleanup() {
  if (updateWindow *left = openUpdateWindow())
    left->close();
  if (selfTest *left = SingleInstance<selfTest>::find())
    left->close();
  QTRY_VERIFY(!SingleInstance<selfTest>::find() && !openUpdateWindow());
}

void TestSelfTest::window() {
  selfTest *w = checkNow();
  QVERIFY(w);
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QCOMPARE(w->windowTitle(), QStringLiteral("Self Test"));
  QCOMPARE(w->size(), QSize(212, 102));
  QCOMPARE(w->minimumSize(), w->maximumSize());
  QVERIFY(!w->isModal());
  const Qt::WindowFlags flags = w->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  QCOMPARE(w->StaticText1->objectName(), QStringLiteral("StaticText1"));
  QCOMPARE(w->StaticText1->text(), QStringLiteral("Version:"));
  QCOMPARE(w->StaticText1->geometry(), QRect(38, 19, 59, 20));
  QVERIFY(w->StaticText1->font().bold());
  QVERIFY(w->StaticText1->alignment().testFlag(Qt::AlignLeft));

  // The running long version, not the laid-out text.
  QCOMPARE(w->StaticText2->objectName(), QStringLiteral("StaticText2"));
  // Both the literal and AppVersion::LongVersion must match, so a change of version means changing
  // this text as well.
  QCOMPARE(w->StaticText2->text(), QStringLiteral("2.1.0 Linux"));
  QCOMPARE(w->StaticText2->text(), QString::fromUtf8(AppVersion::LongVersion));
  QCOMPARE(w->StaticText2->geometry(), QRect(109, 19, 66, 20));
  QVERIFY(!w->StaticText2->font().bold());
  QVERIFY(w->StaticText2->alignment().testFlag(Qt::AlignRight));

  QCOMPARE(w->PushButton1->objectName(), QStringLiteral("PushButton1"));
  QCOMPARE(w->PushButton1->text(), QStringLiteral("Check for Updates"));
  QCOMPARE(w->PushButton1->geometry(), QRect(28, 61, 157, 21));
  QVERIFY(w->PushButton1->font().bold());
  QVERIFY(w->PushButton1->isDefault());
}

void TestSelfTest::checkNowTwice() {
  selfTest *first = checkNow();
  QVERIFY(first);
  QVERIFY(QTest::qWaitForWindowExposed(first));
  // Moved away by the user, then the command again.
  first->setGeometry(QRect(QPoint(400, 300), first->size()));
  QTRY_COMPARE(windowtest::xContentOrigin(first), QPoint(400, 300));
  // The window manager's notifications of both moves have arrived, as they would have
  // long before a user chooses the command again.
  QVERIFY(testsupport::xEventsHandled(first->winId()));
  QTRY_COMPARE(first->geometry().topLeft(), QPoint(400, 300));
  selfTest *second = checkNow();
  QCOMPARE(second, first);
  QCOMPARE(visibleCheckWindows().size(), 1);
  // The repeated command returns the same window and puts its content back at (20, 70) on the
  // screen, wherever the user had moved it.
  QTRY_COMPARE(windowtest::xContentOrigin(second), QPoint(20, 70));
}

void TestSelfTest::closeBoxStartsNoCheck() {
  server_.serve(FeedServer::Answer, 200, QByteArray("<CurrentVersion>2.1.0</CurrentVersion>"));
  selfTest *w = checkNow();
  QVERIFY(w);
  QVERIFY(QTest::qWaitForWindowExposed(w));
  // Closing from the close box must not start a check. For 500 ms there must be no update window
  // and no request at the server.
  QVERIFY(windowtest::closeLikeCloseBox(w));
  QTRY_VERIFY(!SingleInstance<selfTest>::find());
  QVERIFY(testsupport::staysFor(
      500, [this] { return !openUpdateWindow() && server_.requests().isEmpty(); }));
  // The next command makes a new window.
  QVERIFY(checkNow());
}

void TestSelfTest::check_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<FeedServer::Mode>("mode");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  // "boxes" is the number of message boxes the answerer must see. It is 0 for an empty body, which
  // shows nothing, and 0 for a server that never answers, where the check ends through Cancel.
  QTest::addColumn<int>("boxes");

  const QByteArray current = "<CurrentVersion>2.1.0</CurrentVersion>";
  const QByteArray offer = "<CurrentVersion>2.2.0</CurrentVersion><Description>d</Description>";
  using M = FeedServer::Mode;
  QTest::newRow("click, current") << "click" << M::Answer << 200 << current << 1;
  QTest::newRow("Return key, current") << "Return" << M::Answer << 200 << current << 1;
  QTest::newRow("click, offer declined") << "click" << M::Answer << 200 << offer << 1;
  QTest::newRow("click, error page") << "click" << M::Answer << 404 << QByteArray("x") << 1;
  QTest::newRow("click, empty body") << "click" << M::Answer << 200 << QByteArray() << 0;
  QTest::newRow("click, no answer, Cancel") << "click" << M::NeverAnswer << 0 << QByteArray() << 0;
}

void TestSelfTest::check() {
  QFETCH(QString, start);
  QFETCH(FeedServer::Mode, mode);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(int, boxes);

  server_.serve(mode, status, body);
  selfTest *w = checkNow();
  QVERIFY(w);
  QVERIFY(QTest::qWaitForWindowActive(w));
  // Made once the window is active, so that bells from earlier rows are not counted.
  BellCounter bells;
  // 800 ms of waiting with no box makes the answerer press Cancel, but only for the server that
  // never answers. -1 turns that off for the other rows. The deadline keeps its default of 15000
  // ms.
  DialogAnswerer answerer(&bells, {}, mode == FeedServer::NeverAnswer ? 800 : -1);

  // A real key or click through the X server; the check then runs inside the event loop.
  if (start == QLatin1String("Return")) {
    // Return reaches PushButton1 because it is the default button, as window() checks.
    QVERIFY(testsupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
  } else {
    // xdotool moves the pointer on the screen, so the button's centre is mapped to global
    // coordinates.
    const QPoint centre = w->PushButton1->mapToGlobal(w->PushButton1->rect().center());
    QVERIFY(testsupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                  QString::number(centre.y()), QStringLiteral("click"),
                                  QStringLiteral("1")}));
  }
  QTRY_VERIFY_WITH_TIMEOUT(!server_.requests().isEmpty(), 10000);
  // The 20 s limit is longer than the answerer's 15 s deadline, so a hung check shows up as
  // timedOut rather than as a failed wait.
  QTRY_VERIFY_WITH_TIMEOUT(!openUpdateWindow() && !SingleInstance<selfTest>::find(), 20000);
  QVERIFY(!answerer.timedOut);
  QCOMPARE(server_.requests().size(), 1);
  QCOMPARE(answerer.seen.size(), boxes);
  // The check-for-updates window went away when the check began, and stays away.
  for (const SeenBox &box : answerer.seen)
    QVERIFY(!box.selfTestVisible);
  if (answerer.cancelled)
    QVERIFY(!answerer.selfTestVisibleAtCancel);
  // Cancel is pressed exactly when the server stays silent. Any row that answers must end through
  // its box, or with no box at all.
  QCOMPARE(mode == FeedServer::NeverAnswer, answerer.cancelled);
  QVERIFY(testsupport::staysFor(
      200, [] { return visibleCheckWindows().isEmpty() && !SingleInstance<selfTest>::find(); }));
}

int main(int argc, char **argv) {
  // App is constructed here instead of using QTEST_MAIN, because checkNow and initTestCase cast
  // QCoreApplication::instance() to App.
  App app(argc, argv);
  TestSelfTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_selftest.moc"
