// Vidurara: a ring around the mouse pointer for presentations.
// The update window against a real HTTP server on 127.0.0.1; its boxes are the real ones,
// answered by the test.
#include "AppVersion.h"
#include "FeedReader.h"
#include "ProductInfo.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"
#include "WindowTestSupport.h"
#include "updateWindow.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Box texts are compared with these strings character for character.
const QString kCurrentText =
    QStringLiteral("You are using the current version. No update is available.");
const QString kCheckingText = QStringLiteral("Checking for updates...");

// Builds the expected offer text. The running version 2.1.0 is fixed in it, which is why
// initTestCase checks ShortVersion. For example, offerText("3", true) gives "Version 3 is now
// available. (You are using version 2.1.0.) This is a free upgrade. Would you like…".
QString offerText(const QString &version, bool free) {
  return QStringLiteral("Version ") + version +
         QStringLiteral(" is now available. (You are using version 2.1.0.) ") +
         (free ? QStringLiteral("This is a free upgrade. Would you like to automatically "
                                "download this update (using your web browser)?")
               : QStringLiteral("This is a paid upgrade. Would you like to automatically "
                                "download the trial version (using your web browser)?"));
}

// The same wording is used whatever the code stands for: an HTTP status, a QNetworkReply error or
// updateWindow::FeedTooLargeCode.
QString errorText(int code) {
  return QStringLiteral("There was a communication error with the website. Please try again "
                        "later. (Code: %1)")
      .arg(code);
}

// The arguments are put into the XML unescaped. This lets rows pass odd versions, raw markup or
// entity text exactly as a server could send them.
QByteArray feed(const QByteArray &version, const QByteArray &description = "Faster rings.",
                const QByteArray &free = "No") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vidurara>\n  <CurrentVersion>" + version +
         "</CurrentVersion>\n  <Description>" + description + "</Description>\n  <Free>" + free +
         "</Free>\n</Vidurara>\n";
}

// Selects which assertions feeds() makes: None expects no box at all, and the others name the kind
// of box expected.
enum class Outcome { None, Current, Offer, Error };

} // namespace

// Needed so that Outcome can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Outcome)

class TestUpdateWindow : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanup();
  void window();
  void feeds_data();
  void feeds();
  void oversizedFeed_data();
  void oversizedFeed();
  void offerButtons_data();
  void offerButtons();
  void abandon_data();
  void abandon();
  void chunkedFeedStopsAtCap();
  void tls_data();
  void tls();

private:
  // Opens a check the way selfTest does and waits until its window has gone.
  bool runCheck(DialogAnswerer &answerer);

  FeedServer server_;
  // Lives for the whole run, so each test measures bells as a difference from a count it takes
  // before the check.
  BellCounter bells_;
  // Every box of these tests is made under names that are not Qt 6.4's.
  ForeignInternalNames foreignNames_;
};

void TestUpdateWindow::initTestCase() {
  // Every expected text below is written for this running version.
  QCOMPARE(QString::fromUtf8(AppVersion::ShortVersion), QStringLiteral("2.1.0"));
  // The program's own feed is fetched over TLS.
  QCOMPARE(updateWindow::feedUrl().scheme(), QStringLiteral("https"));
  // The request lines the tests expect use this path, and the local server's URL is expected to
  // keep it.
  QCOMPARE(updateWindow::feedUrl().path(), QStringLiteral("/Updates/vidurara.xml"));
  updateWindow::setFeedUrl(server_.feedUrl());
  // When bells cannot be counted, every bell assertion below is skipped through available().
  if (!bells_.available())
    qWarning("no XKB bell notifications on this display: bells are not checked");
}

void TestUpdateWindow::cleanup() {
  // A failed check must not leave its window behind for the next row.
  if (updateWindow *left = openUpdateWindow())
    left->close();
  QTRY_VERIFY(!openUpdateWindow());
  // feeds, chunkedFeedStopsAtCap and tls point the check elsewhere. Each row starts again from the
  // local server.
  updateWindow::setFeedUrl(server_.feedUrl());
}

