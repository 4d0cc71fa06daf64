// Vidurara: a ring around the mouse pointer for presentations.
#include "X11InputReader.h"

#include "X11Reply.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#ifdef VIDURARA_HAVE_XINPUT
#include <xcb/xinput.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// A pipe whose ends neither block nor pass to other programs; false (both ends -1)
// when none could be made.
bool openPipe(int (&fds)[2]) {
  if (::pipe(fds) != 0) {
    fds[0] = fds[1] = -1;
    return false;
  }
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  return true;
}

void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

} // namespace

std::unique_ptr<X11InputReader> X11InputReader::start() {
  std::unique_ptr<X11InputReader> reader(new X11InputReader);
  if (!reader->open())
    return nullptr;
  reader->guiNotifier_ =
      std::make_unique<QSocketNotifier>(reader->guiPipe_[0], QSocketNotifier::Read);
  connect(reader->guiNotifier_.get(), &QSocketNotifier::activated, reader.get(),
          &X11InputReader::statesQueued);
  reader->thread_ = std::thread([r = reader.get()] { r->run(); });
  return reader;
}

// Input events and pointer queries go over a connection of their own, read by the
// reader's thread, which sleeps on it and on a pipe that wakes it: on Qt's connection
// every event and reply also wakes Qt's event-reader thread.
//
// Raw events reach every client that selects them on the root window, whichever
// window has the pointer, the focus or a grab (XInput 2.1). They carry no pointer
// position nor modifier state: each batch of them is answered by one pointer query. A
// warp of the pointer makes no raw motion: where the server records motion, the
// recording tells of every move instead.
bool X11InputReader::open() {
#ifdef VIDURARA_HAVE_XINPUT
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_) || !openPipe(wakePipe_) || !openPipe(guiPipe_))
    return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem > 1; ++i)
    xcb_screen_next(&it);
  root_ = it.data->root;
#ifdef VIDURARA_HAVE_RECORD
  motionRecord_ = X11MotionRecord::open(xcb_get_setup(connection_)->resource_id_base);
#endif

  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection_, &xcb_input_id);
  if (!ext || !ext->present)
    return false;
  xcb_generic_error_t *error = nullptr;
  Freed<xcb_input_xi_query_version_reply_t> version{xcb_input_xi_query_version_reply(
      connection_, xcb_input_xi_query_version(connection_, 2, 2), &error)};
  std::free(error);
  if (!version || version->major_version != 2 || version->minor_version < 1)
    return false;
  error = xcb_request_check(connection_, {selectRawEvents(bool(motionRecord_))});
  if (error) {
    std::free(error);
    return false;
  }
  xinputOpcode_ = ext->major_opcode;
  loadModifierMap();
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
  if (reply) {
    lastSeen_ = QPoint(reply->root_x, reply->root_y);
    merge_.setReported(X11InputMerge::stateOf(lastSeen_, reply->mask));
  }
  recording_ = bool(motionRecord_);
  return true;
#else
  return false;
#endif
}

X11InputReader::~X11InputReader() {
  stop();
  if (connection_)
    xcb_disconnect(connection_);
}

void X11InputReader::stop() {
  if (thread_.joinable()) {
    quit_ = true;
    wake();
    thread_.join();
  }
  // Only the reader's thread reads it; unread, the server would keep its motion for it.
  motionRecord_.reset();
  guiNotifier_.reset();
  for (int *pipe : {wakePipe_, guiPipe_}) {
    for (int i : {0, 1}) {
      if (pipe[i] >= 0)
        ::close(pipe[i]);
      pipe[i] = -1;
    }
  }
}

void X11InputReader::wake() {
  if (wakePipe_[1] < 0)
    return;
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wakePipe_[1], &byte, 1);
}

