// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class NativeInterface;

// Plasma on Wayland through the companion KWin effect (effect/), which offers the GNOME
// Shell extension's interface from inside KWin: the program's side is the GNOME back end's,
// trusting the service only where KWin's own bus connection owns it.
namespace kde {

// Whether this is a Plasma session (XDG_CURRENT_DESKTOP names KDE, or KWin is on the
// session bus).
bool plasmaSession();

// The back end, or null when the effect is not on the bus or refuses this program: then
// `problem` says why and what to do.
std::unique_ptr<NativeInterface> create(QString *problem);

// What to tell the person when the effect is not running.
QString missingProblem();

} // namespace kde
} // namespace platform
