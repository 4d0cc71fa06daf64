// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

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

// Everything the program needs the operating system to answer or do that Qt cannot.
// One implementation per window system, each with the overlay surface it draws on;
// Backends.cpp picks one. All calls are made on the GUI thread.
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
  // OverlaySurface::followPointer); empty otherwise.
  virtual std::optional<QPoint> lastPointer() const { return std::nullopt; }

  // Whether translucent windows are composited now. Without a compositing manager an
  // X11 window's transparent pixels show black, so callers must shape the window.
  virtual bool compositorRunning() = 0;

  // How many of the screen's pixels one of Qt's pixels covers at `logical` (Qt's
  // pixels): the scale an overlay renders its image at, so that it is sharp and, on a
  // scaled monitor, as large as the desktop's own drawings there. Qt's device pixel
  // ratio unless the window system scales monitors itself.
  virtual qreal scaleAt(QPoint logical) const;

  // A surface for an overlay's pixels, its window placed at `at` (device pixels); null
  // when the window system refused it. Each back end has its own.
  virtual std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at) = 0;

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

// The implementation for this session, picked (Backends.cpp) and created on first use.
NativeInterface &native();

// What the person must be told once at start-up because this session offers no way to
// follow the pointer and show the ring (a Wayland session without a back end for it),
// with what to do; empty where everything works. Creates native() first.
QString sessionProblem();

} // namespace platform
