// The Socials menu's "Discord" entry: the community invite, read afresh at every choice.
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "dialogs/web_addresses.h"
#include "main_window/community_invite.h"
#include "main_window/main_window.h"
#include "platform/shell.h"

namespace vorlix::vorlix_gui_qt {

namespace community_invite {

// Downloads a short text holding an invite link and opens it, with the build's fixed community
// address as the answer to every failed fetch. A non-empty discord_invite_url takes precedence
// over LIVE_URL(); with neither, no request is made. The fetch blocks its caller in a local event
// loop until the reply finishes, grows too large or runs out of time.
QString LIVE_URL() { return web_addresses::current().community_file; }
QString fallback() { return web_addresses::current().community; }

QString fetch_invite(const QString& url, int timeout_ms) {
  if (!QCoreApplication::instance()) return fallback();
  QNetworkAccessManager nam;
  // Redirects are followed, but never from https down to plain http.
  nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(timeout_ms);
  // Declared after nam so that it is destroyed first; the manager would otherwise delete its reply
  // before this pointer did.
  std::unique_ptr<QNetworkReply> reply(nam.get(request));

  QByteArray body;
  bool too_large = false;
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    // Reads at most one byte past the limit, which tells a body of exactly MAX_BYTES, accepted,
    // from a longer one.
    body += reply->read(MAX_BYTES + 1 - body.size());
    if (body.size() > MAX_BYTES) {
      too_large = true;
      loop.quit();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(timeout_ms);
  // A reply that has already finished sends no further signal, and the loop would sit until the
  // deadline.
  if (!reply->isFinished()) loop.exec();
  if (too_large || !reply->isFinished()) {
    reply->abort();
    return fallback();
  }
  if (reply->error() != QNetworkReply::NoError) return fallback();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299) return fallback();
  body += reply->read(MAX_BYTES + 1 - body.size());
  if (body.size() > MAX_BYTES) return fallback();

  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // Converting to QString is what runs the decoder, so hasError means something only after this
  // line.
  const QString text = QString(utf8.decode(body)).trimmed();
  if (utf8.hasError()) return fallback();
  return text.startsWith(QLatin1String("https://"), Qt::CaseSensitive) ? text : fallback();
}

}  // namespace community_invite

void MainWindow::_open_discord() {
  const QString source = discord_invite_url.isEmpty() ? community_invite::LIVE_URL() : discord_invite_url;
  const QString invite = source.isEmpty() ? community_invite::fallback() : community_invite::fetch_invite(source);
  // What the browser makes of it is not examined: no message, no line.
  if (!invite.isEmpty()) platform::shell::open_url(invite);
}

}  // namespace vorlix::vorlix_gui_qt
