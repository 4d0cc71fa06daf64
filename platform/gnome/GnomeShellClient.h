// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

#include <memory>

class GnomeShellProxy;
class QDBusPendingCall;
class QDBusServiceWatcher;
class QImage;

namespace platform {

struct PointerFollowing;
struct ScreenMapping;

// The pointer as the GNOME Shell extension reports it, in the shell's stage pixels
// (all monitors in one space, its top-left corner at 0,0).
struct ShellPointerState {
  QPoint pointer;
  bool control = false;
  bool shift = false;
  bool alt = false;
  // Bit n-1 for button n in X11's numbering (1 left, 2 middle, 3 right): held, or
  // pressed and released again since the previous report.
  quint32 buttons = 0;

  bool operator==(const ShellPointerState &o) const {
    return pointer == o.pointer && control == o.control && shift == o.shift && alt == o.alt &&
           buttons == o.buttons;
  }
  bool operator!=(const ShellPointerState &o) const { return !(*this == o); }
};

// A monitor as the extension reports it: its place in stage pixels, the scale GNOME
// gives it, and how many of its pixels a stage pixel covers (its scale where mutter
// lays monitors out in logical pixels, 1 where it lays them out in physical ones).
struct ShellMonitor {
  QRect stage;
  qreal scale = 1;
  qreal pixelsPerStagePixel = 1;

  bool operator==(const ShellMonitor &o) const {
    return stage == o.stage && scale == o.scale && pixelsPerStagePixel == o.pixelsPerStagePixel;
  }
};

// The program's side of the companion GNOME Shell extension on the session bus: the
// pointer arrives as pointerChanged() only when it changes, and the ring's frame is
// handed to a surface the shell draws above every window. The extension serves one
// registered program; it is trusted only where the shell's own connection owns its
// name, and only that connection is heard. Calls never block the GUI thread except
// registerProgram(), queryPointer(), queryMonitors() and stopFollowing(); a refused call
// is reported through callFailed().
class GnomeShellClient : public QObject {
  Q_OBJECT
public:
  static const char serviceName[];
  static const char objectPath[];
  static const char interfaceName[];
  // The version this program and its extension are built as; they speak one interface.
  static const char version[];

  // `host` is the compositor's own name on the bus, whose connection must also own the
  // service: GNOME Shell's, or KWin's for the Plasma companion, which speaks the same
  // interface.
  explicit GnomeShellClient(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr,
                            const QString &host = QStringLiteral("org.gnome.Shell"));
  ~GnomeShellClient() override;

  // Whether the extension's service is on the bus now, owned by GNOME Shell itself.
  bool available();

  enum class Registration { Registered, Unavailable, OtherVersion, Refused };
  // Makes this program the extension's one client, one round trip. `detail` receives
  // the extension's version where it is another, or the refusal.
  Registration registerProgram(QString *detail = nullptr);

  // One round trip, for the state before the first change; false when the service
  // does not answer.
  bool queryPointer(ShellPointerState *state);

  // The monitors, one round trip; empty when the service does not answer. Numbers out
  // of any sane range leave a monitor out.
  QList<ShellMonitor> queryMonitors();

  // Shows `image` pixel for pixel on the monitor at `at` (stage pixels), its pixel
  // `anchor` there, replacing the image shown.
  void showImage(QPoint at, QPoint anchor, const QImage &image);
  // Moves the image shown, its anchor to `at`: a frame that only moves is this one call.
  void moveImage(QPoint at);
  void hideImage();
  // Lets the shell move the image with the pointer as `follow` says (see
  // OverlaySurface::followPointer), with the image's anchor at the stage point that
  // follow.anchor maps to through `screen`; the first other input is reported as ever
  // and ends it.
  void followPointer(const PointerFollowing &follow, const ScreenMapping &screen);
  // Ends following, one round trip: where the shell saw the pointer last, or nothing
  // when it did not move the image since followPointer.
  std::optional<QPoint> stopFollowing();

signals:
  void pointerChanged(const platform::ShellPointerState &state);
  // The service appeared on the bus or left it (the extension enabled or disabled,
  // the shell restarted).
  void availableChanged(bool available);
  void monitorsChanged(const QList<platform::ShellMonitor> &monitors);
  void callFailed(const QString &errorName, const QString &message);

private:
  // The proxy of the service at the shell's own connection; null when the shell does not
  // offer the service.
  GnomeShellProxy *shell();
  // Whether the proxy's signals come from the shell that owns the service now.
  bool fromShell() const;
  // Reports a refusal of a call that nobody waits for.
  void watch(const QDBusPendingCall &call);

  QString host_;
  QDBusConnection bus_;
  QDBusServiceWatcher *watcher_;
  QString owner_; // the shell's unique name on the bus, when it owns the service
  // Talks to the owner it was made for alone and hears only it: whatever else sends
  // under these names is not the shell.
  std::unique_ptr<GnomeShellProxy> proxy_;
};

} // namespace platform
