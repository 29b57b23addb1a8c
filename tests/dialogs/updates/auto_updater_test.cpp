// The update service against a local HTTPS server: the manifest fetch and its failures, the
// version comparison, the package download with its length and digest checks, cancellation
// and clean-up, and the hand-over to the desktop's opener.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <utility>
#include <thread>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QString>

#include "app/support/saved_env.h"
#include "dialogs/updates/auto_updater.h"
#include "dialogs/support/test_http_server.h"

namespace au = vorlix::auto_updater;
namespace fs = std::filesystem;
using vorlix::testing::HttpReply;
using vorlix::testing::HttpRequest;
using vorlix::testing::ok_reply;
using vorlix::testing::redirect_reply;
using vorlix::testing::status_reply;
using vorlix::testing::TestHttpServer;
using vorlix::testing::TrustTestCertificate;

namespace {

// Lists every entry by bare name, partial files and folders included, so a test can tell what a
// download left behind. The iterator throws when the folder does not exist.
std::vector<std::string> updates_files() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(au::updates_dir())) out.push_back(e.path().filename().string());
  return out;
}

// Lower-case hex, 64 characters: the plain form of the digest that the download tests pass in or
// deliberately distort.
QString sha256_of(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Base of the network tests: an HTTPS server whose certificate is trusted for as long as the
// fixture lives. Each test gets a fresh fixture, so the recorded requests start empty.
class UpdaterNet : public ::testing::Test {
 protected:
  // The updates folder is shared by all tests of the process. Emptying it first lets a test
  // compare the folder's whole content, whatever an earlier test left there.
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(au::updates_dir())) fs::remove_all(e.path());
  }

  TrustTestCertificate trust;
  TestHttpServer server;

  // The manifest fetched from the server's /version.json, the log line captured.
  std::optional<nlohmann::ordered_json> fetch(const HttpReply& reply, std::string* out = nullptr, int wait_ms = 800) {
    // Replaces the handler on every call, so one test can fetch several different replies from the
    // same server and address.
    server.set_handler(TestHttpServer::always(reply));
    ::testing::internal::CaptureStdout();
    // The default wait of 800 ms replaces the service's own 8 s, which keeps the timeout cases
    // short.
    auto r = au::fetch_version_info({.url = server.url("/version.json"), .wait_ms = wait_ms});
    const std::string text = ::testing::internal::GetCapturedStdout();
    // Passing `out` means the caller examines the log itself, as the failure tests do. Without it,
    // an empty result is reported here along with the captured log line.
    if (out) *out = text;
    else if (!r) ADD_FAILURE() << text;  // a fetch meant to succeed: why it did not
    return r;
  }
};

}  // namespace

TEST(CompareVersions, WorkedResultsAndMalformedVersions) {
  // `newer` is the expected answer to "is `latest` above `current`?"; equal, older and malformed
  // versions all give false.
  struct Case {
    const char* current;
    const char* latest;
    bool newer;
  };
  // Parts compare as numbers, not as text: 1.9 is below 1.10 although "9" sorts after "1". Missing
  // parts count as zero, so 1.2 equals 1.2.0. Blanks around a part and a leading plus are
  // accepted, while "v1", "-rc1" and an empty part make the version malformed. The 23-digit parts
  // exceed 64 bits and must neither overflow nor be refused.
  for (const Case& c : std::vector<Case>{{"1.2.1", "1.2.2", true},
                                         {"1.2.1", "1.2.1", false},
                                         {"1.2", "1.2.0", false},
                                         {"1.9", "1.10", true},
                                         {"1.2.1", "1.3", true},
                                         {"2.0", "1.9.9", false},
                                         {"1.2.1", "", false},
                                         {"1.2.1", "v1.3", false},
                                         {"1.2.1-beta", "1.3", false},
                                         {"1.2.1", "1.3.0-rc1", false},
                                         {"1.2.1", "1.2.1.0", false},
                                         {"1.2.1", "1..3", false},
                                         {"1.2.1", "1.3.", false},
                                         {" 1.2.1 ", " 1 . 3 ", true},
                                         {"1.2.1", "1.+3", true},
                                         {"1.2.1", "1.-3", false},
                                         {"1.2.1", "1.99999999999999999999999", true},
                                         {"1.99999999999999999999999", "1.99999999999999999999998", false}}) {
    EXPECT_EQ(au::compare_versions(QString::fromLatin1(c.current), QString::fromLatin1(c.latest)), c.newer)
        << c.current << " -> " << c.latest;
  }
  // A value that is not a text is never newer.
  EXPECT_FALSE(au::compare_versions(nlohmann::ordered_json("1.2.1"), nlohmann::ordered_json(2)));
  // JSON null, the value a manifest may carry in place of a version, is handled like any other
  // value that is not a text.
  EXPECT_FALSE(au::compare_versions(nlohmann::ordered_json("1.2.1"), nlohmann::ordered_json()));
  EXPECT_TRUE(au::compare_versions(nlohmann::ordered_json("1.2.1"), nlohmann::ordered_json("1.2.2")));
}

