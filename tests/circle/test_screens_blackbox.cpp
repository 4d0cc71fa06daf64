// Vidurara: a ring around the mouse pointer for presentations.
// The real program on several screens: RandR monitors of the test's X session, set and
// changed with xrandr (also while the program runs), the ring read back from the screen.
#include "BlackboxSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <memory>

using testsupport::args;
using testsupport::Backdrop;
using testsupport::Beneath;
using testsupport::Blue;
using testsupport::ClickRed;
using testsupport::minimised;
using testsupport::movePointer;
using testsupport::panelWindows;
using testsupport::pixelsOf;
using testsupport::Program;
using testsupport::ringProblem;
using testsupport::run;
using testsupport::xdotool;
using testsupport::xGeometry;

namespace {

struct Monitor {
  QString name;
  QRect geometry;
  bool primary = false;
};

// "LEFT:1280x800+0+0 *RIGHT:1280x800+1280+0": a leading * marks the primary.
QList<Monitor> parseLayout(const QString &layout) {
  QList<Monitor> monitors;
  static const QRegularExpression re(
      QStringLiteral("^(\\*?)(\\w+):(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
  for (const QString &entry : layout.split(u' ', Qt::SkipEmptyParts)) {
    const auto m = re.match(entry);
    Q_ASSERT(m.hasMatch());
    monitors.append({m.captured(2),
                     QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(),
                           m.captured(4).toInt()),
                     !m.captured(1).isEmpty()});
  }
  return monitors;
}

QRect boundingRect(const QList<Monitor> &monitors) {
  QRect all;
  for (const Monitor &m : monitors)
    all |= m.geometry;
  return all;
}

// What this test's own Qt reports: the screens' geometries and the primary's.
QString reportedLayout(bool withPrimary) {
  QStringList out;
  for (const QScreen *s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    out.append(QStringLiteral("%1%2x%3+%4+%5")
                   .arg(withPrimary && s == QGuiApplication::primaryScreen() ? "*" : "")
                   .arg(g.width())
                   .arg(g.height())
                   .arg(g.x())
                   .arg(g.y()));
  }
  out.sort();
  out.removeDuplicates();
  return out.join(u' ');
}

QString expectedLayout(const QList<Monitor> &monitors) {
  QStringList out;
  for (const Monitor &m : monitors)
    out.append(QStringLiteral("%1%2x%3+%4+%5")
                   .arg(m.primary ? "*" : "")
                   .arg(m.geometry.width())
                   .arg(m.geometry.height())
                   .arg(m.geometry.x())
                   .arg(m.geometry.y()));
  out.sort();
  out.removeDuplicates();
  return out.join(u' ');
}

// The X screen at `size` split into `layout`'s monitors, as a user's display settings
// do it. The first monitor takes the X output (otherwise the whole output shows as a
// screen of its own); the others take none. Returns once this test's Qt reports it.
bool setLayoutOnce(const QString &layout, QSize size, int patienceMs);
bool setLayout(const QString &layout, QSize size) {
  // Xvfb does not always tell its clients of every monitor change: asking again
  // brings the news.
  for (int attempt = 0; attempt < 3; ++attempt)
    if (setLayoutOnce(layout, size, 4000))
      return true;
  return false;
}

bool setLayoutOnce(const QString &layout, QSize size, int patienceMs) {
  QString out;
  if (!run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &out))
    return false;
  static const QRegularExpression named(QStringLiteral("^\\s*\\d+: \\*?(\\w+) "));
  for (const QString &line : out.split(u'\n')) {
    const auto m = named.match(line);
    if (m.hasMatch())
      run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), m.captured(1)});
  }
  const QString mode = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  run(QStringLiteral("xrandr"), args(QStringLiteral("--newmode %1 0 %2 0 0 0 %3 0 0 0")
                                         .arg(mode)
                                         .arg(size.width())
                                         .arg(size.height())));
  run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QStringLiteral("screen"), mode});
  if (!run(QStringLiteral("xrandr"), {QStringLiteral("-s"), mode}))
    return false;
  const QList<Monitor> monitors = parseLayout(layout);
  QString output = QStringLiteral("screen");
  for (const Monitor &m : monitors) {
    const QRect g = m.geometry;
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(g.width())
                                 .arg(g.width() * 254 / 960)
                                 .arg(g.height())
                                 .arg(g.height() * 254 / 960)
                                 .arg(g.x())
                                 .arg(g.y());
    if (!run(QStringLiteral("xrandr"),
             {QStringLiteral("--setmonitor"), (m.primary ? "*" : "") + m.name, geometry, output}))
      return false;
    output = QStringLiteral("none");
  }
  // Without a primary monitor Qt takes one of them.
  const bool primaryGiven =
      std::any_of(monitors.begin(), monitors.end(), [](const Monitor &m) { return m.primary; });
  const auto reported = [primaryGiven] { return reportedLayout(primaryGiven); };
  QElapsedTimer t;
  t.start();
  while (reported() != expectedLayout(monitors)) {
    if (t.elapsed() > patienceMs) {
      qWarning() << "screens" << reported() << "want" << expectedLayout(monitors);
      return false;
    }
    QTest::qWait(20);
  }
  return true;
}

