// Vidurara: a ring around the mouse pointer for presentations.
#include "KdeNativeInterface.h"

#include "GnomeNativeInterface.h"
#include "GnomeShellClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace platform::kde {

namespace {

// `detail` is the effect's own refusal text, and it goes inside the parentheses of the message.
QString refused(const QString &detail) {
  return QStringLiteral("Vidurara cannot show its ring in this Plasma Wayland session: its KWin "
                        "effect already serves another program (%1). Quit the other copy of "
                        "Vidurara, then start Vidurara again.\n\n"
                        "The Control Panel and its windows still work.")
      .arg(detail);
}

// An empty version from the effect reads as "an older version"; otherwise the text names that
// version. The two arguments fill %1 with the effect's version and %2 with this program's.
QString otherVersion(const QString &effectVersion) {
  const QString effect = effectVersion.isEmpty() ? QStringLiteral("an older version")
                                                 : QStringLiteral("version %1").arg(effectVersion);
  return QStringLiteral(
             "Vidurara cannot show its ring yet: KWin is still running %1 of its effect, and "
             "this is Vidurara %2. KWin loads the effect that came with this version when it "
             "starts again.\n\n"
             "Log out and log in again, then start Vidurara.\n\n"
             "The Control Panel and its windows still work.")
      .arg(effect, QString::fromLatin1(GnomeShellClient::version));
}

} // namespace

// The environment is checked first; only when it does not name KDE is the session bus asked, one
// round trip. No bus interface counts as not Plasma.
bool plasmaSession() {
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE")))
    return true;
  const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QStringLiteral("org.kde.KWin"));
}

// Reuses the GNOME back end with KWin's bus name as the host whose connection must own the
// service, and gives it this file's texts for a refusal and for another version.
std::unique_ptr<NativeInterface> create(QString *problem) {
  return GnomeNativeInterface::create({"kde", "org.kde.KWin", refused, otherVersion}, problem);
}

// Fixed text with no arguments: it names both ways to turn the effect on, and an X11 session as
// the alternative.
QString missingProblem() {
  return QStringLiteral(
      "Vidurara cannot show its ring in this Plasma Wayland session, nor see the pointer, "
      "the keyboard chords and the clicks, because its KWin effect is not turned on.\n\n"
      "Turn on \"Vidurara\" in System Settings, Window Management, Desktop Effects, or run "
      "these commands in a terminal:\n\n"
      "    kwriteconfig6 --file kwinrc --group Plugins --key viduraraEnabled true\n"
      "    dbus-send --session --dest=org.kde.KWin /KWin org.kde.KWin.reconfigure\n\n"
      "Or log in to an X11 session instead (\"Plasma (X11)\" at the login screen).\n\n"
      "The Control Panel and its windows still work.");
}

} // namespace platform::kde
