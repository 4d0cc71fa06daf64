// Vidurara: a ring around the mouse pointer for presentations.
#include "X11OverlaySurface.h"

#include "X11InputReader.h"
#include "X11NativeInterface.h"
#include "X11Reply.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion &region) {
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(size_t(region.rectCount()));
  for (const QRect &r : region)
    rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
  return rects;
}

// Qt trusts the position in a real ConfigureNotify of a top-level window only after
// asking the server again (a round trip), since a window manager's frame may lie
// between the window and the root. An override-redirect window (the overlay, moved with
// each move of the pointer) has no frame: its position is right as it comes, and marked
// as sent it is taken as it is.
class ConfigureNotifyFilter final : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY)
      return false;
    auto *notify = reinterpret_cast<xcb_configure_notify_event_t *>(event);
    if (notify->override_redirect && notify->event == notify->window)
      event->response_type |= 0x80;
    return false;
  }
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> X11OverlaySurface::configureNotifyFilter() {
  return std::make_unique<ConfigureNotifyFilter>();
}

std::unique_ptr<X11OverlaySurface> X11OverlaySurface::create(X11NativeInterface &x11, QPoint at) {
  std::unique_ptr<X11OverlaySurface> surface(new X11OverlaySurface(x11));
  // Also outside the window manager's care: a move is then one request to the server.
  if (!surface->createWindow(at, overlayFlags() | Qt::X11BypassWindowManagerHint))
    return nullptr;
  return surface;
}

X11OverlaySurface::X11OverlaySurface(X11NativeInterface &x11)
    : x11_(x11), alive_(&x11), connection_(x11.connection()) {
  const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection_, &xcb_shape_id);
  shapeAvailable_ = shape && shape->present;
}

// Before the window goes: its number may be given to another window.
X11OverlaySurface::~X11OverlaySurface() { stopFollowing(); }

X11NativeInterface *X11OverlaySurface::backEnd() const { return alive_ ? &x11_ : nullptr; }

quint32 X11OverlaySurface::windowId() {
  const auto id = quint32(window()->winId());
  if (id != id_) {
    id_ = id;
    depth_ = 0;
    quiet_ = false;
  }
  return id_;
}

int X11OverlaySurface::depth() {
  // Asked once per window: 32 with an alpha channel, 24 without.
  const quint32 id = windowId();
  if (depth_ == 0) {
    Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr)};
    if (!geometry)
      return 0;
    depth_ = int(geometry->depth);
  }
  return depth_;
}

bool X11OverlaySurface::translucent() {
  X11NativeInterface *x11 = backEnd();
  return x11 && x11->compositorRunning() && depth() == 32;
}

void X11OverlaySurface::setInputRegion(const QRegion &region) {
  if (!shapeAvailable_)
    return;
  const auto rects = rectanglesOf(region);
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                       XCB_CLIP_ORDERING_UNSORTED, windowId(), 0, 0, uint32_t(rects.size()),
                       rects.data());
}

void X11OverlaySurface::setVisibleRegion(const QRegion &region, bool whole) {
  if (!shapeAvailable_)
    return;
  const quint32 id = windowId();
  if (whole) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    return;
  }
  const auto rects = rectanglesOf(region);
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                       XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, uint32_t(rects.size()), rects.data());
}

void X11OverlaySurface::setGeometry(const QRect &g) {
  const quint32 id = windowId();
  if (!quiet_ && window()->isVisible()) {
    // A window moved with the pointer would bring a ConfigureNotify per move, which
    // wakes Qt's event reader and then the GUI thread. Nothing needs them: the window
    // is placed only from here, its scale comes from the screen under it, presses carry
    // their root position and exposures come by their own mask. Its mapping has been
    // notified already: the server handles the map before this request.
    quiet_ = true;
    Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr)};
    if (attributes && (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
      const uint32_t mask =
          attributes->your_event_mask & ~uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
    }
  }
  // Values in the order of their mask bits.
  const uint32_t values[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(std::max(1, g.width())),
                             uint32_t(std::max(1, g.height())), XCB_STACK_MODE_ABOVE};
  const uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                        XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE;
  const unsigned int move = xcb_configure_window(connection_, id, mask, values).sequence;
  // A move right after a settled request leaves nothing unsettled but itself.
  onlyMove_ = quiet_ && move == settled_ + 1 ? move : 0;
}

bool X11OverlaySurface::putImage(const QImage &image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull())
    return false;
  const xcb_setup_t *setup = xcb_get_setup(connection_);
  if (setup->image_byte_order != (QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                      ? XCB_IMAGE_ORDER_LSB_FIRST
                                      : XCB_IMAGE_ORDER_MSB_FIRST))
    return false;
  const quint32 id = windowId();
  const int bits = depth();
  if (bits != 32 && bits != 24)
    return false;
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, id, 0, nullptr);
  // Strips well below the smallest maximum request size.
  const int stride = int(image.bytesPerLine());
  const int rowsPerRequest = std::max(1, 200000 / stride);
  for (int y = 0; y < image.height(); y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, image.height() - y);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, uint16_t(image.width()),
                  uint16_t(rows), 0, int16_t(y), 0, uint8_t(bits), uint32_t(stride * rows),
                  image.constScanLine(y));
  }
  xcb_free_gc(connection_, gc);
  return true;
}

void X11OverlaySurface::sync() {
  // A move of a window whose moves bring no notification is the one request that needs
  // no answer: once sent, the server carries it out in order. Waiting for a round trip
  // after each move of the ring would wake Qt's event reader each time. Whether nothing
  // else went out since the move shows in the sequence number of a request that does
  // nothing.
  const unsigned int move = std::exchange(onlyMove_, 0u);
  if (move != 0) {
    const unsigned int now = xcb_no_operation(connection_).sequence;
    if (now == move + 1) {
      xcb_flush(connection_);
      settled_ = now;
      return;
    }
  }
  const auto cookie = xcb_get_input_focus(connection_);
  std::free(xcb_get_input_focus_reply(connection_, cookie, nullptr));
  settled_ = cookie.sequence;
}

bool X11OverlaySurface::followWindow(const PointerFollowing &follow, QPoint imageAnchor) {
  X11NativeInterface *x11 = backEnd();
  X11InputReader *reader = x11 ? x11->reader() : nullptr;
  // A window whose moves Qt hears of would still wake the GUI thread at each move.
  const quint32 id = windowId();
  if (!reader || !quiet_)
    return false;
  return reader->follow(id, follow, screenMappingAt(follow.anchor), imageAnchor);
}

bool X11OverlaySurface::stopFollowingWindow() {
  X11NativeInterface *x11 = backEnd();
  X11InputReader *reader = x11 ? x11->reader() : nullptr;
  return reader && reader->stopFollowing();
}

} // namespace platform
