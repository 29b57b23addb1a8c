// Which addresses the desktop is handed: web addresses over TLS and mail addresses only.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "platform/shell.h"

namespace vorlix::platform::shell {
namespace {

// Runs each address through both the check and the real opening call, with a recording opener in
// place, so that the two must agree.
TEST(Shell, OnlyHttpsAndMailtoAddressesAreHandedOn) {
  struct Case {
    const char* url;
    bool openable;
  };
  // Schemes count in either letter case, and a scheme with nothing after it is refused.
  const Case cases[] = {
      {"https://vorlix.example/privacy", true}, {"HTTPS://vorlix.example", true},
      {"mailto:support@vorlix.example", true},  {"MailTo:a@b.example", true},
      {"http://vorlix.example", false},          {"www.vorlix.example", false},
      {"file:///etc/passwd", false},             {"javascript:alert(1)", false},
      {"https://", false},                       {"mailto:", false},
      {"", false},                               {"/usr/bin/xterm", false},
  };
  QStringList opened;
  // Reports success every time, so a false from open_url can't come from the opener.
  set_opener_for_testing([&](const QString& u) {
    opened << u;
    return true;
  });
  for (const Case& c : cases) {
    EXPECT_EQ(is_openable_url(QString::fromLatin1(c.url)), c.openable) << c.url;
    EXPECT_EQ(open_url(QString::fromLatin1(c.url)), c.openable) << c.url;
  }
  // The lambda refers to the local `opened`, so it must not outlive this test.
  set_opener_for_testing(nullptr);
  // Four of the twelve cases arrive, once each, in order and with their letter case kept.
  EXPECT_EQ(opened, QStringList({"https://vorlix.example/privacy", "HTTPS://vorlix.example",
                                 "mailto:support@vorlix.example", "MailTo:a@b.example"}));
}

}  // namespace
}  // namespace vorlix::platform::shell