// The QPointer becomes null only when the window is destroyed, so the check must delete its window
// when it ends. The wait runs the event loop, which lets the answerer's timer answer the boxes.
// The result is false when the window outlives 20 s or the answerer hit its deadline.
bool TestUpdateWindow::runCheck(DialogAnswerer &answerer) {
  QPointer<updateWindow> window = new updateWindow;
  window->showModally();
  const bool gone = QTest::qWaitFor([&] { return !window; }, 20000);
  return gone && !answerer.timedOut;
}

void TestUpdateWindow::window() {
  // A server that never answers keeps the window in its checking state while its layout is
  // inspected.
  server_.serve(FeedServer::NeverAnswer);
  QPointer<updateWindow> w = new updateWindow;
  w->showModally();
  QVERIFY(QTest::qWaitForWindowExposed(w));

  QCOMPARE(w->windowTitle(), QStringLiteral("Update"));
  QCOMPARE(w->size(), QSize(300, 120));
  QCOMPARE(w->minimumSize(), w->maximumSize());
  QCOMPARE(w->windowModality(), Qt::ApplicationModal);
  QCOMPARE(QApplication::activeModalWidget(), w.data());
  const Qt::WindowFlags flags = w->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  QCOMPARE(w->StaticText1->objectName(), QStringLiteral("StaticText1"));
  QCOMPARE(w->StaticText1->text(), kCheckingText);
  QCOMPARE(w->StaticText1->geometry(), QRect(20, 19, 266, 20));
  QCOMPARE(w->StaticText1->font().family(), QStringLiteral("Arial"));
  QCOMPARE(w->StaticText1->font().pointSize(), 12);
  QVERIFY(!w->StaticText1->font().bold());
  QVERIFY(w->StaticText1->alignment().testFlag(Qt::AlignLeft));
  QVERIFY(!w->StaticText1->wordWrap());

  // The busy indicator while the request is under way.
  QCOMPARE(w->ProgressBar1->objectName(), QStringLiteral("ProgressBar1"));
  QCOMPARE(w->ProgressBar1->geometry(), QRect(20, 46, 260, 12));
  // A maximum of 0 makes the progress bar a busy indicator without a percentage.
  QCOMPARE(w->ProgressBar1->maximum(), 0);
  QVERIFY(w->ProgressBar1->isVisible());

  QCOMPARE(w->PushButton1->objectName(), QStringLiteral("PushButton1"));
  QCOMPARE(w->PushButton1->text(), QStringLiteral("Cancel"));
  QCOMPARE(w->PushButton1->geometry(), QRect(208, 80, 72, 20));
  QCOMPARE(w->PushButton1->font(), QApplication::font());
  QVERIFY(w->PushButton1->isDefault());

  // Exactly one GET reaches the server as soon as the window opens.
  QTRY_COMPARE(server_.requests(),
               QStringList{QStringLiteral("GET /Updates/vidurara.xml HTTP/1.1")});
  w->close();
  QTRY_VERIFY(!w);
}

