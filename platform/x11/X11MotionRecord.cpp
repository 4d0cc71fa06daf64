// Vidurara: a ring around the mouse pointer for presentations.
#include "X11MotionRecord.h"

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace platform {

namespace {
// The kinds of the replies to EnableContext: recorded data, the first reply and the last.
constexpr int fromServer = 0;
constexpr int startOfData = 4;
constexpr int endOfData = 5;
} // namespace

std::unique_ptr<X11MotionRecord> X11MotionRecord::open() {
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  const auto fail = [c] {
    xcb_disconnect(c);
    return nullptr;
  };
  if (xcb_connection_has_error(c))
    return fail();
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_record_id);
  if (!ext || !ext->present)
    return fail();
  xcb_generic_error_t *error = nullptr;
  std::free(xcb_record_query_version_reply(c, xcb_record_query_version(c, 1, 13), &error));
  if (error) {
    std::free(error);
    return fail();
  }
  // Motion only: no key, no request, no reply of any program.
  xcb_record_range_t range{};
  range.device_events.first = XCB_MOTION_NOTIFY;
  range.device_events.last = XCB_MOTION_NOTIFY;
  const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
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
  return std::unique_ptr<X11MotionRecord>(new X11MotionRecord(c, cookie.sequence));
}

X11MotionRecord::X11MotionRecord(xcb_connection_t *connection, unsigned int sequence)
    : connection_(connection), sequence_(sequence) {}

// The server ends recording and frees the context with the connection.
X11MotionRecord::~X11MotionRecord() { xcb_disconnect(connection_); }

int X11MotionRecord::fileDescriptor() const {
  if (ended_ || xcb_connection_has_error(connection_))
    return -1;
  return xcb_get_file_descriptor(connection_);
}

bool X11MotionRecord::takeMotion() {
  bool moved = false;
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
    if (data->category == fromServer && xcb_record_enable_context_data_length(data) > 0)
      moved = true;
    if (data->category == endOfData)
      ended_ = true;
    std::free(reply);
  }
  return moved;
}

} // namespace platform