// Every screen as the X server shows it now, in one image of the root window's
// coordinates. Where no screen is nothing can be seen: the image shows `nowhere`.
QImage grabDesktop(QColor nowhere = Beneath) {
  QRect all;
  const auto screens = QGuiApplication::screens();
  for (const QScreen *s : screens)
    all |= s->geometry();
  QImage image(all.right() + 1, all.bottom() + 1, QImage::Format_RGB32);
  image.fill(nowhere);
  QPainter painter(&image);
  for (QScreen *s : screens)
    painter.drawImage(s->geometry().topLeft(), s->grabWindow(0).toImage());
  return image;
}

QString ringProblemAt(QPoint p, int size = 100, int width = 6, QColor colour = Blue,
                      QColor beneath = Beneath) {
  return ringProblem(grabDesktop(beneath), p, size, width, colour, beneath);
}

// Waits for the ring around `p`; the last problem when it never shows.
QString waitForRing(QPoint p, int size = 100, int width = 6, QColor colour = Blue,
                    QColor beneath = Beneath) {
  QElapsedTimer t;
  t.start();
  QString problem;
  do {
    problem = ringProblemAt(p, size, width, colour, beneath);
    if (problem.isEmpty())
      return {};
    QTest::qWait(25);
  } while (t.elapsed() < 10000);
  return problem;
}

// A click and a chord held as a person's are, long enough for a 25 ms poll to see them.
void press() {
  QVERIFY(xdotool(args(QStringLiteral("mousedown 1"))));
  QTest::qWait(80);
  QVERIFY(xdotool(args(QStringLiteral("mouseup 1"))));
}

void chord(const char *keys) {
  QVERIFY(xdotool({QStringLiteral("keydown"), QString::fromLatin1(keys)}));
  QTest::qWait(120);
  QVERIFY(xdotool({QStringLiteral("keyup"), QString::fromLatin1(keys)}));
}

const QString SideBySide = QStringLiteral("LEFT:1280x800+0+0 RIGHT:1280x800+1280+0");
const QSize SideBySideSize(2560, 800);

} // namespace

class TestScreensBlackbox : public QObject {
  Q_OBJECT

  // Another application's window under every screen: the ring is read against it.
  std::unique_ptr<Backdrop> backdrop;
  std::unique_ptr<Program> program;

  void arrange(const QString &layout, QSize size) {
    QVERIFY2(setLayout(layout, size), qPrintable(layout));
    // Not raised: it stays beneath the overlay, as the presented application does.
    backdrop->setGeometry(boundingRect(parseLayout(layout)));
    QTRY_VERIFY(backdrop->geometry() == boundingRect(parseLayout(layout)));
  }

  void start(QPoint at, const QByteArray &prefs = {}, const QProcessEnvironment &extra = {}) {
    QVERIFY(movePointer(at));
    program = std::make_unique<Program>(prefs, extra);
    QVERIFY(program->process.waitForStarted());
    QVERIFY(!program->panel().isEmpty());
  }

private slots:
  void initTestCase() {
    backdrop = std::make_unique<Backdrop>(Beneath, Qt::FramelessWindowHint |
                                                       Qt::X11BypassWindowManagerHint |
                                                       Qt::WindowDoesNotAcceptFocus);
    backdrop->setGeometry(0, 0, 1280, 800);
    backdrop->show();
    QVERIFY(QTest::qWaitForWindowExposed(backdrop.get()));
  }

