// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <memory>
#include <optional>

class QImage;
class QWindow;

namespace platform {

class OverlaySurface;

// What the window system says of the pointer, the modifier keys and the mouse
// button at one moment, whichever application has the focus.
struct InputState {
  QPoint pointer; // global, Qt's pixels from the main screen's top-left corner
  bool control = false;
  bool shift = false;
  bool alt = false;         // Alt, Option on macOS
  bool mouseButton = false; // a button held down (see queryInput and inputChanged)

  bool operator==(const InputState &o) const {
    return pointer == o.pointer && control == o.control && shift == o.shift && alt == o.alt &&
           mouseButton == o.mouseButton;
  }
  bool operator!=(const InputState &o) const { return !(*this == o); }
};

// How an image shown around the pointer moves with it by itself (see
// NativeInterface::followPointer): the pointer positions at which the image would only
// move, and how its place follows from the pointer's. The positions are Qt's pixels;
// `screen` says how they map to the window system's device pixels there, as
// toDevicePixels and fromDevicePixels do.
struct PointerFollowing {
  QPoint pointer; // the pointer the image was placed for
  QPoint anchor;  // its anchor's place then, as a point in Qt's pixels
  QRect area;     // where the pointer may go for the image only to move
  QPoint centre;  // a second point of the image that must stay on the screen
  struct Screen {
    QRegion logical; // Qt's pixels mapped through this screen
    QRegion device;  // device pixels mapped through this screen
    QPoint origin;   // its top-left corner, the same in both
    qreal ratio = 1; // device pixels per Qt pixel
    // A point mapped through this screen alone, as the two functions map it.
    QPoint toDevice(QPoint point) const;
    QPoint fromDevice(QPoint point) const;
  } screen;
};

// The screen through which toDevicePixels and fromDevicePixels map `logical` (Qt's
// pixels), and the points they map through it.
PointerFollowing::Screen screenMappingAt(QPoint logical);

// Everything the program needs the operating system to answer or do that Qt cannot.
// One implementation per window system; the only platform conditionals live in
// NativeInterface.cpp. All calls are made on the GUI thread.
class NativeInterface : public QObject {
  Q_OBJECT
public:
  NativeInterface() = default;
  NativeInterface(const NativeInterface &) = delete;
  NativeInterface &operator=(const NativeInterface &) = delete;
  ~NativeInterface() override = default;

  // "x11", or "qt" for the fallback that has only what Qt offers.
  virtual const char *name() const = 0;

  // True when queryInput() sees keys and buttons also while other applications
  // have the focus. The fallback answers false.
  virtual bool hasGlobalInput() const = 0;

  // True when this back end emits inputChanged whenever the pointer, a modifier key or
  // a mouse button changes, so that nobody needs to ask. The Qt-only fallback, which has
  // no source of such events, answers false: its callers poll queryInput.
  virtual bool deliversInput() const { return false; }

  // The state now: one round trip to the window system. A press already released is
  // not in it; where input is delivered, it comes through inputChanged.
  virtual InputState queryInput() = 0;

  // Forgets presses remembered since the last query or delivery, without a round trip;
  // a button still held shows at the next one.
  virtual void forgetPresses() {}

  // Where the pointer was seen last, without a round trip, where that can be later than
  // the last state delivered (the back end follows the pointer itself, see
  // followPointer); empty otherwise.
  virtual std::optional<QPoint> lastPointer() const { return std::nullopt; }

  // Lets the back end move `window`, which shows an image with its pixel `imageAnchor`
  // placed as `follow` says, with the pointer by itself, off the GUI thread: while the
  // pointer stays in `follow.area` and no key nor button changes, its moves are not
  // delivered through inputChanged. The first state that breaks this is delivered, and
  // following ends; stopFollowing ends it too. False where the back end cannot: the
  // caller goes on moving the window at each delivered move.
  virtual bool followPointer(QWindow *window, const PointerFollowing &follow, QPoint imageAnchor) {
    Q_UNUSED(window);
    Q_UNUSED(follow);
    Q_UNUSED(imageAnchor);
    return false;
  }

  // Ends following; returns once every move the back end made has been carried out,
  // so that the caller's next request to the window comes after them. True when the
  // back end moved the window since followPointer: what the caller last placed is no
  // longer where it shows, and the state since is delivered once the event loop is back.
  virtual bool stopFollowing() { return false; }

