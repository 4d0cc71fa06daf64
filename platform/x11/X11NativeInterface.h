// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <array>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

// The X11 back end, on Qt's own xcb connection.
class X11NativeInterface final : public NativeInterface, public QAbstractNativeEventFilter {
public:
  // Null when Qt runs on another platform than xcb.
  static std::unique_ptr<X11NativeInterface> create();
  ~X11NativeInterface() override;

  const char *name() const override { return "x11"; }
  bool hasGlobalInput() const override { return true; }
  // With XInput 2.1 (raw events on the root window, whichever client has the focus).
  bool deliversInput() const override { return xinputOpcode_ >= 0; }
  InputState queryInput() override;
  void forgetPresses() override {
    pressedSinceQuery_ = false;
    chordSinceQuery_ = 0;
  }
  bool compositorRunning() override;
  // Also outside the window manager's care: a move is then one request to the server.
  Qt::WindowFlags overlayWindowFlags() const override {
    return NativeInterface::overlayWindowFlags() | Qt::X11BypassWindowManagerHint;
  }
  bool translucent(QWindow *window) override;
  void setInputRegion(QWindow *window, const QRegion &region) override;
  void setVisibleRegion(QWindow *window, const QRegion &region, bool whole) override;
  void raise(QWindow *window) override;
  void setGeometry(QWindow *window, const QRect &geometry, bool raise) override;
  bool putImage(QWindow *window, const QImage &image) override;
  void sync() override;

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  explicit X11NativeInterface(xcb_connection_t *connection);
  void watchCompositorSelection();
  void watchInput();
  void rawEvent(int type, quint32 detail);
  void deliverInput();
  void readInputEvents();
  void takeQueuedEvents();
  void takeEvent(void *event); // an xcb_generic_event_t, freed here
  void loadModifierMap();
  struct Known {
    QPointer<QWindow> window;
    quint32 id = 0;     // its native window
    int depth = 0;      // 0: not asked yet
    bool quiet = false; // its moves bring no ConfigureNotify
  };
  Known &about(QWindow *window);
  int depthOf(QWindow *window); // 0 when unknown

  xcb_connection_t *connection_;
  quint32 root_ = 0;
  // Pointer queries only; null when it could not be opened (Qt's connection serves).
  xcb_connection_t *queryConnection_ = nullptr;
  quint32 queryRoot_ = 0;
  quint32 cmAtom_ = 0;        // _NET_WM_CM_S<screen>
  int xfixesFirstEvent_ = -1; // -1: no XFixes, the selection is not watched
  int xinputOpcode_ = -1;     // -1: no XInput 2.1: input is polled, presses seen only while held
  bool pressedSinceQuery_ = false;
  // Control, Shift and Alt (as X11 modifier bits) held as the raw key events since the
  // last query tell, and the first chord of Shift with Control or Alt among them (0:
  // none): a chord let go before the query's reply would go unseen.
  quint16 heldSinceQuery_ = 0;
  quint16 chordSinceQuery_ = 0;
  std::array<quint8, 256> modifierOfKey_{}; // keycode -> its modifier bits
  bool deliveryQueued_ = false;
  bool reading_ = false;                           // in readInputEvents
  std::unique_ptr<QSocketNotifier> inputNotifier_; // raw events on the query connection
  InputState delivered_;                           // the last state sent through inputChanged
  Known known_;                                    // the window asked about last
  // Sequence numbers on Qt's connection: the last request the server has handled or
  // that needs no answer, and a move sent right after it (0: none).
  unsigned int settled_ = 0;
  unsigned int onlyMove_ = 0;
  bool filterInstalled_ = false;
  bool shapeAvailable_ = false;
  bool compositorKnown_ = false;
  bool compositor_ = false;
};

} // namespace platform
