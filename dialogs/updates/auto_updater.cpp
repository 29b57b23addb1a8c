#include "dialogs/updates/auto_updater.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "common/json_file.h"
#include "common/print_line.h"
#include "common/private_files.h"
#include "common/qt_text.h"
#include "common/threads.h"
#include "dialogs/web_addresses.h"
#include "platform/xdg_dirs.h"

namespace vorlix::auto_updater {

namespace fs = std::filesystem;

QString VERSION_URL() { return web_addresses::current().version_manifest; }

namespace detail {

// The updater's lines carry the server's and the system's words (a reason phrase, a file
// name): written as visible text, so that none of them can start a line of its own.
void log_line(const QString& line) { common::print_line(common::visible_text(line)); }

}  // namespace detail

namespace {

using detail::log_line;

bool starts_with_https(const QString& url) { return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

// Called with the reply whenever it may have bytes to read, and once more after it finished;
// returns false to stop the transfer. It may throw: the transfer then ends with that error.
using DataSink = std::function<bool(QNetworkReply&)>;

enum class GetEnd { Complete, Stopped };

// The server closed the connection before the end of the body it announced.
struct ClosedEarly : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One GET of `url` on this thread's own manager and event loop: our user agent, no
// compressed encoding, redirects followed but never from https to plain http, and at most
// `wait_ms` of silence (the connection included) before it gives up. Throws with the reason
// on a network, TLS or HTTP status error; an error thrown by `sink` comes out unchanged.
// `poll`, when given, is asked every 100 ms whether to run `sink` without new data, so that
// a sink that watches a cancel flag sees it while the server is silent.
GetEnd run_get(const QString& url, int wait_ms, const DataSink& sink, const std::function<bool()>& poll = {}) {
  if (!QCoreApplication::instance()) fail(QStringLiteral("no application object"));
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid()) fail(QStringLiteral("invalid address"));

  QNetworkAccessManager nam;
  nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(USER_AGENT));
  request.setRawHeader("Accept-Encoding", "identity");
  request.setTransferTimeout(wait_ms);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(nam.get(request));
  // Qt keeps no more than this unread, so memory stays bounded whatever the body's size.
  reply->setReadBufferSize(4 * CHUNK_BYTES);

  QEventLoop loop;
  bool stopped = false;
  bool checked_status = false;
  std::exception_ptr failure;
  auto check_status = [&] {
    if (checked_status) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    const int code = status.toInt();
    // A redirect the manager follows; one it refuses ends with an error of its own.
    if (code >= 300 && code <= 399 && !reply->isFinished()) return;
    checked_status = true;
    if (code < 200 || code > 299)
      fail(QStringLiteral("HTTP Error %1: %2")
               .arg(code)
               .arg(QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())));
  };
  auto pump = [&] {
    if (stopped) return;
    try {
      check_status();
      if (!sink(*reply)) stopped = true;
    } catch (...) {
      failure = std::current_exception();
      stopped = true;
    }
    if (stopped) loop.quit();
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, pump);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer poll_timer;
  if (poll) {
    QObject::connect(&poll_timer, &QTimer::timeout, &loop, [&] {
      if (poll()) pump();
    });
    poll_timer.start(100);
  }
  if (!reply->isFinished()) loop.exec();
  poll_timer.stop();

  if (stopped) {
    reply->abort();
    if (failure) std::rethrow_exception(failure);
    return GetEnd::Stopped;
  }
  if (reply->error() == QNetworkReply::NoError) {
    check_status();
    // What arrived with the end of the reply.
    if (!sink(*reply)) return GetEnd::Stopped;
    return GetEnd::Complete;
  }
  if (reply->error() == QNetworkReply::OperationCanceledError)
    fail(QStringLiteral("timed out: no data for %1 s").arg(wait_ms / 1000.0));
  if (reply->error() != QNetworkReply::InsecureRedirectError) check_status();
  if (reply->error() == QNetworkReply::RemoteHostClosedError) throw ClosedEarly(reply->errorString().toStdString());
  fail(reply->errorString());
}

}  // namespace

// --- Manifest ---

