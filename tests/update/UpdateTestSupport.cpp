// Vidurara: a ring around the mouse pointer for presentations.
#include "UpdateTestSupport.h"

#include "SingleInstance.h"
#include "TestSupport.h"
#include "selfTest.h"
#include "updateWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWindow>

#include <algorithm>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef VIDURARA_HAVE_XLIB
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

void TlsCapableServer::incomingConnection(qintptr descriptor) {
  if (certificate.isNull()) {
    QTcpServer::incomingConnection(descriptor);
    return;
  }
  auto *socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  socket->setLocalCertificate(certificate);
  socket->setPrivateKey(key);
  socket->startServerEncryption();
  addPendingConnection(socket);
}

FeedServer::FeedServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &FeedServer::accepted);
}

FeedServer::FeedServer(const QSslCertificate &certificate, const QSslKey &key) {
  server_.certificate = certificate;
  server_.key = key;
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &FeedServer::accepted);
}

FeedServer::~FeedServer() {
  // Connections still open must not report back into a half-destroyed server.
  for (QTcpSocket *socket : std::as_const(connections_)) {
    socket->disconnect(this);
    delete socket;
  }
  connections_.clear();
}

QUrl FeedServer::feedUrl() const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2/Updates/vidurara.xml")
                  .arg(server_.certificate.isNull() ? "http" : "https")
                  .arg(server_.serverPort()));
}

void FeedServer::serve(Mode mode, int status, const QByteArray &body) {
  mode_ = mode;
  status_ = status;
  body_ = body;
  requests_.clear();
}

quint16 FeedServer::closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

void FeedServer::accepted() {
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    connections_.insert(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      connections_.remove(socket);
      pending_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FeedServer::readRequest(QTcpSocket *socket) {
  QByteArray &request = pending_[socket];
  request += socket->readAll();
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end < 0)
    return;
  requests_ << QString::fromLatin1(request.left(request.indexOf("\r\n")));
  pending_.remove(socket);
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

  const QByteArray statusLine = "HTTP/1.1 " + QByteArray::number(status_) + " Status\r\n";
  switch (mode_) {
  case Answer:
    socket->write(statusLine + "Content-Type: text/xml\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
    socket->disconnectFromHost();
    break;
  case NeverAnswer:
    break;
  case CloseAtOnce:
    socket->disconnectFromHost();
    break;
  case Stream:
    socket->write(statusLine + "Content-Type: text/xml\r\nConnection: close\r\n\r\n" + body_);
    break;
  case DeclareOnly:
    socket->write(statusLine +
                  "Content-Type: text/xml\r\nContent-Length: " + QByteArray::number(body_.size()) +
                  "\r\nConnection: close\r\n\r\n" + body_.left(1));
    break;
  }
}

ChunkedFlood::ChunkedFlood() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ChunkedFlood::~ChunkedFlood() {
  // Wakes a thread still waiting in accept().
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable())
    thread_.join();
  ::close(listener_);
}

QUrl ChunkedFlood::feedUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1/Updates/vidurara.xml").arg(port_));
}

void ChunkedFlood::serve() {
  const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) {
    finished_ = true;
    return;
  }
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n <= 0)
      break;
    request.append(buffer, std::size_t(n));
  }
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string body(64 * 1024, 'x');
  const std::string chunk = "10000\r\n" + body + "\r\n";
  bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
  while (ok && sent_ < (qint64(256) << 20)) {
    const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    ok = n > 0;
    if (ok)
      sent_ += n;
  }
  ::close(client);
  finished_ = true;
}

#ifdef VIDURARA_HAVE_XLIB
BellCounter::BellCounter() {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return;
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &eventBase_, &error, &major, &minor) ||
      !XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
    XCloseDisplay(display);
    return;
  }
  XSync(display, False);
  display_ = display;
}

BellCounter::~BellCounter() {
  if (display_)
    XCloseDisplay(static_cast<Display *>(display_));
}

