// Vidurara: a ring around the mouse pointer for presentations.
#include "WindowOverlaySurface.h"

#include <QBackingStore>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWindow>

#include <utility>

namespace platform {

// The window the system shows: it covers only the image.
class OverlayNativeWindow final : public QWindow {
public:
  OverlayNativeWindow(WindowOverlaySurface *owner, Qt::WindowFlags flags) : owner_(owner) {
    QSurfaceFormat format;
    format.setAlphaBufferSize(8); // a visual with an alpha channel: per-pixel translucency
    setFormat(format);
    setSurfaceType(QSurface::RasterSurface);
    setFlags(flags);
  }

  // Painting through Qt where the platform layer cannot put pixels itself.
  QBackingStore *store() {
    if (!store_)
      store_ = std::make_unique<QBackingStore>(this);
    return store_.get();
  }
  bool hasStore() const { return store_ != nullptr; }

  // Off the screen now, deleted once the event loop is back: the owner may close it
  // from inside one of its own events.
  void dispose() {
    owner_ = nullptr;
    hide();
    deleteLater();
  }

protected:
  bool event(QEvent *event) override {
    if (!owner_)
      return QWindow::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      emit owner_->mouseEvent(static_cast<QMouseEvent *>(event));
      return true;
    case QEvent::MouseButtonDblClick: // the second press came as a press already
      return true;
    case QEvent::Expose:
      if (isExposed())
        owner_->exposed();
      return true;
    default:
      return QWindow::event(event);
    }
  }

private:
  WindowOverlaySurface *owner_;
  std::unique_ptr<QBackingStore> store_;
};

void WindowOverlaySurface::Disposer::operator()(OverlayNativeWindow *w) const { w->dispose(); }

WindowOverlaySurface::WindowOverlaySurface() = default;

// A subclass that follows the pointer ends it in its own destructor, before the window
// goes: its number may be given to another window.
WindowOverlaySurface::~WindowOverlaySurface() = default;

Qt::WindowFlags WindowOverlaySurface::overlayFlags() {
  return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
}

bool WindowOverlaySurface::createWindow(QPoint at, Qt::WindowFlags flags) {
  window_.reset(new OverlayNativeWindow(this, flags));
  window_->setGeometry(at.x(), at.y(), 1, 1);
  window_->create();
  return window_->handle() != nullptr;
}

QWindow *WindowOverlaySurface::window() const { return window_.get(); }

void WindowOverlaySurface::show() {
  stopFollowing();
  setVisibleRegion(QRegion(), false);
  setInputRegion(QRegion());
  shapedAsDrawn_ = true;
  window_->show();
}

void WindowOverlaySurface::showImage(const QImage &image, QPoint at, QPoint anchor,
                                     const QRegion &drawn, const QRegion &clickable) {
  stopFollowing();
  image_ = image;
  anchor_ = anchor;
  topLeft_ = at - anchor;
  setGeometry(QRect(topLeft_, image.size()));
  if (translucent()) {
    if (shapedAsDrawn_)
      setVisibleRegion(QRegion(), true);
    shapedAsDrawn_ = false;
  } else {
    // Without compositing the window's transparent pixels would show black.
    setVisibleRegion(drawn, false);
    shapedAsDrawn_ = true;
  }
  setInputRegion(clickable);
  exposed();
}

void WindowOverlaySurface::moveImage(QPoint at) {
  stopFollowing();
  if (image_.isNull())
    return;
  topLeft_ = at - anchor_;
  setGeometry(QRect(topLeft_, image_.size()));
}

void WindowOverlaySurface::hideImage() {
  stopFollowing();
  // Compositing managers do not all repaint when a shape empties, but they all repaint
  // new pixels: the window turns transparent. Without one, the shape alone hides it.
  setInputRegion(QRegion());
  if (!translucent()) {
    setVisibleRegion(QRegion(), false);
    shapedAsDrawn_ = true;
  }
  if (!image_.isNull()) {
    QImage blank(image_.size(), QImage::Format_ARGB32_Premultiplied);
    blank.setDevicePixelRatio(image_.devicePixelRatio());
    blank.fill(Qt::transparent);
    image_ = blank;
    exposed();
  }
}

void WindowOverlaySurface::setClickable(const QRegion &clickable) { setInputRegion(clickable); }

bool WindowOverlaySurface::followPointer(const PointerFollowing &follow) {
  stopFollowing();
  if (image_.isNull() || !window_->isVisible())
    return false;
  following_ = followWindow(follow, anchor_);
  return following_;
}

bool WindowOverlaySurface::stopFollowing() {
  return std::exchange(following_, false) && stopFollowingWindow();
}

void WindowOverlaySurface::exposed() {
  if (!window_ || image_.isNull())
    return;
  if (!window_->hasStore() && putImage(image_))
    return;
  QBackingStore *store = window_->store();
  const QRect all(QPoint(0, 0), image_.deviceIndependentSize().toSize());
  store->resize(all.size());
  store->beginPaint(all);
  {
    QPainter painter(store->paintDevice());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
  }
  store->endPaint();
  store->flush(all);
}

} // namespace platform