std::optional<nlohmann::ordered_json> fetch_version_info(const FetchOptions& opts) {
  try {
    if (!starts_with_https(opts.url)) fail(QStringLiteral("the manifest address is not https"));
    QByteArray body;
    run_get(opts.url, opts.wait_ms, [&](QNetworkReply& reply) {
      while (reply.bytesAvailable() > 0) {
        body += reply.read(MAX_MANIFEST_BYTES + 1 - body.size());
        if (body.size() > MAX_MANIFEST_BYTES) fail(QStringLiteral("the manifest is larger than 1 MiB"));
      }
      return true;
    });
    if (body.startsWith("\xEF\xBB\xBF")) fail(QStringLiteral("the manifest begins with a byte-order mark"));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) fail(QStringLiteral("the manifest is not valid UTF-8"));
    nlohmann::ordered_json parsed;
    try {
      parsed = common::parse_json_bounded(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const std::exception& e) {
      fail(QString::fromUtf8(e.what()));
    }
    if (!parsed.is_object()) fail(QStringLiteral("the manifest is not a JSON object"));
    return parsed;
  } catch (...) {
    log_line(QStringLiteral("[UPDATER] Failed to fetch version info: ") + QString::fromUtf8(common::current_exception_message()));
    return std::nullopt;
  }
}

// --- Versions ---

std::strong_ordering VersionNumber::operator<=>(const VersionNumber& other) const {
  if (negative != other.negative) return negative ? std::strong_ordering::less : std::strong_ordering::greater;
  auto magnitude = digits.size() <=> other.digits.size();
  if (magnitude == 0) magnitude = digits.compare(other.digits) <=> 0;
  return negative ? 0 <=> magnitude : magnitude;
}

std::optional<std::vector<VersionNumber>> parse_version(const QString& text) {
  std::vector<VersionNumber> out;
  for (const QString& raw : text.trimmed().split(QLatin1Char('.'))) {
    const QString piece = raw.trimmed();
    VersionNumber n;
    qsizetype i = 0;
    if (i < piece.size() && (piece[i] == QLatin1Char('+') || piece[i] == QLatin1Char('-'))) {
      n.negative = piece[i] == QLatin1Char('-');
      ++i;
    }
    if (i == piece.size()) return std::nullopt;
    for (; i < piece.size(); ++i) {
      if (!piece[i].isDigit()) return std::nullopt;
      const int d = piece[i].digitValue();
      if (d < 0 || d > 9) return std::nullopt;
      if (d == 0 && n.digits.empty()) continue;
      n.digits.push_back(char('0' + d));
    }
    if (n.digits.empty()) {
      n.digits = "0";
      n.negative = false;
    }
    out.push_back(std::move(n));
  }
  return out;
}

bool compare_versions(const QString& current, const QString& latest) {
  try {
    auto cur = parse_version(current);
    auto lat = parse_version(latest);
    if (!cur || !lat) return false;
    const size_t n = std::max(cur->size(), lat->size());
    cur->resize(n, VersionNumber{false, "0"});
    lat->resize(n, VersionNumber{false, "0"});
    return *lat > *cur;
  } catch (...) {
    return false;
  }
}

bool compare_versions(const nlohmann::ordered_json& current, const nlohmann::ordered_json& latest) {
  if (!current.is_string() || !latest.is_string()) return false;
  return compare_versions(QString::fromStdString(current.get<std::string>()),
                          QString::fromStdString(latest.get<std::string>()));
}

// --- Download ---

fs::path updates_dir() {
  const auto cache = platform::xdg::cache_home();
  if (!cache) fail(QStringLiteral("no cache folder"));
  const fs::path base = *cache / "Vorlix";
  common::create_private_folders(base);
  const fs::path dir = base / "updates";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    fail(QStringLiteral("cannot make %1: %2").arg(QString::fromStdString(dir), QString::fromLocal8Bit(std::strerror(errno))));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    fail(QStringLiteral("%1 is not a private folder of this user").arg(QString::fromStdString(dir)));
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    fail(QStringLiteral("cannot make %1 private").arg(QString::fromStdString(dir)));
  return dir;
}

QString package_extension(const QString& download_url) {
  const QString name = QUrl(download_url).fileName();
  for (const char* ext : {".deb", ".rpm", ".tar.gz", ".AppImage"}) {
    if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive) && name.size() > qsizetype(std::strlen(ext)))
      return QString::fromLatin1(ext);
  }
  return QStringLiteral(".bin");
}

namespace {

QString errno_text() { return QString::fromLocal8Bit(std::strerror(errno)); }

// 12 lower-case hex digits from the system's secure random source.
QString random_hex12() {
  unsigned char bytes[6];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("no random source: ") + errno_text());
    }
    got += size_t(n);
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// The partial file: made new and private (never an existing file, never through a link),
// closed on every way out and deleted unless the download kept it.
struct PartialFile {
  fs::path path;
  int fd = -1;
  bool kept = false;