void TestUpdateWindow::feeds_data() {
  QTest::addColumn<FeedServer::Mode>("mode");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<Outcome>("outcome");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("description");

  using M = FeedServer::Mode;
  QTest::newRow("same version") << M::Answer << 200 << feed("2.1.0") << Outcome::Current
                                << kCurrentText << QString();
  QTest::newRow("2.1 is current") << M::Answer << 200 << feed("2.1") << Outcome::Current
                                  << kCurrentText << QString();
  QTest::newRow("2.1.0.9 is current")
      << M::Answer << 200 << feed("2.1.0.9") << Outcome::Current << kCurrentText << QString();
  QTest::newRow("lower 2.0.9 is offered")
      << M::Answer << 200 << feed("2.0.9") << Outcome::Offer
      << offerText(QStringLiteral("2.0.9"), false) << QStringLiteral("Faster rings.");
  // "yes" in lower case counts as free, but " Yes " with spaces (two rows on) does not: Free is
  // compared without regard to letter case and is not trimmed.
  QTest::newRow("3 offered, free in lower case")
      << M::Answer << 200 << feed("3", "Big.", "yes") << Outcome::Offer
      << offerText(QStringLiteral("3"), true) << QStringLiteral("Big.");
  QTest::newRow("2.x.0 offered, Free empty")
      << M::Answer << 200 << feed("2.x.0", "Odd.", "") << Outcome::Offer
      << offerText(QStringLiteral("2.x.0"), false) << QStringLiteral("Odd.");
  QTest::newRow("Free padded is paid")
      << M::Answer << 200 << feed("2.2.0", "Pad.", " Yes ") << Outcome::Offer
      << offerText(QStringLiteral("2.2.0"), false) << QStringLiteral("Pad.");
  // When a tag appears twice, the first occurrence is used.
  QTest::newRow("first CurrentVersion decides")
      << M::Answer << 200
      << QByteArray("<CurrentVersion>2.2.0</CurrentVersion><CurrentVersion>2.1.0</CurrentVersion>"
                    "<Description>Two.</Description><Free>Yes</Free>")
      << Outcome::Offer << offerText(QStringLiteral("2.2.0"), true) << QStringLiteral("Two.");
  // Tag names match whatever their letter case, even when an opening and a closing tag differ in
  // case.
  QTest::newRow("tags in other letter case")
      << M::Answer << 200
      << QByteArray("<currentversion>2.5</CURRENTVERSION><DESCRIPTION>Case.</description>"
                    "<free>YES</FREE>")
      << Outcome::Offer << offerText(QStringLiteral("2.5"), true) << QStringLiteral("Case.");
  // Entity references are not decoded: the description shows them as written.
  QTest::newRow("entity reference shown unchanged")
      << M::Answer << 200 << feed("2.2.0", "Rings &amp; dots &#233;") << Outcome::Offer
      << offerText(QStringLiteral("2.2.0"), false) << QStringLiteral("Rings &amp; dots &#233;");
  // Markup in the version or description appears as literal text. If it were rendered, the image
  // tag would start a fetch and the link would show as a link.
  QTest::newRow("markup shown as text")
      << M::Answer << 200
      << feed("<b>9</b>", "<img src=\"http://127.0.0.1:1/x.png\"><a href=\"http://x/\">here</a>")
      << Outcome::Offer << offerText(QStringLiteral("<b>9</b>"), false)
      << QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"><a href=\"http://x/\">here</a>");
  // With no CurrentVersion tag, the check still makes an offer, with an empty version.
  QTest::newRow("no version in the feed")
      << M::Answer << 200 << QByteArray("<Description>Lost.</Description>") << Outcome::Offer
      << offerText(QString(), false) << QStringLiteral("Lost.");
  QTest::newRow("UTF-8 description")
      << M::Answer << 200 << feed("2.2.0", "Caf\xc3\xa9 \xe2\x9c\x93") << Outcome::Offer
      << offerText(QStringLiteral("2.2.0"), false) << QString::fromUtf8("Caf\xc3\xa9 \xe2\x9c\x93");
  QByteArray exactly = feed("2.2.0", "Edge.");
  // Pads the feed with spaces to exactly MaxFeedBytes. For a feed of s bytes, MaxFeedBytes − s
  // spaces are added, so the boundary size itself must still be read in full.
  exactly += QByteArray(updateWindow::MaxFeedBytes - exactly.size(), ' ');
  QTest::newRow("exactly 1 MiB is read")
      << M::Answer << 200 << exactly << Outcome::Offer << offerText(QStringLiteral("2.2.0"), false)
      << QStringLiteral("Edge.");

  // An empty body shows no box, so feeds() also checks that no bell rang.
  QTest::newRow("empty body") << M::Answer << 200 << QByteArray() << Outcome::None << QString()
                              << QString();
  QTest::newRow("404 page") << M::Answer << 404 << QByteArray("<html>Not Found</html>")
                            << Outcome::Error << errorText(404) << QString();
  // With a non-success status the body is ignored, even a valid feed offering 3.0.0.
  QTest::newRow("500 with a feed in the body")
      << M::Answer << 500 << feed("3.0.0") << Outcome::Error << errorText(500) << QString();
  // Stream sends no length and never closes. The error must come from the status alone, without
  // waiting for the body to end.
  QTest::newRow("404 page that never ends")
      << M::Stream << 404 << QByteArray(2 * updateWindow::MaxFeedBytes, 'x') << Outcome::Error
      << errorText(404) << QString();
  // A 301 with no Location is reported as an error with code 301 rather than followed.
  QTest::newRow("redirect is not followed")
      << M::Answer << 301 << QByteArray() << Outcome::Error << errorText(301) << QString();
  // DeclareOnly sends a Content-Length over the cap and a single byte. The too-large error must
  // come from the declared length, because the rest never arrives.
  QTest::newRow("declared over 1 MiB")
      << M::DeclareOnly << 200 << QByteArray(updateWindow::MaxFeedBytes + 1, 'x') << Outcome::Error
      << errorText(updateWindow::FeedTooLargeCode) << QString();
  QTest::newRow("streamed over 1 MiB, never ends")
      << M::Stream << 200 << QByteArray(2 * updateWindow::MaxFeedBytes, 'x') << Outcome::Error
      << errorText(updateWindow::FeedTooLargeCode) << QString();
  // CloseAtOnce drops the connection without a reply, which reports QNetworkReply's
  // remote-host-closed code.
  QTest::newRow("connection closed without a reply")
      << M::CloseAtOnce << 0 << QByteArray() << Outcome::Error
      << errorText(QNetworkReply::RemoteHostClosedError) << QString();
  // A status of -1 is not sent anywhere: feeds() takes it as the sign to point the check at a port
  // where nothing listens.
  QTest::newRow("connection refused")
      << M::Answer << -1 << QByteArray() << Outcome::Error
      << errorText(QNetworkReply::ConnectionRefusedError) << QString();
}

