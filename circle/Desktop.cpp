// Vidurara: a ring around the mouse pointer for presentations.
#include "Desktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// A screen's whole geometry, not its available area: a desktop panel's strut must not
// cut off the ring over full-screen slides, where the panel is not even shown. Qt keeps
// each screen's origin when it scales, so with a scale the device pixels reach further
// than the logical geometry: both are covered, so that a ring drawn at one screen's scale
// is not cut where it reaches into its neighbour.
QRect wholeGeometry(const QScreen *screen) {
  const QRect g = screen->geometry();
  const QSize device = (QSizeF(g.size()) * screen->devicePixelRatio()).toSize();
  return g | QRect(g.topLeft(), device);
}

} // namespace

Desktop &Desktop::instance() {
  static Desktop *desktop = new Desktop; // lives as long as the application object
  return *desktop;
}

Desktop::Desktop() : QObject(qGuiApp) {
  for (QScreen *screen : QGuiApplication::screens())
    watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
    watch(screen);
    recompute();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this,
          [this](QScreen *screen) { recompute(screen); });
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { recompute(); });
  recompute();
}

void Desktop::watch(QScreen *screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { recompute(); });
  // A screen's scale can follow its resolution: the device pixels it reaches change.
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { recompute(); });
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { recompute(); });
}

void Desktop::recompute(const QScreen *leaving) {
  QRect area;
  for (const QScreen *screen : QGuiApplication::screens())
    if (screen != leaving)
      area |= wholeGeometry(screen);
  if (area == area_)
    return;
  area_ = area;
  emit changed();
}

bool Desktop::titleBarReachable(const QRect &content, int titleBarHeight) {
  // A piece a finger's width wide and at least half the bar's height can be dragged.
  constexpr int MinimumGrip = 32;
  const QRect bar(content.left(), content.top() - titleBarHeight, content.width(), titleBarHeight);
  const int wide = std::min(MinimumGrip, content.width());
  const auto screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [&](const QScreen *screen) {
    const QRect shown = bar & screen->geometry();
    return shown.width() >= wide && shown.height() * 2 >= titleBarHeight;
  });
}

QPoint Desktop::defaultPlace(QPoint offset) {
  const QScreen *primary = QGuiApplication::primaryScreen();
  return (primary ? primary->geometry().topLeft() : QPoint()) + offset;
}
