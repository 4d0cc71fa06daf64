// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>

class QImage;
class QMouseEvent;
class QWindow;

namespace platform {

// How an image shown around the pointer moves with it by itself (see
// OverlaySurface::followPointer): the pointer positions at which the image would only
// move, and how its place follows from the pointer's, all in Qt's pixels. The surface
// maps them to device pixels through the screen under `anchor` (see screenMappingAt).
struct PointerFollowing {
  QPoint pointer; // the pointer the image was placed for
  QPoint anchor;  // its anchor's place then, as a point in Qt's pixels
  QRect area;     // where the pointer may go for the image only to move
  QPoint centre;  // a second point of the image that must stay on the screen
};

// Where the window system shows an overlay's pixels above every other window: one
// image at a time, placed by one of its pixels, its anchor, in the window system's
// device pixels (see toDevicePixels). Each image pixel covers one pixel of the screen.
// The overlay decides what to draw and when; a surface only shows it. Presses outside
// the clickable region reach the windows beneath. Made by NativeInterface::createOverlaySurface,
// used on the GUI thread; destroying it takes its pixels off the screen.
class OverlaySurface : public QObject {
  Q_OBJECT
public:
  OverlaySurface() = default;
  OverlaySurface(const OverlaySurface &) = delete;
  OverlaySurface &operator=(const OverlaySurface &) = delete;
  ~OverlaySurface() override = default;

  // Whether transparent pixels let the screen show through (smoothed edges look right).
  // Otherwise only the pixels given as drawn show, and the image is drawn unsmoothed.
  virtual bool translucent() = 0;

  // On the screen from now on, with nothing shown and nothing catching presses.
  virtual void show() = 0;

  // Shows `image` (premultiplied ARGB32, rendered at NativeInterface::scaleAt) with its
  // pixel `anchor` at `at`, replacing what was shown. `drawn` is its pixels that are not
  // fully transparent and `clickable` the pixels that catch presses, both in image
  // pixels.
  virtual void showImage(const QImage &image, QPoint at, QPoint anchor, const QRegion &drawn,
                         const QRegion &clickable) = 0;

  // Moves the image shown, its anchor to `at`, keeping it above every other window.
  virtual void moveImage(QPoint at) = 0;

  // Nothing shows and every press passes, until the next showImage.
  virtual void hideImage() = 0;

  // Only `clickable` (image pixels) of the image shown catches presses.
  virtual void setClickable(const QRegion &clickable) = 0;

  // Returns when the window system has handled every request sent so far.
  virtual void sync() {}

  // Lets the image shown move with the pointer by itself, off the GUI thread or in the
  // compositor, as `follow` says, until the next call that changes what shows or
  // stopFollowing: while the pointer stays in `follow.area` and no key nor button
  // changes, its moves are not delivered through NativeInterface::inputChanged. The
  // first state that breaks this is delivered, and following ends. False where the
  // window system cannot: the caller goes on moving the image at each delivered move.
  virtual bool followPointer(const PointerFollowing &follow) {
    Q_UNUSED(follow);
    return false;
  }
  // Ends following; returns once every move made by itself has been carried out, so that
  // the caller's next request comes after them. True when the image moved since
  // followPointer, so that it is no longer where it was last placed; the state since is
  // delivered once the event loop is back.
  virtual bool stopFollowing() { return false; }

  // The native window behind the surface, for tests; null where the window system
  // draws the surface itself.
  virtual QWindow *window() const { return nullptr; }

signals:
  // A press, release or motion on a clickable pixel, in global coordinates.
  void mouseEvent(QMouseEvent *event);
};

} // namespace platform
