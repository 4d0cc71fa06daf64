// Vidurara: a ring around the mouse pointer for presentations.
#include "GnomeShellClient.h"

#include "NativeInterface.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The image's pixels in a sealed memory file: the message stays small, and the shell
// learns their size before it reads any. -1 when the system refuses.
int pixelFile(const QImage &pixels) {
  const int fd = memfd_create("vidurara-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    return -1;
  const auto *data = reinterpret_cast<const char *>(pixels.constBits());
  qsizetype left = pixels.sizeInBytes();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    data += n;
    left -= n;
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// A point as (ii), a rectangle as (iiii): x, y, width, height.
template <typename T> QVariant structure(const T &value) {
  QDBusArgument arg;
  arg << value;
  return QVariant::fromValue(arg);
}

} // namespace

const char GnomeShellClient::serviceName[] = "org.vidurara.Vidurara.Shell";
const char GnomeShellClient::objectPath[] = "/org/vidurara/Vidurara/Shell";
const char GnomeShellClient::interfaceName[] = "org.vidurara.Vidurara.Shell";
const char GnomeShellClient::version[] = VIDURARA_VERSION;

GnomeShellClient::GnomeShellClient(const QDBusConnection &bus, QObject *parent, const QString &host)
    : QObject(parent), host_(host), bus_(bus),
      watcher_(new QDBusServiceWatcher(QString::fromLatin1(serviceName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString &, const QString &, const QString &newOwner) {
            owner_.clear();
            emit availableChanged(!newOwner.isEmpty() && available());
          });
  // The extension sends its signals to its client alone; whatever else arrives under
  // these names is not from the shell and is dropped (see fromShell).
  bus_.connect(QString(), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
               QStringLiteral("PointerChanged"), this, SLOT(onPointerChanged(QDBusMessage)));
  bus_.connect(QString(), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
               QStringLiteral("MonitorsChanged"), this, SLOT(onMonitorsChanged(QDBusMessage)));
}

GnomeShellClient::~GnomeShellClient() {
  bus_.disconnect(QString(), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
                  QStringLiteral("PointerChanged"), this, SLOT(onPointerChanged(QDBusMessage)));
  bus_.disconnect(QString(), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
                  QStringLiteral("MonitorsChanged"), this, SLOT(onMonitorsChanged(QDBusMessage)));
}

// The extension runs inside GNOME Shell (the Plasma companion inside KWin), whose one bus
// connection owns both names: any other owner is another process that took the name
// first, and is not talked to.
bool GnomeShellClient::available() {
  const QDBusConnectionInterface *busInterface = bus_.interface();
  if (!busInterface)
    return false;
  const QString owner = busInterface->serviceOwner(QString::fromLatin1(serviceName));
  const QString shell = busInterface->serviceOwner(host_);
  owner_ = !owner.isEmpty() && owner == shell ? owner : QString();
  return !owner_.isEmpty();
}

bool GnomeShellClient::fromShell(const QDBusMessage &message) const {
  return !owner_.isEmpty() && message.service() == owner_;
}

QDBusMessage GnomeShellClient::call(const QString &method, const QList<QVariant> &arguments) {
  if (owner_.isEmpty() && !available())
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                     QStringLiteral("%1 does not offer the service").arg(host_));
  QDBusMessage message = QDBusMessage::createMethodCall(owner_, QString::fromLatin1(objectPath),
                                                        QString::fromLatin1(interfaceName), method);
  message.setArguments(arguments);
  return bus_.call(message, QDBus::Block, 1000);
}

GnomeShellClient::Registration GnomeShellClient::registerProgram(QString *detail) {
  const QDBusMessage reply = call(QStringLiteral("Register"), {QString::fromLatin1(version)});
  if (reply.type() == QDBusMessage::ReplyMessage)
    return Registration::Registered;
  if (detail)
    *detail = reply.errorMessage();
  if (reply.errorName() == QLatin1String("org.vidurara.Vidurara.Shell.Error.VersionMismatch"))
    return Registration::OtherVersion;
  // An extension from before versions were agreed on has no Register at all.
  if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
    if (detail)
      detail->clear();
    return Registration::OtherVersion;
  }
  if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    return Registration::Refused;
  return Registration::Unavailable;
}

bool GnomeShellClient::queryPointer(ShellPointerState *state) {
  const QDBusMessage reply = call(QStringLiteral("GetPointer"));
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
  const QDBusMessage reply = call(QStringLiteral("GetMonitors"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return {};
  return readMonitors(reply.arguments().constFirst());
}

void GnomeShellClient::showImage(QPoint at, QPoint anchor, const QImage &image) {
  // The service takes premultiplied ARGB32 words in the machine's byte order.
  const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int fd = pixelFile(pixels);
  if (fd < 0) {
    emit callFailed(QStringLiteral("org.freedesktop.DBus.Error.NoMemory"),
                    QStringLiteral("no memory file for the image: %1").arg(qt_error_string()));
    return;
  }
  const QDBusUnixFileDescriptor file(fd); // a copy of fd, sent with the call
  ::close(fd);
  send(QStringLiteral("ShowImage"),
       {at.x(), at.y(), anchor.x(), anchor.y(), pixels.width(), pixels.height(),
        static_cast<int>(pixels.bytesPerLine()), QVariant::fromValue(file)});
}

void GnomeShellClient::moveImage(QPoint at) { send(QStringLiteral("MoveImage"), {at.x(), at.y()}); }

void GnomeShellClient::hideImage() { send(QStringLiteral("HideImage"), {}); }

void GnomeShellClient::followPointer(const PointerFollowing &follow) {
  const auto rects = [](const QRegion &region) {
    QDBusArgument arg;
    arg.beginArray(QMetaType::fromType<QRect>());
    for (const QRect &r : region)
      arg << r;
    arg.endArray();
    return QVariant::fromValue(arg);
  };
  send(QStringLiteral("FollowPointer"),
       {structure(follow.pointer), structure(follow.anchor), structure(follow.centre),
        structure(follow.area), structure(follow.screen.origin), follow.screen.ratio,
        rects(follow.screen.logical), rects(follow.screen.device)});
}

std::optional<QPoint> GnomeShellClient::stopFollowing() {
  const QDBusMessage reply = call(QStringLiteral("StopFollowing"));
  const QList<QVariant> args = reply.arguments();
  if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 3)
    return std::nullopt;
  if (!args[0].toBool())
    return std::nullopt;
  return QPoint(args[1].toInt(), args[2].toInt());
}

void GnomeShellClient::onPointerChanged(const QDBusMessage &message) {
  const QList<QVariant> args = message.arguments();
  if (!fromShell(message) || message.signature() != QLatin1String("iibbbu"))
    return;
  ShellPointerState state;
  state.pointer = QPoint(args[0].toInt(), args[1].toInt());
  state.control = args[2].toBool();
  state.shift = args[3].toBool();
  state.alt = args[4].toBool();
  state.buttons = args[5].toUInt();
  emit pointerChanged(state);
}

void GnomeShellClient::onMonitorsChanged(const QDBusMessage &message) {
  if (fromShell(message) && message.arguments().size() == 1)
    emit monitorsChanged(readMonitors(message.arguments().constFirst()));
}

void GnomeShellClient::send(const QString &method, const QList<QVariant> &arguments) {
  if (owner_.isEmpty() && !available())
    return;
  QDBusMessage call = QDBusMessage::createMethodCall(owner_, QString::fromLatin1(objectPath),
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
