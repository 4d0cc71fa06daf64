// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "OverlaySurface.h"

#include <QImage>
#include <QPointer>

#include <memory>

namespace platform {

class NativeInterface;
class OverlayNativeWindow;

// An overlay surface that is a window of its own, as large as the image it shows,
// shaped and moved through the back end's window calls (X11 and the Qt-only fallback).
class WindowOverlaySurface final : public OverlaySurface {
  Q_OBJECT
public:
  // Null when the window system refused the window.
  static std::unique_ptr<WindowOverlaySurface> create(NativeInterface &os, QPoint at);
  ~WindowOverlaySurface() override;

  bool translucent() override;
  void show() override;
  void showImage(const QImage &image, QPoint at, QPoint anchor, const QRegion &drawn,
                 const QRegion &clickable) override;
  void moveImage(QPoint at) override;
  void hideImage() override;
  void setClickable(const QRegion &clickable) override;
  void sync() override;
  bool followPointer(const PointerFollowing &follow) override;
  bool stopFollowing() override;
  QWindow *window() const override;

private:
  explicit WindowOverlaySurface(NativeInterface &os);
  friend class OverlayNativeWindow;
  void exposed();

  NativeInterface &os_;
  // Null once the back end is gone: a surface kept in a static outlives it when the
  // process exits without the application object's destructor (the X server died).
  QPointer<NativeInterface> osAlive_;
  struct Disposer {
    void operator()(OverlayNativeWindow *w) const;
  };
  std::unique_ptr<OverlayNativeWindow, Disposer> window_;
  QImage image_;              // kept to repaint exposed parts
  QPoint topLeft_;            // device pixels
  QPoint anchor_;             // image pixels
  bool shapedAsDrawn_ = true; // the visible shape is what is drawn, not the whole window
  bool following_ = false;    // the back end moves the window with the pointer
};

} // namespace platform