TEST_F(UpdaterNet, ManifestKeepsKeyOrderAndSendsOurHeaders) {
  // The keys are in neither rising nor falling order. A container that sorts them would return
  // 1.1.0, 1.2.0, 1.3.0 and fail the comparison below.
  const auto info = fetch(ok_reply(R"({"latest_version":"1.3.0","changelogs":{"1.3.0":"a","1.1.0":"b","1.2.0":"c"}})"));
  ASSERT_TRUE(info);
  std::vector<std::string> keys;
  for (const auto& [k, v] : (*info)["changelogs"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"1.3.0", "1.1.0", "1.2.0"}));
  ASSERT_EQ(server.requests().size(), 1u);
  const HttpRequest req = server.requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/version.json");
  EXPECT_EQ(req.headers.at("user-agent"), "Vorlix-Updater");
  // "identity" asks the server not to compress the body, so the bytes received are the document
  // itself.
  EXPECT_EQ(req.headers.at("accept-encoding"), "identity");
}

// `got` is written on the worker and read here only after join has reported the thread's end; that
// order is what makes the unlocked access valid.
TEST_F(UpdaterNet, FetchRunsOnAPlainWorkerThread) {
  server.set_handler(TestHttpServer::always(ok_reply(R"({"latest_version":"1.3.0"})")));
  std::optional<nlohmann::ordered_json> got;
  auto worker = vorlix::common::start_thread("test-fetch", [&] {
    got = au::fetch_version_info({.url = server.url("/version.json")});
  });
  ASSERT_TRUE(worker->join(20.0));
  ASSERT_TRUE(got);
  EXPECT_TRUE(au::compare_versions(QStringLiteral("1.2.1"), QString::fromStdString((*got)["latest_version"])));
}

TEST_F(UpdaterNet, ManifestFailuresGiveNothingAndOneLogLine) {
  struct Case {
    const char* what;
    HttpReply reply;
  };
  // The cases fail at different stages: the status, the decoding, the parsing, the size limit, and
  // last the shape. A list, a number and null are valid JSON, but a manifest has to be an object.
  const std::vector<Case> cases{
      {"404", status_reply(404, "Not Found", "{}")},
      {"500", status_reply(500, "Internal Server Error", "{}")},
      {"not JSON", ok_reply("<html>hello</html>")},
      {"byte-order mark", ok_reply("\xEF\xBB\xBF{\"latest_version\":\"1.3\"}")},
      {"invalid UTF-8", ok_reply("{\"latest_version\":\"1.\xff\"}")},
      {"2 MiB", ok_reply("{\"pad\":\"" + QByteArray(2 << 20, 'x') + "\"}")},
      {"a list", ok_reply("[1,2,3]")},
      {"a number", ok_reply("42")},
      {"JSON null", ok_reply("null")},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(fetch(c.reply, &out)) << c.what;
    EXPECT_TRUE(out.starts_with("[UPDATER] Failed to fetch version info: ")) << c.what << ": " << out;
    // Exactly one newline: whatever the cause, a failure takes up a single line of the log, even
    // when the parser's or server's message is long.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": " << out;
  }
  // The server's reason phrase is its own words: they reach the line as visible text, so a
  // terminal's control sequence in them is shown, never run.
  std::string out;
  // The phrase holds an escape sequence that clears the screen and another that sets the window
  // title, ended by the bell character. Neither the escape byte nor the bell may reach the output,
  // while the readable words on both sides must survive.
  EXPECT_FALSE(fetch(status_reply(503, "Busy \x1b[2J\x1b]0;owned\x07 now", "{}"), &out));
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  EXPECT_NE(out.find("HTTP Error 503: Busy "), std::string::npos) << out;
  EXPECT_NE(out.find(" now"), std::string::npos) << out;
  // A body of exactly 1 MiB is still read.
  const QByteArray head = "{\"pad\":\"";
  // The 8 bytes of `head`, the filler and the 2 closing bytes add up to the limit: 8 + 1048566 + 2
  // = 1048576. The 2 MiB case above is the refused counterpart.
  EXPECT_TRUE(fetch(ok_reply(head + QByteArray((1 << 20) - head.size() - 2, 'x') + "\"}")));
}

