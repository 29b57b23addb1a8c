/*
 * Answers HTTP and HTTPS requests on the loopback address from a worker thread with its own event
 * loop, so a test can block while it is served. The constructor starts the thread and waits on a
 * promise for the port the system chose. Each connection gathers bytes until the request header is
 * complete, logs the request, asks the current handler for a reply and sends it whole, late or
 * byte by byte. One mutex guards the handler and the log, which the test's thread and the worker
 * share.
 */
#include "dialogs/support/test_http_server.h"

#include <future>
#include <mutex>
#include <stdexcept>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QPointer>
#include <QTimer>

namespace vorlix::testing {

namespace {

struct Identity {
  QSslCertificate cert;
  QSslKey key;
};

// One key and self-signed certificate for 127.0.0.1 per test process.
const Identity& identity() {
  // The files vanish with the temporary folder when the lambda returns; the certificate and key
  // live on in memory. If the lambda throws, the static stays unset and the next call tries again.
  static const Identity id = [] {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const int rc = QProcess::execute(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
         cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (rc != 0) throw std::runtime_error("openssl could not make the test certificate");
    QFile kf(key), cf(cert);
    if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly))
      throw std::runtime_error("test certificate unreadable");
    Identity out{QSslCertificate(cf.readAll(), QSsl::Pem), QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem)};
    if (out.cert.isNull() || out.key.isNull()) throw std::runtime_error("test certificate not loaded");
    return out;
  }();
  return id;
}

}  // namespace

// `tls` must be set before the thread starts, because run() reads it without the lock.
struct TestHttpServer::Impl : QThread {
  bool tls = true;
  mutable std::mutex mu;
  Handler handler;
  std::vector<HttpRequest> log;
  quint16 port = 0;
  std::promise<quint16> ready;

  void run() override {
    std::unique_ptr<QTcpServer> server;
    if (tls) {
      auto ssl = std::make_unique<QSslServer>();
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      conf.setLocalCertificate(identity().cert);
      conf.setPrivateKey(identity().key);
      conf.setPeerVerifyMode(QSslSocket::VerifyNone);
      ssl->setSslConfiguration(conf);
      server = std::move(ssl);
    } else {
      server = std::make_unique<QTcpServer>();
    }
    if (!server->listen(QHostAddress::LocalHost, 0)) {
      // Port 0 stands for a failed listen; the constructor turns it into an exception.
      ready.set_value(0);
      return;
    }
    // The context object is the server, which lives on this thread, so the lambda runs here. The
    // QThread object itself belongs to the thread that created it.
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this, s = server.get()] {
      while (QTcpSocket* sock = s->nextPendingConnection()) accept(sock);
    });
    ready.set_value(server->serverPort());
    exec();
    // The sockets are children of the server, so those still open are deleted here too, on the
    // thread that owns them.
    server.reset();
  }

  void accept(QTcpSocket* sock) {
    struct Pending {
      QByteArray data;
      bool answered = false;
    };
    // Shared by all readyRead calls of one connection and freed with the socket.
    auto* buf = new Pending;
    QObject::connect(sock, &QObject::destroyed, [buf] { delete buf; });
    QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
    auto on_ready = [this, sock, buf] {
      if (buf->answered) return;
      buf->data += sock->readAll();
      const qsizetype end = buf->data.indexOf("\r\n\r\n");
      // A header may arrive in pieces: after "GET /a HTTP/1.1\r\nHo" there is no blank line yet,
      // so the bytes are kept for the next call.
      if (end < 0) return;
      HttpRequest req;
      const QList<QByteArray> lines = buf->data.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      req.method = first.value(0);
      req.path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
      }
      buf->answered = true;
      Handler h;
      {
        // The handler is copied under the lock but called outside it, so it may itself call
        // requests() or set_handler() without deadlock.
        std::lock_guard lock(mu);
        log.push_back(req);
        h = handler;
      }
      respond(sock, h ? h(req) : status_reply(404, "Not Found"));
    };
    QObject::connect(sock, &QTcpSocket::readyRead, sock, on_ready);
    // The request may have come with the end of the TLS handshake, before we listened.
    if (sock->bytesAvailable() > 0) on_ready();
  }

  static void respond(QTcpSocket* sock, const HttpReply& r) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
    for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    const QByteArray length = r.content_length.value_or(QByteArray::number(r.body.size()));
    if (!length.isEmpty()) head += "Content-Length: " + length + "\r\n";
    head += "Connection: close\r\n\r\n";
    QPointer<QTcpSocket> s(sock);
    auto send = [s, head, r] {
      if (!s) return;
      if (r.drip_ms <= 0) {
        s->write(head + r.body);
        s->disconnectFromHost();
        return;
      }
      s->write(head);
      auto* timer = new QTimer(s);
      // The position must outlast each tick, so it sits on the heap and goes with the timer, a
      // child of the socket.
      auto* at = new qsizetype(0);
      QObject::connect(timer, &QObject::destroyed, [at] { delete at; });
      QObject::connect(timer, &QTimer::timeout, s, [s, timer, at, body = r.body] {
        // With body "ab" and drip_ms 50, "a" goes out at about 50 ms, "b" at about 100 ms, and
        // that same tick closes the connection. An empty body closes on the first tick.
        if (*at < body.size()) s->write(body.mid((*at)++, 1));
        if (*at >= body.size()) {
          timer->stop();
          s->disconnectFromHost();
        }
      });
      timer->start(r.drip_ms);
    };
    if (r.silent_ms > 0)
      QTimer::singleShot(r.silent_ms, sock, send);
    else
      send();
  }
};

HttpReply ok_reply(const QByteArray& body) {
  HttpReply r;
  r.body = body;
  return r;
}

HttpReply status_reply(int status, const QByteArray& reason, const QByteArray& body) {
  HttpReply r;
  r.status = status;
  r.reason = reason;
  r.body = body;
  return r;
}

HttpReply redirect_reply(const QString& location) {
  HttpReply r = status_reply(302, "Found");
  r.headers = {{"Location", location.toLatin1()}};
  return r;
}

TestHttpServer::TestHttpServer(bool tls, Handler handler) : impl_(std::make_unique<Impl>()) {
  // Making the certificate here lets a failure reach the caller as an exception instead of
  // escaping from the worker thread.
  if (tls) identity();
  impl_->tls = tls;
  impl_->handler = std::move(handler);
  auto port = impl_->ready.get_future();
  impl_->start();
  impl_->port = port.get();
  if (impl_->port == 0) throw std::runtime_error("test server could not listen");
}

TestHttpServer::~TestHttpServer() {
  impl_->quit();
  impl_->wait();
}

// The path goes in last, so a "%20" in it is not taken for a place marker. It is appended as given
// and needs its own leading slash.
QString TestHttpServer::url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3")
      .arg(impl_->tls ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(impl_->port)
      .arg(path);
}

void TestHttpServer::set_handler(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(handler);
}

std::vector<HttpRequest> TestHttpServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

TestHttpServer::Handler TestHttpServer::always(HttpReply reply) {
  return [reply](const HttpRequest&) { return reply; };
}

// Nested objects must end in reverse order, since each puts back the default configuration it
// found.
TrustTestCertificate::TrustTestCertificate() : saved_(QSslConfiguration::defaultConfiguration()) {
  QSslConfiguration conf = saved_;
  conf.addCaCertificate(identity().cert);
  QSslConfiguration::setDefaultConfiguration(conf);
}

TrustTestCertificate::~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }

}  // namespace vorlix::testing
