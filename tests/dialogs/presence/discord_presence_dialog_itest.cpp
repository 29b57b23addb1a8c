// The chat-presence dialog's status list on a real display, driven by real pointer clicks
// and by another program taking the keyboard focus. The test display has no window
// manager: the window system gives the focus only where a program sets it.
#include <gtest/gtest.h>

#include <memory>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/presence/discord_presence_dialog.h"
#include "dialogs/support/presence_drop_down.h"

using vorlix::discord_presence_dialog::DiscordPresenceDialog;
using vorlix::testing::flush_deletions;

namespace {

class PresenceListOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(vorlix::vorlix_gui_qt::CFG_FILE());
    cfg = std::make_unique<vorlix::vorlix_gui_qt::Config>();
    dlg = std::make_unique<DiscordPresenceDialog>(*cfg);
    dlg->move(60, 40);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->activateWindow();
    QTRY_VERIFY(dlg->isActiveWindow());
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  }
  void TearDown() override {
    dlg.reset();
    flush_deletions();
    if (other.state() != QProcess::NotRunning) {
      other.kill();
      other.waitForFinished(5000);
    }
  }

  static void xdo(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString(); }
  // A real click at `at` in `w`.
  static void click(QWidget* w, QPoint at) {
    const QPoint g = w->mapToGlobal(at);
    xdo({"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "1"});
  }
  void click_face() { click(face(), face()->rect().center()); }
  QWidget* face() const { return dlg->_preset_combo->_btn; }
  QListWidget* list() const { return dlg->_preset_combo->_list_widget; }

  std::unique_ptr<vorlix::vorlix_gui_qt::Config> cfg;
  std::unique_ptr<DiscordPresenceDialog> dlg;
  QProcess other;
};

}  // namespace

TEST_F(PresenceListOnDisplay, RealClicksOpenCloseAndPick) {
  click_face();
  QTRY_VERIFY(list() && list()->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list()));

  // A click on the face while the list is open closes it and opens no new one.
  click_face();
  QTRY_VERIFY(list() == nullptr);
  QTest::qWait(300);
  EXPECT_EQ(list(), nullptr);
  EXPECT_FALSE(dlg->_preset_combo->_suppress_next_click);

  click_face();
  QTRY_VERIFY(list() && list()->isVisible());
  QListWidget* l = list();
  QTRY_VERIFY(QGuiApplication::topLevelAt(l->mapToGlobal(QPoint(5, 5))) == l->windowHandle());
  click(l->viewport(), l->visualItemRect(l->item(3)).center());
  QTRY_VERIFY(list() == nullptr);
  EXPECT_EQ(face()->property("text").toString(), QStringLiteral("Custom..."));
  EXPECT_TRUE(dlg->_custom_edit->isVisible());
}

TEST_F(PresenceListOnDisplay, AnotherProgramTakingTheFocusClosesTheList) {
  click_face();
  QTRY_VERIFY(list() && list()->isVisible());

  other.start("xmessage", {"-title", "presence_switch_test", "-geometry", "200x80+700+500", "another program"});
  ASSERT_TRUE(other.waitForStarted(5000));
  QProcess find;
  find.start("xdotool", {"search", "--sync", "--name", "presence_switch_test"});
  ASSERT_TRUE(find.waitForFinished(10000));
  const QString id = QString::fromLatin1(find.readAllStandardOutput()).split('\n').value(0).trimmed();
  ASSERT_FALSE(id.isEmpty());
  xdo({"windowfocus", "--sync", id});

  QTRY_VERIFY(list() == nullptr);
  QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
  EXPECT_EQ(dlg->_preset_combo->_app_filter, nullptr);
  EXPECT_EQ(dlg->_preset_combo->currentIndex(), 0);
}
