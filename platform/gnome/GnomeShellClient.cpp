// Vidurara: a ring around the mouse pointer for presentations.
#include "GnomeShellClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>

namespace platform {

namespace {

// The extension's a(iiiidd): x, y, width, height, scale, pixels per stage pixel. A
// monitor whose numbers no monitor has is left out, as is anything of another type.
QList<ShellMonitor> readMonitors(const QVariant &value) {
  QList<ShellMonitor> monitors;
  if (!value.canConvert<QDBusArgument>())
    return monitors;
  const QDBusArgument arg = value.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("a(iiiidd)"))
    return monitors;
  constexpr int maxCoord = 32767;
  const auto sane = [](qreal v) { return v >= 0.25 && v <= 16; };
  arg.beginArray();
  while (!arg.atEnd()) {
    int x = 0, y = 0, width = 0, height = 0;
    double scale = 0, ratio = 0;
    arg.beginStructure();
    arg >> x >> y >> width >> height >> scale >> ratio;
    arg.endStructure();
    if (qAbs(x) > maxCoord || qAbs(y) > maxCoord || width < 1 || width > maxCoord || height < 1 ||
        height > maxCoord || !sane(scale) || !sane(ratio))
      continue;
    monitors.append({QRect(x, y, width, height), scale, ratio});
  }
  arg.endArray();
  return monitors;
}

} // namespace

const char GnomeShellClient::serviceName[] = "org.vidurara.Vidurara.Shell";
const char GnomeShellClient::objectPath[] = "/org/vidurara/Vidurara/Shell";
const char GnomeShellClient::interfaceName[] = "org.vidurara.Vidurara.Shell";

GnomeShellClient::GnomeShellClient(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus),
      watcher_(new QDBusServiceWatcher(QString::fromLatin1(serviceName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString &, const QString &, const QString &newOwner) {
            emit availableChanged(!newOwner.isEmpty());
          });
  bus_.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
               QString::fromLatin1(interfaceName), QStringLiteral("PointerChanged"), this,
               SLOT(onPointerChanged(int, int, bool, bool, bool, uint)));
  bus_.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
               QString::fromLatin1(interfaceName), QStringLiteral("MonitorsChanged"), this,
               SLOT(onMonitorsChanged(QDBusMessage)));
}

GnomeShellClient::~GnomeShellClient() {
  bus_.disconnect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                  QString::fromLatin1(interfaceName), QStringLiteral("PointerChanged"), this,
                  SLOT(onPointerChanged(int, int, bool, bool, bool, uint)));
  bus_.disconnect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                  QString::fromLatin1(interfaceName), QStringLiteral("MonitorsChanged"), this,
                  SLOT(onMonitorsChanged(QDBusMessage)));
}

bool GnomeShellClient::available() const {
  const QDBusConnectionInterface *busInterface = bus_.interface();
  return busInterface && busInterface->isServiceRegistered(QString::fromLatin1(serviceName));
}

bool GnomeShellClient::queryPointer(ShellPointerState *state) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
      QString::fromLatin1(interfaceName), QStringLiteral("GetPointer"));
  const QDBusMessage reply = bus_.call(call, QDBus::Block, 1000);
  const QList<QVariant> args = reply.arguments();
  if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 6)
    return false;
  state->pointer = QPoint(args[0].toInt(), args[1].toInt());
  state->control = args[2].toBool();
  state->shift = args[3].toBool();
  state->alt = args[4].toBool();
  state->buttons = args[5].toUInt();
  return true;
}

QList<ShellMonitor> GnomeShellClient::queryMonitors() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
      QString::fromLatin1(interfaceName), QStringLiteral("GetMonitors"));
  const QDBusMessage reply = bus_.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return {};
  return readMonitors(reply.arguments().constFirst());
}

void GnomeShellClient::showImage(QPoint at, QPoint anchor, const QImage &image) {
  // The service takes premultiplied ARGB32 words in the machine's byte order.
  const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QByteArray bytes(reinterpret_cast<const char *>(pixels.constBits()),
                         static_cast<int>(pixels.sizeInBytes()));
  send(QStringLiteral("ShowImage"),
       {at.x(), at.y(), anchor.x(), anchor.y(), pixels.width(), pixels.height(),
        static_cast<int>(pixels.bytesPerLine()), bytes});
}

void GnomeShellClient::moveImage(QPoint at) { send(QStringLiteral("MoveImage"), {at.x(), at.y()}); }

void GnomeShellClient::hideImage() { send(QStringLiteral("HideImage"), {}); }

void GnomeShellClient::onPointerChanged(int x, int y, bool control, bool shift, bool alt,
                                        uint buttons) {
  ShellPointerState state;
  state.pointer = QPoint(x, y);
  state.control = control;
  state.shift = shift;
  state.alt = alt;
  state.buttons = buttons;
  emit pointerChanged(state);
}

void GnomeShellClient::onMonitorsChanged(const QDBusMessage &message) {
  if (message.arguments().size() == 1)
    emit monitorsChanged(readMonitors(message.arguments().constFirst()));
}

void GnomeShellClient::send(const QString &method, const QList<QVariant> &arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName),
                                                     QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(interfaceName), method);
  call.setArguments(arguments);
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    const QDBusPendingReply<> reply = *w;
    if (reply.isError())
      emit callFailed(reply.error().name(), reply.error().message());
    w->deleteLater();
  });
}

} // namespace platform
