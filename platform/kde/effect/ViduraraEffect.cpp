// Vidurara: a ring around the mouse pointer for presentations.
#include "ViduraraEffect.h"
#include "ShellInterface.h"

#include <core/colorspace.h>
#include <core/output.h>
#include <core/rendertarget.h>
#include <core/renderviewport.h>
#include <effect/effecthandler.h>
#include <effect/effectwindow.h>
#include <main.h>
#include <opengl/glshader.h>
#include <opengl/glshadermanager.h>
#include <opengl/gltexture.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QPainter>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(vidurara::ViduraraEffect::Monitor)

namespace vidurara {

// x, y, width, height, scale, and the monitor's pixels per pixel of the interface, as the
// GNOME Shell extension says them.
QDBusArgument &operator<<(QDBusArgument &arg, const ViduraraEffect::Monitor &m) {
  arg.beginStructure();
  arg << m.geometry.x() << m.geometry.y() << m.geometry.width() << m.geometry.height() << m.scale
      << m.ratio;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ViduraraEffect::Monitor &m) {
  int x = 0, y = 0, width = 0, height = 0;
  double ratio = 1;
  arg.beginStructure();
  arg >> x >> y >> width >> height >> m.scale >> ratio;
  arg.endStructure();
  m.geometry = QRect(x, y, width, height);
  m.ratio = ratio;
  return arg;
}

namespace {

const QString serviceName = QStringLiteral("org.vidurara.Vidurara.Shell");
const QString objectPath = QStringLiteral("/org/vidurara/Vidurara/Shell");
const QString interfaceName = QStringLiteral("org.vidurara.Vidurara.Shell");
const QString errorInvalid = QStringLiteral("org.vidurara.Vidurara.Shell.Error.InvalidArgs");
const QString errorVersion = QStringLiteral("org.vidurara.Vidurara.Shell.Error.VersionMismatch");
const QString errorDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString version = QStringLiteral(VIDURARA_VERSION);

// Largest image side accepted: the largest ring the Preferences offer at the largest
// scale a monitor gets. Coordinates are 16-bit, as windows have everywhere else.
constexpr int maxSide = 1024;
constexpr int maxCoord = 32767;

// The object on the bus: every call goes to the effect, which answers it.
class Service final : public QDBusVirtualObject {
public:
  explicit Service(ViduraraEffect &effect) : effect_(effect) {}
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
    return effect_.handle(message);
  }
  QString introspect(const QString &) const override {
    return QString::fromUtf8(shellInterfaceXml);
  }

private:
  ViduraraEffect &effect_;
};

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

bool inRects(const QList<QRect> &rects, QPoint p) {
  for (const QRect &r : rects)
    if (r.contains(p))
      return true;
  return false;
}

QPoint readPoint(const QVariant &value) {
  QPoint p;
  value.value<QDBusArgument>() >> p;
  return p;
}

QRect readRect(const QVariant &value) {
  QRect r;
  value.value<QDBusArgument>() >> r;
  return r;
}

QList<QRect> readRects(const QVariant &value) {
  QList<QRect> rects;
  const QDBusArgument arg = value.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd() && rects.size() <= 16) {
    QRect r;
    arg >> r;
    rects.append(r);
  }
  arg.endArray();
  return rects;
}

// The pixels from a sealed memory file of exactly stride x height bytes, whose size is
// known before a byte of it is read: the message of the bus stays small. Null when the
// file is not so.
QImage readPixels(const QDBusUnixFileDescriptor &file, int width, int height, int stride) {
  if (!file.isValid())
    return {};
  // A sealed memory file only: it can be neither shrunk under the mapping (which would
  // end KWin with SIGBUS) nor written to while it is read, and reading it never waits.
  const int seals = fcntl(file.fileDescriptor(), F_GET_SEALS);
  if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE))
    return {};
  struct stat st = {};
  const qint64 size = qint64(stride) * height;
  if (fstat(file.fileDescriptor(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size)
    return {};
  void *data = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, file.fileDescriptor(), 0);
  if (data == MAP_FAILED)
    return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (!image.isNull()) {
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), static_cast<const char *>(data) + qint64(y) * stride,
                  size_t(width) * 4);
  }
  munmap(data, size_t(size));
  return image;
}

} // namespace

