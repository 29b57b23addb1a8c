// The community invite: a local HTTPS server (its certificate trusted by this test only)
// serves the invite file in each of its shapes; the address handed to the desktop is caught.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "dialogs/support/given_addresses.h"
#include "dialogs/support/test_http_server.h"
#include "main_window/community_invite.h"
#include "main_window/main_window.h"
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::HttpReply;
using vorlix::testing::TestHttpServer;
namespace invite = vorlix::vorlix_gui_qt::community_invite;

namespace {

// One reply of the server and what the fetch must make of it; name only labels a failure.
struct InviteCase {
  const char* name;
  HttpReply reply;
  QString want;  // empty: the fallback
};

TEST(CommunityInviteTest, OnlyAStrictHttpsLinkIsTakenEverythingElseFallsBack) {
  vorlix::testing::GivenAddresses given;
  vorlix::testing::TrustTestCertificate trust;
  // The last cases carry a usable link at the start of the body, so the status or the size alone
  // must reject them: 404 in one, and 70 * 1024 = 71680 bytes of filler against a limit of 65536
  // in the other.
  const std::vector<InviteCase> cases = {
      {"trailing line break", vorlix::testing::ok_reply("https://chat.example/invite/abc\n"), "https://chat.example/invite/abc"},
      {"blank lines and spaces first", vorlix::testing::ok_reply("\n\n   https://chat.example/x  \r\n"), "https://chat.example/x"},
      {"empty", vorlix::testing::ok_reply(""), {}},
      {"white space only", vorlix::testing::ok_reply(" \n\t "), {}},
      {"plain http", vorlix::testing::ok_reply("http://chat.example/x"), {}},
      {"capital scheme", vorlix::testing::ok_reply("HTTPS://chat.example/x"), {}},
      {"not UTF-8", vorlix::testing::ok_reply("https://chat.example/\xff\xfe"), {}},
      {"error status", vorlix::testing::status_reply(404, "Not Found", "https://chat.example/x"), {}},
      {"larger than 64 KB", vorlix::testing::ok_reply("https://chat.example/" + QByteArray(70 * 1024, 'a')), {}},
  };
  TestHttpServer server;
  for (const InviteCase& c : cases) {
    server.set_handler(TestHttpServer::always(c.reply));
    const QString got = invite::fetch_invite(server.url("/discord_invite.txt"));
    EXPECT_EQ(got, c.want.isEmpty() ? invite::fallback() : c.want) << c.name;
  }
  // A plain GET: nothing of the program's own in the request.
  // The server hands out a copy of what it saw: kept here, so the headers outlive the line.
  const auto requests = server.requests();
  // Stops here when nothing was recorded, since front() on an empty list is undefined.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().method, "GET");
  const auto& headers = requests.front().headers;
  const auto agent = headers.find("user-agent");
  EXPECT_TRUE(agent == headers.end() || !agent->second.contains("Vorlix"));
}

TEST(CommunityInviteTest, NoAnswerAndRedirectsDownToHttpFallBack) {
  vorlix::testing::GivenAddresses given;
  vorlix::testing::TrustTestCertificate trust;
  // The lambda is called on the spot to build a reply with its delay set: 3000 ms of silence
  // against the 300 passed to the fetch.
  TestHttpServer silent(true, TestHttpServer::always([] {
    HttpReply r = vorlix::testing::ok_reply("https://chat.example/late");
    r.silent_ms = 3000;
    return r;
  }()));
  EXPECT_EQ(invite::fetch_invite(silent.url("/discord_invite.txt"), 300), invite::fallback());

  TestHttpServer plain(false, TestHttpServer::always(vorlix::testing::ok_reply("https://chat.example/via-http")));
  TestHttpServer redirecting(true, TestHttpServer::always(vorlix::testing::redirect_reply(plain.url("/discord_invite.txt"))));
  EXPECT_EQ(invite::fetch_invite(redirecting.url("/discord_invite.txt")), invite::fallback());
  // The plain server's body is itself a valid https link, so following the redirect would have
  // returned it. No request at all shows that the step down to http is refused before connecting.
  EXPECT_TRUE(plain.requests().empty());

  // Nobody listening at all.
  EXPECT_EQ(invite::fetch_invite(QStringLiteral("https://127.0.0.1:1/discord_invite.txt")), invite::fallback());
}

TEST(CommunityInviteTest, DiscordEntryOpensWhatTheFileNames) {
  vorlix::testing::GivenAddresses given;
  vorlix::testing::TrustTestCertificate trust;
  TestHttpServer server(true, TestHttpServer::always(vorlix::testing::ok_reply("https://chat.example/live\n")));
  QStringList opened;
  // Catches the address in place of the desktop. The lambda refers to the local list, so it has to
  // be taken out again before the test ends.
  vorlix::platform::shell::set_opener_for_testing([&](const QString& url) {
    opened << url;
    return true;
  });
  MainWindow w;
  MainWindowTestAccess::discord_invite_url(w) = server.url("/discord_invite.txt");
  // The fetch and the hand-over are done when this returns; the handler can therefore be swapped
  // right after it.
  MainWindowTestAccess::_open_discord(w);
  // The second opening asks the server again: it yields the fallback, not the link fetched a
  // moment before.
  server.set_handler(TestHttpServer::always(vorlix::testing::status_reply(500, "Oops")));
  MainWindowTestAccess::_open_discord(w);
  vorlix::platform::shell::set_opener_for_testing(nullptr);
  EXPECT_EQ(opened, (QStringList{"https://chat.example/live", invite::fallback()}));
}

}  // namespace
