// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

class QTcpSocket;
class updateWindow;

// Accepts connections, encrypted with the given certificate and key when there is one.
class TlsCapableServer : public QTcpServer {
  Q_OBJECT
public:
  QSslCertificate certificate;
  QSslKey key;

protected:
  void incomingConnection(qintptr descriptor) override;
};

// A small HTTP server on 127.0.0.1 that answers every request the way it is told; over
// TLS when it is given a certificate and its key.
class FeedServer : public QObject {
  Q_OBJECT
public:
  enum Mode {
    Answer,      // status line, Content-Length, the body, then the connection closes
    NeverAnswer, // reads the request and stays silent
    CloseAtOnce, // closes the connection without answering
    Stream,      // no Content-Length: sends the body and keeps the connection open
    DeclareOnly, // declares the body's length, sends one byte and keeps the connection open
  };
  Q_ENUM(Mode)

  FeedServer();
  FeedServer(const QSslCertificate &certificate, const QSslKey &key);
  ~FeedServer() override;
  QUrl feedUrl() const;
  void serve(Mode mode, int status = 200, const QByteArray &body = QByteArray());
  // Request lines seen ("GET /Updates/vidurara.xml HTTP/1.1").
  QStringList requests() const { return requests_; }
  int openConnections() const { return connections_.size(); }

  // A loopback port on which nothing listens.
  static quint16 closedPort();

private:
  void accepted();
  void readRequest(QTcpSocket *socket);

  TlsCapableServer server_;
  Mode mode_ = Answer;
  int status_ = 200;
  QByteArray body_;
  QStringList requests_;
  QSet<QTcpSocket *> connections_;
  QHash<QTcpSocket *, QByteArray> pending_;
};

// A server on 127.0.0.1 in a thread of its own that answers one request with an endless
// chunked body, sent as fast as the client's side takes it, until the client goes or
// 256 MiB have gone. Apart from the test's event loop, so that it can outrun the client.
class ChunkedFlood {
public:
  ChunkedFlood();
  ~ChunkedFlood();
  QUrl feedUrl() const;
  // Bytes the system has taken from the server.
  qint64 sent() const { return sent_; }
  bool finished() const { return finished_; }

private:
  void serve();
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<qint64> sent_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Counts the X server's bell (XKB bell notifications) rung by any client of the display.
class BellCounter {
public:
  BellCounter();
  ~BellCounter();
  bool available() const { return display_ != nullptr; }
  // Bells rung since construction, as far as the server has processed them.
  int count();

private:
  void *display_ = nullptr;
  int eventBase_ = 0;
  int count_ = 0;
};

// What a message box or the offer dialog showed, and the update window behind it.
struct SeenBox {
  QString title;
  QString text;
  QString informativeText;
  // Texts of the box's labels that may be read as markup: none, for a feed's text.
  QStringList markupLabels;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons; // captions, sorted
  QString defaultButton;
  QString pressed;
  int bells = -1;      // bells rung before the box was seen; -1: not measurable
  QString updateLabel; // StaticText1 of the update window
  bool progressVisible = false;
  bool selfTestVisible = false;
  bool fitsScreen = false; // the whole box, frame included, lies on the screen
};

// Answers the real modal boxes from a timer, the way a user would: it records each box,
// then presses the next caption of `presses` (or the box's escape button when the list is
// used up). With `cancelAfterMs` set, it presses the update window's Cancel once that
// window has been up so long with no box. After `deadlineMs` it closes whatever is left
// so that a faulty check cannot hang the test.
class DialogAnswerer : public QObject {
  Q_OBJECT
public:
  explicit DialogAnswerer(BellCounter *bells, QStringList presses = {}, int cancelAfterMs = -1,
                          int deadlineMs = 15000);
  QList<SeenBox> seen;
  bool timedOut = false;
  bool cancelled = false;
  bool selfTestVisibleAtCancel = true;

private:
  void poll();
  BellCounter *bells_;
  QStringList presses_;
  int cancelAfterMs_;
  int deadlineMs_;
  int elapsedMs_ = 0;
  int idleMs_ = 0;
  QTimer timer_;
  QPointer<QMessageBox> current_;
};

// While one lives, every object whose name Qt sets to one of its internal "qt_..." names
// is renamed at once, as another Qt version might name it: a program that found its
// widgets by those names finds nothing.
class ForeignInternalNames : public QObject {
  Q_OBJECT
public:
  ForeignInternalNames();
  ~ForeignInternalNames() override;
  int renamed = 0;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

// The open update window, if any.
updateWindow *openUpdateWindow();