ViduraraEffect::ViduraraEffect() : bus_(QDBusConnection::sessionBus()) {
  qDBusRegisterMetaType<Monitor>();
  qDBusRegisterMetaType<QList<Monitor>>();
  auto *service = new Service(*this);
  service->setParent(this);
  if (!bus_.registerVirtualObject(objectPath, service) || !bus_.registerService(serviceName))
    qWarning("vidurara: %s is taken on the session bus", qPrintable(serviceName));

  const auto monitorsChanged = [this] { monitorsMaybeChanged(); };
  connect(KWin::effects, &KWin::EffectsHandler::screenAdded, this, monitorsChanged);
  connect(KWin::effects, &KWin::EffectsHandler::screenRemoved, this, monitorsChanged);
  connect(KWin::effects, &KWin::EffectsHandler::virtualScreenGeometryChanged, this,
          monitorsChanged);
  connect(KWin::kwinApp(), &KWin::Application::xwaylandScaleChanged, this, monitorsChanged);
  // The system's dialogs, known as they come and go: nothing is looked for per frame.
  connect(KWin::effects, &KWin::EffectsHandler::windowAdded, this, [this](KWin::EffectWindow *w) {
    if (isSystemDialog(w))
      addDialog(w);
    dialogsChanged(dialogs_.contains(w));
  });
  const auto gone = [this](KWin::EffectWindow *w) { dialogsChanged(dialogs_.remove(w)); };
  connect(KWin::effects, &KWin::EffectsHandler::windowClosed, this, gone);
  connect(KWin::effects, &KWin::EffectsHandler::windowDeleted, this, gone);
  // A dialog minimized or on another desktop keeps nothing above the image.
  const auto restacked = [this] { dialogsChanged(!dialogs_.isEmpty()); };
  connect(KWin::effects, &KWin::EffectsHandler::stackingOrderChanged, this, restacked);
  connect(KWin::effects, &KWin::EffectsHandler::desktopChanged, this, restacked);
  connect(KWin::effects, &KWin::EffectsHandler::currentActivityChanged, this, restacked);
  for (KWin::EffectWindow *w : KWin::effects->stackingOrder())
    if (isSystemDialog(w) && !w->isDeleted())
      addDialog(w);
  // Nothing of ours shows, and nothing is reported, while the screen is locked.
  connect(KWin::effects, &KWin::EffectsHandler::screenLockingChanged, this, [this](bool locked) {
    setImageRect(imageRect_);
    if (!locked && !client_.isEmpty())
      onMouseChanged(KWin::effects->cursorPos(), Qt::NoButton, Qt::NoModifier);
  });
}

ViduraraEffect::~ViduraraEffect() {
  unregisterClient();
  bus_.unregisterService(serviceName);
  bus_.unregisterObject(objectPath);
}

bool ViduraraEffect::isActive() const { return visible(); }

bool ViduraraEffect::visible() const {
  return !client_.isEmpty() && !image_.isNull() && !KWin::effects->isScreenLocked();
}

