// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "WindowOverlaySurface.h"

#include <memory>

namespace platform {

// An overlay window shaped and moved through Qt alone: Qt's window mask shapes both
// what shows and what catches presses.
class QtOverlaySurface final : public WindowOverlaySurface {
  Q_OBJECT
public:
  // Null when the window system refused the window.
  static std::unique_ptr<QtOverlaySurface> create(QPoint at);

  bool translucent() override { return true; }

protected:
  void setInputRegion(const QRegion &region) override;
  void setVisibleRegion(const QRegion &region, bool whole) override;
  void setGeometry(const QRect &geometry) override;

private:
  QtOverlaySurface() = default;
};

} // namespace platform
