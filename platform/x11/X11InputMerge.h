// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"

#include <QPoint>

#include <array>
#include <vector>

namespace platform {

// Merges what the X server tells of the input into the states the program hears of: raw
// key and button events, which carry no state and are answered by one pointer query per
// batch, and that query's reply. A press, or a chord of Shift with Control or Alt, that
// came and went before the reply is still reported, as a state before the reply's. It
// only counts, with no X connection: the input reader feeds it under its lock.
class X11InputMerge {
public:
  // X11's modifier and button bits, as a pointer query's mask and the modifier map have
  // them.
  static constexpr unsigned int ShiftMask = 1u << 0;
  static constexpr unsigned int ControlMask = 1u << 2;
  static constexpr unsigned int AltMask = 1u << 3;     // Mod1
  static constexpr unsigned int ButtonMasks = 7u << 8; // buttons 1 to 3
  // The modifiers a chord is made of.
  static constexpr unsigned int ChordModifiers = ShiftMask | ControlMask | AltMask;

  enum class Raw { KeyPress, KeyRelease, ButtonPress, ButtonRelease };

  // The state of a pointer at `pointer` (device pixels) with the keys and buttons of
  // `mask` held.
  static InputState stateOf(QPoint pointer, unsigned int mask);
  // The same keys and buttons held.
  static bool sameKeys(const InputState &a, const InputState &b);

  // Which of Control, Shift and Alt each key holds (keycode -> modifier bits), from the
  // server's modifier map.
  void setModifierMap(const std::array<quint8, 256> &modifierOfKey) {
    modifierOfKey_ = modifierOfKey;
  }

  // A raw event: true when the next pointer query is to answer it (not a scroll step).
  bool take(Raw raw, unsigned int detail);
  // A pointer query's reply with `mask`: the raw key events taken after it came after it.
  void replied(unsigned int mask) { heldSinceQuery_ = quint16(mask & ChordModifiers); }
  // A press or a chord taken since the last query, which the next state is to show.
  bool pressesPending() const { return pressedSinceQuery_ || chordSinceQuery_ != 0; }
  void forgetPresses() {
    pressedSinceQuery_ = false;
    chordSinceQuery_ = 0;
  }

  // What came and went before the reply `now`, to be reported before it: the button
  // down, the chord held. Taken once.
  InputState between(const InputState &now);
  // The states to report for `between` and then `now`: those that differ from the state
  // reported before each.
  std::vector<InputState> report(const InputState &between, const InputState &now);

  // The last state reported, or followed without a report.
  const InputState &reported() const { return reported_; }
  void setReported(const InputState &state) { reported_ = state; }

private:
  std::array<quint8, 256> modifierOfKey_{};
  // Control, Shift and Alt held as the raw key events since the last query tell.
  quint16 heldSinceQuery_ = 0;
  bool pressedSinceQuery_ = false;
  quint16 chordSinceQuery_ = 0; // the first chord among the raw key events, 0: none
  InputState reported_;         // device pixels
};

} // namespace platform
