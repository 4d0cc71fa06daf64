// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "OverlaySurface.h"

#include <QImage>

#include <memory>

namespace platform {

class OverlayNativeWindow;

// An overlay surface that is a window of its own, as large as the image it shows: what
// the X11 back end and the Qt-only fallback have in common. Each of them shapes, moves
// and fills the window in its own way.
class WindowOverlaySurface : public OverlaySurface {
  Q_OBJECT
public:
  ~WindowOverlaySurface() override;

  void show() override;
  void showImage(const QImage &image, QPoint at, QPoint anchor, const QRegion &drawn,
                 const QRegion &clickable) override;
  void moveImage(QPoint at) override;
  void hideImage() override;
  void setClickable(const QRegion &clickable) override;
  bool followPointer(const PointerFollowing &follow) override;
  bool stopFollowing() override;
  QWindow *window() const override;

protected:
  WindowOverlaySurface();
  // Makes the window with `flags`, placed at `at` (device pixels); false when the window
  // system refused it.
  bool createWindow(QPoint at, Qt::WindowFlags flags);
  // The flags of an overlay window: frameless, above the others, never focused nor
  // activated, in no task bar or window switcher.
  static Qt::WindowFlags overlayFlags();

  // Presses outside `region` (the window's device pixels) reach the windows beneath.
  virtual void setInputRegion(const QRegion &region) = 0;
  // Only `region` (device pixels) of the window is shown; an empty region with `whole`
  // true removes the shape again so that the whole window shows.
  virtual void setVisibleRegion(const QRegion &region, bool whole) = 0;
  // Moves and resizes the window and raises it, in device pixels.
  virtual void setGeometry(const QRect &geometry) = 0;
  // Replaces the window's pixels with `image` at once; false where the caller is to
  // paint through Qt instead.
  virtual bool putImage(const QImage &) { return false; }
  // Lets the window move with the pointer, the image's pixel `imageAnchor` placed as
  // `follow` says (see followPointer); false where it cannot.
  virtual bool followWindow(const PointerFollowing &, QPoint) { return false; }
  // Ends it (see stopFollowing).
  virtual bool stopFollowingWindow() { return false; }

private:
  friend class OverlayNativeWindow;
  void exposed();

  struct Disposer {
    void operator()(OverlayNativeWindow *w) const;
  };
  std::unique_ptr<OverlayNativeWindow, Disposer> window_;
  QImage image_;              // kept to repaint exposed parts
  QPoint topLeft_;            // device pixels
  QPoint anchor_;             // image pixels
  bool shapedAsDrawn_ = true; // the visible shape is what is drawn, not the whole window
  bool following_ = false;    // the window moves with the pointer by itself
};

} // namespace platform