  ~PartialFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty() && !kept) ::unlink(path.c_str());
  }

  void create() {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const QString why = errno_text();
      path.clear();  // not ours: never delete what we did not make
      fail(QStringLiteral("cannot create the download file: ") + why);
    }
  }

  void append(const char* data, qsizetype size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size_t(size));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(QStringLiteral("cannot write the download file: ") + errno_text());
      }
      data += n;
      size -= n;
    }
  }

  QString sha256_hex() {
    if (::lseek(fd, 0, SEEK_SET) != 0) fail(QStringLiteral("cannot read the download file: ") + errno_text());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(HASH_BLOCK_BYTES, Qt::Uninitialized);
    for (;;) {
      const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(QStringLiteral("cannot read the download file: ") + errno_text());
      }
      if (n == 0) break;
      hash.addData(QByteArrayView(block.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
  }

  void close_file() {
    if (fd >= 0 && ::close(fd) != 0) {
      fd = -1;
      fail(QStringLiteral("cannot write the download file: ") + errno_text());
    }
    fd = -1;
  }
};

// Content-Length read as a whole number; blanks and a sign allowed, anything else throws.
std::int64_t content_length(const QByteArray& raw) {
  const QByteArray text = raw.trimmed();
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok, 10);
  if (!ok) fail(QStringLiteral("invalid Content-Length: ") + QString::fromLatin1(raw));
  return n;
}

}  // namespace

std::optional<fs::path> InstallerDownloader::download_installer(const QString& download_url, const Progress& progress,
                                                                const QString& expected_sha256,
                                                                const common::Event* cancel_event) {
  LAST_ERROR.clear();
  if (!starts_with_https(download_url)) {
    log_line(QStringLiteral("[UPDATER] Refusing non-HTTPS download URL"));
    LAST_ERROR = QString::fromLatin1(ERR_NOT_SECURE);
    return std::nullopt;
  }
  try {
    const QString name = QStringLiteral("Vorlix_Update_") + random_hex12() + package_extension(download_url);
    const fs::path dir = updates_dir();
    const fs::path installer = dir / name.toStdString();
    PartialFile part;
    part.path = dir / (name + QStringLiteral(".part")).toStdString();

    std::int64_t total = 0;
    std::int64_t done = 0;
    bool started = false;
    bool cancelled = false;
    auto cancel_set = [cancel_event] { return cancel_event && cancel_event->is_set(); };
    GetEnd end = GetEnd::Complete;
    try {
      end = run_get(
        download_url, wait_ms,
        [&](QNetworkReply& reply) {
          if (!started) {
            started = true;
            const QByteArray length = reply.rawHeader("Content-Length");
            if (!length.isNull()) total = content_length(length);
            part.create();
          }
          for (;;) {
            if (cancel_set()) {
              cancelled = true;
              return false;
            }
            if (reply.bytesAvailable() <= 0) return true;
            const QByteArray chunk = reply.read(CHUNK_BYTES);
            if (chunk.isEmpty()) return true;
            part.append(chunk.constData(), chunk.size());
            done += chunk.size();
            if (progress && total > 0) progress(done, total);
          }
        },
        cancel_set);
    } catch (const ClosedEarly&) {
      // Fewer bytes than announced: the length test below says so.
      if (total <= 0 || done >= total) throw;
    }
    if (cancelled || end == GetEnd::Stopped) {
      LAST_ERROR = QString::fromLatin1(ERR_CANCELLED);
      return std::nullopt;
    }
    if (total != 0 && done != total) {
      LAST_ERROR = QString::fromLatin1(ERR_CUT_SHORT);
      return std::nullopt;
    }
    const QString expected = expected_sha256.trimmed().toLower();
    if (expected.isEmpty() || part.sha256_hex() != expected) {
      log_line(QStringLiteral("[UPDATER] Installer hash mismatch - discarding download"));
      LAST_ERROR = QString::fromLatin1(ERR_HASH);
      return std::nullopt;
    }
    part.close_file();
    if (::rename(part.path.c_str(), installer.c_str()) != 0)
      fail(QStringLiteral("cannot rename the download file: ") + errno_text());
    part.kept = true;
    return installer;
  } catch (...) {
    log_line(QStringLiteral("[UPDATER] Download failed: ") + QString::fromUtf8(common::current_exception_message()));
    LAST_ERROR = QString::fromLatin1(ERR_GENERIC);
    return std::nullopt;
  }
}

}  // namespace vorlix::auto_updater
