// Vidurara: a ring around the mouse pointer for presentations.
#include "X11NativeInterface.h"

#include "X11OverlaySurface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#ifdef VIDURARA_HAVE_XINPUT
#include <xcb/xinput.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Owns one reply of xcb's, which the caller must free. Move-only: a copy would free the
// reply twice.
template <typename Reply> struct Freed {
  Reply *reply;
  explicit Freed(Reply *r) : reply(r) {}
  Freed(const Freed &) = delete;
  Freed &operator=(const Freed &) = delete;
  Freed(Freed &&other) noexcept : reply(std::exchange(other.reply, nullptr)) {}
  Freed &operator=(Freed &&other) noexcept {
    std::swap(reply, other.reply);
    return *this;
  }
  ~Freed() { std::free(reply); }
  Reply *operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

// The modifiers a chord is made of, as X11 modifier bits.
constexpr quint16 chordModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

bool isChord(quint16 held) {
  return (held & XCB_MOD_MASK_SHIFT) && (held & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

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

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion &region) {
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(size_t(region.rectCount()));
  for (const QRect &r : region)
    rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
  return rects;
}

// A request written to an X server that has just gone raises SIGPIPE, which would end
// the process before xcb reports the broken connection and Qt ends it in order. A
// handler that does nothing, unlike ignoring the signal, is not passed on to the
// programs this one starts (a browser for a link).
void survivePipeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
    return;
  struct sigaction action {};
  action.sa_handler = [](int) {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

std::unique_ptr<X11NativeInterface> X11NativeInterface::create() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection())
    return nullptr;
  survivePipeSignal();
  return std::unique_ptr<X11NativeInterface>(new X11NativeInterface(x11->connection()));
}

X11NativeInterface::X11NativeInterface(xcb_connection_t *connection) : connection_(connection) {
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;

  const std::string cmName = "_NET_WM_CM_S0";
  auto atomCookie = xcb_intern_atom(connection_, 0, uint16_t(cmName.size()), cmName.c_str());
  Freed<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(connection_, atomCookie, nullptr)};
  if (atom)
    cmAtom_ = atom->atom;

  const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection_, &xcb_shape_id);
  shapeAvailable_ = shape && shape->present;

  // Input events and pointer queries go over a connection of their own, read by the
  // input thread, which sleeps on it and on a pipe that wakes it: on Qt's connection
  // every event and reply also wakes Qt's event-reader thread.
  int screenNumber = 0;
  queryConnection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(queryConnection_) || !openPipe(wakePipe_) || !openPipe(guiPipe_)) {
    xcb_disconnect(queryConnection_);
    queryConnection_ = nullptr;
  } else {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(queryConnection_));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
      xcb_screen_next(&it);
    queryRoot_ = it.data->root;
#ifdef VIDURARA_HAVE_RECORD
    motionRecord_ = X11MotionRecord::open(xcb_get_setup(queryConnection_)->resource_id_base);
#endif
  }

  watchCompositorSelection();
  watchInput();
  // Only the input thread reads it; unread, the server would keep its motion for it.
  if (!inputThread_.joinable())
    motionRecord_.reset();
  QCoreApplication::instance()->installNativeEventFilter(this);
  filterInstalled_ = true;
}

X11NativeInterface::~X11NativeInterface() {
  stopInputThread();
  if (queryConnection_)
    xcb_disconnect(queryConnection_);
  if (filterInstalled_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11NativeInterface::watchCompositorSelection() {
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection_, &xcb_xfixes_id);
  if (!ext || !ext->present || !cmAtom_)
    return;
  Freed<xcb_xfixes_query_version_reply_t> version{xcb_xfixes_query_version_reply(
      connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr)};
  if (!version)
    return;
  xcb_xfixes_select_selection_input(connection_, root_, cmAtom_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(connection_);
  xfixesFirstEvent_ = ext->first_event;
}

// Raw events reach every client that selects them on the root window, whichever
// window has the pointer, the focus or a grab (XInput 2.1). They carry no pointer
// position nor modifier state: each batch of them is answered by one pointer query.
// They come over the query connection, read by the input thread: on Qt's connection
// each of them would also wake Qt's event-reader thread and then the GUI thread. A warp
// of the pointer makes no raw motion: where the server records motion, the recording
// tells of every move instead.
void X11NativeInterface::watchInput() {
#ifdef VIDURARA_HAVE_XINPUT
  xcb_connection_t *c = queryConnection_ ? queryConnection_ : connection_;
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
  if (!ext || !ext->present)
    return;
  // On Qt's connection Qt has negotiated its own version; from 2.2 on the server keeps
  // the higher of the two, so asking for 2.2 takes nothing from Qt.
  xcb_generic_error_t *error = nullptr;
  Freed<xcb_input_xi_query_version_reply_t> version{
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), &error)};
  std::free(error);
  if (!version || version->major_version != 2 || version->minor_version < 1)
    return;
  error = xcb_request_check(c, {selectRawEvents(bool(motionRecord_))});
  if (error) {
    std::free(error);
    return;
  }
  xinputOpcode_ = ext->major_opcode;
  loadModifierMap();
  const InputState now = queryInput();
  delivered_ = now;
  reported_ = now;
  reported_.pointer = lastSeen_;
  recording_ = bool(motionRecord_);
  if (queryConnection_)
    startInputThread();
#endif
}

