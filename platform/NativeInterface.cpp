// Vidurara: a ring around the mouse pointer for presentations.
#include "NativeInterface.h"

#include "WindowOverlaySurface.h"

#include "gnome/GnomeNativeInterface.h"
#include "kde/KdeNativeInterface.h"
#include "qt/QtNativeInterface.h"
#ifdef VIDURARA_HAVE_X11
#include "x11/X11NativeInterface.h"
#endif

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

#include <cstdio>
#include <memory>

namespace platform {

namespace {

// Through XWayland an X11 client sees the pointer and the buttons only over its own
// windows, and its windows cannot let clicks through reliably: a Wayland session needs
// a back end of its own.
bool waylandSession() {
  // Either variable alone makes the session Wayland.
  return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
}

// Only chooses which explanation the person reads.
bool gnomeShellRunning() {
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME")))
    return true;
  const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QStringLiteral("org.gnome.Shell"));
}

// Empty unless the Wayland choice failed. It is shared with sessionProblem().
QString &problem() {
  static QString text;
  return text;
}

} // namespace

NativeInterface &native() {
  // Created once, on first use, and returned to every caller for the rest of the run.
  static std::unique_ptr<NativeInterface> instance = [] {
    std::unique_ptr<NativeInterface> made;
    if (waylandSession()) {
      QString refused;
      const bool plasma = kde::plasmaSession();
      if (plasma)
        made = kde::create(&refused);
      else
        made = GnomeNativeInterface::create(&refused);
      if (!made) {
        problem() =
            !refused.isEmpty() ? refused
            : plasma           ? kde::missingProblem()
            : gnomeShellRunning()
                ? QStringLiteral(
                      "Vidurara cannot show its ring in this GNOME Wayland session, nor see "
                      "the pointer, the keyboard chords and the clicks, because its GNOME "
                      "Shell extension is not running.\n\n"
                      "To turn the extension on, run this command in a terminal:\n\n"
                      "    gnome-extensions enable vidurara@vidurara.org\n\n"
                      "GNOME loads a newly installed extension only after the next login: "
                      "if Vidurara was just installed, log out and in again first.\n\n"
                      "Or log in to an X11 session instead (\"GNOME on Xorg\" at the login "
                      "screen).\n\nThe Control Panel and its windows still work.")
                : QStringLiteral(
                      "Vidurara cannot show its ring in this Wayland session, nor see the "
                      "pointer, the keyboard chords and the clicks: it can do so on Wayland "
                      "only under GNOME and KDE Plasma, with its companion there.\n\n"
                      "To use Vidurara, log in to an X11 session instead (choose it at the "
                      "login screen).\n\nThe Control Panel and its windows still work.");
        std::fprintf(stderr, "vidurara: %s\n", qPrintable(problem()));
        // Non-null here, so the xcb attempt below is skipped for a failed Wayland session.
        made = std::make_unique<QtNativeInterface>(false);
      }
    }
#ifdef VIDURARA_HAVE_X11
    if (!made && QGuiApplication::platformName() == QLatin1String("xcb"))
      made = X11NativeInterface::create();
#endif
    if (!made) {
      std::fprintf(stderr,
                   "vidurara: no X11 session (Qt platform \"%s\"): the keyboard chords and "
                   "the click flash work only while Vidurara has the focus\n",
                   qPrintable(QGuiApplication::platformName()));
      // The last resort when no other back end was made.
      made = std::make_unique<QtNativeInterface>();
    }
    return made;
  }();
  return *instance;
}

QString sessionProblem() {
  // Ensures the back end was chosen, which is what fills problem().
  native();
  return problem();
}

// The default is Qt's ratio for the screen under the point, or the primary's. A back end whose
// window system scales monitors itself overrides this.
qreal NativeInterface::scaleAt(QPoint logical) const { return devicePixelRatioAt(logical); }

// The default is a window-based surface built against this interface. Back ends that draw
// otherwise override it.
std::unique_ptr<OverlaySurface> NativeInterface::createOverlaySurface(QPoint at) {
  return WindowOverlaySurface::create(*this, at);
}

