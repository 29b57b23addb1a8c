// The keyboard layout the user chose at the first start, as the window's profiles see it: the
// start after the keyboard step, a later start, a new profile and an existing one with keys of
// its own, on a temporary data folder with the real Home and Settings builders and the
// current-hotkeys panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/json_file.h"
#include "engine/hotkeys/hotkey_config.h"
#include "main_window/glass/hotkey_badges.h"
#include "main_window/main_window.h"
#include "main_window/support/launch_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace hk = vorlix::hotkey_config;
using vorlix::common::json;

namespace {

// A map as hotkeys.json stores it: every key in its canonical form ("subtract" is stored
// as "num subtract").
json stored_form(const json& map) {
  json out = json::object();
  for (const auto& [action, key] : map.items()) out[action] = hk::normalize_hotkey_value(key);
  return out;
}

class KeyboardLayoutDefaults : public vorlix::testing::CleanFoldersTest {
 protected:
  // A window as the start builds it, with the engine and the keyboard hook left out.
  std::unique_ptr<MainWindow> start_window() {
    auto w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
    MainWindowTestAccess::hotkeys_layout(*w) = new QVBoxLayout(new QWidget(w.get()));
    MainWindowTestAccess::profile_delays(*w).panel_refresh = 0;
    MainWindowTestAccess::save_current_profile(*w) = [raw = w.get()] { MainWindowTestAccess::store_current_profile(*raw); };
    auto& c = MainWindowTestAccess::profile_calls(*w);
    c.add_hotkey = [](const std::string&, vorlix::platform::keyboard_hook::Callback) {
      return vorlix::platform::keyboard_hook::Handle(1);
    };
    c.remove_hotkey = [](const vorlix::platform::keyboard_hook::Handle&) {};
    return w;
  }
  // What the keyboard step leaves for "TKL / Compact".
  static void choose_compact() {
    hk::save_keyboard_layout("tkl");
    ASSERT_TRUE(hk::save_hotkeys(hk::DEFAULT_HOTKEYS_TKL));
  }
  static void switch_to(MainWindow& w, int n, bool initial = false) {
    MainWindowTestAccess::switch_profile(w, n, initial);
    QTest::qWait(60);
  }
  static json stored_hotkeys() { return vorlix::common::read_json_file(hk::HOTKEY_CFG_PATH()).value.value_or(json()); }
  static json profile_hotkeys(int n) {
    const json p = vorlix::common::read_json_file(MainWindowTestAccess::get_profile_path(n)).value.value_or(json::object());
    return p.value("hotkeys", json());
  }
  // The key the panel shows for Capture & Save ("<no row>" while it shows none).
  static std::string panel_capture_key(MainWindow& w) {
    QVBoxLayout* layout = MainWindowTestAccess::hotkeys_layout(w);
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* row = layout->itemAt(i)->widget();
      if (!row || qobject_cast<QLabel*>(row)) continue;
      const auto labels = row->findChildren<QLabel*>();
      if (!labels.isEmpty() && labels.back()->text() == "Capture & Save")
        return row->findChild<HotkeyBadge*>()->text.toStdString();
    }
    return "<no row>";
  }
  // The key the panel shows for Capture & Save once it shows `expected`, or what it shows
  // after a few seconds: the panel is refreshed from the event loop after a switch, which
  // a machine busy with other tests can hold up past a switch's own wait.
  static std::string panel_capture_key_once(MainWindow& w, const std::string& expected) {
    QTest::qWaitFor([&] { return panel_capture_key(w) == expected; }, 5000);
    return panel_capture_key(w);
  }
};

TEST_F(KeyboardLayoutDefaults, TheCompactChoiceHoldsAfterTheStartAndAfterARestart) {
  choose_compact();
  {
    auto w = start_window();
    switch_to(*w, 1, true);  // profile 1 has no file yet
    EXPECT_EQ(stored_hotkeys(), hk::DEFAULT_HOTKEYS_TKL);
    EXPECT_EQ(panel_capture_key_once(*w, "Backspace"), "Backspace");
    MainWindowTestAccess::store_current_profile(*w);  // as the window does when it closes
  }
  EXPECT_EQ(profile_hotkeys(1), hk::DEFAULT_HOTKEYS_TKL);
  auto w = start_window();
  switch_to(*w, 1, true);
  EXPECT_EQ(stored_hotkeys(), hk::DEFAULT_HOTKEYS_TKL);
  EXPECT_EQ(panel_capture_key_once(*w, "Backspace"), "Backspace");
  EXPECT_EQ(hk::load_keyboard_layout(), "tkl");
}

