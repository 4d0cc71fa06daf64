// Vidurara: a ring around the mouse pointer for presentations.
#include "TestSupport.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#ifdef VIDURARA_TEST_HAVE_XTEST
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#endif

namespace testsupport {

bool run(const QString &program, const QStringList &arguments, QString *output, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (output)
    *output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool xdotool(const QStringList &arguments) { return run(QStringLiteral("xdotool"), arguments); }

QStringList args(const QString &line) { return line.split(u' ', Qt::SkipEmptyParts); }

bool key(const QString &keys) { return xdotool({QStringLiteral("key"), keys}); }

bool movePointer(QPoint global) {
#ifdef VIDURARA_TEST_HAVE_XTEST
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  bool moved = false;
  if (!xcb_connection_has_error(c)) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
      xcb_screen_next(&it);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, it.data->root,
                        int16_t(global.x()), int16_t(global.y()), 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    moved = !xcb_connection_has_error(c);
  }
  xcb_disconnect(c);
  return moved;
#else
  return xdotool(
      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
#endif
}

int endRecordingClients() {
  // The X-Resource extension tells which clients own a recording context.
  const QString script = QStringLiteral(R"(
from Xlib import display
from Xlib.protocol import request
d = display.Display()
kind = d.intern_atom("RecordContext")
ended = 0
for client in d.res_query_clients().clients:
    types = d.res_query_client_resources(client.resource_base).types
    if any(t.resource_type == kind and t.count > 0 for t in types):
        request.KillClient(display=d.display, resource=client.resource_base)
        ended += 1
d.sync()
print(ended)
)");
  QString out;
  if (!run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, &out))
    return -1;
  bool ok = false;
  const int ended = out.trimmed().toInt(&ok);
  return ok ? ended : -1;
}

QRect xGeometry(const QString &windowId) {
  // Far outside any X11 window position (16-bit), and safe to compute with.
  const QRect unknown(-100000, -100000, 0, 0);
  QString out;
  if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId}, &out))
    return unknown;
  int values[4];
  const char *names[] = {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    const auto m =
        QRegularExpression(QString::fromLatin1(names[i]) + QStringLiteral(":\\s+(-?\\d+)"))
            .match(out);
    if (!m.hasMatch())
      return unknown;
    values[i] = m.captured(1).toInt();
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

bool closeLikeCloseBox(const QString &windowId) {
  return run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), windowId});
}

qint64 bytesRead() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray text = io.readAll();
  const qsizetype at = text.indexOf("rchar: ");
  return at < 0 ? -1 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}

QImage grabScreen() {
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

namespace {
qint64 compositorPid = -1;

// Whether a compositing manager owns the screen's selection (_NET_WM_CM_S<n>); empty
// where it cannot be asked.
std::optional<bool> compositorOwnsSelection() {
#ifdef VIDURARA_TEST_HAVE_XTEST
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  std::optional<bool> owned;
  if (!xcb_connection_has_error(c)) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (atom) {
      xcb_get_selection_owner_reply_t *owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      if (owner)
        owned = owner->owner != XCB_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return owned;
#else
  return std::nullopt;
#endif
}

// Waits until the compositing manager is there or gone, as `running` says.
bool waitForCompositor(bool running) {
  if (!compositorOwnsSelection())
    return true; // cannot be asked: the caller waits for what it sees instead
  return QTest::qWaitFor([running] { return compositorOwnsSelection() == running; }, 5000);
}
} // namespace

bool stopCompositor() {
  if (compositorPid < 0)
    compositorPid = qEnvironmentVariableIntValue("VIDURARA_TEST_COMPMGR_PID");
  if (compositorPid <= 0)
    return false;
  ::kill(pid_t(compositorPid), SIGTERM);
  compositorPid = 0;
  return waitForCompositor(false);
}

bool startCompositor() {
  qint64 pid = 0;
  if (!QProcess::startDetached(QStringLiteral("xcompmgr"), {}, QString(), &pid))
    return false;
  compositorPid = pid;
  return waitForCompositor(true);
}

#ifdef VIDURARA_TEST_HAVE_XTEST
namespace {
// Notes when this process handles the notification of a change of `atom` on `window`.
class PropertyWatch : public QAbstractNativeEventFilter {
public:
  PropertyWatch(xcb_window_t window, xcb_atom_t atom) : window_(window), atom_(atom) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~PropertyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  PropertyWatch(const PropertyWatch &) = delete;
  PropertyWatch &operator=(const PropertyWatch &) = delete;
  bool seen() const { return seen_; }
  bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
    if (type != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
      seen_ = seen_ || (notify->window == window_ && notify->atom == atom_);
    }
    return false;
  }

private:
  xcb_window_t window_;
  xcb_atom_t atom_;
  bool seen_ = false;
};
} // namespace
#endif

bool xEventsHandled(unsigned long window, int timeoutMs) {
#ifdef VIDURARA_TEST_HAVE_XTEST
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  static const char name[] = "_VIDURARA_TEST_MARK";
  xcb_intern_atom_reply_t *atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (!atom) {
    xcb_disconnect(c);
    return false;
  }
  PropertyWatch watch(xcb_window_t(window), atom->atom);
  const uint32_t value = 1;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom->atom, XCB_ATOM_CARDINAL,
                      32, 1, &value);
  std::free(atom);
  // The server has made the change once it answers a later request.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return QTest::qWaitFor([&watch] { return watch.seen(); }, timeoutMs);
#else
  Q_UNUSED(window);
  Q_UNUSED(timeoutMs);
  return false;
#endif
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

bool staysFor(int ms, const std::function<bool()> &holds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (!holds())
      return false;
    QTest::qWait(10);
  }
  return holds();
}

QList<QPoint> around(QPoint centre, int r) {
  return {centre + QPoint(r, 0), centre + QPoint(-r - 1, 0), centre + QPoint(0, r),
          centre + QPoint(0, -r - 1)};
}

QString ringProblem(const QImage &screen, QPoint centre, int size, int width, QColor colour,
                    QColor background) {
  const int outer = size / 2, inner = outer - width;
  const bool exact = size % 2 == 0 && width % 2 == 0;
  const auto describe = [&](QPoint p, int r, QColor want) {
    return QStringLiteral("(%1, %2) at radius %3: %4, want %5")
        .arg(p.x())
        .arg(p.y())
        .arg(r)
        .arg(screen.pixelColor(p).name(), want.name());
  };
  for (int r = inner + (exact ? 0 : 2); r <= outer - (exact ? 1 : 2); ++r)
    for (QPoint p : around(centre, r))
      if (screen.rect().contains(p) && !near(screen.pixelColor(p), colour, 12))
        return describe(p, r, colour);
  for (int r : {inner - 4, outer + 5})
    for (QPoint p : around(centre, r))
      if (screen.rect().contains(p) && !near(screen.pixelColor(p), background, 12))
        return describe(p, r, background);
  return {};
}

namespace {
constexpr const char *caughtSchemes[] = {"http", "https", "mailto"};
}

UrlCatcher::UrlCatcher() {
  for (const char *scheme : caughtSchemes)
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlCatcher::~UrlCatcher() {
  for (const char *scheme : caughtSchemes)
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace testsupport