  // Whether translucent windows are composited now. Without a compositing manager an
  // X11 window's transparent pixels show black, so callers must shape the window.
  virtual bool compositorRunning() = 0;

  // The flags of an overlay window: frameless, above the others, never focused nor
  // activated, in no task bar or window switcher.
  virtual Qt::WindowFlags overlayWindowFlags() const {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
  }

  // Whether the window's own transparent pixels let the screen show through: a
  // compositing manager runs and the window got a visual with an alpha channel.
  virtual bool translucent(QWindow *window) = 0;

  // Presses outside `region` (the window's device pixels) reach the windows beneath.
  virtual void setInputRegion(QWindow *window, const QRegion &region) = 0;

  // Only `region` (device pixels) of the window is shown; an empty region with `whole` true removes
  // the shape again so that the whole window shows.
  virtual void setVisibleRegion(QWindow *window, const QRegion &region, bool whole) = 0;

  // Keeps the window above every other, also above windows raised after it.
  virtual void raise(QWindow *window) = 0;

  // Moves and resizes a frameless top-level window, raising it when `raise` is true, in
  // one request. The geometry is in the window system's device pixels (see
  // toDevicePixels). Qt need not learn the new geometry: a shown window placed this way
  // may no longer notify Qt of its moves (on X11 it does not).
  virtual void setGeometry(QWindow *window, const QRect &geometry, bool raise) = 0;

  // Replaces the window's pixels with `image` (premultiplied ARGB, the window's size in
  // device pixels) at once. False when this back end cannot: the caller paints through Qt instead.
  virtual bool putImage(QWindow *window, const QImage &image) = 0;

  // Returns when the window system has handled every request sent so far; when the one
  // request since the last call moved a window, once it has been sent.
  virtual void sync() = 0;

  // How many of the screen's pixels one of Qt's pixels covers at `logical` (Qt's
  // pixels): the scale an overlay renders its image at, so that it is sharp and, on a
  // scaled monitor, as large as the desktop's own drawings there. Qt's device pixel
  // ratio unless the window system scales monitors itself.
  virtual qreal scaleAt(QPoint logical) const;

  // A surface for an overlay's pixels, its window placed at `at` (device pixels); null
  // when the window system refused it. By default a window of its own, shaped and
  // moved through the window calls above.
  virtual std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at);

signals:
  // A compositing manager started or stopped.
  void compositorChanged(bool running);

  // scaleAt may answer otherwise now (a monitor's scale changed): what an overlay shows
  // is to be rendered anew.
  void scalesChanged();

  // The pointer, a modifier key or a mouse button changed (only where deliversInput),
  // on the GUI thread, in order, and never for a state equal to the one before.
  // `state` is the whole state after the change. A press released before the back end
  // could report it comes as two states, the button down and then up again, so that a
  // receiver that keeps the last state never misses a quick click.
  //
  // A back end whose window system sends the state itself (a compositor's signal with
  // position, modifier and button masks) passes it on as it comes; one whose events
  // carry no state (X11 raw events) asks once per batch of events.
  void inputChanged(const platform::InputState &state);
};

// Qt's pixels, in which every position of this program is given, and the window
// system's device pixels, screen by screen. They differ when Qt scales the interface
// (a scale factor or a font resolution above 96 dpi); Qt keeps each screen's origin.
QPoint toDevicePixels(QPoint logical);
QPoint fromDevicePixels(QPoint device);
// The scale of the screen that shows the point given in Qt's pixels (the primary
// screen's where no screen does).
qreal devicePixelRatioAt(QPoint logical);

// The display this program shows on, as a name fit for a file name ("x11-0" for the
// X display :0): one running program per user and display.
QString displayName();

// The implementation for this session, created on first use.
NativeInterface &native();

// What the person must be told once at start-up because this session offers no way to
// follow the pointer and show the ring (a Wayland session without a back end for it),
// with what to do; empty where everything works. Creates native() first.
QString sessionProblem();

// True where the desktop shows one menu bar for the whole application at the top of the
// screen (macOS); elsewhere each window carries its own.
bool applicationMenuBar();

// Called before the QApplication exists: picks the Qt platform plugin this program
// needs (XWayland under a Wayland session).
void prepareApplication();

} // namespace platform
