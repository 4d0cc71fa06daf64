// Vidurara: a ring around the mouse pointer for presentations.
#include "X11InputMerge.h"

#include <utility>

namespace platform {

namespace {
bool isChord(quint16 held) {
  return (held & X11InputMerge::ShiftMask) &&
         (held & (X11InputMerge::ControlMask | X11InputMerge::AltMask));
}
} // namespace

InputState X11InputMerge::stateOf(QPoint pointer, unsigned int mask) {
  InputState s;
  s.pointer = pointer;
  s.control = mask & ControlMask;
  s.shift = mask & ShiftMask;
  s.alt = mask & AltMask;
  s.mouseButton = mask & ButtonMasks;
  return s;
}

bool X11InputMerge::sameKeys(const InputState &a, const InputState &b) {
  return a.control == b.control && a.shift == b.shift && a.alt == b.alt &&
         a.mouseButton == b.mouseButton;
}

bool X11InputMerge::take(Raw raw, unsigned int detail) {
  switch (raw) {
  case Raw::ButtonPress:
  case Raw::ButtonRelease:
    // Buttons 4 to 7 are the steps of the scroll wheels: no click, no change.
    if (detail < 1 || detail > 3)
      return false;
    // A press and release quicker than the query that follows would go unseen.
    if (raw == Raw::ButtonPress)
      pressedSinceQuery_ = true;
    return true;
  case Raw::KeyPress:
  case Raw::KeyRelease: {
    const quint16 modifier = detail < modifierOfKey_.size() ? modifierOfKey_[detail] : 0;
    if (raw == Raw::KeyPress) {
      heldSinceQuery_ |= modifier;
      // Shift with Control, or with Alt, pressed and let go before the query that follows.
      if (!chordSinceQuery_ && isChord(heldSinceQuery_))
        chordSinceQuery_ = heldSinceQuery_;
    } else {
      heldSinceQuery_ &= quint16(~modifier);
    }
    return true;
  }
  }
  return false;
}

InputState X11InputMerge::between(const InputState &now) {
  InputState between = now;
  if (std::exchange(pressedSinceQuery_, false))
    between.mouseButton = true;
  if (const quint16 chord = std::exchange(chordSinceQuery_, 0)) {
    between.control = chord & ControlMask;
    between.shift = true;
    between.alt = chord & AltMask;
  }
  return between;
}

std::vector<InputState> X11InputMerge::report(const InputState &between, const InputState &now) {
  std::vector<InputState> states;
  for (const InputState &s : {between, now}) {
    if (s != reported_)
      states.push_back(s);
    reported_ = s;
  }
  return states;
}

} // namespace platform
