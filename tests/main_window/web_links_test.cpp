// The main window's web links: the Socials menu, the Discord entry and the update check are
// offered only for the addresses the build gives, and each given one opens its address.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include "dialogs/support/given_addresses.h"
#include "main_window/main_window.h"
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

QMenu* menu_named(MainWindow& w, const QString& title) {
  for (QAction* a : w.menuBar()->actions())
    if (a->menu() && a->text() == title) return a->menu();
  return nullptr;
}

QStringList entries(QMenu* menu) {
  QStringList out;
  if (menu)
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out << a->text();
  return out;
}

TEST(WebLinks, WithoutAddressesNoPageInviteOrUpdateCheckIsOffered) {
  vorlix::testing::NoAddresses none;
  MainWindow w;
  QMenu* socials = menu_named(w, QStringLiteral("Socials"));
  ASSERT_NE(socials, nullptr);
  EXPECT_TRUE(entries(socials).isEmpty());
  EXPECT_FALSE(socials->menuAction()->isVisible());
  const QStringList info = entries(menu_named(w, QStringLiteral("Info")));
  EXPECT_FALSE(info.contains("Check for Updates"));
  // What stays is built into the program.
  EXPECT_TRUE(info.contains("Audio Setup"));
  EXPECT_TRUE(info.contains("About"));
}

TEST(WebLinks, EveryGivenAddressIsOfferedAndOpened) {
  vorlix::testing::GivenAddresses given;
  QStringList opened;
  vorlix::platform::shell::set_opener_for_testing([&](const QString& url) {
    opened << url;
    return true;
  });
  {
    MainWindow w;
    QMenu* socials = menu_named(w, QStringLiteral("Socials"));
    EXPECT_EQ(entries(socials), (QStringList{"Official Website", "Discord", "Instagram", "TikTok", "X", "YouTube"}));
    EXPECT_TRUE(socials->menuAction()->isVisible());
    EXPECT_TRUE(entries(menu_named(w, QStringLiteral("Info"))).contains("Check for Updates"));
    for (QAction* a : socials->actions())
      if (a->text() != "Discord") a->trigger();
  }
  vorlix::platform::shell::set_opener_for_testing(nullptr);
  const auto& a = given.addresses;
  EXPECT_EQ(opened, (QStringList{a.website, a.instagram, a.tiktok, a.x, a.youtube}));
}

// The invite file alone, or the invite alone, is enough for the Discord entry; without a file
// the invite opens as it is.
TEST(WebLinks, TheDiscordEntryNeedsAnInviteAndOpensItWithoutAFile) {
  vorlix::web_addresses::Addresses only_invite;
  only_invite.community = QStringLiteral("https://chat.vorlix.test/invite");
  vorlix::testing::GivenAddresses given(only_invite);
  QStringList opened;
  vorlix::platform::shell::set_opener_for_testing([&](const QString& url) {
    opened << url;
    return true;
  });
  MainWindow w;
  EXPECT_EQ(entries(menu_named(w, QStringLiteral("Socials"))), QStringList{"Discord"});
  MainWindowTestAccess::_open_discord(w);
  vorlix::platform::shell::set_opener_for_testing(nullptr);
  EXPECT_EQ(opened, QStringList{"https://chat.vorlix.test/invite"});
}

}  // namespace
