// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"
#include "WindowOverlaySurface.h"

#include <QPointer>

#include <memory>

namespace platform {

class X11NativeInterface;

// An overlay window of its own on Qt's X connection, outside the window manager's care:
// shaped with the SHAPE extension, filled with one request, moved without notifying Qt,
// and moved with the pointer by the back end's input thread.
class X11OverlaySurface final : public WindowOverlaySurface {
  Q_OBJECT
public:
  // Null when the window system refused the window.
  static std::unique_ptr<X11OverlaySurface> create(X11NativeInterface &x11, QPoint at);
  ~X11OverlaySurface() override;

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

  X11NativeInterface &x11_;
  QPointer<NativeInterface> alive_;
};

} // namespace platform
