// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"
#include "WindowOverlaySurface.h"

#include <QPointer>

#include <memory>

class QAbstractNativeEventFilter;
struct xcb_connection_t;

namespace platform {

class X11NativeInterface;

// An overlay window of its own on Qt's X connection, outside the window manager's care:
// shaped with the SHAPE extension, filled with one request, moved without notifying Qt,
// and moved with the pointer by the input reader's thread. GUI thread.
class X11OverlaySurface final : public WindowOverlaySurface {
  Q_OBJECT
public:
  // Null when the window system refused the window.
  static std::unique_ptr<X11OverlaySurface> create(X11NativeInterface &x11, QPoint at);
  ~X11OverlaySurface() override;
  // What the back end installs on Qt's connection for the overlays: their moves are
  // taken as they come (see the .cpp).
  static std::unique_ptr<QAbstractNativeEventFilter> configureNotifyFilter();

  bool translucent() override;
  void sync() override;

protected:
  void setInputRegion(const QRegion &region) override;
  void setVisibleRegion(const QRegion &region, bool whole) override;
  void setGeometry(const QRect &geometry) override;
  bool putImage(const QImage &image) override;
  bool followWindow(const PointerFollowing &follow, QPoint imageAnchor) override;
  bool stopFollowingWindow() override;

private:
  explicit X11OverlaySurface(X11NativeInterface &x11);
  // The back end, or null once it is gone: a surface kept in a static outlives it when
  // the process exits without the application object's destructor (the X server died).
  X11NativeInterface *backEnd() const;
  // The native window now; asked anew when Qt made it anew, which selects Qt's events
  // again.
  quint32 windowId();
  int depth(); // 32 with an alpha channel, 24 without; 0 when unknown

  X11NativeInterface &x11_;
  QPointer<NativeInterface> alive_;
  xcb_connection_t *connection_;
  bool shapeAvailable_ = false;
  quint32 id_ = 0;     // the native window the two below are of
  int depth_ = 0;      // 0: not asked yet
  bool quiet_ = false; // its moves bring no ConfigureNotify
  // Sequence numbers on Qt's connection: the last request the server has handled or
  // that needs no answer, and a move sent right after it (0: none).
  unsigned int settled_ = 0;
  unsigned int onlyMove_ = 0;
};

} // namespace platform