bool ViduraraEffect::handle(const QDBusMessage &message) {
  if (message.type() != QDBusMessage::MethodCallMessage ||
      (!message.interface().isEmpty() && message.interface() != interfaceName))
    return false;
  const QString member = message.member();
  if (member == QLatin1String("Register")) {
    registerClient(message);
    return true;
  }
  // One client at a time, the program that registered.
  if (client_.isEmpty() || message.service() != client_) {
    refuse(message, errorDenied,
           QStringLiteral("only the registered Vidurara program may call this"));
    return true;
  }
  const QString signature = message.signature();
  if (member == QLatin1String("GetPointer") && signature.isEmpty()) {
    state_.pointer = stagePoint(KWin::effects->cursorPos());
    reply(message, {state_.pointer.x(), state_.pointer.y(), state_.control, state_.shift,
                    state_.alt, state_.buttons});
  } else if (member == QLatin1String("GetMonitors") && signature.isEmpty()) {
    reply(message, {QVariant::fromValue(monitors())});
  } else if (member == QLatin1String("ShowImage") && signature == QLatin1String("iiiiiiih")) {
    showImage(message);
  } else if (member == QLatin1String("MoveImage") && signature == QLatin1String("ii")) {
    moveImage(message);
  } else if (member == QLatin1String("HideImage") && signature.isEmpty()) {
    follow_.reset();
    image_ = QImage();
    texture_.reset();
    setImageRect({});
    reply(message);
  } else if (member == QLatin1String("FollowPointer") &&
             signature == QLatin1String("(ii)(ii)(ii)(iiii)(ii)da(iiii)a(iiii)")) {
    followPointer(message);
  } else if (member == QLatin1String("StopFollowing") && signature.isEmpty()) {
    stopFollowing(message);
  } else {
    refuse(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
           QStringLiteral("no method %1 with the signature \"%2\"").arg(member, signature));
  }
  return true;
}