int BellCounter::count() {
  if (!display_)
    return -1;
  Display *display = static_cast<Display *>(display_);
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == eventBase_ &&
        reinterpret_cast<XkbEvent *>(&event)->any.xkb_type == XkbBellNotify)
      ++count_;
  }
  return count_;
}
#else
BellCounter::BellCounter() = default;
BellCounter::~BellCounter() = default;
int BellCounter::count() { return -1; }
#endif

updateWindow *openUpdateWindow() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *window = qobject_cast<updateWindow *>(widget); window && window->isVisible())
      return window;
  return nullptr;
}

DialogAnswerer::DialogAnswerer(BellCounter *bells, QStringList presses, int cancelAfterMs,
                               int deadlineMs)
    : bells_(bells), presses_(std::move(presses)), cancelAfterMs_(cancelAfterMs),
      deadlineMs_(deadlineMs) {
  timer_.setInterval(20);
  connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
  timer_.start();
}

void DialogAnswerer::poll() {
  elapsedMs_ += timer_.interval();
  auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
  // Looked at once the window manager has framed and placed it, as a user would see it.
  if (box && box != current_ && box->isVisible() && box->windowHandle() &&
      box->windowHandle()->isExposed()) {
    current_ = box;
    idleMs_ = 0;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.informativeText = box->informativeText();
    for (const QLabel *label : box->findChildren<QLabel *>())
      if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
        s.markupLabels << label->text();
    s.icon = box->icon();
    for (const QAbstractButton *button : box->buttons())
      s.buttons << button->text().remove(QLatin1Char('&'));
    std::sort(s.buttons.begin(), s.buttons.end());
    if (box->defaultButton())
      s.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
    s.bells = bells_ ? bells_->count() : -1;
    if (const QScreen *screen = box->screen())
      s.fitsScreen = screen->geometry().contains(box->frameGeometry());
    if (const updateWindow *window = openUpdateWindow()) {
      s.updateLabel = window->StaticText1->text();
      s.progressVisible = window->ProgressBar1->isVisible();
    }
    const selfTest *checkWindow = SingleInstance<selfTest>::find();
    s.selfTestVisible = checkWindow && checkWindow->isVisible();

    QAbstractButton *press = box->escapeButton();
    if (!presses_.isEmpty()) {
      const QString caption = presses_.takeFirst();
      press = nullptr;
      for (QAbstractButton *button : box->buttons())
        if (button->text().remove(QLatin1Char('&')) == caption)
          press = button;
    }
    s.pressed = press ? press->text().remove(QLatin1Char('&')) : QString();
    seen << s;
    // Answered a moment after it shows, as a person's answer comes.
    if (press)
      QTimer::singleShot(50, press, [press] { press->click(); });
    else
      QTimer::singleShot(50, box, [box] { box->reject(); });
    return;
  }
  if (!box)
    idleMs_ += timer_.interval();
  if (cancelAfterMs_ >= 0 && !cancelled && idleMs_ >= cancelAfterMs_) {
    if (updateWindow *window = openUpdateWindow()) {
      const selfTest *checkWindow = SingleInstance<selfTest>::find();
      selfTestVisibleAtCancel = checkWindow && checkWindow->isVisible();
      cancelled = true;
      window->PushButton1->click();
    }
  }
  if (elapsedMs_ >= deadlineMs_ && !timedOut) {
    timedOut = true;
    if (box)
      box->reject();
    if (updateWindow *window = openUpdateWindow())
      window->close();
  }
}

ForeignInternalNames::ForeignInternalNames() { qApp->installEventFilter(this); }
ForeignInternalNames::~ForeignInternalNames() { qApp->removeEventFilter(this); }

bool ForeignInternalNames::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::ChildAdded) {
    QObject *child = static_cast<QChildEvent *>(event)->child();
    const auto rename = [this, child](const QString &name) {
      if (name.startsWith(QLatin1String("qt_"))) {
        ++renamed;
        child->setObjectName(QStringLiteral("renamed") + name.mid(2));
      }
    };
    // A child may be named before it gets its parent, or, while still being built, after.
    rename(child->objectName());
    connect(child, &QObject::objectNameChanged, this, rename);
  }
  return QObject::eventFilter(watched, event);
}
