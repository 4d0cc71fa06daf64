// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "DevicePixels.h"
#include "NativeInterface.h"
#include "OverlaySurface.h"
#include "X11MotionRecord.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

// The X11 back end, on Qt's own xcb connection, and a thread with a connection of its
// own that reads the input events, so that a move of the pointer does not wake the GUI
// thread where the ring only follows it.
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
  void forgetPresses() override;
  std::optional<QPoint> lastPointer() const override;
  bool compositorRunning() override;
  std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at) override;

  // The overlay surface's requests (X11OverlaySurface).
  // Lets the input thread move `window`, which shows an image with its pixel
  // `imageAnchor` placed as `follow` says (see OverlaySurface::followPointer).
  bool followPointer(QWindow *window, const PointerFollowing &follow, QPoint imageAnchor);
  bool stopFollowing();
  bool translucent(QWindow *window);
  void setInputRegion(QWindow *window, const QRegion &region);
  void setVisibleRegion(QWindow *window, const QRegion &region, bool whole);
  void setGeometry(QWindow *window, const QRect &geometry, bool raise);
  bool putImage(QWindow *window, const QImage &image);
  void sync();

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  // Ends the input thread; called before the application object goes.
  void stopInputThread();

private:
  explicit X11NativeInterface(xcb_connection_t *connection);
  void watchCompositorSelection();
  void watchInput();
  // Selects the raw events on the root window, and while `recording` motion there, on
  // the connection that reads them: the checked request's sequence number.
  unsigned int selectRawEvents(bool recording);
  void startInputThread();
  void runInputThread();
  void wakeInputThread();
  // A raw event taken: what it changes of the state to report, under lock_.
  void rawEvent(int type, quint32 detail);
  void crossed(int mode);
  // Something changed that the next pointer query tells.
  void queryDue();
  // Motion the server recorded: followed as it says where only the ring moves,
  // otherwise asked for.
  void recordedMotion(const X11MotionRecord::Motion &motion);
  // Answers the raw events taken with one pointer query: on the input thread the ring
  // follows the pointer where it may, otherwise the states are delivered.
  void answerInput();
  // The states to report after a query that found `now` (device pixels), under lock_:
  // empty when the ring followed the pointer.
  std::vector<InputState> statesAfter(const InputState &now, bool mayFollow);
  // Moves the followed window for the pointer at `device`, under lock_; false where the
  // ring would be drawn anew.
  bool followTo(QPoint device);
  void deliverStates(const std::vector<InputState> &states); // GUI thread; device pixels
  void queueForGui(const InputState &state);                 // under lock_
  void takeQueuedStates();                                   // GUI thread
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
  // Input events and pointer queries; null when it could not be opened (Qt's connection
  // serves, on the GUI thread).
  xcb_connection_t *queryConnection_ = nullptr;
  quint32 queryRoot_ = 0;
  // Every pointer motion, warps included, on a connection of its own read by the input
  // thread; null where raw motion events serve (they miss warps).
  std::unique_ptr<X11MotionRecord> motionRecord_;
  quint32 cmAtom_ = 0;        // _NET_WM_CM_S<screen>
  int xfixesFirstEvent_ = -1; // -1: no XFixes, the selection is not watched
  int xinputOpcode_ = -1;     // -1: no XInput 2.1: input is polled, presses seen only while held

  // The input thread's, or the GUI thread's without one.
  // Control, Shift and Alt (as X11 modifier bits) held as the raw key events since the
  // last query tell: a chord let go before the query's reply would go unseen.
  quint16 heldSinceQuery_ = 0;
  std::array<quint8, 256> modifierOfKey_{}; // keycode -> its modifier bits
  bool answerDue_ = false;                  // raw events taken since the last query
  bool recording_ = false;                  // motionRecord_ tells of every motion
  // Another client holds the pointer grabbed from the root window: motion may then reach
  // no client at all, and the recording would wait for the next write; raw motion serves.
  bool grabbed_ = false;

  std::thread inputThread_;
  int wakePipe_[2] = {-1, -1}; // written to wake the input thread
  int guiPipe_[2] = {-1, -1};  // written to wake the GUI thread for queued_
  std::unique_ptr<QSocketNotifier> guiNotifier_;
  std::atomic<bool> quit_{false};

  // Shared by both threads.
  mutable std::mutex lock_;
  bool pressedSinceQuery_ = false;
  quint16 chordSinceQuery_ = 0;    // the first chord among the raw key events, 0: none
  InputState reported_;            // device pixels: the last state delivered or followed
  std::vector<InputState> queued_; // device pixels: for the GUI thread to deliver
  QPoint lastSeen_;                // device pixels: the pointer of the last query
  bool following_ = false;
  bool movedSinceFollow_ = false; // the input thread moved the window since followPointer
  PointerFollowing follow_;
  ScreenMapping followScreen_; // the screen follow_ is mapped through
  QPoint followAnchor_;        // the image's pixel placed by `follow_`
  quint32 followWindow_ = 0;

  // The GUI thread's.
  InputState delivered_; // the last state sent through inputChanged
  Known known_;          // the window asked about last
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
