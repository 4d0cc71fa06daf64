// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>
#include <QPoint>

// The global pointer, key and mouse-button state, whichever application has the
// focus. Refresh takes a snapshot that the key and button queries read, so that a
// tracking tick sees one consistent state however many keys it asks about.
//
// Where the window system delivers its changes (DeliversEvents), the source keeps the
// last state delivered and signals each change: a snapshot then costs no round trip,
// and nobody needs to ask while nothing happens. Otherwise every Refresh asks the
// window system. Tests put a scripted source in its place.
class GlobalInput : public QObject {
  Q_OBJECT
public:
  GlobalInput() = default;
  GlobalInput(const GlobalInput &) = delete;
  GlobalInput &operator=(const GlobalInput &) = delete;
  ~GlobalInput() override = default;

  virtual bool DeliversEvents() const = 0;

  // The snapshot for the queries below. A button pressed and released since the
  // previous Refresh counts as down in it, once; so do the keys of a chord (Shift with
  // Control or Alt) delivered and let go since then.
  virtual void Refresh() = 0;
  // The pointer brought up to date by asking the window system (one round trip), for a
  // caller that has held up the event loop; the snapshot of keys and button is kept.
  virtual void RefreshPointer() = 0;
  // Forgets presses and chords remembered since the last Refresh.
  virtual void ForgetPresses() {}
  virtual bool AsyncControlKey() = 0;
  virtual bool AsyncShiftKey() = 0;
  // The Alt key, Option on macOS.
  virtual bool AsyncAltKey() = 0;
  // Any mouse button held down.
  virtual bool MouseDown() = 0;
  // Global pixels from the main screen's top-left corner: where the window system
  // delivers changes, the last position delivered or asked for, or a later one that it
  // followed without delivering.
  virtual QPoint Pointer() = 0;
  // Whether a key or a button is held in the last state known, outside any snapshot.
  virtual bool AnythingHeld() = 0;

signals:
  // Only where DeliversEvents: a key or a button changed, or the pointer moved.
  void KeysChanged();
  void PointerMoved();
};

// The source in use: the window system's unless a test has put another in place.
GlobalInput &globalInput();
// Puts `input` in place (not owned); null restores the window system's.
void setGlobalInput(GlobalInput *input);