namespace {
QScreen *screenAt(QPoint logical) {
  QScreen *screen = QGuiApplication::screenAt(logical);
  return screen ? screen : QGuiApplication::primaryScreen();
}
} // namespace

qreal devicePixelRatioAt(QPoint logical) {
  const QScreen *screen = screenAt(logical);
  return screen ? screen->devicePixelRatio() : 1.0;
}

QPoint PointerFollowing::Screen::toDevice(QPoint point) const {
  return ratio == 1.0 ? point : origin + (QPointF(point - origin) * ratio).toPoint();
}

QPoint PointerFollowing::Screen::fromDevice(QPoint point) const {
  return ratio == 1.0 ? point : origin + (QPointF(point - origin) / ratio).toPoint();
}

namespace {
PointerFollowing::Screen mappingOf(const QScreen *screen) {
  PointerFollowing::Screen mapping;
  if (screen) {
    mapping.origin = screen->geometry().topLeft();
    mapping.ratio = screen->devicePixelRatio();
  }
  return mapping;
}
} // namespace

QPoint toDevicePixels(QPoint logical) { return mappingOf(screenAt(logical)).toDevice(logical); }

QPoint fromDevicePixels(QPoint device) {
  const auto screens = QGuiApplication::screens();
  QScreen *found = QGuiApplication::primaryScreen();
  for (QScreen *screen : screens) {
    const QRect g = screen->geometry();
    // The device rectangle keeps the logical top-left corner. The first screen that holds the
    // point wins, or else the primary.
    if (QRect(g.topLeft(), g.size() * screen->devicePixelRatio()).contains(device)) {
      found = screen;
      break;
    }
  }
  return mappingOf(found).fromDevice(device);
}

PointerFollowing::Screen screenMappingAt(QPoint logical) {
  PointerFollowing::Screen mapping;
  const QScreen *chosen = screenAt(logical);
  // Only when Qt has no screen: an identity mapping with empty regions.
  if (!chosen)
    return mapping;
  // Both functions take the first screen of the list that holds the point.
  QRegion logicalTaken, deviceTaken;
  // Earlier screens' areas are subtracted, matching the first-screen-wins rule of both
  // conversions.
  for (const QScreen *screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const QRect device(g.topLeft(), g.size() * screen->devicePixelRatio());
    if (screen == chosen) {
      mapping = mappingOf(screen);
      mapping.logical = QRegion(g) - logicalTaken;
      mapping.device = QRegion(device) - deviceTaken;
      break;
    }
    logicalTaken += g;
    deviceTaken += device;
  }
  return mapping;
}

// Decided at compile time: true only in macOS builds.
bool applicationMenuBar() {
#ifdef Q_OS_MACOS
  return true;
#else
  return false;
#endif
}

QString displayName() {
  // The display Qt connected to, from the variable Qt itself reads; the screen number
  // of an X display (":0.1") does not make another desktop.
  QString name;
  // The screen number is cut only when the last dot follows the last colon. ":0.1" becomes ":0",
  // then "x11:0", and finally "x11-0". For "host.lan:0" the dot comes before the colon, so nothing
  // is cut.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    const int dot = name.lastIndexOf(u'.');
    if (dot > name.lastIndexOf(u':'))
      name.truncate(dot);
    name.prepend(QStringLiteral("x11"));
  } else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    // WAYLAND_DISPLAY "wayland-0" gives "wayland-wayland-0".
    name = QStringLiteral("wayland-") + QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
  } else {
    name = QGuiApplication::platformName();
  }
  // Every character that is not a letter, digit or hyphen becomes a hyphen, so the name main hands
  // to OneInstance holds only those.
  for (QChar &c : name)
    if (!c.isLetterOrNumber() && c != u'-')
      c = u'-';
  return name;
}

// main calls this before constructing the application, because Qt reads QT_QPA_PLATFORM then. It
// forces xcb only where the user chose no platform and an X display exists, and it does nothing on
// other systems.
void prepareApplication() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  // Global key and button state and click-through shapes need X11; under Wayland
  // that is XWayland.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
}

} // namespace platform
