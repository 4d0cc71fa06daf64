// Vidurara: a ring around the mouse pointer for presentations.
#include "OverlayWindow.h"

#include "DevicePixels.h"
#include "DrawContext.h"
#include "Frame.h"
#include "NativeInterface.h"
#include "OverlaySurface.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTransform>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace {

// The pixels of `image` that are not fully transparent, as rows of spans; equal
// neighbouring rows are merged, which keeps the list y-x banded.
QRegion drawnPixels(const QImage &image, QPoint offset) {
  std::vector<QRect> rects;
  std::vector<std::pair<int, int>> spans, previous;
  size_t bandStart = 0;
  for (int y = 0; y < image.height(); ++y) {
    spans.clear();
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      if (qAlpha(line[x]) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && qAlpha(line[x]) != 0)
        ++x;
      spans.emplace_back(start, x);
    }
    if (y > 0 && spans == previous && !spans.empty()) {
      for (size_t i = bandStart; i < rects.size(); ++i)
        rects[i].setBottom(rects[i].bottom() + 1);
      continue;
    }
    bandStart = rects.size();
    for (auto [a, b] : spans)
      rects.emplace_back(offset.x() + a, offset.y() + y, b - a, 1);
    previous = spans;
  }
  QRegion region;
  if (!rects.empty())
    region.setRects(rects.data(), int(rects.size()));
  return region;
}

int buttonNumber(Qt::MouseButton b) {
  switch (b) {
  case Qt::LeftButton:
    return 1;
  case Qt::RightButton:
    return 2;
  case Qt::MiddleButton:
    return 3;
  default:
    return 0;
  }
}

int modifierBits(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
         (m & Qt::AltModifier ? 4 : 0) | (m & Qt::MetaModifier ? 8 : 0);
}

} // namespace

struct OverlayWindow::Private {
  std::unique_ptr<DrawContext> context;
  std::unique_ptr<platform::OverlaySurface> surface;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool created = false, shown = false, closed = false;
  bool ignoreClicks = false, eventsInstalled = false;

  // What is on the screen: the frame it shows (valid until the screen must be drawn
  // anew), the frame's image, its place in window coordinates, and the pixels that are
  // drawn.
  Frame onScreen;
  bool onScreenValid = false;
  QImage image;             // device pixels
  QRect rect;               // window coordinates
  bool rectClipped = false; // part of the frame fell outside the window
  QRegion drawn;            // device pixels of the image
  bool antialiased = true;
  bool following = false; // the window system moves the frame with the pointer
  bool elsewhere = false; // it did: the frame is not where `rect` says

  // Mouse.
  bool dragging = false;
  bool havePrevious = false;
  QPointF previous;
  int clicks = 0;
  int lastButton = 0;
  QElapsedTimer sinceClick;

  QPointer<QWidget> attached;
  bool liveResize = false;
  QPoint attachOffset;
  QSize attachSizeDelta;
  QMetaObject::Connection compositorWatch, scaleWatch;
};

OverlayWindow::OverlayWindow() : d(new Private) {}

OverlayWindow::~OverlayWindow() {
  QObject::disconnect(d->compositorWatch);
  QObject::disconnect(d->scaleWatch);
  d->surface.reset();
}

std::int32_t OverlayWindow::Create(std::int32_t left, std::int32_t top, std::int32_t width,
                                   std::int32_t height) {
  if (!qGuiApp || d->created)
    return 1;
  if (width < 0 || height < 0)
    return 2;
  d->left = left, d->top = top, d->width = width, d->height = height;
  d->surface = platform::native().createOverlaySurface(QPoint(left, top));
  if (!d->surface)
    return 3;
  connect(d->surface.get(), &platform::OverlaySurface::mouseEvent, this,
          [this](QMouseEvent *event) { mouseEvent(event); });
  d->context = std::make_unique<DrawContext>(QSize(width, height));
  d->context->setFlushHandler([this] { presentContext(); });
  d->created = true;
  d->compositorWatch =
      QObject::connect(&platform::native(), &platform::NativeInterface::compositorChanged, this,
                       [this] { compositorChanged(); });
  d->scaleWatch = QObject::connect(&platform::native(), &platform::NativeInterface::scalesChanged,
                                   this, [this] { compositorChanged(); });
  return 0;
}