unsigned int X11NativeInterface::selectRawEvents(bool recording) {
#ifdef VIDURARA_HAVE_XINPUT
  xcb_connection_t *c = queryConnection_ ? queryConnection_ : connection_;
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
  // window (window pickers such as xkill) motion may reach no client, and raw motion,
  // which reaches this one whoever grabs, tells of it; crossing events with a grab's
  // mode say when. (Events selected on the recording's own connection crashed the X.Org
  // server, 21.1.)
  if (recording)
    mask.bits |= XCB_INPUT_XI_EVENT_MASK_ENTER | XCB_INPUT_XI_EVENT_MASK_LEAVE;
  mask.bits |=
      recording && !grabbed_ ? XCB_INPUT_XI_EVENT_MASK_MOTION : XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  return xcb_input_xi_select_events_checked(c, queryConnection_ ? queryRoot_ : root_, 1, &mask.head)
      .sequence;
#else
  Q_UNUSED(recording);
  return 0;
#endif
}

namespace {
// The one back end whose input thread ends with the application object, before the
// GUI thread's event loop, which hears of its states, goes.
X11NativeInterface *withInputThread = nullptr;
void endInputThread() {
  if (withInputThread)
    withInputThread->stopInputThread();
}
} // namespace

void X11NativeInterface::startInputThread() {
  guiNotifier_ = std::make_unique<QSocketNotifier>(guiPipe_[0], QSocketNotifier::Read);
  connect(guiNotifier_.get(), &QSocketNotifier::activated, this,
          &X11NativeInterface::takeQueuedStates);
  inputThread_ = std::thread([this] { runInputThread(); });
  withInputThread = this;
  qAddPostRoutine(endInputThread);
}

void X11NativeInterface::stopInputThread() {
  if (withInputThread == this)
    withInputThread = nullptr;
  if (inputThread_.joinable()) {
    quit_ = true;
    wakeInputThread();
    inputThread_.join();
  }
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

void X11NativeInterface::wakeInputThread() {
  if (!inputThread_.joinable())
    return;
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wakePipe_[1], &byte, 1);
}

// Sleeps until the server sends something: no wake-up while nothing happens.
void X11NativeInterface::runInputThread() {
  pollfd fds[3] = {{xcb_get_file_descriptor(queryConnection_), POLLIN, 0},
                   {wakePipe_[0], POLLIN, 0},
                   {motionRecord_ ? motionRecord_->fileDescriptor() : -1, POLLIN, 0}};
  while (!quit_ && !xcb_connection_has_error(queryConnection_)) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents) {
      char bytes[64];
      while (::read(wakePipe_[0], bytes, sizeof bytes) > 0) {
      }
    }
    // One read of the socket; a second would only find it empty. What is left unread
    // keeps the socket readable.
    if (fds[0].revents)
      if (xcb_generic_event_t *event = xcb_poll_for_event(queryConnection_))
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
        xcb_discard_reply(queryConnection_, selectRawEvents(false));
        queryDue();
      }
    }
    while (answerDue_ && !quit_) {
      answerInput();
      takeQueuedEvents();
    }
  }
}

// Which keys are Control, Shift and Alt, from the server's modifier map: asked at the
// start and again when the map changes (a keyboard layout switched, xmodmap).
void X11NativeInterface::loadModifierMap() {
  xcb_connection_t *c = queryConnection_ ? queryConnection_ : connection_;
  Freed<xcb_get_modifier_mapping_reply_t> map{
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)};
  modifierOfKey_.fill(0);
  if (!map)
    return;
  const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(map.reply);
  const int perModifier = map->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t key = keys[modifier * perModifier + i];
      if (key != 0)
        modifierOfKey_[key] |= quint8((1u << modifier) & chordModifiers);
    }
  }
}

