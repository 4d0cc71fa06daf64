// Vidurara: a ring around the mouse pointer for presentations.
#include "GnomeShellClient.h"

#include "GnomeShellProxy.h"
#include "ShellTypes.h"

#include "DevicePixels.h"
#include "OverlaySurface.h"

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

// The monitors the extension gave; one whose numbers no monitor has is left out.
QList<ShellMonitor> saneMonitors(const QList<ShellMonitorRecord> &records) {
  QList<ShellMonitor> monitors;
  // The limits: coordinates within ±32767, sizes from 1 to 32767, scale and ratio from 0.25 to 16;
  // a record at x -40000 or with scale 32 is dropped.
  constexpr int maxCoord = 32767;
  const auto sane = [](qreal v) { return v >= 0.25 && v <= 16; };
  for (const ShellMonitorRecord &m : records) {
    if (qAbs(m.x) > maxCoord || qAbs(m.y) > maxCoord || m.width < 1 || m.width > maxCoord ||
        m.height < 1 || m.height > maxCoord || !sane(m.scale) || !sane(m.ratio))
      continue;
    monitors.append({QRect(m.x, m.y, m.width, m.height), m.scale, m.ratio});
  }
  return monitors;
}

// The image's pixels in a sealed memory file: the message stays small, and the shell
// learns their size before it reads any. -1 when the system refuses.
int pixelFile(const QImage &pixels) {
  // MFD_CLOEXEC keeps the file out of child processes; MFD_ALLOW_SEALING is what lets F_ADD_SEALS
  // work below.
  const int fd = memfd_create("vidurara-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    return -1;
  const auto *data = reinterpret_cast<const char *>(pixels.constBits());
  qsizetype left = pixels.sizeInBytes();
  // Writes until every byte is in, resuming after a partial write or an EINTR; a write of 0 counts
  // as failure, so the loop cannot spin.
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
  // The seals forbid any later change of size or contents, and F_SEAL_SEAL forbids changing the
  // seals.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

} // namespace

const char GnomeShellClient::serviceName[] = "org.vidurara.Vidurara.Shell";
const char GnomeShellClient::objectPath[] = "/org/vidurara/Vidurara/Shell";
const char GnomeShellClient::interfaceName[] = "org.vidurara.Vidurara.Shell";
// The build's version, sent to Register and shown in the version problem.
const char GnomeShellClient::version[] = VIDURARA_VERSION;

GnomeShellClient::GnomeShellClient(const QDBusConnection &bus, QObject *parent, const QString &host)
    : QObject(parent), host_(host), bus_(bus),
      watcher_(new QDBusServiceWatcher(QString::fromLatin1(serviceName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  // The shell's types are registered before any proxy can marshal a ShellMonitorRecord.
  registerShellTypes();
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString &, const QString &, const QString &newOwner) {
            // Cleared on every change, so that the next shell() checks the owner anew through
            // available(); the signal says true only when a new owner appeared and it shares its
            // connection with the host.
            owner_.clear();
            emit availableChanged(!newOwner.isEmpty() && available());
          });
}

GnomeShellClient::~GnomeShellClient() = default;

// The extension runs inside GNOME Shell (the Plasma companion inside KWin), whose one bus
// connection owns both names: any other owner is another process that took the name
// first, and is not talked to.
bool GnomeShellClient::available() {
  const QDBusConnectionInterface *busInterface = bus_.interface();
  // No bus interface means no way to check owners: not available.
  if (!busInterface)
    return false;
  const QString owner = busInterface->serviceOwner(QString::fromLatin1(serviceName));
  const QString shell = busInterface->serviceOwner(host_);
  // Kept only when both names have the same owner.
  owner_ = !owner.isEmpty() && owner == shell ? owner : QString();
  // One proxy per owner, kept while the name comes and goes: one made anew would miss
  // the signals that reached the bus before its own connection to them.
  if (!owner_.isEmpty() && (!proxy_ || proxy_->service() != owner_)) {
    proxy_ = std::make_unique<GnomeShellProxy>(owner_, QString::fromLatin1(objectPath), bus_);
    // 1000 ms bounds every synchronous wait below.
    proxy_->setTimeout(1000);
    connect(proxy_.get(), &GnomeShellProxy::PointerChanged, this,
            [this](int x, int y, bool control, bool shift, bool alt, uint buttons) {
              // Signals are dropped while owner_ is cleared or when they come from a proxy of an
              // earlier owner.
              if (fromShell())
                emit pointerChanged({QPoint(x, y), control, shift, alt, buttons});
            });
    connect(proxy_.get(), &GnomeShellProxy::MonitorsChanged, this,
            [this](const QList<ShellMonitorRecord> &monitors) {
              if (fromShell())
                emit monitorsChanged(saneMonitors(monitors));
            });
  }
  return !owner_.isEmpty();
}

bool GnomeShellClient::fromShell() const {
  return !owner_.isEmpty() && proxy_ && proxy_->service() == owner_;
}

GnomeShellProxy *GnomeShellClient::shell() {
  // A known owner returns its proxy without checking again; only an empty owner_ asks the bus
  // again.
  if (owner_.isEmpty() && !available())
    return nullptr;
  return proxy_.get();
}

GnomeShellClient::Registration GnomeShellClient::registerProgram(QString *detail) {
  GnomeShellProxy *proxy = shell();
  if (!proxy)
    return Registration::Unavailable;
  QDBusPendingReply<QString> reply = proxy->Register(QString::fromLatin1(version));
  // Blocks until the shell answers or the timeout passes.
  reply.waitForFinished();
  if (reply.isValid())
    return Registration::Registered;
  const QDBusError error = reply.error();
  if (detail)
    *detail = error.message();
  if (error.name() == QLatin1String("org.vidurara.Vidurara.Shell.Error.VersionMismatch"))
    return Registration::OtherVersion;
  // An extension from before versions were agreed on has no Register at all.
  if (error.name() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
    if (detail)
      detail->clear();
    return Registration::OtherVersion;
  }
  if (error.name() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    return Registration::Refused;
  // Any other error, the timeout included, counts as the service not being there.
  return Registration::Unavailable;
}

bool GnomeShellClient::queryPointer(ShellPointerState *state) {
  GnomeShellProxy *proxy = shell();
  if (!proxy)
    return false;
  QDBusPendingReply<int, int, bool, bool, bool, uint> reply = proxy->GetPointer();
  reply.waitForFinished();
  // On failure *state is left untouched.
  if (!reply.isValid())
    return false;
  state->pointer = QPoint(reply.argumentAt<0>(), reply.argumentAt<1>());
  state->control = reply.argumentAt<2>();
  state->shift = reply.argumentAt<3>();
  state->alt = reply.argumentAt<4>();
  state->buttons = reply.argumentAt<5>();
  return true;
}

QList<ShellMonitor> GnomeShellClient::queryMonitors() {
  GnomeShellProxy *proxy = shell();
  if (!proxy)
    return {};
  QDBusPendingReply<QList<ShellMonitorRecord>> reply = proxy->GetMonitors();
  reply.waitForFinished();
  // A failed call gives an empty list, and scaleAt then falls back.
  return reply.isValid() ? saneMonitors(reply.value()) : QList<ShellMonitor>();
}

void GnomeShellClient::showImage(QPoint at, QPoint anchor, const QImage &image) {
  // The service takes premultiplied ARGB32 words in the machine's byte order.
  const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // bytesPerLine goes with the call because rows may be padded beyond width times 4.
  const int fd = pixelFile(pixels);
  if (fd < 0) {
    emit callFailed(QStringLiteral("org.freedesktop.DBus.Error.NoMemory"),
                    QStringLiteral("no memory file for the image: %1").arg(qt_error_string()));
    return;
  }
  // The descriptor keeps its own duplicate of fd, so fd is closed at once; without a proxy that
  // duplicate closes when `file` goes.
  const QDBusUnixFileDescriptor file(fd); // a copy of fd, sent with the call
  ::close(fd);
  if (GnomeShellProxy *proxy = shell())
    watch(proxy->ShowImage(at.x(), at.y(), anchor.x(), anchor.y(), pixels.width(), pixels.height(),
                           static_cast<int>(pixels.bytesPerLine()), file));
}

void GnomeShellClient::moveImage(QPoint at) {
  if (GnomeShellProxy *proxy = shell())
    watch(proxy->MoveImage(at.x(), at.y()));
}

void GnomeShellClient::hideImage() {
  if (GnomeShellProxy *proxy = shell())
    watch(proxy->HideImage());
}

void GnomeShellClient::followPointer(const PointerFollowing &follow, const ScreenMapping &screen) {
  // The bus takes rectangles, not regions: each region is split into its rectangles.
  const auto rects = [](const QRegion &region) {
    return QList<QRect>(region.begin(), region.end());
  };
  if (GnomeShellProxy *proxy = shell())
    watch(proxy->FollowPointer(follow.pointer, follow.anchor, follow.centre, follow.area,
                               screen.origin, screen.ratio, rects(screen.logical),
                               rects(screen.device)));
}

std::optional<QPoint> GnomeShellClient::stopFollowing() {
  GnomeShellProxy *proxy = shell();
  if (!proxy)
    return std::nullopt;
  QDBusPendingReply<bool, int, int> reply = proxy->StopFollowing();
  reply.waitForFinished();
  // A false first value means the shell was not following; that, or a failed call, gives no
  // position.
  if (!reply.isValid() || !reply.argumentAt<0>())
    return std::nullopt;
  return QPoint(reply.argumentAt<1>(), reply.argumentAt<2>());
}

void GnomeShellClient::watch(const QDBusPendingCall &call) {
  // Fire and forget: the watcher belongs to this client, is deleted after the reply, and only
  // errors come out, as callFailed.
  auto *watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    const QDBusPendingReply<> reply = *w;
    if (reply.isError())
      emit callFailed(reply.error().name(), reply.error().message());
    w->deleteLater();
  });
}

} // namespace platform