TEST_F(UpdaterNet, ManifestWaitIsPerDataNotPerTransfer) {
  // Scaled down from 8 s: a byte every 500 ms against an 800 ms wait is never cut off.
  HttpReply drip = ok_reply("{ }");
  // Three bytes with 500 ms between them need at least 1000 ms, longer than the 800 ms wait. A
  // limit on the whole transfer would therefore fail here, while one that restarts with each piece
  // of data does not.
  drip.drip_ms = 500;
  EXPECT_TRUE(fetch(drip));
  HttpReply silent = ok_reply("{}");
  // Silence of 1200 ms exceeds the 800 ms wait, so this fetch has to give up before the reply
  // comes.
  silent.silent_ms = 1200;
  std::string out;
  EXPECT_FALSE(fetch(silent, &out));
  EXPECT_NE(out.find("timed out"), std::string::npos) << out;
  // The tests above run on shortened waits, so the real default is pinned separately, both as the
  // constant and as what a caller gets without naming a wait.
  EXPECT_EQ(au::MANIFEST_WAIT_MS, 8000);
  EXPECT_EQ(au::FetchOptions{}.wait_ms, 8000);
}

TEST_F(UpdaterNet, RedirectsStayOnHttps) {
  // The plain server offers version 9, a perfectly usable manifest. Its empty request list shows
  // that the redirect was refused before anything was asked of it, not that its answer was
  // discarded.
  TestHttpServer plain(false, TestHttpServer::always(ok_reply("{\"latest_version\":\"9\"}")));
  TestHttpServer other(true, TestHttpServer::always(ok_reply("{\"latest_version\":\"2.0\"}")));
  std::string out;
  EXPECT_FALSE(fetch(redirect_reply(plain.url("/version.json")), &out));
  EXPECT_NE(out.find("Insecure redirect"), std::string::npos) << out;
  EXPECT_TRUE(plain.requests().empty());
  // A redirect as such is allowed: the second HTTPS server is another address, and its 2.0 arrives
  // as the result.
  const auto info = fetch(redirect_reply(other.url("/version.json")));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["latest_version"], "2.0");
}

// Uses no fixture, because UpdaterNet would install the trusted certificate before the first
// fetch.
TEST(UpdaterTrust, UntrustedCertificateFails) {
  TestHttpServer server(true, TestHttpServer::always(ok_reply("{}")));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(au::fetch_version_info({.url = server.url("/version.json")}));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("[UPDATER] Failed to fetch version info: "), std::string::npos);
  {
    // Trust lasts only for this scope. The same address fails before it, succeeds inside it and
    // fails again afterwards, so an earlier success must not carry over to a later connection.
    TrustTestCertificate trust;
    EXPECT_TRUE(au::fetch_version_info({.url = server.url("/version.json")}));
  }
  EXPECT_FALSE(au::fetch_version_info({.url = server.url("/version.json")}));
}

// --- Download ---

namespace {

// 8 + 300000 = 300008 bytes. At 64 KiB a chunk that takes at least five reads (four give 262144),
// enough for the progress checks to see several steps.
const QByteArray kPackage = QByteArray("!<arch>\n") + QByteArray(300000, 'p');

// Adds one downloader per test. Its LAST_ERROR outlives a call, so tests with several downloads
// can check that each result replaces the one before.
class DownloadNet : public UpdaterNet {
 protected:
  au::InstallerDownloader dl;

  // The digest comes right after the reply because every test has to choose one; the downloader
  // itself takes the progress callback before the digest.
  std::optional<fs::path> download(const HttpReply& reply, const QString& digest, const QString& path = "/Vorlix.deb",
                                   const au::InstallerDownloader::Progress& progress = {},
                                   const vorlix::common::Event* cancel = nullptr) {
    server.set_handler(TestHttpServer::always(reply));
    return dl.download_installer(server.url(path), progress, digest, cancel);
  }
};

}  // namespace