// While a query waits for its reply, xcb reads the events that come first into its
// queue, where the socket no longer shows them.
void X11NativeInterface::takeQueuedEvents() {
  while (xcb_generic_event_t *event = xcb_poll_for_queued_event(queryConnection_))
    takeEvent(event);
}

void X11NativeInterface::takeEvent(void *message) {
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

void X11NativeInterface::rawEvent(int type, quint32 detail) {
#ifdef VIDURARA_HAVE_XINPUT
  if (type == XCB_INPUT_RAW_BUTTON_PRESS || type == XCB_INPUT_RAW_BUTTON_RELEASE) {
    // Buttons 4 to 7 are the steps of the scroll wheels: no click, no change.
    if (detail < 1 || detail > 3)
      return;
    // A press and release quicker than the query that follows would go unseen.
    if (type == XCB_INPUT_RAW_BUTTON_PRESS) {
      const std::lock_guard<std::mutex> locked(lock_);
      pressedSinceQuery_ = true;
    }
  } else if (type == XCB_INPUT_RAW_KEY_PRESS || type == XCB_INPUT_RAW_KEY_RELEASE) {
    const quint16 modifier = detail < modifierOfKey_.size() ? modifierOfKey_[detail] : 0;
    if (type == XCB_INPUT_RAW_KEY_PRESS) {
      heldSinceQuery_ |= modifier;
      // Shift with Control, or with Alt, pressed and let go before the query that follows.
      const std::lock_guard<std::mutex> locked(lock_);
      if (!chordSinceQuery_ && isChord(heldSinceQuery_))
        chordSinceQuery_ = heldSinceQuery_;
    } else {
      heldSinceQuery_ &= quint16(~modifier);
    }
  } else if (type == XCB_INPUT_RAW_MOTION) {
    if (recording_ && !grabbed_)
      return;
  } else if (type == XCB_INPUT_MOTION) {
    // It only makes the server hand the recording on.
    return;
  } else {
    return;
  }
  queryDue();
#else
  Q_UNUSED(type);
  Q_UNUSED(detail);
#endif
}

// The pointer crossed from or to the root window: when a grab began or ended there,
// motion is taken from raw events or from the recording again.
void X11NativeInterface::crossed(int mode) {
#ifdef VIDURARA_HAVE_XINPUT
  bool grabbed = grabbed_;
  if (mode == XCB_INPUT_NOTIFY_MODE_GRAB || mode == XCB_INPUT_NOTIFY_MODE_PASSIVE_GRAB)
    grabbed = true;
  else if (mode == XCB_INPUT_NOTIFY_MODE_UNGRAB || mode == XCB_INPUT_NOTIFY_MODE_PASSIVE_UNGRAB)
    grabbed = false;
  if (grabbed == grabbed_ || !recording_)
    return;
  grabbed_ = grabbed;
  xcb_discard_reply(queryConnection_, selectRawEvents(true));
  xcb_flush(queryConnection_);
  queryDue();
#else
  Q_UNUSED(mode);
#endif
}

void X11NativeInterface::queryDue() {
  // Once the events read so far have been taken: one query answers them all.
  if (!answerDue_) {
    answerDue_ = true;
    if (!queryConnection_)
      QMetaObject::invokeMethod(this, &X11NativeInterface::answerInput, Qt::QueuedConnection);
  }
}

namespace {
// The state of a pointer at `pointer` (device pixels) with the keys and buttons of
// `mask` held.
InputState stateOf(QPoint pointer, unsigned int mask) {
  InputState s;
  s.pointer = pointer;
  s.control = mask & XCB_MOD_MASK_CONTROL;
  s.shift = mask & XCB_MOD_MASK_SHIFT;
  s.alt = mask & XCB_MOD_MASK_1;
  s.mouseButton = mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
  return s;
}

// The state a pointer query found.
InputState stateOf(const xcb_query_pointer_reply_t &reply) {
  return stateOf(QPoint(reply.root_x, reply.root_y), reply.mask);
}

bool sameKeys(const InputState &a, const InputState &b) {
  return a.control == b.control && a.shift == b.shift && a.alt == b.alt &&
         a.mouseButton == b.mouseButton;
}
} // namespace

void X11NativeInterface::answerInput() {
  answerDue_ = false;
  xcb_connection_t *c = queryConnection_ ? queryConnection_ : connection_;
  const xcb_window_t root = queryConnection_ ? queryRoot_ : root_;
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)};
  if (!reply)
    return;
  // The raw key events taken after this reply came after this state.
  heldSinceQuery_ = reply->mask & chordModifiers;
  if (!queryConnection_) {
    std::vector<InputState> states;
    {
      const std::lock_guard<std::mutex> locked(lock_);
      states = statesAfter(stateOf(*reply.reply), false);
    }
    deliverStates(states);
    return;
  }
  const std::lock_guard<std::mutex> locked(lock_);
  for (const InputState &s : statesAfter(stateOf(*reply.reply), true))
    queueForGui(s);
}

