// Vidurara: a ring around the mouse pointer for presentations.
// Which back end serves this session: the one place that knows them all.
#include "NativeInterface.h"

#include "gnome/GnomeNativeInterface.h"
#include "kde/KdeNativeInterface.h"
#include "qt/QtNativeInterface.h"
#ifdef VIDURARA_HAVE_X11
#include "x11/X11NativeInterface.h"
#endif

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>
#include <memory>

namespace platform {

namespace {

// Through XWayland an X11 client sees the pointer and the buttons only over its own
// windows, and its windows cannot let clicks through reliably: a Wayland session needs
// a back end of its own.
bool waylandSession() {
  // A session counts as Wayland when either WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says
  // "wayland", so a Qt running on XWayland still takes the Wayland path.
  return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
}

// Used only to pick the wording of the message after no Wayland back end could be made. A GNOME
// entry anywhere in XDG_CURRENT_DESKTOP or the Shell's name on the session bus counts.
bool gnomeShellRunning() {
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME")))
    return true;
  // interface() is null without a session bus, and then the answer is false.
  const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QStringLiteral("org.gnome.Shell"));
}

// A function-local static shared by native() and sessionProblem(). It stays empty unless a Wayland
// back end was refused or missing.
QString &problem() {
  static QString text;
  return text;
}

} // namespace

NativeInterface &native() {
  // Built once, on the first call, and kept until the program ends, so every caller gets the same
  // back end. The order is Plasma's or GNOME's back end under Wayland, then X11 on xcb, then the
  // Qt-only fallback.
  static std::unique_ptr<NativeInterface> instance = [] {
    std::unique_ptr<NativeInterface> made;
    if (waylandSession()) {
      QString refused;
      const bool plasma = kde::plasmaSession();
      if (plasma)
        made = kde::create(&refused);
      else
        made = GnomeNativeInterface::create(&refused);
      // The back end's own refusal text wins. Otherwise the text depends on the desktop found.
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
        // Once made is non-null, the X11 attempt below is skipped, so a failed Wayland session
        // never falls back to X11, even when Qt runs on xcb.
        made = std::make_unique<QtNativeInterface>(false);
      }
    }
#ifdef VIDURARA_HAVE_X11
    // create may answer null, and then the fallback below applies.
    if (!made && QGuiApplication::platformName() == QLatin1String("xcb"))
      made = X11NativeInterface::create();
#endif
    if (!made) {
      std::fprintf(stderr,
                   "vidurara: no X11 session (Qt platform \"%s\"): the keyboard chords and "
                   "the click flash work only while Vidurara has the focus\n",
                   qPrintable(QGuiApplication::platformName()));
      made = std::make_unique<QtNativeInterface>();
    }
    return made;
  }();
  return *instance;
}

QString sessionProblem() {
  // Called for its side effect: the first native() fills problem(), so the text is read only after
  // the choice was made.
  native();
  return problem();
}

} // namespace platform
