// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

struct xcb_connection_t;

namespace platform {

// Whether a compositing manager runs on the screen, on Qt's connection: the owner of
// the selection _NET_WM_CM_S<screen>, watched through XFixes where the server has it
// (then each change is told), asked of the server otherwise. GUI thread.
class X11CompositorWatch final : public QAbstractNativeEventFilter {
public:
  // `changed` is called with whether one runs now, when that changes.
  X11CompositorWatch(xcb_connection_t *connection, std::function<void(bool)> changed);
  ~X11CompositorWatch() override;
  X11CompositorWatch(const X11CompositorWatch &) = delete;
  X11CompositorWatch &operator=(const X11CompositorWatch &) = delete;

  bool running();

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  xcb_connection_t *connection_;
  std::function<void(bool)> changed_;
  unsigned int atom_ = 0;     // _NET_WM_CM_S<screen>
  int xfixesFirstEvent_ = -1; // -1: no XFixes, the selection is not watched
  bool known_ = false;
  bool running_ = false;
  bool filterInstalled_ = false;
};

} // namespace platform
