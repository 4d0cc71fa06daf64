// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "GnomeShellClient.h"
#include "NativeInterface.h"

#include <memory>

namespace platform {

// The compositor that runs the companion and what to tell the person about it: GNOME
// Shell with its extension, or KWin with its effect (platform/kde), which speak the same
// interface.
struct ShellCompanion {
  const char *backEnd; // the back end's name()
  const char *host;    // the compositor's own name on the session bus
  // What to say when the companion serves another program (`detail`: its refusal) or
  // runs another version (empty: one from before versions were agreed on).
  QString (*refused)(const QString &detail);
  QString (*otherVersion)(const QString &companionVersion);
};

// GNOME on Wayland through the companion shell extension: the pointer, the modifiers
// and the buttons come from the shell whatever window is under the pointer, and the
// overlay's pixels are drawn by the shell above every window, never catching a press.
// The program's own windows stay X11 windows through XWayland, whose pixels are the
// shell's stage pixels.
class GnomeNativeInterface final : public NativeInterface {
  Q_OBJECT
public:
  // Null when the extension's service is not on the session bus, or when it refuses
  // this program: then `problem` says why and what to do, where it is for the person.
  static std::unique_ptr<GnomeNativeInterface> create(QString *problem = nullptr);
  static std::unique_ptr<GnomeNativeInterface> create(const ShellCompanion &companion,
                                                      QString *problem);
  // What to tell the person when the shell runs another version of the extension
  // (empty: one from before versions were agreed on).
  static QString otherVersionProblem(const QString &extensionVersion);
  ~GnomeNativeInterface() override;

  const char *name() const override { return companion_.backEnd; }
  bool hasGlobalInput() const override { return true; }
  bool deliversInput() const override { return true; }
  InputState queryInput() override;
  bool compositorRunning() override { return true; }
  // Drawn by the shell in its own layer; the program's own windows are never overlays.
  std::unique_ptr<OverlaySurface> createOverlaySurface(QPoint at) override;
  // The scale GNOME gives the monitor there: the shell shows the image pixel for pixel
  // on it, in either of mutter's layouts.
  qreal scaleAt(QPoint logical) const override;
  // Where the shell last moved the ring with the pointer, until the next report.
  std::optional<QPoint> lastPointer() const override { return followed_; }

  // The state the shell reported, in Qt's pixels.
  static InputState fromShell(const ShellPointerState &shell);

private:
  explicit GnomeNativeInterface(const ShellCompanion &companion);
  void deliver(const InputState &state);
  void setMonitors(const QList<ShellMonitor> &monitors);

  ShellCompanion companion_;
  GnomeShellClient client_;
  QList<ShellMonitor> monitors_;
  InputState last_;
  bool haveLast_ = false;
  std::optional<QPoint> followed_;
};

} // namespace platform