  void cleanup() { program.reset(); }

  // The ring at the pointer on every screen of the arrangement, whole where it
  // straddles two screens and cut only by the desktop's outer edges; a click there
  // flashes red.
  void layouts_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPolygon>("points"); // the last one is clicked
    QTest::newRow("side by side")
        << SideBySide << SideBySideSize
        << QPolygon({{640, 400}, {1280, 400}, {1250, 30}, {3, 3}, {2556, 796}, {1920, 400}});
    QTest::newRow("mirrored") << QStringLiteral("A:1280x800+0+0 B:1280x800+0+0") << QSize(1280, 800)
                              << QPolygon({{1276, 796}, {640, 400}});
    QTest::newRow("primary on the right")
        << QStringLiteral("LEFT:1280x800+0+0 *RIGHT:1280x800+1280+0") << SideBySideSize
        << QPolygon({{1920, 400}, {1300, 400}, {2556, 3}, {3, 796}, {640, 400}});
    QTest::newRow("stacked, primary below")
        << QStringLiteral("TOP:1280x800+0+0 *BOTTOM:1280x800+0+800") << QSize(1280, 1600)
        << QPolygon({{640, 1200}, {640, 800}, {1276, 1596}, {640, 400}});
    QTest::newRow("different sizes")
        << QStringLiteral("*BIG:1920x1080+0+0 SMALL:1280x800+1920+0") << QSize(3200, 1080)
        << QPolygon({{960, 540}, {1870, 1030}, {1930, 500}, {3196, 4}, {2560, 400}});
    QTest::newRow("gap between screens")
        << QStringLiteral("A:1280x800+0+0 B:1280x800+1400+0") << QSize(2680, 800)
        << QPolygon({{640, 400}, {2676, 796}, {2040, 400}});
  }
  void layouts() {
    QFETCH(QString, layout);
    QFETCH(QSize, size);
    QFETCH(QPolygon, points);
    arrange(layout, size);
    start(points.first());
    if (QTest::currentTestFailed())
      return;
    for (QPoint p : points) {
      QVERIFY(movePointer(p));
      const QString problem = waitForRing(p);
      QVERIFY2(
          problem.isEmpty(),
          qPrintable(QStringLiteral("pointer at (%1, %2): %3").arg(p.x()).arg(p.y()).arg(problem)));
    }
    QCOMPARE(QFileInfo(program->config.filePath(QStringLiteral("vidurara3.txt"))).exists(), false);
    press();
    const QString red = waitForRing(points.last(), 100, 6, ClickRed);
    QVERIFY2(red.isEmpty(), qPrintable(red));
  }

  // A desktop panel's strut makes the screen's available area smaller, but over a
  // full-screen window the ring still reaches the screen's bottom edge.
  void panelOverFullScreenWindow() {
    arrange(QStringLiteral("MAIN:1280x800+0+0"), QSize(1280, 800));
    // The slides, not another application, are what the ring is shown over.
    backdrop->hide();
    auto showBackdrop = qScopeGuard([this] { backdrop->show(); });
    QWidget dock;
    dock.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    dock.setGeometry(0, 760, 1280, 40);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QVERIFY(run(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(dock.winId()), QStringLiteral("-f"),
                 QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"),
                 QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                 QStringLiteral("0,0,0,40,0,0,0,0,0,0,0,1279")}));
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QTRY_COMPARE(screen->availableGeometry().bottom(), 759);
    // The ring's lowest rows, 784 to 789, are in the strut.
    const QPoint p(640, 740);
    start(p);
    // The slides start after the program, as in a talk.
    const QColor slides(120, 200, 120);
    Backdrop fullScreen(slides);
    fullScreen.setGeometry(100, 100, 400, 300);
    fullScreen.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&fullScreen));
    fullScreen.raise();
    fullScreen.activateWindow();
    QTRY_VERIFY(fullScreen.isActiveWindow());
    const QString problem = waitForRing(p, 100, 6, Blue, slides);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // The screens change while the program runs: from the next tick the ring is right,
  // without Hide and Show, whether the ring is shown, hidden or flashing red.
  void changes_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QSize>("fromSize");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QSize>("toSize");
    QTest::addColumn<QPoint>("before");
    QTest::addColumn<QPoint>("after");
    QTest::addColumn<QString>("state"); // "shown", "hidden" or "flash" during the change
    const QString main1280 = QStringLiteral("MAIN:1280x800+0+0");
    const QString main1920 = QStringLiteral("MAIN:1920x1080+0+0");
    const QString leftOnly = QStringLiteral("LEFT:1280x800+0+0");
    const QString rightOnly = QStringLiteral("RIGHT:1280x800+1280+0");
    QTest::newRow("screen made larger")
        << main1280 << QSize(1280, 800) << main1920 << QSize(1920, 1080) << QPoint(640, 400)
        << QPoint(1850, 1030) << "shown";
    QTest::newRow("screen made smaller, then larger")
        << main1920 << QSize(1920, 1080) << main1280 << QSize(1280, 800) << QPoint(1850, 1030)
        << QPoint(1230, 750) << "shown";
    QTest::newRow("monitor added") << leftOnly << SideBySideSize << SideBySide << SideBySideSize
                                   << QPoint(640, 400) << QPoint(1920, 400) << "shown";
    QTest::newRow("monitor added while hidden")
        << leftOnly << SideBySideSize << SideBySide << SideBySideSize << QPoint(640, 400)
        << QPoint(1920, 400) << "hidden";
    QTest::newRow("monitor at the origin removed during a flash")
        << SideBySide << SideBySideSize << rightOnly << SideBySideSize << QPoint(1920, 400)
        << QPoint(1352, 600) << "flash";
    QTest::newRow("primary moved")
        << QStringLiteral("*LEFT:1280x800+0+0 RIGHT:1280x800+1280+0") << SideBySideSize
        << QStringLiteral("LEFT:1280x800+0+0 *RIGHT:1280x800+1280+0") << SideBySideSize
        << QPoint(640, 400) << QPoint(1920, 400) << "shown";
  }
  void changes() {
    QFETCH(QString, from);
    QFETCH(QSize, fromSize);
    QFETCH(QString, to);
    QFETCH(QSize, toSize);
    QFETCH(QPoint, before);
    QFETCH(QPoint, after);
    QFETCH(QString, state);
    arrange(from, fromSize);
    start(before);
    if (QTest::currentTestFailed())
      return;
    QString problem = waitForRing(before);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    if (state == "hidden") {
      chord("alt+shift");
      QTRY_COMPARE(pixelsOf(grabDesktop(), Blue), 0);
    }
    QElapsedTimer sinceClick;
    if (state == "flash") {
      press();
      sinceClick.start();
      problem = waitForRing(before, 100, 6, ClickRed);
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    arrange(to, toSize);
    if (state == "flash") {
      // The red ring stays where the click was until the flash ends, a second after
      // the click: the program learns of the change a moment after this test.
      const qint64 arranged = sinceClick.elapsed();
      QVERIFY(movePointer(after));
      do
        problem = ringProblemAt(before, 100, 6, ClickRed);
      while (!problem.isEmpty() && sinceClick.elapsed() < 900);
      if (arranged < 700)
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
      else if (!problem.isEmpty())
        qWarning("the screens took %lld ms to change: too slow to see the flash", arranged);
    }
    if (state == "hidden") {
      QVERIFY(movePointer(after));
      QVERIFY(testsupport::staysFor(200, [] { return pixelsOf(grabDesktop(), Blue) == 0; }));
      chord("ctrl+shift");
    }
    QVERIFY(movePointer(after));
    problem = waitForRing(after);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(pixelsOf(grabDesktop(), ClickRed), 0);

    // And back: the first arrangement is right again too.
    arrange(from, fromSize);
    QVERIFY(movePointer(before));
    problem = waitForRing(before);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(program->process.state(), QProcess::Running);
  }

  // With the left monitor at scale 2 the ring there is twice as large in the window
  // system's pixels, as large as on the right one in the interface's pixels; it is
  // centred on the pointer on each and while crossing between them. The pointer gets
  // there in steps, as a hand moves it, from the middle of the scaled screen.
  void mixedScale_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("scale");
    QTest::newRow("scaled screen") << QPoint(640, 400) << 2;
    QTest::newRow("scaled screen, moved on it") << QPoint(520, 330) << 2;
    QTest::newRow("unscaled screen") << QPoint(1920, 400) << 1;
    QTest::newRow("scaled, straddling the seam") << QPoint(1270, 400) << 2;
    QTest::newRow("unscaled, straddling the seam") << QPoint(1290, 400) << 1;
    QTest::newRow("scaled, top edge") << QPoint(1000, 4) << 2;
  }
  void mixedScale() {
    QFETCH(QPoint, pointer);
    QFETCH(int, scale);
    arrange(SideBySide, SideBySideSize);
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("LEFT=2;RIGHT=1"));
    const QPoint from(640, 400);
    start(from, {}, scaled);
    if (QTest::currentTestFailed())
      return;
    for (int step = 1; step <= 4; ++step)
      QVERIFY(movePointer(from + (pointer - from) * step / 4));
    const QString problem = waitForRing(pointer, 100 * scale, 6 * scale);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // A second start on the same display: the running program's Control Panel comes to
  // the front, restored, and the second one ends with 0, having shown nothing and left
  // the preferences file alone. A first program that crashed does not block the next.
  void secondLaunch() {
    arrange(SideBySide, SideBySideSize);
    const QByteArray saved = "#Window1Position 300,1500\n#AutoShutOff False\n"
                             "#MyColor 0,0,255\n#CircleSize 100\n#CircleLineWidth 6\n";
    const QPoint home(1920, 400);
    start(home, saved);
    if (QTest::currentTestFailed())
      return;
    QString problem = waitForRing(home);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString panel = program->panel();
    QVERIFY(xdotool({QStringLiteral("windowminimize"), panel}));
    QTRY_VERIFY(minimised(panel));
    const QString file = program->config.filePath(QStringLiteral("vidurara3.txt"));
    const QDateTime modified = QFileInfo(file).lastModified();

    QProcess second;
    second.setProcessEnvironment(program->environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(!minimised(panel));
    QCOMPARE(panelWindows(second.processId()), QStringList());
    QCOMPARE(panelWindows(program->process.processId()), QStringList{panel});
    QCOMPARE(program->prefsFile().toLatin1(), saved);
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    // One ring: the second program drew none, and Hide in the first takes it away.
    chord("alt+shift");
    QTRY_COMPARE(pixelsOf(grabDesktop(), Blue), 0);

    // A crash leaves the lock file and the socket behind: the next start runs all the
    // same.
    const QProcessEnvironment env = program->environment();
    program->process.kill();
    QVERIFY(program->process.waitForFinished());
    QProcess third;
    third.setProcessEnvironment(env);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
    QVERIFY(third.waitForStarted());
    auto stop = qScopeGuard([&] {
      third.kill();
      third.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(panelWindows(third.processId()).size(), 1, 15000);
    problem = waitForRing(home);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // A saved Control Panel position that no screen shows (a projector since detached)
  // gives way to the first run's place on the primary screen; one that a screen shows
  // is kept, on whichever screen.
  void savedPosition_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QPoint>("saved"); // left, top
    QTest::addColumn<QPoint>("opensAt");
    QTest::newRow("on the second screen") << SideBySide << QPoint(1500, 300) << QPoint(1500, 300);
    QTest::newRow("on a screen since detached")
        << QStringLiteral("LEFT:1280x800+0+0") << QPoint(1500, 300) << QPoint(10, 70);
    QTest::newRow("off every screen, primary on the right")
        << QStringLiteral("LEFT:1280x800+0+0 *RIGHT:1280x800+1280+0") << QPoint(5000, 3000)
        << QPoint(1290, 70);
    QTest::newRow("title bar above the screen") << SideBySide << QPoint(200, 2) << QPoint(10, 70);
  }
  void savedPosition() {
    QFETCH(QString, layout);
    QFETCH(QPoint, saved);
    QFETCH(QPoint, opensAt);
    arrange(layout, SideBySideSize);
    start(QPoint(640, 400), QStringLiteral("#Window1Position %1,%2\n#AutoShutOff False\n")
                                .arg(saved.y())
                                .arg(saved.x())
                                .toLatin1());
    if (QTest::currentTestFailed())
      return;
    QTRY_COMPARE(xGeometry(program->panel()).topLeft(), opensAt);
  }

  void cleanupTestCase() { setLayout(SideBySide, SideBySideSize); }
};

QTEST_MAIN(TestScreensBlackbox)
#include "test_screens_blackbox.moc"
