// Vidurara: a ring around the mouse pointer for presentations.
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {

void notify(const QString &summary, const QString &body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.vidurara.Vidurara"));
  message << QStringLiteral("Vidurara") << uint(0) << QStringLiteral("org.vidurara.Vidurara")
          << summary << body << QStringList() << hints << -1;
  // -1: the server decides how long it shows. The reply is of no use to us: sent
  // without waiting for it.
  bus.send(message);
}

} // namespace platform
