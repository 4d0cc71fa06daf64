// Vidurara: a ring around the mouse pointer for presentations.
#include "GlobalInput.h"

#include "NativeInterface.h"

namespace {

class PlatformInput final : public GlobalInput {
public:
  PlatformInput() : delivers_(platform::native().deliversInput()) {
    if (!delivers_)
      return;
    latest_ = platform::native().queryInput();
    connect(&platform::native(), &platform::NativeInterface::inputChanged, this,
            &PlatformInput::delivered);
  }

  bool DeliversEvents() const override { return delivers_; }
  void Refresh() override {
    if (!delivers_) {
      state_ = platform::native().queryInput();
      return;
    }
    state_ = latest_;
    state_.mouseButton = state_.mouseButton || pressed_;
    // A chord let go again before this snapshot still shows in it, once, with its keys
    // down, as a click does.
    state_.control = state_.control || chords_.control;
    state_.alt = state_.alt || chords_.alt;
    state_.shift = state_.shift || chords_.shift;
    pressed_ = false;
    chords_ = {};
  }
  void RefreshPointer() override {
    const QPoint now = platform::native().queryInput().pointer;
    state_.pointer = latest_.pointer = now;
  }
  void ForgetPresses() override {
    pressed_ = false;
    chords_ = {};
    platform::native().forgetPresses();
  }
  bool AsyncControlKey() override { return state_.control; }
  bool AsyncShiftKey() override { return state_.shift; }
  bool AsyncAltKey() override { return state_.alt; }
  bool MouseDown() override { return state_.mouseButton; }
  QPoint Pointer() override {
    if (!delivers_)
      return state_.pointer;
    // Where the window system moves the ring itself, it knows of later moves.
    return platform::native().lastPointer().value_or(latest_.pointer);
  }
  bool AnythingHeld() override {
    const platform::InputState &s = delivers_ ? latest_ : state_;
    return s.control || s.shift || s.alt || s.mouseButton;
  }

private:
  void delivered(const platform::InputState &s) {
    const bool moved = s.pointer != latest_.pointer;
    const bool keys = s.control != latest_.control || s.shift != latest_.shift ||
                      s.alt != latest_.alt || s.mouseButton != latest_.mouseButton;
    // A press is kept for the next snapshot even when its release follows at once.
    pressed_ = pressed_ || s.mouseButton;
    if (s.shift && (s.control || s.alt)) {
      chords_.control = chords_.control || s.control;
      chords_.alt = chords_.alt || s.alt;
      chords_.shift = true;
    }
    latest_ = s;
    if (keys)
      emit KeysChanged();
    if (moved)
      emit PointerMoved();
  }

  const bool delivers_;
  platform::InputState latest_; // the last state delivered
  platform::InputState state_;  // the snapshot
  bool pressed_ = false;        // a press delivered since the last snapshot
  platform::InputState chords_; // the keys of chords delivered since the last snapshot
};

GlobalInput *replacement = nullptr;

} // namespace

GlobalInput &globalInput() {
  static PlatformInput platformInput;
  return replacement ? *replacement : platformInput;
}

void setGlobalInput(GlobalInput *input) { replacement = input; }