void OverlayWindow::InstallEventHandler() { d->eventsInstalled = true; }

void OverlayWindow::AttachToWindow(QWidget *window, bool liveResize) {
  if (d->attached)
    d->attached->removeEventFilter(this);
  d->attached = window;
  d->liveResize = liveResize;
  if (!window)
    return;
  const QRect g(window->mapToGlobal(QPoint(0, 0)), window->size());
  d->attachOffset = QPoint(d->left, d->top) - g.topLeft();
  d->attachSizeDelta = QSize(d->width, d->height) - g.size();
  window->installEventFilter(this);
}

bool OverlayWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == d->attached &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    const QRect g(d->attached->mapToGlobal(QPoint(0, 0)), d->attached->size());
    const QPoint at = g.topLeft() + d->attachOffset;
    if (d->liveResize) {
      const QSize size = g.size() + d->attachSizeDelta;
      Width(size.width());
      Height(size.height());
    }
    if (at != QPoint(d->left, d->top)) {
      d->left = at.x();
      d->top = at.y();
      placeNative();
      if (d->surface)
        d->surface->sync();
    }
  }
  return QObject::eventFilter(watched, event);
}

void OverlayWindow::Show() {
  if (!d->created || d->closed || d->shown)
    return;
  // Nothing shows and nothing catches presses until a frame is drawn.
  d->surface->show();
  d->shown = true;
  d->onScreenValid = false;
  presentContext();
}

void OverlayWindow::Close() {
  if (d->closed)
    return;
  d->closed = true;
  d->shown = false;
  d->dragging = false;
  QObject::disconnect(d->compositorWatch);
  QObject::disconnect(d->scaleWatch);
  if (d->attached)
    d->attached->removeEventFilter(this);
  d->surface.reset(); // takes the pixels off the screen
  d->image = QImage();
  d->drawn = QRegion();
  d->rect = QRect();
}

bool OverlayWindow::IsClosed() const { return d->closed; }

bool OverlayWindow::IgnoreClicks() const { return d->ignoreClicks; }

void OverlayWindow::IgnoreClicks(bool ignore) {
  if (d->ignoreClicks == ignore)
    return;
  d->ignoreClicks = ignore;
  if (d->shown) {
    d->surface->setClickable(ignore ? QRegion() : d->drawn);
    d->surface->sync();
  }
}

std::int32_t OverlayWindow::Left() const { return d->left; }
std::int32_t OverlayWindow::Top() const { return d->top; }
std::int32_t OverlayWindow::Width() const { return d->width; }
std::int32_t OverlayWindow::Height() const { return d->height; }

void OverlayWindow::Left(std::int32_t v) {
  if (v == d->left)
    return;
  d->left = v;
  placeNative();
  if (d->shown)
    d->surface->sync();
}

void OverlayWindow::Top(std::int32_t v) {
  if (v == d->top)
    return;
  d->top = v;
  placeNative();
  if (d->shown)
    d->surface->sync();
}

void OverlayWindow::Width(std::int32_t v) {
  if (v == d->width)
    return;
  d->width = v;
  if (d->context)
    d->context->resize(QSize(d->width, d->height));
  reclip();
}

void OverlayWindow::Height(std::int32_t v) {
  if (v == d->height)
    return;
  d->height = v;
  if (d->context)
    d->context->resize(QSize(d->width, d->height));
  reclip();
}

void OverlayWindow::reclip() {
  // What shows is the last flushed frame cut to the window: cut it anew at once, and
  // leave what has been drawn since for the next flush.
  if (!d->context)
    return;
  d->onScreenValid = false;
  if (!d->shown)
    return;
  const Frame shown = d->onScreen;
  presentFrame(shown);
}

void OverlayWindow::Sync() {
  if (d->surface)
    d->surface->sync();
}

DrawContext *OverlayWindow::Context() { return d->context.get(); }

