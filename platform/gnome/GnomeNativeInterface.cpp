// Vidurara: a ring around the mouse pointer for presentations.
#include "GnomeNativeInterface.h"

#include "DevicePixels.h"
#include "OverlaySurface.h"

#include <QImage>

#include <cstdio>
#include <functional>
#include <utility>

namespace platform {

namespace {

// The shell draws the image in its own layer above every window; it is never reactive,
// so every press reaches the window beneath.
class ShellOverlaySurface final : public OverlaySurface {
public:
  // Keeps a reference to `client`, so the client must outlive the surface; `followed` gets the
  // stage position where the shell left the image once following stops.
  ShellOverlaySurface(GnomeShellClient &client, std::function<void(QPoint)> followed)
      : client_(client), followed_(std::move(followed)) {
    // The shell restarted or the extension came back: show again what was shown.
    connect(&client_, &GnomeShellClient::availableChanged, this, [this](bool available) {
      // The image is sent again only after show() and while an image is held; hideImage() clears
      // image_, so an image that was hidden is not brought back.
      if (available && shown_ && !image_.isNull())
        client_.showImage(at_, anchor_, image_);
    });
  }
  // Following is stopped first so that the shell reports where it left the image, through
  // followed_, before the image is removed.
  ~ShellOverlaySurface() override {
    stopFollowing();
    if (shown_ && !image_.isNull())
      client_.hideImage();
  }

  bool translucent() override { return true; }
  // Only marks the surface as shown: an image given to showImage() earlier is not sent here, but
  // only by the next showImage() or by the shell coming back.
  void show() override { shown_ = true; }
  // The drawn and clickable regions are ignored: the shell draws the image by its own alpha and
  // never takes a press.
  void showImage(const QImage &image, QPoint at, QPoint anchor, const QRegion &,
                 const QRegion &) override {
    image_ = image;
    at_ = at;
    anchor_ = anchor;
    // placed_ says the shell's image sits at at_, so that a move to that same point can be
    // skipped.
    placed_ = true;
    if (shown_)
      client_.showImage(at, anchor, image);
  }
  void moveImage(QPoint at) override {
    // A move to where the image already sits is dropped, unless following ended since then: after
    // showImage at (100, 100), a follow and its end, moveImage((100, 100)) is still sent, because
    // the shell left the image where the pointer took it.
    if ((at == at_ && placed_) || image_.isNull())
      return;
    at_ = at;
    placed_ = true;
    if (shown_)
      client_.moveImage(at);
  }
  void hideImage() override {
    if (shown_ && !image_.isNull())
      client_.hideImage();
    // Dropped even when not shown, so moves and the shell's return send nothing until the next
    // showImage().
    image_ = QImage();
  }
  void setClickable(const QRegion &) override {}

