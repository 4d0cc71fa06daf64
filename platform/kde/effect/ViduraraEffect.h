// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <effect/effect.h>

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace KWin {
class GLTexture;
}

namespace vidurara {

// Vidurara's companion inside KWin on Plasma Wayland. It offers on the session bus the
// interface of Vidurara's GNOME Shell extension, to one client only, the program that
// registered: it reports the pointer, Control, Shift, Alt and the buttons, whatever
// window is in front, and paints the image the program drew above every window. It
// takes no input of its own: presses, also on its pixels, reach the window beneath.
// The system's dialogs that ask for a password or to log out stay above the image.
// Nothing leaves KWin while no program is registered, or while the screen is locked.
class ViduraraEffect final : public KWin::Effect {
  Q_OBJECT
public:
  ViduraraEffect();
  ~ViduraraEffect() override;

#if KWIN_EFFECT_API_VERSION_MINOR >= 237
  void prePaintScreen(KWin::ScreenPrePaintData &data) override;
  void paintScreen(const KWin::RenderTarget &renderTarget, const KWin::RenderViewport &viewport,
                   int mask, const KWin::Region &deviceRegion,
                   KWin::LogicalOutput *screen) override;
  void paintWindow(const KWin::RenderTarget &renderTarget, const KWin::RenderViewport &viewport,
                   KWin::EffectWindow *w, int mask, const KWin::Region &deviceRegion,
                   KWin::WindowPaintData &data) override;
#else
  void prePaintScreen(KWin::ScreenPrePaintData &data,
                      std::chrono::milliseconds presentTime) override;
  void paintScreen(const KWin::RenderTarget &renderTarget, const KWin::RenderViewport &viewport,
                   int mask, const QRegion &region, KWin::Output *screen) override;
  void paintWindow(const KWin::RenderTarget &renderTarget, const KWin::RenderViewport &viewport,
                   KWin::EffectWindow *w, int mask, QRegion region,
                   KWin::WindowPaintData &data) override;
#endif
  bool isActive() const override;
  // Painted after every other effect: above their drawings too.
  int requestedEffectChainPosition() const override { return 1; }

  // One call of the interface, from the bus; false for what is not ours.
  bool handle(const QDBusMessage &message);

  // A monitor in the interface's pixels (see stagePoint), its scale, and how many of its
  // pixels one of those covers.
  struct Monitor {
    QRect geometry;
    double scale = 1;
    double ratio = 1;
    bool operator==(const Monitor &o) const {
      return geometry == o.geometry && scale == o.scale && ratio == o.ratio;
    }
  };

private:
  struct State {
    QPoint pointer;
    bool control = false, shift = false, alt = false;
    quint32 buttons = 0; // X11's numbering: bit 0 left, 1 middle, 2 right
    bool operator==(const State &o) const {
      return pointer == o.pointer && control == o.control && shift == o.shift && alt == o.alt &&
             buttons == o.buttons;
    }
    bool samePointer(const State &o) const { return pointer == o.pointer; }
  };
  // The program hands the image over while only the pointer moves (FollowPointer).
  struct Follow {
    QPoint anchor, centre; // relative to the pointer, in the program's pixels
    QRect area;
    QPoint origin;
    double ratio = 1;
    QList<QRect> logical, device;
    std::optional<QRect> monitor;
  };

  void registerClient(const QDBusMessage &message);
  void unregisterClient();
  void onMouseChanged(const QPointF &pos, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers);
  void emitSignal(const QString &name, const QList<QVariant> &arguments);
  void reply(const QDBusMessage &message, const QList<QVariant> &arguments = {});
  void refuse(const QDBusMessage &message, const QString &error, const QString &text);

  void showImage(const QDBusMessage &message);
  void moveImage(const QDBusMessage &message);
  void followPointer(const QDBusMessage &message);
  void stopFollowing(const QDBusMessage &message);
  bool followTo(QPoint pointer);

  // The interface's pixels are XWayland's, which X11 programs such as Vidurara's windows
  // see: KWin's logical pixels times the scale KWin gives XWayland (1 where KWin scales
  // X11 programs itself, the largest monitor scale where they scale themselves).
  static double stageScale();
  static QPoint stagePoint(const QPointF &logical);

  QList<Monitor> monitors() const;
  std::optional<Monitor> monitorAt(QPoint point) const;
  void monitorsMaybeChanged();
  void placeImage();
  void setImageRect(const QRectF &rect);
  bool visible() const;
  void paint(const KWin::RenderTarget &renderTarget, const KWin::RenderViewport &viewport);

  // The system's dialogs: a password prompt of the authentication agent, the log-out
  // screen. The image is painted just before the lowest of them shown, or after every
  // window when none is.
  static bool isSystemDialog(const KWin::EffectWindow *w);
  void addDialog(KWin::EffectWindow *w);
  void dialogsChanged(bool repaint);
  bool atOrAboveDialog(const KWin::EffectWindow *w);

  QSet<const KWin::EffectWindow *> dialogs_;
  // The windows from the lowest dialog up, found again only when the stacking changed.
  QSet<const KWin::EffectWindow *> aboveDialog_;
  bool stackingChanged_ = true;
  bool paintedOnScreen_ = false; // on the screen being painted now

  QDBusConnection bus_;
  QString client_; // the registered program's unique name on the bus
  QDBusServiceWatcher *clientWatcher_ = nullptr;
  QMetaObject::Connection input_;
  State state_;
  std::optional<Follow> follow_;
  bool followMoved_ = false;
  QList<Monitor> saidMonitors_;

  QImage image_;
  std::unique_ptr<KWin::GLTexture> texture_;
  QPoint at_, anchor_;
  QRectF imageRect_; // where it is painted, in KWin's logical pixels
};

} // namespace vidurara
