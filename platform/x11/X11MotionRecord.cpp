// Vidurara: a ring around the mouse pointer for presentations.
#include "X11MotionRecord.h"

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// The kinds of the replies to EnableContext: recorded data, the first reply and the last.
constexpr int fromServer = 0;
constexpr int startOfData = 4;
constexpr int endOfData = 5;

} // namespace

std::unique_ptr<X11MotionRecord> X11MotionRecord::open(unsigned int client) {
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  const auto fail = [c] {
    xcb_disconnect(c);
    return nullptr;
  };
  if (xcb_connection_has_error(c))
    return fail();
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
    xcb_screen_next(&screen);
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_record_id);
  if (!ext || !ext->present)
    return fail();
  xcb_generic_error_t *error = nullptr;
  std::free(xcb_record_query_version_reply(c, xcb_record_query_version(c, 1, 13), &error));
  if (error) {
    std::free(error);
    return fail();
  }
  // Motion only: no key, no request, no reply of any program. Device events are
  // recorded whichever client they go to; the context names one client of ours, as it
  // must name some: with all clients, or future ones, the X.Org server (21.1) keeps a
  // list of every client that connects, and crashed as clients came and went.
  xcb_record_range_t range{};
  range.device_events.first = XCB_MOTION_NOTIFY;
  range.device_events.last = XCB_MOTION_NOTIFY;
  const xcb_record_client_spec_t clients = client;
  const xcb_record_context_t context = xcb_generate_id(c);
  error = xcb_request_check(
      c, xcb_record_create_context_checked(c, context, 0, 1, 1, &clients, &range));
  if (error) {
    std::free(error);
    return fail();
  }
  // The server answers at once with a first reply, and with another for each batch of
  // motion; the connection takes no other request while it records.
  const auto cookie = xcb_record_enable_context(c, context);
  xcb_record_enable_context_reply_t *first = xcb_record_enable_context_reply(c, cookie, &error);
  const bool started = first && first->category == startOfData;
  std::free(first);
  std::free(error);
  if (!started)
    return fail();
  return std::unique_ptr<X11MotionRecord>(
      new X11MotionRecord(c, cookie.sequence, screen.data->root));
}

X11MotionRecord::X11MotionRecord(xcb_connection_t *connection, unsigned int sequence,
                                 unsigned int root)
    : connection_(connection), sequence_(sequence), root_(root) {}

// The server ends recording and frees the context with the connection.
X11MotionRecord::~X11MotionRecord() { xcb_disconnect(connection_); }

int X11MotionRecord::fileDescriptor() const {
  if (ended_ || xcb_connection_has_error(connection_))
    return -1;
  return xcb_get_file_descriptor(connection_);
}

X11MotionRecord::Motion X11MotionRecord::takeMotion() {
  Motion motion;
  while (!ended_) {
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(connection_, sequence_, &reply, &error))
      break;
    if (!reply) {
      // An error, or the server ended recording: nothing more will come.
      std::free(error);
      ended_ = true;
      break;
    }
    const auto *data = static_cast<xcb_record_enable_context_reply_t *>(reply);
    if (data->category == fromServer) {
      // Core events of 32 bytes each, with no element headers.
      const uint8_t *element = xcb_record_enable_context_data(data);
      const int length = xcb_record_enable_context_data_length(data);
      for (int at = 0; at + 32 <= length; at += 32) {
        xcb_motion_notify_event_t event;
        std::memcpy(&event, element + at, sizeof event);
        if ((event.response_type & 0x7f) != XCB_MOTION_NOTIFY)
          continue;
        motion.moved = true;
        // On another X screen the pointer is asked for. (Recorded events leave
        // same_screen unset.)
        motion.placed = event.root == root_;
        motion.x = event.root_x;
        motion.y = event.root_y;
        motion.state = event.state;
      }
    }
    if (data->category == endOfData)
      ended_ = true;
    std::free(reply);
  }
  // Events sent to every client (a keyboard mapping changed) are of no use here.
  while (xcb_generic_event_t *event = xcb_poll_for_queued_event(connection_))
    std::free(event);
  return motion;
}

} // namespace platform