// A recorded motion tells what a query at that moment would: the pointer's place and
// the keys and buttons held. Where the ring only follows, it is moved without the
// query's round trip; a key or button taken since is asked for, as it would be anyway.
void X11NativeInterface::recordedMotion(const X11MotionRecord::Motion &motion) {
  if (!motion.moved)
    return;
  if (motion.placed && !answerDue_) {
    const InputState now = stateOf(QPoint(motion.x, motion.y), motion.state);
    const std::lock_guard<std::mutex> locked(lock_);
    if (following_ && !pressedSinceQuery_ && !chordSinceQuery_ && sameKeys(now, reported_)) {
      lastSeen_ = now.pointer;
      if (now.pointer == reported_.pointer)
        return;
      if (followTo(now.pointer)) {
        reported_ = now;
        return;
      }
    }
  }
  queryDue();
}

// Under lock_. The input thread calls nothing of Qt's: the GUI thread hears of the
// states through a pipe, which also keeps working while the process exits.
void X11NativeInterface::queueForGui(const InputState &state) {
  queued_.push_back(state);
  if (queued_.size() == 1) {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(guiPipe_[1], &byte, 1);
  }
}

void X11NativeInterface::takeQueuedStates() {
  char bytes[64];
  while (::read(guiPipe_[0], bytes, sizeof bytes) > 0) {
  }
  std::vector<InputState> states;
  {
    const std::lock_guard<std::mutex> locked(lock_);
    states.swap(queued_);
  }
  deliverStates(states);
}

std::vector<InputState> X11NativeInterface::statesAfter(const InputState &now, bool mayFollow) {
  lastSeen_ = now.pointer;
  // What came and went before the reply, reported before the state now: the button
  // down, the chord held.
  InputState between = now;
  if (std::exchange(pressedSinceQuery_, false))
    between.mouseButton = true;
  if (const quint16 chord = std::exchange(chordSinceQuery_, 0)) {
    between.control = chord & XCB_MOD_MASK_CONTROL;
    between.shift = true;
    between.alt = chord & XCB_MOD_MASK_1;
  }
  if (mayFollow && following_ && between == now && sameKeys(now, reported_)) {
    // Another key: nothing to do.
    if (now.pointer == reported_.pointer)
      return {};
    if (followTo(now.pointer)) {
      reported_ = now;
      return {};
    }
  }
  following_ = false;
  std::vector<InputState> states;
  for (const InputState &s : {between, now}) {
    if (s != reported_)
      states.push_back(s);
    reported_ = s;
  }
  return states;
}

