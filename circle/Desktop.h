// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QScreen;

// The screens as Qt reports them, for the overlay and the Control Panel. The desktop's
// area is worked out when Qt reports a change, not on every tick, so a tick costs the
// same whatever the number and size of the screens. Use on the GUI thread.
class Desktop final : public QObject {
  Q_OBJECT
public:
  static Desktop &instance();

  // The smallest rectangle holding every screen's whole geometry, in Qt's pixels. It
  // may start left of or above the primary screen, and it spans gaps between screens.
  QRect area() const { return area_; }

  // True when some screen shows enough of the title bar of a window whose content area
  // is `content` (Qt's pixels) that the user can take hold of it there.
  static bool titleBarReachable(const QRect &content, int titleBarHeight);
  // Where a window's content area opens when its saved place is out of reach.
  static QPoint defaultPlace(QPoint offset);

signals:
  // The area changed: a screen was added, removed, resized or moved, or a scale changed.
  void changed();

private:
  Desktop();
  void watch(QScreen *screen);
  void recompute(const QScreen *leaving = nullptr);

  QRect area_;
};
