// Vidurara: a ring around the mouse pointer for presentations.
#include "X11OverlaySurface.h"

#include "X11NativeInterface.h"

namespace platform {

std::unique_ptr<X11OverlaySurface> X11OverlaySurface::create(X11NativeInterface &x11, QPoint at) {
  std::unique_ptr<X11OverlaySurface> surface(new X11OverlaySurface(x11));
  // Also outside the window manager's care: a move is then one request to the server.
  if (!surface->createWindow(at, overlayFlags() | Qt::X11BypassWindowManagerHint))
    return nullptr;
  return surface;
}

X11OverlaySurface::X11OverlaySurface(X11NativeInterface &x11) : x11_(x11), alive_(&x11) {}

X11NativeInterface *X11OverlaySurface::backEnd() const { return alive_ ? &x11_ : nullptr; }

// Before the window goes: its number may be given to another window.
X11OverlaySurface::~X11OverlaySurface() { stopFollowing(); }

bool X11OverlaySurface::translucent() { return backEnd() && x11_.translucent(window()); }

void X11OverlaySurface::sync() {
  if (backEnd())
    x11_.sync();
}

void X11OverlaySurface::setInputRegion(const QRegion &region) {
  if (backEnd())
    x11_.setInputRegion(window(), region);
}

void X11OverlaySurface::setVisibleRegion(const QRegion &region, bool whole) {
  if (backEnd())
    x11_.setVisibleRegion(window(), region, whole);
}

void X11OverlaySurface::setGeometry(const QRect &geometry) {
  if (backEnd())
    x11_.setGeometry(window(), geometry, true);
}

bool X11OverlaySurface::putImage(const QImage &image) {
  return backEnd() && x11_.putImage(window(), image);
}

bool X11OverlaySurface::followWindow(const PointerFollowing &follow, QPoint imageAnchor) {
  return backEnd() && x11_.followPointer(window(), follow, imageAnchor);
}

bool X11OverlaySurface::stopFollowingWindow() { return backEnd() && x11_.stopFollowing(); }

} // namespace platform
