// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Small helpers the GUI tests share. They act on the test's own X session.
namespace testsupport {

// Runs a program to its end; true when it exited with 0. Its output goes to `output`.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr,
         int timeoutMs = 15000);

// xdotool through XTEST: "mousemove_relative", "click", "keydown", ...
bool xdotool(const QStringList &arguments);

// A command line of xdotool's, split at spaces.
QStringList args(const QString &line);

// Presses and releases the keys `keys` names ("Escape", "ctrl+shift"), through XTEST.
bool key(const QString &keys);

// Moves the pointer to `global` (screen pixels) as a pointing device would, through
// XTEST: programs that follow the input's raw events see it, which they do not for
// `xdotool mousemove`, a warp. Returns when the X server has moved it.
bool movePointer(QPoint global);

// Waits until this process has handled every event the X server sent it before the call,
// the window manager's notifications among them: a property changed on its `window` by
// another connection comes back to it last. False when that does not come in `timeoutMs`.
bool xEventsHandled(unsigned long window, int timeoutMs = 10000);

// Ends every X connection that records input through the RECORD extension, as a broken
// connection ends; how many it ended, -1 when it could not ask the server.
int endRecordingClients();

// A top-level window's content area as the X server has it (xwininfo's "Absolute
// upper-left" corner and size, not what Qt believes), by X window id in any notation
// xwininfo takes; at -100000, -100000 with no size when it cannot be read.
QRect xGeometry(const QString &windowId);

// Asks the window manager to close the window as its close box does (wmctrl -c).
bool closeLikeCloseBox(const QString &windowId);

// What this process has read so far from files and sockets, as the kernel counts it
// (rchar); -1 where it cannot be read.
qint64 bytesRead();

// The composited screen as the X server shows it now.
QImage grabScreen();

// The compositing manager of this session (xsession.sh): stop it, start a new one;
// each returns once the compositing manager is gone, resp. there.
bool stopCompositor();
bool startCompositor();

// The "nothing more happens" look: true when `holds` stays true for `ms` milliseconds
// while the event loop runs, false at once when it turns false.
bool staysFor(int ms, const std::function<bool()> &holds);

// True when two colours differ by at most `tolerance` in each of red, green and blue.
bool near(QColor a, QColor b, int tolerance = 8);

// Pixels at distance r + 0.5 from `centre` (a pixel corner) in the four directions.
QList<QPoint> around(QPoint centre, int r);

// Empty when the screen shows the ring of outer diameter `size` and thickness `width`
// around `centre` in `colour`, with `background` just inside and outside it; otherwise
// the first pixel that differs. Even sizes are centred exactly, so every radius the
// stroke covers is checked; odd ones keep a pixel's margin.
QString ringProblem(const QImage &screen, QPoint centre, int size, int width, QColor colour,
                    QColor background);

// Stands in for the user's browser and mail program while it lives: every web or mail
// address the program hands to the desktop is kept in `urls`.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  UrlCatcher();
  ~UrlCatcher() override;
  QList<QUrl> urls;
public slots:
  void open(const QUrl &url) { urls << url; }
};

} // namespace testsupport
