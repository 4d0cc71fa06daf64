// Vidurara: a ring around the mouse pointer for presentations.
// The running program and KWin with the companion effect: run inside tests/kde-session.sh,
// which names KWin's process and the Xvfb display KWin is shown on. XTEST moves on that
// display are KWin's pointer, and its root window is KWin's output.
//
//   bench_kde_tracking PROGRAM
//
// Prints, with the ring shown: the CPU and wake-ups (voluntary context switches) of the
// program and of KWin in 10 s with the pointer still; the same over 10 s of 500 moves
// in a circle, with the messages between KWin and the program counted on the bus; and
// the time from a move until the ring is seen centred on the pointer, over 200 moves;
// and how often KWin shows a frame while the pointer moves, the measure of that lag.
// Figures only; it never fails on a slow machine.
#include "../gnome/GnomeBench.h"
#include "KdeSession.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using gnomebench::cpuNs;
using gnomebench::wakeups;

namespace {

double percentile(QList<double> v, double p) {
  if (v.isEmpty())
    return -1;
  std::sort(v.begin(), v.end());
  return v[std::min<qsizetype>(v.size() - 1, qsizetype(std::ceil(p * double(v.size()))) - 1)];
}

// KWin's seat and output through the Xvfb display it is shown on.
class Host {
public:
  bool open() {
    c_ = xcb_connect(qPrintable(qEnvironmentVariable("VIDURARA_KDE_HOST_DISPLAY")), nullptr);
    if (xcb_connection_has_error(c_))
      return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    return true;
  }
  ~Host() {
    if (c_)
      xcb_disconnect(c_);
  }
  void moveTo(QPoint p) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, qint16(p.x()),
                        qint16(p.y()), 0);
    // Round trip: the server has moved the pointer when this returns.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  void click() {
    for (quint8 type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
      xcb_test_fake_input(c_, type, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  QImage grab(const QRect &r) {
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, qint16(r.x()), qint16(r.y()),
                      quint16(r.width()), quint16(r.height()), ~0u),
        nullptr);
    if (!reply)
      return {};
    QImage image(xcb_get_image_data(reply), r.width(), r.height(), QImage::Format_RGB32);
    image = image.copy();
    free(reply);
    return image;
  }

private:
  xcb_connection_t *c_ = nullptr;
  xcb_window_t root_ = 0;
};

// The monitor's scale (tests/kde-session.sh): the ring is as many times larger.
int scale() {
  const QList<kdetest::Output> outputs = kdetest::outputs();
  return outputs.isEmpty() ? 1 : outputs.first().scale;
}

// A point near `p` on a pixel corner of the program's: at 192 dpi one of its pixels is
// 2x2 of a monitor at scale 2, and a ring for a pointer between them is a pixel off.
QPoint onGrid(QPoint p) { return p / 2 * 2; }

// Around `centre`, where the ring shows.
QRect around(QPoint centre) {
  const int r = 60 * scale();
  return QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r));
}

// True when `shot` (taken around(centre)) shows the ring centred in it.
bool ringCentred(const QImage &shot) {
  const int r = 60 * scale();
  return testsupport::ringProblem(shot, QPoint(r, r), 100 * scale(), 6 * scale(), QColor(0, 0, 255),
                                  QColor::fromRgb(0xff2060a0))
      .isEmpty();
}

bool ringAt(Host &host, QPoint centre) { return ringCentred(host.grab(around(centre))); }

// The messages of the companion's interface on the session bus while it lives.
class BusCount {
public:
  BusCount() {
    monitor_.setProcessChannelMode(QProcess::MergedChannels);
    monitor_.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"), QStringLiteral("interface='org.vidurara.Vidurara.Shell'")});
    monitor_.waitForStarted();
    QThread::msleep(300); // listening
  }
  // Messages of each member seen so far.
  QMap<QString, int> stop() {
    QThread::msleep(300); // the last ones delivered
    monitor_.terminate();
    monitor_.waitForFinished();
    QMap<QString, int> counts;
    for (const QByteArray &line : monitor_.readAll().split('\n')) {
      const int at = line.indexOf("member=");
      if (at >= 0)
        ++counts[QString::fromLatin1(line.mid(at + 7).split(' ').value(0))];
    }
    return counts;
  }

private:
  QProcess monitor_;
};