void TestUpdateWindow::feeds() {
  QFETCH(FeedServer::Mode, mode);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(Outcome, outcome);
  QFETCH(QString, text);
  QFETCH(QString, description);

  server_.serve(mode, status, body);
  if (status < 0)
    updateWindow::setFeedUrl(QUrl(
        QStringLiteral("http://127.0.0.1:%1/Updates/vidurara.xml").arg(FeedServer::closedPort())));
  // Taken before the check so that box.bells can be compared with it.
  const int bellsBefore = bells_.count();
  // Records any URL the program asks a browser to open. None may be opened here, because the
  // answerer, with no presses given, uses each box's escape button.
  testsupport::UrlCatcher browser;
  DialogAnswerer answerer(&bells_);
  QVERIFY(runCheck(answerer));

  const QString get = QStringLiteral("GET /Updates/vidurara.xml HTTP/1.1");
  // A resent request means CloseAtOnce may see the GET more than once, so only that every request
  // is that GET is checked.
  if (mode == FeedServer::CloseAtOnce) {
    // Qt's HTTP layer resends a request once when the connection drops before any reply.
    QVERIFY(!server_.requests().isEmpty());
    QCOMPARE(server_.requests().count(get), server_.requests().size());
  } else if (status >= 0) {
    QCOMPARE(server_.requests(), QStringList{get});
  }
  QVERIFY(browser.urls.isEmpty());
  // The request ends with its window.
  QTRY_COMPARE(server_.openConnections(), 0);

  if (outcome == Outcome::None) {
    QCOMPARE(answerer.seen.size(), 0);
    if (bells_.available())
      QCOMPARE(bells_.count(), bellsBefore);
    return;
  }
  QCOMPARE(answerer.seen.size(), 1);
  const SeenBox &box = answerer.seen.first();
  QCOMPARE(box.text, text);
  // No label reads the feed's text as markup, whatever Qt names its labels.
  QCOMPARE(box.markupLabels, QStringList());
  // The renaming proves that the empty markupLabels result held while Qt's internal widget names
  // were not the ones Qt sets.
  QVERIFY2(foreignNames_.renamed > 0, "Qt's internal names were not changed");
  if (bells_.available())
    QCOMPARE(box.bells - bellsBefore, outcome == Outcome::Error ? 1 : 0);

  switch (outcome) {
  case Outcome::Current:
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    // Only the current outcome changes the update window's label. Offer and error boxes appear
    // while it still reads the checking text.
    QCOMPARE(box.updateLabel, QStringLiteral("This version is current."));
    QVERIFY(!box.progressVisible);
    break;
  case Outcome::Offer:
    QCOMPARE(box.title, QStringLiteral("New version available!"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.informativeText, description);
    QVERIFY(box.fitsScreen);
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Go to Website"),
                                       QStringLiteral("OK")}));
    QCOMPARE(box.defaultButton, QStringLiteral("OK"));
    // No presses were given, so the answerer used the escape button, which is expected to be
    // Cancel.
    QCOMPARE(box.pressed, QStringLiteral("Cancel"));
    QCOMPARE(box.updateLabel, kCheckingText);
    QVERIFY(!box.progressVisible);
    break;
  case Outcome::Error:
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(box.updateLabel, kCheckingText);
    // Behind an error box the busy indicator is still showing, unlike the other outcomes.
    QVERIFY(box.progressVisible);
    break;
  case Outcome::None:
    break;
  }
}