void ViduraraEffect::registerClient(const QDBusMessage &message) {
  const QString sender = message.service();
  // A program that has just left may not have been seen leaving yet (the bus's word of
  // it can come after the next program's call): asked, in this rare case only.
  if (!client_.isEmpty() && sender != client_ && bus_.interface() &&
      !bus_.interface()->isServiceRegistered(client_).value())
    unregisterClient();
  if (!client_.isEmpty() && sender != client_) {
    refuse(message, errorDenied, QStringLiteral("another program is registered"));
    return;
  }
  const QList<QVariant> args = message.arguments();
  if (message.signature() != QLatin1String("s") || args.constFirst().toString() != version) {
    refuse(message, errorVersion, version);
    return;
  }
  if (client_.isEmpty()) {
    client_ = sender;
    // The registration ends when the program leaves the bus.
    clientWatcher_ =
        new QDBusServiceWatcher(client_, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(clientWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { unregisterClient(); });
    state_ = {};
    state_.pointer = stagePoint(KWin::effects->cursorPos());
    saidMonitors_ = monitors();
    // Input is watched only while a program is registered.
    input_ = connect(KWin::effects, &KWin::EffectsHandler::mouseChanged, this,
                     [this](const QPointF &pos, const QPointF &, Qt::MouseButtons buttons,
                            Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                            Qt::KeyboardModifiers) { onMouseChanged(pos, buttons, modifiers); });
  }
  reply(message, {version});
}

void ViduraraEffect::unregisterClient() {
  disconnect(input_);
  delete clientWatcher_;
  clientWatcher_ = nullptr;
  client_.clear();
  follow_.reset();
  followMoved_ = false;
  image_ = QImage();
  texture_.reset();
  setImageRect({});
}

void ViduraraEffect::onMouseChanged(const QPointF &pos, Qt::MouseButtons buttons,
                                    Qt::KeyboardModifiers modifiers) {
  if (KWin::effects->isScreenLocked())
    return;
  State state;
  state.pointer = stagePoint(pos);
  state.control = modifiers & Qt::ControlModifier;
  state.shift = modifiers & Qt::ShiftModifier;
  state.alt = modifiers & Qt::AltModifier;
  // X11's numbering: 1 left, 2 middle, 3 right, then the side buttons.
  if (buttons & Qt::LeftButton)
    state.buttons |= 1u;
  if (buttons & Qt::MiddleButton)
    state.buttons |= 2u;
  if (buttons & Qt::RightButton)
    state.buttons |= 4u;
  if (buttons & Qt::BackButton)
    state.buttons |= 1u << 7;
  if (buttons & Qt::ForwardButton)
    state.buttons |= 1u << 8;
  if (state == state_)
    return;
  // Only the pointer moved, and the same image would only move: it moves here, in this
  // frame, and the program is not woken.
  State moved = state_;
  moved.pointer = state.pointer;
  if (follow_ && moved == state && followTo(state.pointer)) {
    state_ = state;
    return;
  }
  follow_.reset();
  state_ = state;
  emitSignal(QStringLiteral("PointerChanged"), {state.pointer.x(), state.pointer.y(), state.control,
                                                state.shift, state.alt, state.buttons});
}

void ViduraraEffect::emitSignal(const QString &name, const QList<QVariant> &arguments) {
  if (client_.isEmpty())
    return;
  // To the registered program alone, never broadcast.
  QDBusMessage signal =
      QDBusMessage::createTargetedSignal(client_, objectPath, interfaceName, name);
  signal.setArguments(arguments);
  bus_.send(signal);
}

void ViduraraEffect::reply(const QDBusMessage &message, const QList<QVariant> &arguments) {
  bus_.send(message.createReply(arguments));
}

void ViduraraEffect::refuse(const QDBusMessage &message, const QString &error,
                            const QString &text) {
  bus_.send(message.createErrorReply(error, text));
}

void ViduraraEffect::showImage(const QDBusMessage &message) {
  const QList<QVariant> a = message.arguments();
  const int x = a[0].toInt(), y = a[1].toInt(), anchorX = a[2].toInt(), anchorY = a[3].toInt();
  const int width = a[4].toInt(), height = a[5].toInt(), stride = a[6].toInt();
  // Checked before a byte of the pixels is read.
  if (!inRange(x, -maxCoord, maxCoord) || !inRange(y, -maxCoord, maxCoord) ||
      !inRange(width, 1, maxSide) || !inRange(height, 1, maxSide) || !inRange(anchorX, 0, width) ||
      !inRange(anchorY, 0, height) || !inRange(stride, width * 4, width * 4 + 64)) {
    refuse(message, errorInvalid,
           QStringLiteral("an image of 1 to %1 pixels a side, rows of 4 bytes a pixel and at "
                          "most 64 more, its anchor inside it, at most %2 pixels from the origin")
               .arg(maxSide)
               .arg(maxCoord));
    return;
  }
  const QImage image = readPixels(a[7].value<QDBusUnixFileDescriptor>(), width, height, stride);
  if (image.isNull()) {
    refuse(message, errorInvalid,
           QStringLiteral("the pixels must come in a sealed memory file of exactly %1 bytes")
               .arg(qint64(stride) * height));
    return;
  }
  follow_.reset();
  followMoved_ = false;
  image_ = image;
  texture_.reset();
  anchor_ = QPoint(anchorX, anchorY);
  at_ = QPoint(x, y);
  placeImage();
  reply(message);
}

void ViduraraEffect::moveImage(const QDBusMessage &message) {
  const QList<QVariant> a = message.arguments();
  const int x = a[0].toInt(), y = a[1].toInt();
  if (!inRange(x, -maxCoord, maxCoord) || !inRange(y, -maxCoord, maxCoord)) {
    refuse(message, errorInvalid,
           QStringLiteral("a position at most %1 pixels from the origin").arg(maxCoord));
    return;
  }
  follow_.reset();
  followMoved_ = false;
  at_ = QPoint(x, y);
  placeImage();
  reply(message);
}

// The program hands the image over while only the pointer moves: the pointer positions
// `area` (the program's pixels) at which the same image only moves, and how the program
// maps KWin's pixels to its own on the screen there (through `origin` and `ratio`, for
// points in `device` and in `logical`). The first input that breaks this is reported as
// ever, and the image is the program's again.
void ViduraraEffect::followPointer(const QDBusMessage &message) {
  const QList<QVariant> a = message.arguments();
  const QPoint pointer = readPoint(a[0]), anchor = readPoint(a[1]), centre = readPoint(a[2]);
  const QRect area = readRect(a[3]);
  const QPoint origin = readPoint(a[4]);
  const double ratio = a[5].toDouble();
  const QList<QRect> logical = readRects(a[6]), device = readRects(a[7]);
  const auto inCoords = [](QPoint p) {
    return inRange(p.x(), -maxCoord, maxCoord) && inRange(p.y(), -maxCoord, maxCoord);
  };
  if (!inCoords(pointer) || !inCoords(anchor) || !inCoords(centre) || !inCoords(origin) ||
      !inCoords(area.topLeft()) || !inCoords(QPoint(area.width(), area.height())) ||
      !(ratio >= 0.25 && ratio <= 16) || logical.size() > 16 || device.size() > 16 ||
      image_.isNull()) {
    refuse(message, errorInvalid,
           QStringLiteral("positions at most 32767 pixels from the origin, a ratio of 0.25 to "
                          "16, at most 16 rectangles, an image shown"));
    return;
  }
  Follow follow;
  follow.anchor = anchor - pointer;
  follow.centre = centre - pointer;
  follow.area = area;
  follow.origin = origin;
  follow.ratio = ratio;
  follow.logical = logical;
  follow.device = device;
  // The image was drawn for the monitor under its anchor, at that monitor's scale: on
  // another monitor the program draws anew.
  if (const std::optional<Monitor> monitor = monitorAt(at_))
    follow.monitor = monitor->geometry;
  follow_ = follow;
  followMoved_ = false;
  reply(message);
}

void ViduraraEffect::stopFollowing(const QDBusMessage &message) {
  // The moves followed since the last report are reported now, before the answer.
  if (follow_ && followMoved_)
    emitSignal(QStringLiteral("PointerChanged"),
               {state_.pointer.x(), state_.pointer.y(), state_.control, state_.shift, state_.alt,
                state_.buttons});
  const bool moved = followMoved_;
  follow_.reset();
  followMoved_ = false;
  reply(message, {moved, state_.pointer.x(), state_.pointer.y()});
}

// What the program would draw for the pointer at `p` (KWin's pixels): the same image,
// its anchor mapped as the program maps it. False where it would draw anew.
bool ViduraraEffect::followTo(QPoint p) {
  const Follow &f = *follow_;
  if (!inRects(f.device, p))
    return false;
  // Rounded as the program rounds.
  const QPoint mapped(f.origin.x() + int(std::lround((p.x() - f.origin.x()) / f.ratio)),
                      f.origin.y() + int(std::lround((p.y() - f.origin.y()) / f.ratio)));
  const QPoint anchor = mapped + f.anchor;
  if (!f.area.contains(mapped) || !inRects(f.logical, anchor) ||
      !inRects(f.logical, mapped + f.centre))
    return false;
  const QPoint at(f.origin.x() + int(std::lround((anchor.x() - f.origin.x()) * f.ratio)),
                  f.origin.y() + int(std::lround((anchor.y() - f.origin.y()) * f.ratio)));
  if (!f.monitor || !f.monitor->contains(at))
    return false;
  at_ = at;
  placeImage();
  followMoved_ = true;
  return true;
}

double ViduraraEffect::stageScale() {
  const double scale = KWin::kwinApp()->xwaylandScale();
  return scale >= 0.25 && scale <= 16 ? scale : 1;
}

QPoint ViduraraEffect::stagePoint(const QPointF &logical) {
  const double scale = stageScale();
  return QPoint(int(std::lround(logical.x() * scale)), int(std::lround(logical.y() * scale)));
}

QList<ViduraraEffect::Monitor> ViduraraEffect::monitors() const {
  QList<Monitor> list;
  for (const auto *screen : KWin::effects->screens()) {
    const QRect geometry = screen->geometry(); // KWin 6.7 has a type of its own
    const double stage = stageScale();
    const QPoint topLeft = stagePoint(geometry.topLeft());
    list.append({QRect(topLeft, stagePoint(geometry.topLeft() +
                                           QPoint(geometry.width(), geometry.height())) -
                                    QPoint(1, 1)),
                 screen->scale(), screen->scale() / stage});
  }
  return list;
}

std::optional<ViduraraEffect::Monitor> ViduraraEffect::monitorAt(QPoint point) const {
  for (const Monitor &monitor : monitors())
    if (monitor.geometry.contains(point))
      return monitor;
  return std::nullopt;
}

void ViduraraEffect::monitorsMaybeChanged() {
  placeImage();
  if (client_.isEmpty())
    return;
  const QList<Monitor> now = monitors();
  if (now == saidMonitors_)
    return;
  saidMonitors_ = now;
  emitSignal(QStringLiteral("MonitorsChanged"), {QVariant::fromValue(now)});
}

// The image's pixel at the anchor goes to `at_`, every image pixel on one pixel of the
// monitor there: sized in that monitor's pixels, its corner on its pixel grid.
void ViduraraEffect::placeImage() {
  if (image_.isNull())
    return;
  const std::optional<Monitor> monitor = monitorAt(at_);
  const double ratio = monitor ? monitor->ratio : 1;
  const QPoint origin = monitor ? monitor->geometry.topLeft() : QPoint();
  const double left = origin.x() + std::round((at_.x() - origin.x()) * ratio - anchor_.x()) / ratio;
  const double top = origin.y() + std::round((at_.y() - origin.y()) * ratio - anchor_.y()) / ratio;
  const double stage = stageScale();
  setImageRect(QRectF(left / stage, top / stage, image_.width() / ratio / stage,
                      image_.height() / ratio / stage));
}

void ViduraraEffect::setImageRect(const QRectF &rect) {
  const QRect old = imageRect_.toAlignedRect();
  imageRect_ = rect;
  if (!old.isEmpty())
    KWin::effects->addRepaint(old.x(), old.y(), old.width(), old.height());
  const QRect now = rect.toAlignedRect();
  if (!now.isEmpty() && now != old)
    KWin::effects->addRepaint(now.x(), now.y(), now.width(), now.height());
}

// What KWin itself knows them by (its dimming of the screen behind a password prompt
// uses the same names): on Wayland the executable's file name, then the application id.
bool ViduraraEffect::isSystemDialog(const KWin::EffectWindow *w) {
  static const QSet<QString> names{
      QStringLiteral("polkit-kde-authentication-agent-1"),
      QStringLiteral("org.kde.polkit-kde-authentication-agent-1"),
      QStringLiteral("polkit-kde-manager"),
      QStringLiteral("kdesu"),
      QStringLiteral("org.kde.kdesu"),
      QStringLiteral("kdesudo"),
      QStringLiteral("ksmserver-logout-greeter"),
      QStringLiteral("org.kde.ksmserver-logout-greeter"),
  };
  if (w->isLockScreen())
    return true;
  const QString windowClass = w->windowClass(); // "name class"
  const qsizetype space = windowClass.indexOf(u' ');
  const QString name = space < 0 ? windowClass : windowClass.left(space);
  const QString klass = space < 0 ? QString() : windowClass.mid(space + 1);
  return names.contains(name) || names.contains(klass);
}

void ViduraraEffect::addDialog(KWin::EffectWindow *w) {
  dialogs_.insert(w);
  connect(w, &KWin::EffectWindow::minimizedChanged, this,
          [this] { dialogsChanged(!dialogs_.isEmpty()); });
}

// The windows above the lowest dialog are found again when next painted, and the image is
// painted again where it lies when a dialog came, went or was restacked.
void ViduraraEffect::dialogsChanged(bool repaint) {
  stackingChanged_ = true;
  aboveDialog_.clear();
  if (repaint)
    setImageRect(imageRect_);
}

bool ViduraraEffect::atOrAboveDialog(const KWin::EffectWindow *w) {
  if (dialogs_.isEmpty())
    return false;
  if (stackingChanged_) {
    stackingChanged_ = false;
    bool above = false;
    for (const KWin::EffectWindow *window : KWin::effects->stackingOrder()) {
      above = above || (dialogs_.contains(window) && window->isVisible());
      if (above)
        aboveDialog_.insert(window);
    }
  }
  return aboveDialog_.contains(w);
}

// Painted below a dialog, the image is painted whole in every frame, so that the windows
// above it, painted only where the frame changes, cover it wherever they lie on it.
#if KWIN_EFFECT_API_VERSION_MINOR >= 237
void ViduraraEffect::prePaintScreen(KWin::ScreenPrePaintData &data) {
  if (!dialogs_.isEmpty() && visible())
    data.paint |= KWin::Rect(imageRect_.toAlignedRect());
  KWin::effects->prePaintScreen(data);
}

void ViduraraEffect::paintScreen(const KWin::RenderTarget &renderTarget,
                                 const KWin::RenderViewport &viewport, int mask,
                                 const KWin::Region &deviceRegion, KWin::LogicalOutput *screen) {
  paintedOnScreen_ = false;
  KWin::effects->paintScreen(renderTarget, viewport, mask, deviceRegion, screen);
  if (!paintedOnScreen_)
    paint(renderTarget, viewport);
}

void ViduraraEffect::paintWindow(const KWin::RenderTarget &renderTarget,
                                 const KWin::RenderViewport &viewport, KWin::EffectWindow *w,
                                 int mask, const KWin::Region &deviceRegion,
                                 KWin::WindowPaintData &data) {
  if (!paintedOnScreen_ && atOrAboveDialog(w)) {
    paintedOnScreen_ = true;
    paint(renderTarget, viewport);
  }
  KWin::effects->paintWindow(renderTarget, viewport, w, mask, deviceRegion, data);
}
#else
void ViduraraEffect::prePaintScreen(KWin::ScreenPrePaintData &data,
                                    std::chrono::milliseconds presentTime) {
  if (!dialogs_.isEmpty() && visible())
    data.paint |= imageRect_.toAlignedRect();
  KWin::effects->prePaintScreen(data, presentTime);
}

void ViduraraEffect::paintScreen(const KWin::RenderTarget &renderTarget,
                                 const KWin::RenderViewport &viewport, int mask,
                                 const QRegion &region, KWin::Output *screen) {
  paintedOnScreen_ = false;
  KWin::effects->paintScreen(renderTarget, viewport, mask, region, screen);
  if (!paintedOnScreen_)
    paint(renderTarget, viewport);
}

void ViduraraEffect::paintWindow(const KWin::RenderTarget &renderTarget,
                                 const KWin::RenderViewport &viewport, KWin::EffectWindow *w,
                                 int mask, QRegion region, KWin::WindowPaintData &data) {
  if (!paintedOnScreen_ && atOrAboveDialog(w)) {
    paintedOnScreen_ = true;
    paint(renderTarget, viewport);
  }
  KWin::effects->paintWindow(renderTarget, viewport, w, mask, region, data);
}
#endif

void ViduraraEffect::paint(const KWin::RenderTarget &renderTarget,
                           const KWin::RenderViewport &viewport) {
  if (!visible() || imageRect_.isEmpty())
    return;
  if (KWin::effects->isOpenGLCompositing()) {
    if (!texture_) {
      texture_ = KWin::GLTexture::upload(image_);
      if (!texture_)
        return;
      texture_->setFilter(GL_NEAREST);
    }
    // The projection takes the desktop's pixels times the output's scale.
    const double scale = viewport.scale();
    const QRectF device(imageRect_.x() * scale, imageRect_.y() * scale, imageRect_.width() * scale,
                        imageRect_.height() * scale);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied
    KWin::ShaderBinder binder(KWin::ShaderTrait::MapTexture |
                              KWin::ShaderTrait::TransformColorspace);
    binder.shader()->setColorspaceUniforms(KWin::ColorDescription::sRGB,
                                           renderTarget.colorDescription(),
                                           KWin::RenderingIntent::Perceptual);
    QMatrix4x4 mvp = viewport.projectionMatrix();
    mvp.translate(float(device.x()), float(device.y()));
    binder.shader()->setUniform(KWin::GLShader::Mat4Uniform::ModelViewProjectionMatrix, mvp);
    texture_->render(device.size());
    glDisable(GL_BLEND);
  } else if (QPainter *painter = KWin::effects->scenePainter()) {
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(imageRect_, image_);
    painter->restore();
  }
}

} // namespace vidurara