bool X11NativeInterface::followTo(QPoint device) {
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
  xcb_configure_window(queryConnection_, followWindow_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  xcb_flush(queryConnection_);
  movedSinceFollow_ = true;
  return true;
}

void X11NativeInterface::deliverStates(const std::vector<InputState> &states) {
  for (InputState s : states) {
    s.pointer = fromDevicePixels(s.pointer);
    if (s == delivered_)
      continue;
    delivered_ = s;
    emit inputChanged(s);
  }
}

void X11NativeInterface::forgetPresses() {
  const std::lock_guard<std::mutex> locked(lock_);
  pressedSinceQuery_ = false;
  chordSinceQuery_ = 0;
}

std::optional<QPoint> X11NativeInterface::lastPointer() const {
  if (!inputThread_.joinable())
    return std::nullopt;
  const std::lock_guard<std::mutex> locked(lock_);
  return fromDevicePixels(lastSeen_);
}

bool X11NativeInterface::followPointer(QWindow *window, const PointerFollowing &follow,
                                       QPoint imageAnchor) {
  if (!inputThread_.joinable() || !window)
    return false;
  // A window whose moves Qt hears of would still wake the GUI thread at each move.
  const Known &known = about(window);
  if (!known.quiet)
    return false;
  const std::lock_guard<std::mutex> locked(lock_);
  follow_ = follow;
  followScreen_ = screenMappingAt(follow.anchor);
  followAnchor_ = imageAnchor;
  followWindow_ = known.id;
  following_ = true;
  return true;
}

bool X11NativeInterface::stopFollowing() {
  {
    const std::lock_guard<std::mutex> locked(lock_);
    following_ = false;
    if (!std::exchange(movedSinceFollow_, false))
      return false;
  }
  // The moves went out on the input thread's connection, in no set order with the
  // requests on Qt's: once this round trip is back they have been carried out.
  std::free(
      xcb_get_input_focus_reply(queryConnection_, xcb_get_input_focus(queryConnection_), nullptr));
  // Waiting for the reply may have taken the thread's events into xcb's queue.
  wakeInputThread();
  // The moves followed were not delivered.
  const std::lock_guard<std::mutex> locked(lock_);
  queueForGui(reported_);
  return true;
}

bool X11NativeInterface::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t")
    return false;
  auto *event = static_cast<xcb_generic_event_t *>(message);
  const int type = event->response_type & ~0x80;
  if (type == XCB_MAPPING_NOTIFY && !queryConnection_ && xinputOpcode_ >= 0 &&
      reinterpret_cast<xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_MODIFIER)
    loadModifierMap();
#ifdef VIDURARA_HAVE_XINPUT
  if (type == XCB_GE_GENERIC && xinputOpcode_ >= 0) {
    auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (ge->extension == xinputOpcode_ && !queryConnection_)
      rawEvent(ge->event_type,
               reinterpret_cast<xcb_input_raw_button_press_event_t *>(event)->detail);
    return false;
  }
#endif
  if (type == XCB_CONFIGURE_NOTIFY) {
    // Qt trusts the position in a real ConfigureNotify of a top-level window only after
    // asking the server again (a round trip), since a window manager's frame may lie
    // between the window and the root. An override-redirect window (the overlay, moved
    // with each move of the pointer) has no frame: its position is right as it comes,
    // and marked as sent it is taken as it is.
    auto *notify = reinterpret_cast<xcb_configure_notify_event_t *>(event);
    if (notify->override_redirect && notify->event == notify->window)
      event->response_type |= 0x80;
    return false;
  }
  if (xfixesFirstEvent_ < 0 || type != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
    return false;
  auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
  if (notify->selection != cmAtom_)
    return false;
  const bool running = notify->owner != XCB_NONE;
  const bool changed = !compositorKnown_ || running != compositor_;
  compositorKnown_ = true;
  compositor_ = running;
  if (changed)
    emit compositorChanged(running);
  return false;
}

InputState X11NativeInterface::queryInput() {
  xcb_connection_t *c = queryConnection_ ? queryConnection_ : connection_;
  const xcb_window_t root = queryConnection_ ? queryRoot_ : root_;
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)};
  // Waiting for the reply may have taken the input thread's events into xcb's queue.
  wakeInputThread();
  if (!reply)
    return {};
  InputState s = stateOf(*reply.reply);
  {
    const std::lock_guard<std::mutex> locked(lock_);
    lastSeen_ = s.pointer;
  }
  s.pointer = fromDevicePixels(s.pointer);
  return s;
}

std::unique_ptr<OverlaySurface> X11NativeInterface::createOverlaySurface(QPoint at) {
  return X11OverlaySurface::create(*this, at);
}

bool X11NativeInterface::compositorRunning() {
  // While the selection is watched the last notification is the answer; before the
  // first one, and without XFixes, ask the server.
  if (compositorKnown_ && xfixesFirstEvent_ >= 0)
    return compositor_;
  if (!cmAtom_)
    return false;
  Freed<xcb_get_selection_owner_reply_t> owner{xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, cmAtom_), nullptr)};
  compositor_ = owner && owner->owner != XCB_NONE;
  compositorKnown_ = xfixesFirstEvent_ >= 0;
  return compositor_;
}

void X11NativeInterface::setInputRegion(QWindow *window, const QRegion &region) {
  if (!window || !shapeAvailable_)
    return;
  const auto rects = rectanglesOf(region);
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                       XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window->winId()), 0, 0,
                       uint32_t(rects.size()), rects.data());
}

void X11NativeInterface::setVisibleRegion(QWindow *window, const QRegion &region, bool whole) {
  if (!window || !shapeAvailable_)
    return;
  const auto id = xcb_window_t(window->winId());
  if (whole) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    return;
  }
  const auto rects = rectanglesOf(region);
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                       XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, uint32_t(rects.size()), rects.data());
}