TEST_F(KeyboardLayoutDefaults, ANewProfileTakesTheChosenLayoutAndAUsersOwnKeysStay) {
  choose_compact();
  // Profile 3 was made before, with keys of its user's own on the full map.
  json own = hk::DEFAULT_HOTKEYS;
  own["capture"] = "f9";
  vorlix::testing::write_json(MainWindow::get_profiles_directory() / "profile_3.json",
                              json{{"profile_num", 3}, {"hotkeys", own}, {"settings", json::object()}});
  auto w = start_window();
  switch_to(*w, 1, true);
  switch_to(*w, 2);
  EXPECT_EQ(stored_hotkeys(), hk::DEFAULT_HOTKEYS_TKL);
  EXPECT_EQ(MainWindowTestAccess::default_profile(5)["hotkeys"], hk::DEFAULT_HOTKEYS_TKL);
  switch_to(*w, 3);
  EXPECT_EQ(profile_hotkeys(2), hk::DEFAULT_HOTKEYS_TKL);  // stored as it was left
  EXPECT_EQ(stored_hotkeys(), stored_form(own));
  EXPECT_EQ(panel_capture_key_once(*w, "F9"), "F9");
  switch_to(*w, 1);
  EXPECT_EQ(profile_hotkeys(3), stored_form(own));
  EXPECT_EQ(stored_hotkeys(), hk::DEFAULT_HOTKEYS_TKL);
}

// The profile-switch key set in Profile 1 (no other profile has a file) is the one in force
// in every profile, so it switches back from Profile 4; a profile's partial map is filled with
// the compact defaults, never with the full map's NumPad keys.
TEST_F(KeyboardLayoutDefaults, TheSharedKeySwitchesBackAndAPartialMapKeepsTheCompactKeys) {
  choose_compact();
  auto w = start_window();
  switch_to(*w, 1, true);
  json mine = stored_hotkeys();
  mine["wobble"] = "";
  mine["profile_switch"] = "f7";  // as the editor saves it in Profile 1
  ASSERT_TRUE(hk::save_hotkeys(mine));
  switch_to(*w, 4);
  EXPECT_EQ(stored_hotkeys()["profile_switch"], "f7");
  EXPECT_EQ(stored_hotkeys()["capture"], "backspace");
  switch_to(*w, 1);
  EXPECT_EQ(stored_hotkeys(), stored_form(mine));

  vorlix::testing::write_json(
      MainWindow::get_profiles_directory() / "profile_5.json",
      json{{"profile_num", 5}, {"hotkeys", {{"profile_switch", "f7"}, {"capture", "f9"}}}, {"settings", json::object()}});
  switch_to(*w, 5);
  const json m = stored_hotkeys();
  EXPECT_EQ(m["capture"], "f9");
  EXPECT_EQ(m["profile_switch"], "f7");
  EXPECT_EQ(m["pitch_down"], hk::DEFAULT_HOTKEYS_TKL["pitch_down"]);
  EXPECT_EQ(m["rap"], hk::DEFAULT_HOTKEYS_TKL["rap"]);
  for (const auto& [action, key] : m.items())
    EXPECT_EQ(key.get<std::string>().rfind("num ", 0), std::string::npos) << action;
}

TEST_F(KeyboardLayoutDefaults, TheFullKeyboardAndNoChoiceKeepTheNumPadDefaults) {
  for (const char* layout : {static_cast<const char*>("full"), static_cast<const char*>(nullptr)}) {
    vorlix::testing::clear_user_files();
    if (layout) hk::save_keyboard_layout(layout);
    auto w = start_window();
    switch_to(*w, 1, true);
    EXPECT_EQ(stored_hotkeys(), stored_form(hk::DEFAULT_HOTKEYS)) << (layout ? layout : "no choice");
    EXPECT_EQ(panel_capture_key_once(*w, "+ (Plus)"), "+ (Plus)");
  }
}

}  // namespace