void TestUpdateWindow::oversizedFeed_data() {
  QTest::addColumn<QByteArray>("version");
  QTest::addColumn<QByteArray>("description");

  QByteArray notes;
  // 20000 notes in all. Every eighth one, where i % 8 is 0, is followed by a line break, giving
  // lines of eight notes each.
  for (int i = 0; i < 20000; ++i)
    notes += "Release note " + QByteArray::number(i) + (i % 8 ? " " : "\n");
  QTest::newRow("many lines") << QByteArray("2.2.0") << notes;
  QTest::newRow("one huge word") << QByteArray("2.2.0") << QByteArray(300000, 'w');
  QTest::newRow("huge version") << QByteArray(300000, '9') << QByteArray("New.");
}

// A feed cannot make the offer larger than the screen: its beginning shows, and "..."
// says that there is more.
void TestUpdateWindow::oversizedFeed() {
  QFETCH(QByteArray, version);
  QFETCH(QByteArray, description);

  server_.serve(FeedServer::Answer, 200, feed(version, description));
  DialogAnswerer answerer(&bells_);
  QVERIFY(runCheck(answerer));
  QCOMPARE(answerer.seen.size(), 1);
  const SeenBox &box = answerer.seen.first();
  QCOMPARE(box.title, QStringLiteral("New version available!"));
  QVERIFY(box.fitsScreen);
  // Only the first 80 characters of the version and description are compared, which is enough to
  // show that the text begins with what the feed sent.
  QVERIFY(box.text.startsWith(QStringLiteral("Version ") + QString::fromLatin1(version.left(80))));
  QVERIFY(box.text.endsWith(QStringLiteral("(using your web browser)?")));
  QVERIFY(box.informativeText.startsWith(QString::fromLatin1(description.left(80))));
  // "..." is required only when the text is longer than FeedReader::MaxChars. The version's marker
  // is checked where it sits, just before " is now available.".
  if (description.size() > FeedReader::MaxChars)
    QVERIFY(box.informativeText.endsWith(QStringLiteral("...")));
  if (version.size() > FeedReader::MaxChars)
    QVERIFY(box.text.contains(QStringLiteral("... is now available.")));
}

void TestUpdateWindow::offerButtons_data() {
  QTest::addColumn<QString>("press");
  QTest::addColumn<bool>("free");
  // "opened" is the one URL the browser must receive, empty for none. "thenClose" says how to end
  // a window that stays up, and is empty where the pressed button ends it.
  QTest::addColumn<QString>("opened");
  QTest::addColumn<QString>("thenClose");

  const QString download = QString::fromUtf8(ProductInfo::DownloadPage);
  const QString site = QString::fromUtf8(ProductInfo::WebSite);
  // OK opens the download page whether the upgrade is free or paid.
  QTest::newRow("OK downloads the update") << "OK" << true << download << QString();
  QTest::newRow("OK downloads the trial") << "OK" << false << download << QString();
  QTest::newRow("Cancel") << "Cancel" << true << QString() << QString();
  QTest::newRow("Go to Website, then Cancel") << "Go to Website" << true << site << "Cancel";
  QTest::newRow("Go to Website, then the close box")
      << "Go to Website" << false << site << "close box";
}

