// Vidurara: a ring around the mouse pointer for presentations.
#include "Session.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace platform {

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
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    const int dot = name.lastIndexOf(u'.');
    if (dot > name.lastIndexOf(u':'))
      name.truncate(dot);
    name.prepend(QStringLiteral("x11"));
  } else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    name = QStringLiteral("wayland-") + QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
  } else {
    name = QGuiApplication::platformName();
  }
  for (QChar &c : name)
    if (!c.isLetterOrNumber() && c != u'-')
      c = u'-';
  return name;
}

void prepareApplication() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  // Global key and button state and click-through shapes need X11; under Wayland
  // that is XWayland.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
}

} // namespace platform
