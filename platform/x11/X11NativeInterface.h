// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"

#include <memory>

class QAbstractNativeEventFilter;
struct xcb_connection_t;

namespace platform {

class X11CompositorWatch;
class X11InputReader;

// The X11 back end on Qt's own xcb connection: the input reader (a connection and a
// thread of its own), the compositor watch and the overlay surfaces, tied together.
class X11NativeInterface final : public NativeInterface {
  Q_OBJECT
public:
  // Null when Qt runs on another platform than xcb.
  static std::unique_ptr<X11NativeInterface> create();
  ~X11NativeInterface() override;

  const char *name() const override { return "x11"; }
  bool hasGlobalInput() const override { return true; }
  // Where the input reader runs (a second connection and XInput 2.1); otherwise callers
  // poll queryInput, which sees presses only while they are held.
  bool deliversInput() const override { return reader_ != nullptr; }
  // On Qt's connection: the reader's connection is its thread's alone.
  InputState queryInput() override;
  void forgetPresses() override;
  std::optional<QPoint> lastPointer() const override;
  bool compositorRunning() override;
  std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at) override;

  // For the overlay surfaces: Qt's connection, and the reader (null where none runs).
  xcb_connection_t *connection() const { return connection_; }
  X11InputReader *reader() const { return reader_.get(); }

  // Ends the input reader's thread; called before the application object goes.
  void stopInputThread();

private:
  explicit X11NativeInterface(xcb_connection_t *connection);
  void deliverStates(); // the reader's queued states, GUI thread

  xcb_connection_t *connection_;
  quint32 root_ = 0;
  std::unique_ptr<X11InputReader> reader_;
  std::unique_ptr<X11CompositorWatch> compositor_;
  std::unique_ptr<QAbstractNativeEventFilter> configureNotify_; // for the overlays
  InputState delivered_; // the last state sent through inputChanged
};

} // namespace platform