QWindow *OverlayWindow::nativeWindow() const { return d->surface ? d->surface->window() : nullptr; }
QRect OverlayWindow::shownRect() const {
  return d->shown && !d->drawn.isEmpty() ? d->rect : QRect();
}
QRegion OverlayWindow::clickRegion() const {
  if (!d->shown || d->ignoreClicks)
    return QRegion();
  const qreal ratio = d->image.devicePixelRatio();
  const QRegion drawn =
      ratio == 1.0 ? d->drawn : QTransform::fromScale(1 / ratio, 1 / ratio).map(d->drawn);
  return drawn.translated(d->rect.topLeft());
}

qreal OverlayWindow::ratioAt(const QRect &rect) const {
  return platform::native().scaleAt(rect.center() + QPoint(d->left, d->top));
}

// Placed from its centre, the pointer's place for the ring: screens of different
// scales meet there in Qt's pixels, and the image was rendered at that screen's scale.
QPoint OverlayWindow::deviceAnchor() const {
  const QPoint half(d->rect.width() / 2, d->rect.height() / 2);
  return platform::toDevicePixels(d->rect.topLeft() + QPoint(d->left, d->top) + half);
}

QPoint OverlayWindow::imageAnchor() const {
  const QPoint half(d->rect.width() / 2, d->rect.height() / 2);
  return (QPointF(half) * d->image.devicePixelRatio()).toPoint();
}

void OverlayWindow::placeNative() {
  StopFollowing();
  if (!d->surface || d->rect.isEmpty() || d->image.isNull())
    return;
  d->surface->moveImage(deviceAnchor());
  d->elsewhere = false;
}

bool OverlayWindow::StopFollowing() {
  if (!std::exchange(d->following, false) || !d->surface)
    return false;
  const bool moved = d->surface->stopFollowing();
  d->elsewhere = d->elsewhere || moved;
  return moved;
}

bool OverlayWindow::FollowPointer(QPoint pointer) {
  StopFollowing();
  if (!d->shown || !d->surface || !d->onScreenValid || d->drawn.isEmpty() || d->rectClipped ||
      d->elsewhere)
    return false;
  // The conditions under which presentFrame only moves the same drawing: it stays in
  // the window and on a screen of its scale (here: the same screen, mapped alike).
  const QPoint origin(d->left, d->top);
  const QPoint half(d->rect.width() / 2, d->rect.height() / 2);
  platform::PointerFollowing follow;
  follow.pointer = pointer;
  follow.anchor = d->rect.topLeft() + origin + half;
  follow.centre = d->rect.center() + origin;
  follow.area = QRect(pointer - d->rect.topLeft(),
                      pointer + QPoint(d->width - 1, d->height - 1) - d->rect.bottomRight());
  // The scale the image is drawn at is the monitor's, which need not be Qt's there: X11
  // programs told one resolution for all monitors see one Qt scale on every one of them.
  if (platform::native().scaleAt(follow.anchor) != d->image.devicePixelRatio() ||
      ratioAt(d->rect) != d->image.devicePixelRatio())
    return false;
  d->following = d->surface->followPointer(follow);
  return d->following;
}

void OverlayWindow::presentContext() {
  if (d->context && presentFrame(d->context->frame()))
    d->context->replaceFrame(d->onScreen);
}

