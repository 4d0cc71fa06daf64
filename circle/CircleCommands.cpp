// Vidurara: a ring around the mouse pointer for presentations.
#include "CircleCommands.h"

#include "MagnifyOverlay.h"
#include "Module1.h"
#include "prefModule.h"

#include "Desktop.h"

#include <memory>

void CircleCommands::NewOverlay() {
  // The overlay it replaces has been closed by the caller; storing releases it.
  Module1::Overlay = std::make_shared<MagnifyOverlay>();
  MagnifyOverlay &overlay = *Module1::Overlay;
  // Over every screen, not the main screen's available area: the ring goes wherever
  // the pointer goes, and reaches each screen's edges also over full-screen slides.
  Desktop &desktop = Desktop::instance();
  const QRect area = desktop.area();
  overlay.Init(area.left(), area.top(), area.width(), area.height(), nullptr);
  // From now on the overlay of the moment follows every change of the screens.
  static const QMetaObject::Connection following =
      QObject::connect(&desktop, &Desktop::changed, &desktop, [&desktop] {
        if (Module1::Overlay)
          Module1::Overlay->Cover(desktop.area());
      });
  Q_UNUSED(following);
  overlay.Moveable = true;
  overlay.IgnoreClicks(false);
  DrawCircle();
}

void CircleCommands::DrawCircle() {
  // The first ticks can come before the first overlay exists.
  MagnifyOverlay *overlay = Module1::Overlay.get();
  if (!overlay)
    return;
  overlay->doIt(prefModule::CircleSize, prefModule::CircleSize);
  overlay->DrawWindow();
}