unsigned int X11InputReader::selectRawEvents(bool recording) {
#ifdef VIDURARA_HAVE_XINPUT
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  // While the server records motion, the recording tells of every move, and raw motion
  // would only wake the thread a second time. The server hands recorded motion on when
  // it next writes to some client: over a window, its own client's motion events make
  // it; over the bare desktop, motion selected here does. Under a grab from the root
  // window (window pickers such as xkill), or while a button is held (whoever took the
  // press may ask for no motion), motion may reach no client, and raw motion, which
  // reaches this one whoever grabs, tells of it; crossing events with a grab's mode say
  // when a grab begins and ends. (Events selected on the recording's own connection crashed the
  // X.Org server, 21.1.)
  if (recording)
    mask.bits |= XCB_INPUT_XI_EVENT_MASK_ENTER | XCB_INPUT_XI_EVENT_MASK_LEAVE |
                 XCB_INPUT_XI_EVENT_MASK_MOTION;
  if (!recording || rawMotion())
    mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  return xcb_input_xi_select_events_checked(connection_, root_, 1, &mask.head).sequence;
#else
  Q_UNUSED(recording);
  return 0;
#endif
}

// Sleeps until the server sends something: no wake-up while nothing happens.
void X11InputReader::run() {
  pollfd fds[3] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                   {wakePipe_[0], POLLIN, 0},
                   {motionRecord_ ? motionRecord_->fileDescriptor() : -1, POLLIN, 0}};
  while (!quit_ && !xcb_connection_has_error(connection_)) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[1].revents)
      drain(wakePipe_[0]);
    syncIfAsked();
    // One read of the socket; a second would only find it empty. What is left unread
    // keeps the socket readable.
    if (fds[0].revents)
      if (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
        takeEvent(event);
    // The raw key and button events first: a recorded motion is followed only where
    // none is waiting for a query.
    takeQueuedEvents();
    if (fds[2].revents) {
      recordedMotion(motionRecord_->takeMotion());
      // A broken recording is no longer watched, its socket would stay readable; raw
      // motion, which misses only warps, takes its place.
      fds[2].fd = motionRecord_->fileDescriptor();
      if (fds[2].fd < 0 && recording_) {
        recording_ = false;
        xcb_discard_reply(connection_, selectRawEvents(false));
        queryDue();
      }
    }
    while (answerDue_ && !quit_) {
      answerInput();
      takeQueuedEvents();
    }
  }
  const std::lock_guard<std::mutex> locked(lock_);
  ended_ = true;
  synced_.notify_all();
}

// The moves went out on this connection, in no set order with the requests on Qt's:
// once this round trip is back they have been carried out.
void X11InputReader::syncIfAsked() {
  unsigned int asked = 0;
  {
    const std::lock_guard<std::mutex> locked(lock_);
    if (syncsAsked_ == syncsMade_)
      return;
    asked = syncsAsked_;
  }
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  const std::lock_guard<std::mutex> locked(lock_);
  syncsMade_ = asked;
  synced_.notify_all();
}

// Which keys are Control, Shift and Alt, from the server's modifier map: asked at the
// start and again when the map changes (a keyboard layout switched, xmodmap).
void X11InputReader::loadModifierMap() {
  Freed<xcb_get_modifier_mapping_reply_t> map{
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr)};
  std::array<quint8, 256> modifierOfKey{};
  if (map) {
    const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(map.reply);
    const int perModifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t key = keys[modifier * perModifier + i];
        if (key != 0)
          modifierOfKey[key] |= quint8((1u << modifier) & X11InputMerge::ChordModifiers);
      }
    }
  }
  const std::lock_guard<std::mutex> locked(lock_);
  merge_.setModifierMap(modifierOfKey);
}

// While a query waits for its reply, xcb reads the events that come first into its
// queue, where the socket no longer shows them.
void X11InputReader::takeQueuedEvents() {
  while (xcb_generic_event_t *event = xcb_poll_for_queued_event(connection_))
    takeEvent(event);
}