QString said(const QMap<QString, int> &counts) {
  QStringList parts;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_kde_tracking PROGRAM\n");
    return 2;
  }
  const qint64 kwin = qEnvironmentVariable("VIDURARA_TEST_KWIN_PID").toLongLong();
  Host host;
  if (!host.open()) {
    std::fprintf(stderr, "bench_kde_tracking: no display to drive KWin through\n");
    return 1;
  }
  // The Wayland window beneath, full screen in a known colour.
  QProcess target;
  QProcessEnvironment targetEnv = QProcessEnvironment::systemEnvironment();
  targetEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  target.setProcessEnvironment(targetEnv);
  target.start(QStringLiteral(VIDURARA_CLICK_TARGET), {});
  if (!target.waitForReadyRead(20000)) {
    std::fprintf(stderr, "bench_kde_tracking: no Wayland window\n");
    return 1;
  }
  const QPoint centre(700, 560); // clear of the Control Panel also at scale 2
  host.moveTo(centre);

  QTemporaryDir config;
  QFile prefs(config.filePath(QStringLiteral("vidurara3.txt")));
  if (!prefs.open(QIODevice::WriteOnly))
    return 1;
  prefs.write("#Window1Position 70,10\n#MyColor 0,0,255\n#CircleSize 100\n"
              "#CircleLineWidth 6\n#AutoShutOff False\n");
  prefs.close();
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QString::fromLocal8Bit(argv[1]), {});
  if (!program.waitForStarted() || !QTest::qWaitFor([&] { return ringAt(host, centre); }, 20000)) {
    const QImage shot = host.grab(around(centre));
    std::fprintf(stderr, "bench_kde_tracking: no ring on the pointer: %s\n",
                 qPrintable(testsupport::ringProblem(shot, QPoint(60, 60) * scale(), 100 * scale(),
                                                     6 * scale(), QColor(0, 0, 255),
                                                     QColor::fromRgb(0xff2060a0))));
    return 1;
  }
  QThread::sleep(3); // started, KWin settled
  const qint64 pid = program.processId();

  // Still.
  {
    const qint64 p0 = cpuNs(pid), k0 = cpuNs(kwin), w0 = wakeups(pid, false),
                 kw0 = wakeups(kwin, false);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(10);
    const double s = wall.nsecsElapsed() / 1e9;
    std::printf("pointer still (%.1f s): program %.3f %% of a core, %lld wake-ups (%.0f ms of "
                "CPU since it started); KWin %.3f %%, %lld wake-ups\n",
                s, (cpuNs(pid) - p0) / 1e7 / s, wakeups(pid, false) - w0, cpuNs(pid) / 1e6,
                (cpuNs(kwin) - k0) / 1e7 / s, wakeups(kwin, false) - kw0);
  }

  // Moving: a circle of radius 120, one turn every 100 moves, a move every 20 ms.
  {
    BusCount bus;
    constexpr int moves = 500, steps = 100, radius = 120;
    const qint64 p0 = cpuNs(pid), k0 = cpuNs(kwin), w0 = wakeups(pid, false),
                 g0 = wakeups(pid, true);
    QElapsedTimer wall;
    wall.start();
    for (int i = 1; i <= moves; ++i) {
      const double a = 2 * M_PI * (i % steps) / steps;
      host.moveTo(centre + QPoint(qRound(radius * std::cos(a)), qRound(radius * std::sin(a))));
      const qint64 due = qint64(i) * 20;
      if (wall.elapsed() < due)
        QThread::msleep(ulong(due - wall.elapsed()));
    }
    const double s = wall.nsecsElapsed() / 1e9;
    const double programPct = (cpuNs(pid) - p0) / 1e7 / s, kwinPct = (cpuNs(kwin) - k0) / 1e7 / s;
    const qint64 wake = wakeups(pid, false) - w0, gui = wakeups(pid, true) - g0;
    std::printf("pointer moving (%d moves in %.1f s): program %.3f %% of a core, %lld wake-ups "
                "(%lld of its GUI thread); KWin %.2f %%; on the bus: %s\n",
                moves, s, programPct, wake, gui, kwinPct, qPrintable(said(bus.stop())));
  }
  // A click, for comparison: what the bus carries when the program must draw.
  {
    BusCount bus;
    host.click();
    std::printf("one click: on the bus: %s\n", qPrintable(said(bus.stop())));
    QThread::sleep(1); // the flash over
  }

  // Lag: a move, then looks at KWin's output until the ring is centred on the pointer;
  // and whether the first frame that changed there after the move already had it so.
  QList<double> lags;
  int missed = 0, firstFrame = 0;
  QRandomGenerator random(24);
  for (int i = 0; i < 200; ++i) {
    const QPoint next = onGrid(centre + QPoint(random.bounded(-150, 151), random.bounded(-80, 81)));
    const QImage before = host.grab(around(next));
    QElapsedTimer t;
    t.start();
    host.moveTo(next);
    bool seen = false, first = true;
    while (t.elapsed() < 200) {
      const QImage now = host.grab(around(next));
      if (now == before)
        continue;
      seen = ringCentred(now);
      if (seen) {
        firstFrame += first;
        break;
      }
      first = false;
    }
    if (seen)
      lags.append(t.nsecsElapsed() / 1e6);
    else
      ++missed;
    QThread::msleep(20);
  }
  std::printf("ring on the pointer after a move: median %.2f ms, p90 %.2f ms, max %.2f ms, %d "
              "of 200 not within 200 ms; %d of 200 in the first frame that changed there\n",
              percentile(lags, 0.5), percentile(lags, 0.9), percentile(lags, 1.0), missed,
              firstFrame);

  // KWin's frames while the pointer moves on and on, as this nested output paces them:
  // the time between two frames that changed along the ring's way. A lag of one such
  // interval or less is the ring in the first frame after the move.
  QList<double> frames;
  {
    const QRect way = around(centre).united(around(centre + QPoint(160 * scale(), 0)));
    QImage last = host.grab(way);
    double lastAt = -1;
    QElapsedTimer t;
    t.start();
    for (int i = 0; t.elapsed() < 3000; ++i) {
      host.moveTo(onGrid(centre + QPoint((i % 80) * 2 * scale(), 0)));
      const QImage now = host.grab(way);
      if (now == last)
        continue;
      const double at = t.nsecsElapsed() / 1e6;
      if (lastAt >= 0)
        frames.append(at - lastAt);
      lastAt = at;
      last = now;
    }
  }
  std::printf("KWin's frames while the pointer moves (scale %d): one every %.2f ms (median), "
              "p10 %.2f ms, p90 %.2f ms, %d frames in 3 s\n",
              scale(), percentile(frames, 0.5), percentile(frames, 0.1), percentile(frames, 0.9),
              int(frames.size()) + 1);
  program.kill();
  program.waitForFinished();
  target.kill();
  target.waitForFinished();
  return 0;
}
