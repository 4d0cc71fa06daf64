// Vidurara: a ring around the mouse pointer for presentations.
#include "X11NativeInterface.h"

#include "DevicePixels.h"
#include "X11CompositorWatch.h"
#include "X11InputMerge.h"
#include "X11InputReader.h"
#include "X11OverlaySurface.h"
#include "X11Reply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <signal.h>

namespace platform {

namespace {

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

// The one back end whose input thread ends with the application object, before the
// GUI thread's event loop, which hears of its states, goes.
X11NativeInterface *withInputThread = nullptr;
void endInputThread() {
  if (withInputThread)
    withInputThread->stopInputThread();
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
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  compositor_ = std::make_unique<X11CompositorWatch>(
      connection_, [this](bool running) { emit compositorChanged(running); });
  configureNotify_ = X11OverlaySurface::configureNotifyFilter();
  QCoreApplication::instance()->installNativeEventFilter(configureNotify_.get());
  reader_ = X11InputReader::start();
  if (reader_) {
    delivered_ = queryInput();
    connect(reader_.get(), &X11InputReader::statesQueued, this, &X11NativeInterface::deliverStates);
    withInputThread = this;
    qAddPostRoutine(endInputThread);
  }
}

X11NativeInterface::~X11NativeInterface() {
  stopInputThread();
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(configureNotify_.get());
}

void X11NativeInterface::stopInputThread() {
  if (withInputThread == this)
    withInputThread = nullptr;
  if (reader_)
    reader_->stop();
}

void X11NativeInterface::deliverStates() {
  if (!reader_)
    return;
  for (InputState s : reader_->takeStates()) {
    s.pointer = fromDevicePixels(s.pointer);
    if (s == delivered_)
      continue;
    delivered_ = s;
    emit inputChanged(s);
  }
}

void X11NativeInterface::forgetPresses() {
  if (reader_)
    reader_->forgetPresses();
}

std::optional<QPoint> X11NativeInterface::lastPointer() const {
  if (!reader_)
    return std::nullopt;
  return fromDevicePixels(reader_->lastSeen());
}

InputState X11NativeInterface::queryInput() {
  Freed<xcb_query_pointer_reply_t> reply{
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
  if (!reply)
    return {};
  InputState s = X11InputMerge::stateOf(QPoint(reply->root_x, reply->root_y), reply->mask);
  if (reader_)
    reader_->seen(s.pointer);
  s.pointer = fromDevicePixels(s.pointer);
  return s;
}

bool X11NativeInterface::compositorRunning() { return compositor_->running(); }

std::unique_ptr<OverlaySurface> X11NativeInterface::createOverlaySurface(QPoint at) {
  return X11OverlaySurface::create(*this, at);
}

} // namespace platform