void X11InputReader::takeEvent(void *message) {
  auto *event = static_cast<xcb_generic_event_t *>(message);
  if ((event->response_type & ~0x80) == XCB_MAPPING_NOTIFY &&
      reinterpret_cast<xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_MODIFIER)
    loadModifierMap();
#ifdef VIDURARA_HAVE_XINPUT
  if ((event->response_type & ~0x80) == XCB_GE_GENERIC) {
    auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (ge->extension == xinputOpcode_ &&
        (ge->event_type == XCB_INPUT_ENTER || ge->event_type == XCB_INPUT_LEAVE))
      crossed(reinterpret_cast<xcb_input_enter_event_t *>(event)->mode);
    else if (ge->extension == xinputOpcode_)
      rawEvent(ge->event_type,
               reinterpret_cast<xcb_input_raw_button_press_event_t *>(event)->detail);
  }
#endif
  std::free(event);
}

void X11InputReader::rawEvent(int type, quint32 detail) {
#ifdef VIDURARA_HAVE_XINPUT
  using Raw = X11InputMerge::Raw;
  Raw raw;
  switch (type) {
  case XCB_INPUT_RAW_BUTTON_PRESS:
  case XCB_INPUT_RAW_BUTTON_RELEASE: {
    const bool press = type == XCB_INPUT_RAW_BUTTON_PRESS;
    raw = press ? Raw::ButtonPress : Raw::ButtonRelease;
    if (detail >= 1 && detail <= 3) {
      const bool rawBefore = rawMotion();
      const auto bit = quint8(1u << (detail - 1));
      buttonsDown_ = press ? quint8(buttonsDown_ | bit) : quint8(buttonsDown_ & ~bit);
      motionSourceChanged(rawBefore);
    }
    break;
  }
  case XCB_INPUT_RAW_KEY_PRESS:
    raw = Raw::KeyPress;
    break;
  case XCB_INPUT_RAW_KEY_RELEASE:
    raw = Raw::KeyRelease;
    break;
  case XCB_INPUT_RAW_MOTION:
    if (!recording_ || rawMotion())
      queryDue();
    return;
  default:
    // Motion events only make the server hand the recording on.
    return;
  }
  const std::lock_guard<std::mutex> locked(lock_);
  if (merge_.take(raw, detail))
    queryDue();
#else
  Q_UNUSED(type);
  Q_UNUSED(detail);
#endif
}

// The pointer crossed from or to the root window: when a grab began or ended there,
// motion is taken from raw events, or from the recording again. The same while a button
// is held.
void X11InputReader::crossed(int mode) {
#ifdef VIDURARA_HAVE_XINPUT
  bool grabbed = grabbed_;
  if (mode == XCB_INPUT_NOTIFY_MODE_GRAB || mode == XCB_INPUT_NOTIFY_MODE_PASSIVE_GRAB)
    grabbed = true;
  else if (mode == XCB_INPUT_NOTIFY_MODE_UNGRAB || mode == XCB_INPUT_NOTIFY_MODE_PASSIVE_UNGRAB)
    grabbed = false;
  const bool rawBefore = rawMotion();
  grabbed_ = grabbed;
  motionSourceChanged(rawBefore);
#else
  Q_UNUSED(mode);
#endif
}

void X11InputReader::motionSourceChanged(bool rawBefore) {
#ifdef VIDURARA_HAVE_XINPUT
  if (rawMotion() == rawBefore || !recording_)
    return;
  xcb_discard_reply(connection_, selectRawEvents(true));
  xcb_flush(connection_);
  queryDue();
#else
  Q_UNUSED(rawBefore);
#endif
}

// Answers the raw events taken with one pointer query: the ring follows the pointer
// where it may, otherwise the states are queued for the GUI thread.
void X11InputReader::answerInput() {
  answerDue_ = false;
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
  if (!reply)
    return;
  const InputState now = X11InputMerge::stateOf(QPoint(reply->root_x, reply->root_y), reply->mask);
  const std::lock_guard<std::mutex> locked(lock_);
  // The raw key events taken after this reply came after this state.
  merge_.replied(reply->mask);
  lastSeen_ = now.pointer;
  // What came and went before the reply, reported before the state now.
  const InputState between = merge_.between(now);
  if (following_ && between == now && X11InputMerge::sameKeys(now, merge_.reported())) {
    // Another key: nothing to do.
    if (now.pointer == merge_.reported().pointer)
      return;
    if (followTo(now.pointer)) {
      merge_.setReported(now);
      return;
    }
  }
  following_ = false;
  for (const InputState &s : merge_.report(between, now))
    queueForGui(s);
}