  // The shell moves the image in the frame the pointer moves in, and the program is not
  // woken for a move.
  bool followPointer(const PointerFollowing &follow) override {
    stopFollowing();
    if (!shown_ || image_.isNull())
      return false;
    // Sent without waiting for a reply: following_ is set at once, and a failed call shows only as
    // the client's callFailed.
    client_.followPointer(follow, screenMappingAt(follow.anchor));
    following_ = true;
    return true;
  }
  bool stopFollowing() override {
    if (!std::exchange(following_, false))
      return false;
    // Asked synchronously; no answer, or a shell that was not following, leaves placed_ as it was
    // and reports no position.
    const std::optional<QPoint> pointer = client_.stopFollowing();
    if (!pointer)
      return false;
    placed_ = false; // the image is no longer at at_
    followed_(*pointer);
    return true;
  }

private:
  GnomeShellClient &client_;
  std::function<void(QPoint)> followed_;
  QImage image_;
  QPoint at_, anchor_;
  bool placed_ = false;
  bool shown_ = false;
  bool following_ = false;
};

} // namespace

namespace {

QString gnomeRefused(const QString &detail) {
  return QStringLiteral(
             "Vidurara cannot show its ring in this GNOME Wayland session: its GNOME Shell "
             "extension already serves another program (%1). Quit the other copy of "
             "Vidurara, or log out and in again, then start Vidurara again.\n\n"
             "The Control Panel and its windows still work.")
      .arg(detail);
}

} // namespace

std::unique_ptr<GnomeNativeInterface> GnomeNativeInterface::create(QString *problem) {
  // The GNOME defaults: back end "gnome", and the compositor's bus name that must own the
  // extension's service too.
  return create({"gnome", "org.gnome.Shell", gnomeRefused, otherVersionProblem}, problem);
}

std::unique_ptr<GnomeNativeInterface> GnomeNativeInterface::create(const ShellCompanion &companion,
                                                                   QString *problem) {
  // Made with new because the constructor is private.
  std::unique_ptr<GnomeNativeInterface> made(new GnomeNativeInterface(companion));
  // Null with `problem` untouched when the service is absent, which tells the caller this case
  // apart from a refusal.
  if (!made->client_.available())
    return nullptr;
  QString detail;
  switch (made->client_.registerProgram(&detail)) {
  case GnomeShellClient::Registration::Registered:
    break;
  case GnomeShellClient::Registration::OtherVersion:
    if (problem)
      *problem = companion.otherVersion(detail);
    return nullptr;
  case GnomeShellClient::Registration::Refused:
    if (problem)
      *problem = companion.refused(detail);
    return nullptr;
  case GnomeShellClient::Registration::Unavailable:
    return nullptr;
  }
  // Asked once here; later changes arrive through monitorsChanged.
  made->monitors_ = made->client_.queryMonitors();
  return made;
}

QString GnomeNativeInterface::otherVersionProblem(const QString &extensionVersion) {
  // An empty version, from an extension without Register, becomes "an older version".
  const QString extension = extensionVersion.isEmpty()
                                ? QStringLiteral("an older version")
                                : QStringLiteral("version %1").arg(extensionVersion);
  return QStringLiteral(
             "Vidurara cannot show its ring yet: GNOME Shell is still running %1 of its "
             "extension, and this is Vidurara %2. GNOME Shell loads the extension that came "
             "with this version only at the next login.\n\n"
             "Log out and log in again, then start Vidurara.\n\n"
             "The Control Panel and its windows still work.")
      .arg(extension, QString::fromLatin1(GnomeShellClient::version));
}

GnomeNativeInterface::GnomeNativeInterface(const ShellCompanion &companion)
    : companion_(companion),
      client_(QDBusConnection::sessionBus(), nullptr, QString::fromLatin1(companion.host)) {
  connect(&client_, &GnomeShellClient::pointerChanged, this,
          [this](const ShellPointerState &shell) { deliver(fromShell(shell)); });
  connect(&client_, &GnomeShellClient::monitorsChanged, this,
          [this](const QList<ShellMonitor> &monitors) { setMonitors(monitors); });
  // Back after the shell restarted or the extension was enabled again: registered anew,
  // and what changed meanwhile was not reported.
  connect(&client_, &GnomeShellClient::availableChanged, this, [this](bool available) {
    if (!available)
      return;
    QString detail;
    // Registered again because the shell may have restarted; a refusal now is only logged, and the
    // last monitors and state stay as they were.
    if (client_.registerProgram(&detail) != GnomeShellClient::Registration::Registered) {
      std::fprintf(stderr, "vidurara: the companion in %s refused this program: %s\n",
                   companion_.host, qPrintable(detail));
      return;
    }
    setMonitors(client_.queryMonitors());
    ShellPointerState shell;
    if (client_.queryPointer(&shell))
      deliver(fromShell(shell));
  });
}

GnomeNativeInterface::~GnomeNativeInterface() = default;

InputState GnomeNativeInterface::fromShell(const ShellPointerState &shell) {
  InputState state;
  // Under XWayland an X11 client's pixels are the stage's.
  state.pointer = fromDevicePixels(shell.pointer);
  state.control = shell.control;
  state.shift = shell.shift;
  state.alt = shell.alt;
  // buttons is a mask: any bit set counts as pressed.
  state.mouseButton = shell.buttons != 0; // any button flashes the ring
  return state;
}

void GnomeNativeInterface::setMonitors(const QList<ShellMonitor> &monitors) {
  // An equal list emits nothing, so scalesChanged means a real change.
  if (monitors == monitors_)
    return;
  monitors_ = monitors;
  emit scalesChanged();
}

void GnomeNativeInterface::deliver(const InputState &state) {
  // Any report clears followed_, even an unchanged one: lastPointer() holds only until the shell
  // reports again.
  followed_.reset();
  if (haveLast_ && state == last_)
    return;
  last_ = state;
  haveLast_ = true;
  emit inputChanged(state);
}

InputState GnomeNativeInterface::queryInput() {
  // The shell not answering (restarting): the last state it reported.
  ShellPointerState shell;
  // Waits for the shell, at most the client's proxy timeout.
  return client_.queryPointer(&shell) ? fromShell(shell) : last_;
}

qreal GnomeNativeInterface::scaleAt(QPoint logical) const {
  // The first monitor whose stage rectangle holds the point gives its scale; none, or no monitors
  // known, falls back to the base class.
  const QPoint stage = toDevicePixels(logical);
  for (const ShellMonitor &monitor : monitors_)
    if (monitor.stage.contains(stage))
      return monitor.scale;
  return NativeInterface::scaleAt(logical);
}

std::unique_ptr<OverlaySurface> GnomeNativeInterface::createOverlaySurface(QPoint) {
  // The position is not used; the lambda captures this, so this interface must outlive the
  // surface.
  return std::make_unique<ShellOverlaySurface>(
      client_, [this](QPoint stage) { followed_ = fromDevicePixels(stage); });
}

} // namespace platform
