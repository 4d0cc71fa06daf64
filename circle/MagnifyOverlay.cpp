// Vidurara: a ring around the mouse pointer for presentations.
#include "MagnifyOverlay.h"

#include "GlobalInput.h"
#include "Module1.h"
#include "prefModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr ColorValue ClickColor = RGBColor(200, 0, 0);
// The ring's centre may sit a pixel off the pointer (truncation): the hole keeps the
// pointer clear with a pixel to spare.
constexpr double MinimumHoleRadius = 2.0;

// Settings come from a hand-editable file: keep extreme values from overflowing.
std::int32_t saturated(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return std::int32_t(std::clamp(std::trunc(v), lo, hi));
}

} // namespace

std::int32_t RingOrigin(std::int32_t centre, std::int32_t diameter) {
  return saturated(double(centre) - double(diameter) / 2.0);
}

void MagnifyOverlay::doIt(std::int32_t, std::int32_t) {
  // Not flushed yet: the empty frame never shows.
  Clear();
  last_.drawn = false;
  LineWidth(prefModule::CircleLineWidth);
  ForeColor(Module1::CircleColor);
  strokeRingAtPointer(prefModule::CircleSize);
  DrawWindow();
}

void MagnifyOverlay::dolt1(std::int32_t, std::int32_t) {
  LineWidth(prefModule::CircleLineWidth);
  Module1::CircleDiameter = prefModule::CircleSize;
  Clear();
  last_.drawn = false;
  DrawWindow();
  ForeColor(ClickColor);
  strokeRingAtPointer(Module1::CircleDiameter);
  DrawWindow();
}

void MagnifyOverlay::Cover(const QRect &area) {
  // A ring that moved with the pointer by itself is where the pointer went.
  if (StopFollowing() && last_.drawn)
    last_.centre = globalInput().Pointer();
  Left(area.left());
  Top(area.top());
  Width(area.width());
  Height(area.height());
  // What Update does, without flushing an empty frame in between.
  myRect = MakeContextRect(0, 0, Width(), Height());
  if (IsClosed())
    return;
  Clear();
  if (last_.drawn) {
    LineWidth(last_.lineWidth);
    ForeColor(last_.colour);
    strokeRing(last_.centre, last_.diameter);
  }
  DrawWindow();
}

void MagnifyOverlay::followPointer() {
  if (last_.drawn && !IsClosed())
    FollowPointer(last_.centre);
}

void MagnifyOverlay::strokeRingAtPointer(std::int32_t diameter) {
  strokeRing(globalInput().Pointer(), diameter);
}

void MagnifyOverlay::strokeRing(QPoint centre, std::int32_t diameter) {
  // The centre relative to the window, not its screen position: once the overlay has
  // been dragged by its ring, the two differ and the ring must still surround it.
  const std::int32_t x = saturated(double(centre.x()) - Left());
  const std::int32_t y = saturated(double(centre.y()) - Top());
  // Settings from a hand-edited file can leave the ring no hole (a line as wide as
  // half the ring): the pixels under the pointer would then be drawn and take every
  // click meant for the presented application. Such a ring is not drawn.
  if (double(diameter) / 2.0 - LineWidth() < MinimumHoleRadius)
    return;
  // The stroke is centred on the path: a box of diameter - L keeps its outer edge
  // at diameter / 2.
  const std::int32_t box = saturated(double(diameter) - LineWidth());
  DrawOval(RingOrigin(x, diameter), RingOrigin(y, diameter), box, box);
  last_ = {true, centre, diameter, LineWidth(), ForeColor()};
}

bool MagnifyOverlay::MouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t) {
  return true;
}
