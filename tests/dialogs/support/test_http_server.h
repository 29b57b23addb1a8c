// A small HTTP(S) server on 127.0.0.1 for the update tests, on a thread of its own so that
// the test thread may block in a request. Its certificate is made with the openssl tool when
// the first server starts and is trusted only where a TrustTestCertificate lives.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

namespace vorlix::testing {

struct HttpRequest {
  QByteArray method;
  QByteArray path;
  std::map<QByteArray, QByteArray> headers;  // names in lower case
};

struct HttpReply {
  int status = 200;
  QByteArray reason = "OK";
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The Content-Length header as sent: the body's length when unset; an empty text sends none.
  std::optional<QByteArray> content_length;
  int silent_ms = 0;  // nothing at all is sent for this long
  int drip_ms = 0;    // > 0: the body goes out one byte per drip_ms
};

// A 200 answer with `body`; a `status` answer; a 302 to `location`.
HttpReply ok_reply(const QByteArray& body);
HttpReply status_reply(int status, const QByteArray& reason, const QByteArray& body = {});
HttpReply redirect_reply(const QString& location);

class TestHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit TestHttpServer(bool tls = true, Handler handler = {});
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "https://127.0.0.1:<port>" + path (http for a plain server).
  QString url(const QString& path) const;
  // Replaces the handler; it runs on the server's thread.
  void set_handler(Handler handler);
  // Every request so far, in order.
  std::vector<HttpRequest> requests() const;

  // A handler that answers every request with `reply`.
  static Handler always(HttpReply reply);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// While it lives, TLS connections of this process trust the test servers' certificate.
class TrustTestCertificate {
 public:
  TrustTestCertificate();
  ~TrustTestCertificate();

 private:
  QSslConfiguration saved_;
};

}  // namespace vorlix::testing