// A recorded motion tells what a query at that moment would: the pointer's place and
// the keys and buttons held. Where the ring only follows, it is moved without the
// query's round trip; a key or button taken since is asked for, as it would be anyway.
void X11InputReader::recordedMotion(const X11MotionRecord::Motion &motion) {
  if (!motion.moved)
    return;
  if (motion.placed && !answerDue_) {
    const InputState now = X11InputMerge::stateOf(QPoint(motion.x, motion.y), motion.state);
    const std::lock_guard<std::mutex> locked(lock_);
    if (following_ && !merge_.pressesPending() && X11InputMerge::sameKeys(now, merge_.reported())) {
      lastSeen_ = now.pointer;
      if (now.pointer == merge_.reported().pointer)
        return;
      if (followTo(now.pointer)) {
        merge_.setReported(now);
        return;
      }
    }
  }
  queryDue();
}

bool X11InputReader::followTo(QPoint device) {
  // What the GUI thread would draw: the same image, its place mapped through the same
  // screen as toDevicePixels and fromDevicePixels do.
  const ScreenMapping &screen = followScreen_;
  if (!screen.device.contains(device))
    return false;
  const QPoint pointer = screen.fromDevice(device);
  const QPoint anchor = pointer + (follow_.anchor - follow_.pointer);
  if (!follow_.area.contains(pointer) || !screen.logical.contains(anchor) ||
      !screen.logical.contains(pointer + (follow_.centre - follow_.pointer)))
    return false;
  const QPoint at = screen.toDevice(anchor) - followAnchor_;
  const uint32_t values[] = {uint32_t(at.x()), uint32_t(at.y()), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection_, followWindow_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  xcb_flush(connection_);
  movedSinceFollow_ = true;
  return true;
}

// Under lock_. The reader's thread calls nothing of Qt's: the GUI thread hears of the
// states through a pipe, which also keeps working while the process exits.
void X11InputReader::queueForGui(const InputState &state) {
  queued_.push_back(state);
  if (queued_.size() == 1) {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(guiPipe_[1], &byte, 1);
  }
}

std::vector<InputState> X11InputReader::takeStates() {
  if (guiPipe_[0] >= 0)
    drain(guiPipe_[0]);
  std::vector<InputState> states;
  const std::lock_guard<std::mutex> locked(lock_);
  states.swap(queued_);
  return states;
}

void X11InputReader::forgetPresses() {
  const std::lock_guard<std::mutex> locked(lock_);
  merge_.forgetPresses();
}

QPoint X11InputReader::lastSeen() const {
  const std::lock_guard<std::mutex> locked(lock_);
  return lastSeen_;
}

void X11InputReader::seen(QPoint device) {
  const std::lock_guard<std::mutex> locked(lock_);
  lastSeen_ = device;
}

bool X11InputReader::follow(quint32 window, const PointerFollowing &follow,
                            const ScreenMapping &screen, QPoint imageAnchor) {
  if (!thread_.joinable())
    return false;
  const std::lock_guard<std::mutex> locked(lock_);
  follow_ = follow;
  followScreen_ = screen;
  followAnchor_ = imageAnchor;
  followWindow_ = window;
  following_ = true;
  return true;
}

bool X11InputReader::stopFollowing() {
  std::unique_lock<std::mutex> locked(lock_);
  following_ = false;
  if (!std::exchange(movedSinceFollow_, false))
    return false;
  const unsigned int ticket = ++syncsAsked_;
  wake();
  synced_.wait(locked, [&] { return ended_ || syncsMade_ - ticket < 0x80000000u; });
  // The moves followed were not delivered.
  queueForGui(merge_.reported());
  return true;
}

} // namespace platform