bool OverlayWindow::presentFrame(const Frame &frame) {
  if (!d->shown || !d->surface)
    return false; // before Show, and after Close, nothing shows
  platform::OverlaySurface &surface = *d->surface;
  StopFollowing();
  const bool antialiased = surface.translucent();

  if (d->onScreenValid && antialiased == d->antialiased) {
    if (frame.empty() && d->onScreen.empty())
      return false;
    QPoint offset;
    if (isTranslation(d->onScreen, frame, &offset)) {
      if (offset.isNull() && !d->elsewhere)
        return false; // the frame on the screen already
      const QRect moved = d->rect.translated(offset);
      if (!d->rectClipped && QRect(0, 0, d->width, d->height).contains(moved) &&
          ratioAt(moved) == d->image.devicePixelRatio()) {
        // The same drawing elsewhere: move it, what catches presses goes with it.
        d->rect = moved;
        placeNative();
        surface.sync();
        d->onScreen = frame;
        return false;
      }
    }
  }

  // New content: render what is drawn, clipped to the window, with a margin for the
  // smoothed edges.
  const QRect window(0, 0, d->width, d->height);
  const QRect wanted = paintedBounds(frame).toAlignedRect().adjusted(-1, -1, 1, 1);
  const QRect rect = wanted & window;
  d->antialiased = antialiased;
  QImage image;
  QRegion drawn;
  bool compacted = false;
  if (!rect.isEmpty()) {
    // At the scale of the screen the drawing is on: sharp also when Qt scales the
    // interface, and as large in Qt's pixels on a scaled screen as on any other.
    const qreal ratio = ratioAt(rect);
    image = QImage((QSizeF(rect.size()) * ratio).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    paintFrame(painter, frame, antialiased);
    painter.end();
    drawn = drawnPixels(image, QPoint());
  }
  // A caller that never clears would make every flush render a longer list: keep what
  // is drawn as one picture instead.
  constexpr size_t compactAfter = 64;
  if (frame.size() > compactAfter) {
    Frame compact;
    if (!drawn.isEmpty()) {
      FrameOp op;
      op.kind = FrameOp::Image;
      op.rect = QRectF(rect);
      op.image = image;
      compact.push_back(std::move(op));
    }
    d->onScreen = std::move(compact);
    compacted = true;
  } else {
    d->onScreen = frame;
  }
  d->onScreenValid = true;

  if (drawn.isEmpty()) {
    // An empty frame: nothing shows and every press passes.
    surface.hideImage();
    d->elsewhere = false;
    d->drawn = QRegion();
    d->rectClipped = true; // nothing to move at the next frame
    surface.sync();
    return compacted;
  }

  d->rect = rect;
  d->rectClipped = rect != wanted;
  d->elsewhere = false;
  d->image = image;
  d->drawn = drawn;
  surface.showImage(image, deviceAnchor(), imageAnchor(), drawn,
                    d->ignoreClicks ? QRegion() : drawn);
  surface.sync();
  return compacted;
}

void OverlayWindow::compositorChanged() {
  if (d->shown) {
    d->onScreenValid = false;
    presentContext();
  }
}

void OverlayWindow::mouseEvent(QMouseEvent *e) {
  if (!d->eventsInstalled || d->closed)
    return;
  const QPointF at = e->globalPosition();
  const QPointF delta = d->havePrevious ? at - d->previous : QPointF();
  d->previous = at;
  d->havePrevious = true;
  const int mods = modifierBits(e->modifiers());
  switch (e->type()) {
  case QEvent::MouseButtonPress: {
    const int button = buttonNumber(e->button());
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool again =
        button == d->lastButton && d->sinceClick.isValid() && d->sinceClick.elapsed() <= interval;
    d->clicks = again ? d->clicks + 1 : 1;
    d->lastButton = button;
    d->sinceClick.start();
    d->dragging = Event_MouseDown(at.x(), at.y(), button, d->clicks, mods);
    break;
  }
  case QEvent::MouseButtonRelease:
    if (e->buttons() == Qt::NoButton)
      d->dragging = false;
    Event_MouseUp(at.x(), at.y(), buttonNumber(e->button()), d->clicks, mods);
    break;
  case QEvent::MouseMove:
    if (d->dragging && e->buttons() != Qt::NoButton) {
      Qt::MouseButton held = Qt::LeftButton;
      for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (e->buttons() & b) {
          held = b;
          break;
        }
      Event_MouseDragged(at.x(), at.y(), buttonNumber(held), delta.x(), delta.y(), mods);
    } else {
      Event_MouseMoved(at.x(), at.y(), mods, delta.x(), delta.y());
    }
    break;
  default:
    break;
  }
}

bool OverlayWindow::Event_MouseDown(double, double, std::int32_t, std::int32_t, std::int32_t) {
  return false;
}
bool OverlayWindow::Event_MouseUp(double, double, std::int32_t, std::int32_t, std::int32_t) {
  return false;
}
bool OverlayWindow::Event_MouseMoved(double, double, std::int32_t, double, double) { return false; }
bool OverlayWindow::Event_MouseDragged(double, double, std::int32_t, double, double, std::int32_t) {
  return false;
}
