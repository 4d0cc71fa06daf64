// Vidurara: a ring around the mouse pointer for presentations.
#include "X11CompositorWatch.h"

#include "X11Reply.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <string>
#include <utility>

namespace platform {

// Watches the owner of _NET_WM_CM_S0 on the first screen's root. The filter is installed even
// without XFixes; it acts only once xfixesFirstEvent_ is set.
X11CompositorWatch::X11CompositorWatch(xcb_connection_t *connection,
                                       std::function<void(bool)> changed)
    : connection_(connection), changed_(std::move(changed)) {
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const std::string name = "_NET_WM_CM_S0";
  // A failed intern leaves atom_ at 0. running() then answers false, and XFixes is not set up.
  Freed<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.c_str()), nullptr)};
  if (atom)
    atom_ = atom->atom;

  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection_, &xcb_xfixes_id);
  if (ext && ext->present && atom_) {
    // XFixes accepts its other requests only after the client has stated its version. Without a
    // reply, xfixesFirstEvent_ stays -1 and running() asks the server on each call.
    Freed<xcb_xfixes_query_version_reply_t> version{xcb_xfixes_query_version_reply(
        connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr)};
    if (version) {
      xcb_xfixes_select_selection_input(
          connection_, screen->root, atom_,
          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      // Sends the selection request now instead of leaving it queued until the next request.
      xcb_flush(connection_);
      xfixesFirstEvent_ = ext->first_event;
    }
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
  filterInstalled_ = true;
}

X11CompositorWatch::~X11CompositorWatch() {
  if (filterInstalled_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11CompositorWatch::running() {
  // While the selection is watched the last notification is the answer; before the
  // first one, and without XFixes, ask the server.
  if (known_ && xfixesFirstEvent_ >= 0)
    return running_;
  if (!atom_)
    return false;
  Freed<xcb_get_selection_owner_reply_t> owner{xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atom_), nullptr)};
  running_ = owner && owner->owner != XCB_NONE;
  // With XFixes, this answer stands until a notification replaces it. Without XFixes, known_ stays
  // false, so every call asks again.
  known_ = xfixesFirstEvent_ >= 0;
  return running_;
}

bool X11CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t" || xfixesFirstEvent_ < 0)
    return false;
  auto *event = static_cast<xcb_generic_event_t *>(message);
  // Masking the top bit also accepts events that another client sent. The selection notify is
  // XFixes' first event, numbered from first_event.
  if ((event->response_type & ~0x80) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
    return false;
  auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
  if (notify->selection != atom_)
    return false;
  const bool running = notify->owner != XCB_NONE;
  // The first notification is reported even if it agrees with nothing asked before. After
  // running() has asked, only a real change is reported.
  const bool changed = !known_ || running != running_;
  known_ = true;
  running_ = running;
  if (changed && changed_)
    changed_(running);
  // Always false: the event still reaches Qt and the other filters.
  return false;
}

} // namespace platform