TEST_F(DownloadNet, AddressTestRefusesWithoutRequestOrFile) {
  // The digest passed is a valid one, so the address alone causes the refusal. The entry with a
  // leading blank shows that the address is not trimmed before its scheme is examined.
  for (const char* url : {"http://127.0.0.1/x.deb", "", " https://127.0.0.1/x.deb", "ftp://x"}) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(dl.download_installer(QString::fromLatin1(url), {}, sha256_of(kPackage)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[UPDATER] Refusing non-HTTPS download URL\n");
    EXPECT_EQ(dl.LAST_ERROR, au::ERR_NOT_SECURE);
  }
  // Checked before the accepted download below, which adds both a request and a file.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(updates_files().empty());
  // The scheme in capitals is accepted; the request uses the address as given.
  server.set_handler(TestHttpServer::always(ok_reply(kPackage)));
  const auto got = dl.download_installer(server.url("/pkg/Vorlix.deb").replace("https://", "HTTPS://"), {},
                                         sha256_of(kPackage));
  ASSERT_TRUE(got);
  EXPECT_EQ(server.requests().at(0).headers.at("user-agent"), "Vorlix-Updater");
}

TEST_F(DownloadNet, VerifiedPackageIsPrivateAndNamedByUs) {
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  // The address tries to steer the target with "..", a foreign folder and an encoded blank. Only
  // its extension may influence the local name; folder and stem are the updater's own.
  const auto got = download(ok_reply(kPackage), sha256_of(kPackage), "/../etc/evil%20name.AppImage",
                            [&](std::int64_t d, std::int64_t t) { calls.emplace_back(d, t); });
  ASSERT_TRUE(got) << dl.LAST_ERROR.toStdString();
  EXPECT_EQ(got->parent_path(), au::updates_dir());
  const std::string name = got->filename().string();
  EXPECT_TRUE(name.starts_with("Vorlix_Update_")) << name;
  // 14 characters of prefix, 12 that vary and 9 of extension make 35.
  EXPECT_EQ(name.size(), std::string("Vorlix_Update_").size() + 12 + std::string(".AppImage").size()) << name;
  EXPECT_TRUE(name.ends_with(".AppImage"));
  // The package is the only entry, so the partial file it was written to is gone as well.
  EXPECT_EQ(updates_files(), std::vector<std::string>{name});
  struct stat st {};
  ASSERT_EQ(::stat(got->c_str(), &st), 0);
  // Owner may read and write, nobody else anything, and no execute bit: a downloaded AppImage is
  // not runnable as it lies there. The folder's 0700 keeps other users from even listing it.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(au::updates_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  EXPECT_EQ(fs::file_size(*got), std::uintmax_t(kPackage.size()));
  // One progress call per 64 KiB chunk at most, counts rising to the total.
  ASSERT_FALSE(calls.empty());
  // The last report must be (300008, 300008), so a progress bar driven by it ends full.
  EXPECT_EQ(calls.back(), std::make_pair(std::int64_t(kPackage.size()), std::int64_t(kPackage.size())));
  for (size_t i = 1; i < calls.size(); ++i) {
    // Strictly rising: a report without new bytes would fail, as would a count that falls back.
    EXPECT_GT(calls[i].first, calls[i - 1].first);
    EXPECT_LE(calls[i].first - calls[i - 1].first, au::CHUNK_BYTES);
  }
  EXPECT_TRUE(dl.LAST_ERROR.isEmpty());
}

TEST_F(DownloadNet, LengthAndDigestChecks) {
  struct Case {
    const char* what;
    HttpReply reply;
    QString digest;
    const char* error;  // nullptr: success
  };
  HttpReply no_length = ok_reply(kPackage);
  no_length.content_length = QByteArray();
  HttpReply zero_length = ok_reply(QByteArray());
  HttpReply longer = ok_reply(kPackage);
  // Announces 301008 bytes but sends 300008. The missing 1000 have to be noticed from the length,
  // since the digest of what did arrive is correct.
  longer.content_length = QByteArray::number(kPackage.size() + 1000);
  HttpReply bad_length = ok_reply(kPackage);
  // Starts with digits on purpose: the value has to be refused as a whole, not read as 12.
  bad_length.content_length = "12abc";
  const QString good = sha256_of(kPackage);
  // A missing length or a length of 0 is no error, as the digest still decides. The digest is
  // compared without regard to case or surrounding blanks, but an empty or blank one counts as a
  // mismatch and never as "nothing to check".
  const std::vector<Case> cases{
      {"no Content-Length", no_length, good, nullptr},
      {"Content-Length 0", zero_length, sha256_of(QByteArray()), nullptr},
      {"digest in capitals with a line end", ok_reply(kPackage), "  " + good.toUpper() + "\r\n", nullptr},
      {"Content-Length above the body", longer, good, au::ERR_CUT_SHORT},
      {"wrong digest", ok_reply(kPackage), sha256_of("other"), au::ERR_HASH},
      {"empty digest", ok_reply(kPackage), QString(), au::ERR_HASH},
      {"blank digest", ok_reply(kPackage), QStringLiteral(" \n"), au::ERR_HASH},
      {"404", status_reply(404, "Not Found", "nope"), good, au::ERR_GENERIC},
      {"Content-Length not a number", bad_length, good, au::ERR_GENERIC},
  };
  for (const Case& c : cases) {
    // Successful cases leave their package in the folder, so each case is measured against the
    // listing taken just before it and not against an empty folder.
    const auto before = updates_files();
    ::testing::internal::CaptureStdout();
    const auto got = download(c.reply, c.digest);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (!c.error) {
      ASSERT_TRUE(got) << c.what << ": " << dl.LAST_ERROR.toStdString() << out;
      EXPECT_TRUE(dl.LAST_ERROR.isEmpty()) << c.what;
      EXPECT_EQ(updates_files().size(), before.size() + 1) << c.what;
    } else {
      EXPECT_FALSE(got) << c.what;
      EXPECT_EQ(dl.LAST_ERROR.toStdString(), c.error) << c.what << out;
      EXPECT_EQ(updates_files(), before) << c.what;  // nothing left behind, no partial file
    }
    // A mismatch has a fixed log line of its own, whereas the generic failures below share only a
    // prefix and add their cause.
    if (c.error == au::ERR_HASH) {
      EXPECT_EQ(out, "[UPDATER] Installer hash mismatch - discarding download\n") << c.what;
    }
    if (c.error == au::ERR_GENERIC) {
      EXPECT_TRUE(out.starts_with("[UPDATER] Download failed: ")) << c.what << out;
    }
  }
}

TEST_F(DownloadNet, WithoutSizeNoProgressIsReported) {
  HttpReply no_length = ok_reply(kPackage);
  no_length.content_length = QByteArray();
  int calls = 0;
  ASSERT_TRUE(download(no_length, sha256_of(kPackage), "/x.deb", [&](std::int64_t, std::int64_t) { ++calls; }));
  // The download succeeds, yet the callback never runs: with no total there is no fraction to
  // show, and a caller must not count on at least one call.
  EXPECT_EQ(calls, 0);
}

TEST_F(DownloadNet, CancelBeforeOrDuringTheTransferLeavesNothing) {
  vorlix::common::Event cancel;
  // Already set when the call starts, so the correct reply and digest cannot turn the result into
  // a success.
  cancel.set();
  EXPECT_FALSE(download(ok_reply(kPackage), sha256_of(kPackage), "/x.deb", {}, &cancel));
  EXPECT_EQ(dl.LAST_ERROR, "cancelled");
  EXPECT_TRUE(updates_files().empty());

  // Set from the first progress report: the next chunk is never read.
  cancel.clear();
  // 4 MiB is 64 chunks of 64 KiB, leaving plenty of transfer to stop after the first report.
  const QByteArray big(4 << 20, 'b');
  int calls = 0;
  EXPECT_FALSE(download(ok_reply(big), sha256_of(big), "/x.deb",
                        [&](std::int64_t, std::int64_t) {
                          ++calls;
                          cancel.set();
                        },
                        &cancel));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dl.LAST_ERROR, "cancelled");
  EXPECT_TRUE(updates_files().empty());

  // A silent server: the cancel is seen without waiting for data.
  cancel.clear();
  HttpReply silent = ok_reply(big);
  silent.silent_ms = 20000;
  // Sets the event from the handler, once the request has arrived, so the downloader is by then
  // waiting for the reply. The `download` helper would install its own handler over this one,
  // hence the direct call.
  server.set_handler([&](const HttpRequest&) {
    cancel.set();
    return silent;
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(dl.download_installer(server.url("/x.deb"), {}, sha256_of(big), &cancel));
  // The server stays silent for 20 s. Returning within 5 s shows that the wait itself watches the
  // event.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(dl.LAST_ERROR, "cancelled");
  EXPECT_TRUE(updates_files().empty());
}

TEST_F(DownloadNet, FailedRenameGivesGenericTextAndNoPartialFile) {
  // A folder standing at the package's name makes the final rename fail.
  bool blocked = false;
  // The callback runs while the partial file exists, which is the one moment when the randomly
  // named target is known and still free.
  const auto got = download(ok_reply(kPackage), sha256_of(kPackage), "/x.deb", [&](std::int64_t, std::int64_t) {
    if (blocked) return;
    // updates_files returns a finished list, so creating a folder inside the loop does not disturb
    // the iteration.
    for (const auto& name : updates_files()) {
      if (name.ends_with(".part")) {
        // Dropping the 5 characters of ".part" gives the final name: "Vorlix_Update_….deb.part"
        // becomes "Vorlix_Update_….deb". A file cannot be renamed over a folder.
        fs::create_directory(au::updates_dir() / name.substr(0, name.size() - 5));
        blocked = true;
      }
    }
  });
  // Without this, a run in which no partial file was seen would say nothing about the rename.
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(got);
  EXPECT_EQ(dl.LAST_ERROR, au::ERR_GENERIC);
  for (const auto& name : updates_files()) EXPECT_FALSE(name.ends_with(".part")) << name;
  EXPECT_EQ(updates_files().size(), 1u);  // the folder alone
}

TEST_F(DownloadNet, TwoCallsTwoNamesAndSuccessClearsTheError) {
  // "0000" is no possible SHA-256 digest, so the call leaves an error behind for the later
  // successes to clear.
  EXPECT_FALSE(download(ok_reply(kPackage), "0000", "/x.rpm"));
  EXPECT_EQ(dl.LAST_ERROR, au::ERR_HASH);
  const auto a = download(ok_reply(kPackage), sha256_of(kPackage), "/x.rpm");
  const auto b = download(ok_reply(kPackage), sha256_of(kPackage), "/x.tar.gz");
  ASSERT_TRUE(a && b);
  // Compares just the 14-character prefix and the 12 varying characters. The two extensions differ
  // anyway and would hide a repeated stem.
  EXPECT_NE(a->filename().string().substr(0, 26), b->filename().string().substr(0, 26));
  EXPECT_TRUE(a->string().ends_with(".rpm"));
  EXPECT_TRUE(b->string().ends_with(".tar.gz"));
  EXPECT_TRUE(dl.LAST_ERROR.isEmpty());
}

TEST_F(DownloadNet, RedirectToPlainHttpIsRefused) {
  TestHttpServer plain(false, TestHttpServer::always(ok_reply(kPackage)));
  // The redirect's target holds the right package with the right digest, so only the insecure
  // address can be the reason for the failure.
  EXPECT_FALSE(download(redirect_reply(plain.url("/x.deb")), sha256_of(kPackage)));
  EXPECT_EQ(dl.LAST_ERROR, au::ERR_GENERIC);
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_TRUE(updates_files().empty());
}

TEST(PackageExtension, KnownPackagesKeepTheirExtension) {
  struct Case {
    const char* url;
    const char* ext;
  };
  // The extension is taken from the last path segment without regard to case and returned in one
  // fixed spelling; a query is ignored. Unknown types, a trailing slash and a bare ".deb" with no
  // name before it fall back to ".bin".
  for (const Case& c : std::vector<Case>{{"https://h/a/Vorlix-1.3.deb", ".deb"},
                                         {"https://h/a/Vorlix.RPM", ".rpm"},
                                         {"https://h/Vorlix.tar.gz?x=1", ".tar.gz"},
                                         {"https://h/Vorlix.appimage", ".AppImage"},
                                         {"https://h/Vorlix.exe", ".bin"},
                                         {"https://h/Vorlix.deb/", ".bin"},
                                         {"https://h/.deb", ".bin"},
                                         {"https://h/", ".bin"}}) {
    EXPECT_EQ(au::package_extension(QString::fromLatin1(c.url)), c.ext) << c.url;
  }
}

TEST_F(DownloadNet, LaunchHandsTheVerifiedFileToTheOpener) {
  const auto got = download(ok_reply(kPackage), sha256_of(kPackage));
  ASSERT_TRUE(got);
  QStringList opened;
  // The replacement opener only records the path, so no installer is started. It is global and
  // refers to the local `opened`, which is why the test resets it at its end.
  au::set_installer_opener_for_testing([&](const QString& p) {
    opened << p;
    return au::PackageHandOff{.started = true, .program = "Installer", .failure = {}};
  });
  EXPECT_TRUE(au::launch_installer(*got).started);
  EXPECT_EQ(opened, QStringList{QString::fromStdString(*got)});
  struct stat st {};
  ASSERT_EQ(::stat(got->c_str(), &st), 0);
  // Handing a package over must not give it an execute bit for anyone.
  EXPECT_EQ(st.st_mode & 0111, 0);

  // Nothing outside the updates folder is ever handed on.
  opened.clear();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(au::launch_installer("/etc/passwd").started);
  // This path begins with the updates folder yet leads to its parent, so comparing the beginning
  // of the text would not be enough. The next one has the right folder and prefix but no file
  // behind it.
  EXPECT_FALSE(au::launch_installer(au::updates_dir() / ".." / got->filename()).started);
  EXPECT_FALSE(au::launch_installer(au::updates_dir() / "Vorlix_Update_missing.deb").started);
  EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with("[UPDATER] Failed to launch installer: "));
  EXPECT_TRUE(opened.isEmpty());
  au::set_installer_opener_for_testing({});
}

TEST(InstallerExec, FieldCodesAndQuotingOfTheInstallersCommand) {
  // One Exec line of a desktop entry and the argument list it must turn into, program first.
  struct Case {
    const char* exec;
    QStringList args;  // empty: refused
  };
  const QString pkg = "/c/Vorlix_Update_1.deb";
  // Codes expand inside an argument as well ("--file=%f"), and the result stays one argument even
  // with blanks in it, as "Package Installer" does for %c. %i yields two arguments, "--icon" and
  // the icon's name. An unknown code, an unclosed quote, a lone percent sign and an empty command
  // refuse the whole line.
  const Case cases[] = {
      {"gdebi-gtk %f", {"gdebi-gtk", pkg}},
      {"installer --local %U", {"installer", "--local", pkg}},
      {"installer", {"installer", pkg}},  // no code: the file goes last
      {"installer --file=%f", {"installer", "--file=" + pkg}},
      {R"("/opt/My Tools/inst" %F)", {"/opt/My Tools/inst", pkg}},
      {R"(inst "a \"b\" \$c \\d" %f)", {"inst", R"(a "b" $c \d)", pkg}},
      {"inst %i %c %k %% %f", {"inst", "--icon", "pkg-icon", "Package Installer", "/apps/inst.desktop", "%", pkg}},
      {"inst %d %n %f", {"inst", pkg}},  // old codes are dropped
      {"inst %x %f", {}},
      {"inst \"open", {}},
      {"inst %", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    // The name, icon and desktop file passed here are the values that %c, %i and %k stand for. On
    // an unexpected refusal "<refused>" appears in the failure message in place of a list.
    const auto got = au::detail::exec_arguments(c.exec, pkg, "Package Installer", "pkg-icon", "/apps/inst.desktop");
    if (c.args.isEmpty())
      EXPECT_FALSE(got.has_value()) << got->join('|').toStdString();
    else
      EXPECT_EQ(got.value_or(QStringList{"<refused>"}), c.args);
  }
  // These types are the keys by which the desktop's default program is looked up, so they must
  // match the names in its MimeType entries.
  EXPECT_EQ(au::package_mime_type("/x/Vorlix_Update_1.deb"), "application/vnd.debian.binary-package");
  EXPECT_EQ(au::package_mime_type("/x/Vorlix_Update_1.rpm"), "application/x-rpm");
}

namespace {

// A desktop of its own: data and configuration folders in a temporary folder, in which a test
// installs a package installer (a script that notes its arguments) as the default program for
// .deb packages. The real xdg-mime answers; everything is put back afterwards.
class DesktopHandOff : public ::testing::Test {
 protected:
  // As a member it is built before SetUp changes these variables and destroyed after TearDown, so
  // it holds the values from before the test.
  vorlix::testing::SavedEnv saved_{"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"};

  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders;
    // what an earlier process with the same id left is removed first.
    root_ = fs::temp_directory_path() / ("vorlix_hand_off_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // "sys" and "sysconfig" stay empty. They stand in for the system-wide folders, so programs
    // installed on the machine cannot be found as handlers.
    for (const char* dir : {"data/applications", "sys", "config", "sysconfig"}) fs::create_directories(root_ / dir);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "sys").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "sysconfig").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
    // Has to lie in the updates folder, since launch_installer refuses any path outside it.
    package_ = au::updates_dir() / "Vorlix_Update_0123456789ab.deb";
    std::ofstream(package_) << "!<arch>\n";
  }
  void TearDown() override {
    // The error-code forms do not throw, so a package or folder that is already gone does not
    // break the clean-up.
    std::error_code ec;
    fs::remove(package_, ec);
    fs::remove_all(root_, ec);
  }

  // The installer: `body` runs with the arguments noted in args.txt first.
  void install_installer(const std::string& body, const std::string& exec_tail = " %f",
                         const std::string& categories = "System;PackageManager;") {
    const fs::path script = root_ / "installer.sh";
    // Each argument goes on its own line of args.txt, which shows where one ends and the next
    // begins. It is written before `body`, so it exists even while the script sleeps or when it
    // fails.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (root_ / "args.txt").string() << "'\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    // `exec_tail` follows the script's path directly and so brings its own leading blank.
    std::ofstream(root_ / "data/applications/fake-installer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake Installer\nExec=" << script.string() << exec_tail
        << "\nMimeType=application/vnd.debian.binary-package;\nCategories=" << categories << "\n";
    // MimeType only says that the program can open such packages; this entry makes it the default.
    std::ofstream(root_ / "data/applications/mimeapps.list")
        << "[Default Applications]\napplication/vnd.debian.binary-package=fake-installer.desktop\n";
  }
  // The installer is a separate process and may write its notes after the hand-over has returned.
  // This waits up to 100 × 20 ms = 2 s, then yields an empty text if no file has appeared.
  std::string noted_args() {
    for (int i = 0; i < 100 && !fs::exists(root_ / "args.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(root_ / "args.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  }
  // `watch_ms` is how long the launch observes the started program for an early failure. The
  // captured output is kept in `log_` for the test to examine.
  au::PackageHandOff hand_off(int watch_ms = 600) {
    ::testing::internal::CaptureStdout();
    auto got = au::launch_installer(package_, watch_ms);
    log_ = ::testing::internal::GetCapturedStdout();
    return got;
  }

  fs::path root_;
  fs::path package_;
  std::string log_;
};

}  // namespace

TEST_F(DesktopHandOff, TheDesktopsPackageInstallerGetsThePackagesPath) {
  // Still running when the watch ends: it has the package.
  install_installer("sleep 2");
  // The watch of 600 ms ends well before the script's sleep of 2 s, so the program is still
  // running when the result is decided.
  auto got = hand_off();
  EXPECT_TRUE(got.started) << got.failure.toStdString() << log_;
  EXPECT_EQ(got.program, "Fake Installer");
  EXPECT_EQ(noted_args(), package_.string() + "\n");
  // Ended at once with success: a launcher that passed it on.
  fs::remove(root_ / "args.txt");
  // The earlier args.txt had to be deleted first; otherwise noted_args would return the first
  // run's arguments at once.
  install_installer("exit 0", " --install %U");
  got = hand_off();
  EXPECT_TRUE(got.started) << got.failure.toStdString() << log_;
  EXPECT_EQ(noted_args(), "--install\n" + package_.string() + "\n");
}

TEST_F(DesktopHandOff, WithoutAProgramOrWhenItGivesUpTheUserIsToldWhatToDo) {
  // Every failure ends with these same instructions, and only the sentence before them names the
  // cause. The package's full path is part of the command, so the user can copy it unchanged.
  const std::string steps = "Install the update in a terminal with: sudo apt install " + package_.string() +
                            " - then start Vorlix again.";
  // No program for .deb packages on this desktop.
  auto got = hand_off();
  EXPECT_FALSE(got.started);
  EXPECT_EQ(got.failure.toStdString(), "No program on this system installs .deb packages. " + steps);
  EXPECT_EQ(log_, "[UPDATER] Failed to launch installer: no program opens application/vnd.debian.binary-package\n");

  // The default program is an archive viewer, not a package installer: it is not started.
  install_installer("exit 0", " %f", "GNOME;Utility;Archiving;");
  // The entry is a valid default for the type; its categories alone, which lack PackageManager,
  // rule it out.
  got = hand_off();
  EXPECT_FALSE(got.started);
  EXPECT_EQ(got.failure.toStdString(), "No program on this system installs .deb packages. " + steps);
  EXPECT_EQ(log_, "[UPDATER] Failed to launch installer: fake-installer.desktop is no package installer\n");
  // Writing this file is the script's first act, so its absence proves that the script never ran.
  EXPECT_FALSE(fs::exists(root_ / "args.txt"));

  // The program ends at once with a failure.
  install_installer("exit 3");
  // The watch must outlast the script's start and exit: a program still running when it ends
  // counts as started, and code 3 would go unnoticed.
  got = hand_off(3000);
  EXPECT_FALSE(got.started);
  EXPECT_EQ(got.failure.toStdString(), "Fake Installer could not open the update. " + steps);
  EXPECT_TRUE(log_.find("ended with code 3") != std::string::npos) << log_;

  // Its program cannot be started (its interpreter is missing).
  {
    // Overwriting keeps the file's execute permission, so the start fails because of the
    // interpreter and not for lack of rights.
    std::ofstream(root_ / "installer.sh") << "#!/nonexistent/interpreter\n";
  }
  got = hand_off();
  EXPECT_FALSE(got.started);
  EXPECT_EQ(got.failure.toStdString(), "Fake Installer could not be started to open the update. " + steps);
  // The package stays where it was, never made executable.
  struct stat st {};
  ASSERT_EQ(::stat(package_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0);
}