void X11NativeInterface::setGeometry(QWindow *window, const QRect &g, bool raise) {
  if (!window)
    return;
  const auto id = xcb_window_t(window->winId());
  Known &known = about(window);
  if (!known.quiet && window->isVisible()) {
    // A window moved with the pointer would bring a ConfigureNotify per move, which
    // wakes Qt's event reader and then the GUI thread. Nothing needs them: the window
    // is placed only from here, its scale comes from the screen under it, presses carry
    // their root position and exposures come by their own mask. Its mapping has been
    // notified already: the server handles the map before this request.
    known.quiet = true;
    window->setProperty("_vidurara_x11_quiet", quint32(id));
    Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr)};
    if (attributes && (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
      const uint32_t mask =
          attributes->your_event_mask & ~uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
    }
  }
  // Values in the order of their mask bits.
  const uint32_t values[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(std::max(1, g.width())),
                             uint32_t(std::max(1, g.height())), XCB_STACK_MODE_ABOVE};
  uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                  XCB_CONFIG_WINDOW_HEIGHT;
  if (raise)
    mask |= XCB_CONFIG_WINDOW_STACK_MODE;
  const unsigned int move = xcb_configure_window(connection_, id, mask, values).sequence;
  // A move right after a settled request leaves nothing unsettled but itself.
  onlyMove_ = known.quiet && move == settled_ + 1 ? move : 0;
}

X11NativeInterface::Known &X11NativeInterface::about(QWindow *window) {
  // Kept on the window, in properties, and for the last window asked about also here:
  // the ring's window is asked about with every move.
  const auto id = quint32(window->winId());
  if (known_.window != window || known_.id != id) {
    // A native window made anew selects Qt's events again.
    known_.window = window;
    known_.id = id;
    known_.depth = window->property("_vidurara_x11_depth").toInt();
    known_.quiet = window->property("_vidurara_x11_quiet").toUInt() == id;
  }
  return known_;
}

int X11NativeInterface::depthOf(QWindow *window) {
  // Asked once per window: 32 with an alpha channel, 24 without.
  Known &known = about(window);
  if (known.depth == 0) {
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(
        connection_, xcb_get_geometry(connection_, xcb_window_t(window->winId())), nullptr)};
    if (!geometry)
      return 0;
    known.depth = int(geometry->depth);
    window->setProperty("_vidurara_x11_depth", known.depth);
  }
  return known.depth;
}

bool X11NativeInterface::translucent(QWindow *window) {
  return window && compositorRunning() && depthOf(window) == 32;
}

bool X11NativeInterface::putImage(QWindow *window, const QImage &image) {
  if (!window || image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull())
    return false;
  const xcb_setup_t *setup = xcb_get_setup(connection_);
  if (setup->image_byte_order != (QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                      ? XCB_IMAGE_ORDER_LSB_FIRST
                                      : XCB_IMAGE_ORDER_MSB_FIRST))
    return false;
  const auto id = xcb_window_t(window->winId());
  const int depth = depthOf(window);
  if (depth != 32 && depth != 24)
    return false;
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, id, 0, nullptr);
  // Strips well below the smallest maximum request size.
  const int stride = int(image.bytesPerLine());
  const int rowsPerRequest = std::max(1, 200000 / stride);
  for (int y = 0; y < image.height(); y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, image.height() - y);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, uint16_t(image.width()),
                  uint16_t(rows), 0, int16_t(y), 0, uint8_t(depth), uint32_t(stride * rows),
                  image.constScanLine(y));
  }
  xcb_free_gc(connection_, gc);
  return true;
}

void X11NativeInterface::sync() {
  // A move of a window whose moves bring no notification is the one request that needs
  // no answer: once sent, the server carries it out in order. Waiting for a round trip
  // after each move of the ring would wake Qt's event reader each time. Whether nothing
  // else went out since the move shows in the sequence number of a request that does
  // nothing.
  const unsigned int move = std::exchange(onlyMove_, 0u);
  if (move != 0) {
    const unsigned int now = xcb_no_operation(connection_).sequence;
    if (now == move + 1) {
      xcb_flush(connection_);
      settled_ = now;
      return;
    }
  }
  const auto cookie = xcb_get_input_focus(connection_);
  std::free(xcb_get_input_focus_reply(connection_, cookie, nullptr));
  settled_ = cookie.sequence;
}

} // namespace platform