void TestUpdateWindow::offerButtons() {
  QFETCH(QString, press);
  QFETCH(bool, free);
  QFETCH(QString, opened);
  QFETCH(QString, thenClose);

  server_.serve(FeedServer::Answer, 200, feed("2.2.0", "New.", free ? "Yes" : "No"));
  testsupport::UrlCatcher browser;
  // The first box's press is the given caption. Any later box would get its escape button.
  DialogAnswerer answerer(&bells_, {press});
  QPointer<updateWindow> w = new updateWindow;
  w->showModally();
  QTRY_COMPARE(answerer.seen.size(), 1);

  if (thenClose.isEmpty()) {
    // OK and Cancel end the check, so the window destroys itself.
    QTRY_VERIFY(!w);
  } else {
    // The window stays up after the browser was asked, with the busy indicator gone.
    QTRY_COMPARE(browser.urls.size(), 1);
    QTRY_VERIFY(w && !w->ProgressBar1->isVisible());
    // For 300 ms the window stays visible with its progress bar hidden and its label unchanged,
    // until the test closes it.
    QVERIFY(testsupport::staysFor(300, [&] {
      return w && w->isVisible() && !w->ProgressBar1->isVisible() &&
             w->StaticText1->text() == kCheckingText;
    }));
    if (thenClose == QLatin1String("Cancel"))
      QTest::mouseClick(w->PushButton1, Qt::LeftButton);
    else
      QVERIFY(windowtest::closeLikeCloseBox(w));
    QTRY_VERIFY(!w);
  }
  QCOMPARE(answerer.seen.size(), 1);
  QCOMPARE(browser.urls, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
  // Pages the offer opens are fetched over TLS.
  for (const QUrl &url : std::as_const(browser.urls))
    QCOMPARE(url.scheme(), QStringLiteral("https"));
}

void TestUpdateWindow::abandon_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel button") << "Cancel";
  QTest::newRow("Return key") << "Return";
  QTest::newRow("Escape key") << "Escape";
  QTest::newRow("close box") << "close box";
}

void TestUpdateWindow::abandon() {
  QFETCH(QString, how);

  server_.serve(FeedServer::NeverAnswer);
  const int bellsBefore = bells_.count();
  DialogAnswerer answerer(&bells_);
  QPointer<updateWindow> w = new updateWindow;
  w->showModally();
  QVERIFY(QTest::qWaitForWindowActive(w));
  // One open connection proves the request is under way before it is abandoned.
  QTRY_COMPARE(server_.openConnections(), 1);
  // The window waits for the answer.
  QVERIFY(testsupport::staysFor(500, [&] { return bool(w); }));

  if (how == QLatin1String("Cancel"))
    QTest::mouseClick(w->PushButton1, Qt::LeftButton);
  else if (how == QLatin1String("Return"))
    QTest::keyClick(w, Qt::Key_Return);
  else if (how == QLatin1String("Escape"))
    QTest::keyClick(w, Qt::Key_Escape);
  else
    QVERIFY(windowtest::closeLikeCloseBox(w));

  QTRY_VERIFY(!w);
  // The server sees the request abandoned, and nothing follows it.
  QTRY_COMPARE(server_.openConnections(), 0);
  QVERIFY(testsupport::staysFor(300, [&] {
    // For 300 ms after the window goes, no box appears and no bell rings.
    return answerer.seen.isEmpty() && (!bells_.available() || bells_.count() == bellsBefore);
  }));
}

