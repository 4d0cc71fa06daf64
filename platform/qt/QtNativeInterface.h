// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "NativeInterface.h"

namespace platform {

// What Qt alone can answer. Keys and buttons are seen only while this program has
// the focus, and nothing is delivered: callers poll queryInput. Overlays are windows
// shaped with Qt's window mask.
class QtNativeInterface final : public NativeInterface {
public:
  // `overlays` false: overlays show nothing, where a window could not follow the
  // pointer and would only stay in one place catching clicks.
  explicit QtNativeInterface(bool overlays = true) : overlays_(overlays) {}

  const char *name() const override { return "qt"; }
  bool hasGlobalInput() const override { return false; }
  InputState queryInput() override;
  bool compositorRunning() override { return true; }
  std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at) override;

private:
  bool overlays_;
};

} // namespace platform