// A chunked reply has no length to judge beforehand: the check must stop taking it at
// the cap instead of reading on while it winds down. What this process read from its
// sockets and files meanwhile is counted by the kernel (rchar).
void TestUpdateWindow::chunkedFeedStopsAtCap() {
  const auto bytesRead = testsupport::bytesRead;
  ChunkedFlood flood;
  updateWindow::setFeedUrl(flood.feedUrl());
  const qint64 before = bytesRead();
  // A negative count means the kernel's figure could not be read, and the test cannot judge.
  QVERIFY(before >= 0);
  DialogAnswerer answerer(&bells_);
  QVERIFY(runCheck(answerer));
  // The flood's thread stops once the client goes or its 256 MiB limit is sent, so after this,
  // sent() no longer changes.
  QTRY_VERIFY(flood.finished());
  const qint64 read = bytesRead() - before;
  qInfo("read %lld bytes in all, the server sent %lld", read, flood.sent());

  QCOMPARE(answerer.seen.size(), 1);
  QCOMPARE(answerer.seen.first().text, errorText(updateWindow::FeedTooLargeCode));
  // The server sent more than the cap, so the check was stopped by the cap and not by the feed
  // ending.
  QVERIFY(flood.sent() > updateWindow::MaxFeedBytes);
  // The cap, and what Qt's buffers hold (about 0.35 MiB here); without a bounded read
  // buffer it was 150 MiB and more.
  QVERIFY2(read < 2 * updateWindow::MaxFeedBytes, qPrintable(QString::number(read)));
}

void TestUpdateWindow::tls_data() {
  QTest::addColumn<bool>("trusted");
  QTest::newRow("certificate not trusted") << false;
  QTest::newRow("certificate trusted by this test") << true;
}

// The feed over TLS from a server whose certificate is made now and is not one the
// system trusts: the handshake fails and the error is reported with its code; no feed is
// requested and no offer made. Trusted inside this process only, the same server is read.
void TestUpdateWindow::tls() {
  QFETCH(bool, trusted);
  QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend here");
  QTemporaryDir tmp;
  QVERIFY(tmp.isValid());
  QString out;
  QVERIFY2(testsupport::run(QStringLiteral("openssl"),
                            {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             tmp.filePath("key.pem"), "-out", tmp.filePath("cert.pem")},
                            &out, 20000),
           qPrintable(out));
  QFile certFile(tmp.filePath("cert.pem")), keyFile(tmp.filePath("key.pem"));
  QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
  const QSslCertificate certificate(&certFile, QSsl::Pem);
  // The key is read as an EC key, matching the -newkey ec given to openssl.
  const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
  QVERIFY(!certificate.isNull() && !key.isNull());

  const QSslConfiguration systemTrust = QSslConfiguration::defaultConfiguration();
  // The guard puts back the default configuration however this test ends, early failure included,
  // so the added trust never reaches later rows or tests.
  auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(systemTrust); });
  if (trusted) {
    QSslConfiguration withTestCa = systemTrust;
    // The certificate is trusted as a CA only in this process's default configuration, which the
    // check's request is expected to use.
    withTestCa.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(withTestCa);
  }

  // A separate TLS server. server_ stays plain HTTP for the other tests.
  FeedServer tlsServer(certificate, key);
  tlsServer.serve(FeedServer::Answer, 200, feed("2.1.0"));
  updateWindow::setFeedUrl(tlsServer.feedUrl());
  QCOMPARE(updateWindow::feedUrl().scheme(), QStringLiteral("https"));
  const int bellsBefore = bells_.count();
  testsupport::UrlCatcher browser;
  DialogAnswerer answerer(&bells_);
  QVERIFY(runCheck(answerer));

  QCOMPARE(answerer.seen.size(), 1);
  const SeenBox &box = answerer.seen.first();
  if (trusted) {
    QCOMPARE(box.text, kCurrentText);
    QCOMPARE(tlsServer.requests(),
             QStringList{QStringLiteral("GET /Updates/vidurara.xml HTTP/1.1")});
  } else {
    // Without trust the handshake fails and is reported with QNetworkReply's handshake-failed
    // code, along with one bell.
    QCOMPARE(box.text, errorText(QNetworkReply::SslHandshakeFailedError));
    if (bells_.available())
      QCOMPARE(box.bells - bellsBefore, 1);
    // No request line arrives, because the handshake failed before any HTTP was sent.
    QCOMPARE(tlsServer.requests(), QStringList());
  }
  QVERIFY(browser.urls.isEmpty());
}

QTEST_MAIN(TestUpdateWindow)
#include "test_updatewindow.moc"
