// Reset and clear data on a temporary data folder: the chooser's ticks, buttons, question and
// backdrop, and the reset's file work with operations refused through the seam, its log
// lines and a summary that names what did not happen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "app/startup.h"
#include "common/json_file.h"
#include "dialogs/support/widget_waits.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "main_window/glass/choice_row.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using profiles::FileStep;
using vorlix::common::json;
using vorlix::popup_kit::NoticeDialog;
using vorlix::testing::answer_next_modal;

namespace {

// What the file_fault hook returns to make a single file step fail as if the system had refused
// it. A default std::error_code from the hook lets the step go ahead.
const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);

// The window with the calls into other parts of it recorded.
class ResetWindow : public MainWindow {
 public:
  // Both overrides append to the same list, a direct load counting as an initial switch, so a test
  // sees that the profile was reloaded but not by which of the two calls.
  void switch_profile(int n, bool initial) override { switches.emplace_back(n, initial); }
  void _load_profile_now(int n) override { switches.emplace_back(n, true); }
  void _update_hotkeys_display() override { ++hotkey_refreshes; }
  // With record_only set, the five choices are only noted and no file is touched. Otherwise the
  // call goes on to the real reset in MainWindow.
  void _perform_reset(bool a, bool b, bool c, bool d, bool e) override {
    if (record_only)
      resets.push_back({a, b, c, d, e});
    else
      MainWindowTestAccess::base_perform_reset(*this, a, b, c, d, e);
  }
  std::vector<std::pair<int, bool>> switches;
  int hotkey_refreshes = 0;
  bool record_only = false;
  // One entry per reset asked for, its flags in the order of the chooser's cards: settings,
  // hotkeys, engine sliders, recordings, favorites.
  std::vector<std::vector<bool>> resets;
};

// Starts each test from a data folder without profiles, config or hotkeys. Tests write files with
// put(), run the reset on w, then compare the files, lines() and summary().
class Reset : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    // The old files have to go before the window is built, since its start already works with
    // config.json. The error_code overloads keep a missing file from throwing.
    fs::remove_all(data / "profiles", ec);
    fs::remove(data / "config.json", ec);
    fs::remove(data / "hotkeys.json", ec);
    w = std::make_unique<ResetWindow>();
    // The window is the console's Qt parent and deletes it, so a test that replaces w has to give
    // the new window its own console.
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    // Waits are noted instead of slept through, so a test can also tell that none was asked for.
    MainWindowTestAccess::blocking_wait(*w) = [this](double s) { waits.push_back(s); };
    // Throws away what the window logged while starting, so the first lines() in a test holds only
    // that test's output.
    lines();
  }
  void TearDown() override {
    // The hook outlives the test, while the lambda put there captures the test's locals by
    // reference. It has to be cleared before another test does file work.
    profiles::file_fault() = nullptr;
    close_notices();
    // Takes away a login entry that a test wrote, even when that test stopped early at an ASSERT.
    startup_set(false);
  }
  static void close_notices() {
    // Walks a copy, because rejecting a dialog may change the list of open popups during the loop.
    for (QDialog* d : std::vector<QDialog*>(detail::OPEN_POPUPS())) d->reject();
    // processEvents() alone does not carry out deleteLater() outside a running event loop, so the
    // deferred deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    detail::OPEN_POPUPS().clear();
  }
  // Returns the messages since the last call and empties the console, so two calls in a row do not
  // give the same lines twice. Pending events run first, to let queued lines arrive.
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    MainWindowTestAccess::console(*w)->clear();
    return out;
  }
  // The summary's bullet lines (the notice shows them as rows below its first paragraph).
  QStringList summary() {
    for (QDialog* d : detail::OPEN_POPUPS())
      if (d->windowTitle() == "Reset Complete") {
        // The bullets are the labels that follow the "Reset complete:" paragraph. The placeholders
        // returned when the paragraph or the notice is absent match no expected summary, so the
        // comparison fails and shows which one was lacking.
        const QStringList labels = vorlix::testing::label_texts(d);
        const qsizetype at = labels.indexOf("Reset complete:");
        return at < 0 ? QStringList{"<no paragraph>"} : labels.mid(at + 1);
      }
    return {"<no summary>"};
  }
  fs::path dir() { return data / "profiles"; }
  // Makes the parent folders and replaces an existing file. The stream is a temporary, so the text
  // is flushed and closed when the statement ends.
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // An unreadable file becomes a JSON string that equals none of the expected values.
  json read(const fs::path& p) { return vorlix::common::read_json_file(p).value.value_or(json("<unreadable>")); }

  fs::path data;
  std::unique_ptr<ResetWindow> w;
  std::vector<double> waits;
};

TEST_F(Reset, ChooserTicksButtonsQuestionAndBackdrop) {
  // The test goes as far as answering Yes, so the reset itself is only recorded here.
  w->record_only = true;
  w->resize(800, 600);
  w->show();
  // The backdrop is looked for as a direct child of the window: a count above the earlier one
  // means that it stayed behind.
  const auto visible_children = [&] {
    int n = 0;
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) n += c->isVisible() ? 1 : 0;
    return n;
  };
  const int before = visible_children();

  const QStringList labels{"Reset Settings", "Reset Hotkeys", "Reset Engine Sliders", "Delete Recordings",
                           "Delete Favorites"};
  QStringList questions;
  // The first run goes through the ticks, No and then Yes; the second cancels. The second also
  // shows that a new chooser starts with nothing ticked, whatever the last one confirmed.
  for (int run = 0; run < 2; ++run) {
    // The answer has to be set up before the dialog opens, as the call that shows a modal dialog
    // does not return until it is closed.
    answer_next_modal<GlassDialog>([&, run](GlassDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Reset/Clear Data");
      std::vector<detail::ChoiceRow*> cards;
      for (const QString& l : labels) cards.push_back(d->findChild<detail::ChoiceRow*>(l));
      for (auto* c : cards) ASSERT_NE(c, nullptr);
      auto* select_all = d->findChild<QPushButton*>("select_all_btn");
      auto* reset = d->findChild<QPushButton*>("reset_btn");
      EXPECT_FALSE(reset->isEnabled());
      EXPECT_EQ(select_all->text(), "Select All");
      if (run == 1) return d->findChild<QPushButton*>("cancel_btn")->click();

      for (auto* c : cards) c->on_click(c);
      EXPECT_EQ(select_all->text(), "Unselect All");
      // Four of five stay ticked: the button offers Select All again, while Reset needs only one
      // tick and stays enabled.
      cards[1]->on_click(cards[1]);
      EXPECT_EQ(select_all->text(), "Select All");
      EXPECT_TRUE(reset->isEnabled());
      select_all->click();  // some ticked: all become ticked
      EXPECT_TRUE(cards[1]->isChecked());
      select_all->click();  // all ticked: none
      for (auto* c : cards) EXPECT_FALSE(c->isChecked());
      EXPECT_FALSE(reset->isEnabled());
      cards[0]->on_click(cards[0]);
      cards[4]->on_click(cards[4]);
      select_all->click();  // two ticked: the other three join
      for (auto* c : cards) EXPECT_TRUE(c->isChecked());
      // Clears all five, so that the third card is the only one ticked when Reset is clicked.
      select_all->click();

      cards[2]->on_click(cards[2]);
      answer_next_modal<NoticeDialog>([&](NoticeDialog* q) {
        questions << q->windowTitle() + " | " + vorlix::testing::label_texts(q).join("\n");
        q->buttons[0]->click();  // No
      });
      reset->click();
      // No leads back to the chooser with its ticks kept and nothing reset.
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(w->resets.empty());
      EXPECT_TRUE(cards[2]->isChecked());
      answer_next_modal<NoticeDialog>([&](NoticeDialog* q) { q->buttons[1]->click(); });
      reset->click();
    });
    MainWindowTestAccess::_show_reset_clear_dialog(*w);
    QCoreApplication::processEvents();
    EXPECT_EQ(visible_children(), before) << run;  // the backdrop went with the chooser
  }
  // Only the No answer stores its question: the Yes answer does not, and the cancelled run never
  // gets to one.
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].startsWith("Confirm Reset | "));
  EXPECT_TRUE(questions[0].split('\n').contains("Reset all profiles"));
  // The question names just what is ticked. The "Reset Engine Sliders" card appears in it as
  // "Reset all profiles".
  EXPECT_FALSE(questions[0].contains("Reset settings"));
  EXPECT_EQ(w->resets, (std::vector<std::vector<bool>>{{false, false, true, false, false}}));
}

TEST_F(Reset, AllFiveInOrderWithTheirLines) {
  put(data / "config.json", R"({"start_minimized": true, "mic_passthrough": false})");
  put(dir() / "profile_1.json", R"({"profile_num": 1, "hotkeys": {"record": "x"}, "slot_3": {"empty": false}})");
  // Both wav files count as recordings, the backup included, which gives "Deleted 2 recordings".
  // The volume file is deleted too but not counted.
  put(dir() / "profile_1_data" / "slot0.wav", "a");
  put(dir() / "profile_1_data" / "slot0_backup.wav", "b");
  put(dir() / "profile_1_data" / "slot0_volume.txt", "50");
  put(dir() / "profile_2_favorites" / "slot4_favorite.wav", "f");
  w->current_profile = 2;
  w->_perform_reset(true, true, true, true, true);
  EXPECT_EQ(summary(), (QStringList{"Settings reset", "Hotkeys reset (all profiles)", "All profiles reset",
                                    "Deleted 2 recordings", "Deleted 1 favorites"}));
  const QStringList l = lines();
  for (const char* line : {"[RESET] Deleted config.json", "[RESET] Config reloaded with defaults",
                           "[RESET] Settings reset to defaults", "[RESET] Profile 1 hotkeys reset to defaults",
                           "[RESET] All hotkeys reset to defaults", "[RESET] All profiles reset to defaults",
                           "[DELETE] Deleted 2 recording(s)", "[DELETE] Deleted 1 favorite(s)"})
    EXPECT_TRUE(l.contains(line)) << line;
  // The log reports this profile's hotkeys as reset, yet the file is gone at the end, as the
  // profile reset deletes it.
  EXPECT_FALSE(fs::exists(dir() / "profile_1.json"));
  EXPECT_FALSE(fs::exists(dir() / "profile_1_data" / "slot0_volume.txt"));
  EXPECT_TRUE(fs::is_directory(dir() / "profile_1_data"));
  EXPECT_EQ(read(data / "hotkeys.json").size(), vorlix::hotkey_config::DEFAULT_HOTKEYS.size());
  EXPECT_EQ(read(data / "hotkeys.json")["capture"], vorlix::hotkey_config::DEFAULT_HOTKEYS["capture"]);
  // Pass-through stays on (the default everywhere else), so a restarted engine keeps the mic.
  EXPECT_EQ(read(data / "config.json").value("mic_passthrough", false), true);
  // The fallback is the opposite of the expected value, so a missing key fails the check just as a
  // wrong value does.
  EXPECT_EQ(read(data / "config.json").value("start_minimized", true), false);
  // The profile in use is loaded again, once, after its files have changed.
  EXPECT_EQ(w->switches, (std::vector<std::pair<int, bool>>{{2, true}}));
  EXPECT_EQ(w->hotkey_refreshes, 2);
  EXPECT_TRUE(waits.empty());  // the engine was not running
}

TEST_F(Reset, SettingsWithoutAFileAndHotkeysOfTheFileInUse) {
  // Three cases side by side: profile 3 cannot be parsed, profile 4 has a "_new" file beside the
  // plain one, and profile 5 is an ordinary file.
  put(dir() / "profile_3.json", "{not json");
  put(dir() / "profile_4.json", R"({"hotkeys": {"record": "old"}})");
  put(dir() / "profile_4_new.json", R"({"hotkeys": {"record": "newer"}, "settings": {"pitch_up": 7}})");
  put(dir() / "profile_5.json", R"({"hotkeys": {}, "settings": {"pitch_up": 2}})");
  fs::remove(data / "config.json");  // the window's start wrote one
  w->_perform_reset(true, true, false, false, false);
  const QStringList l = lines();
  EXPECT_FALSE(l.contains("[RESET] Deleted config.json"));
  EXPECT_TRUE(l.contains("[RESET] Settings reset to defaults"));
  // Matched by its beginning, since the text after the colon is the error's own message.
  EXPECT_FALSE(l.filter("[ERROR] Failed to reset hotkeys for profile 3: ").isEmpty());
  EXPECT_EQ(summary(), (QStringList{"Settings reset", "Hotkeys reset (1 profile file could not be changed)"}));
  // The fallback file is the one the store reads: its hotkeys are reset, the rest kept.
  const json newer = read(dir() / "profile_4_new.json");
  EXPECT_EQ(newer["hotkeys"], vorlix::hotkey_config::DEFAULT_HOTKEYS);
  EXPECT_EQ(newer["settings"]["pitch_up"], 7);
  // The plain file that the "_new" one supersedes is left as it was.
  EXPECT_EQ(read(dir() / "profile_4.json")["hotkeys"]["record"], "old");
  EXPECT_EQ(read(dir() / "profile_5.json")["settings"]["pitch_up"], 2);
  EXPECT_EQ(read(dir() / "profile_5.json")["hotkeys"], vorlix::hotkey_config::DEFAULT_HOTKEYS);
  // Read as raw text, because the point is that a file that cannot be parsed keeps its exact
  // content.
  std::ifstream in(dir() / "profile_3.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
}

// Reset Hotkeys gives the file and every profile the defaults of the keyboard the user chose.
TEST_F(Reset, HotkeysTakeTheChosenLayoutsDefaults) {
  const struct {
    const char* layout;  // nullptr: no choice stored
    const json& defaults;
  } cases[] = {{"tkl", vorlix::hotkey_config::DEFAULT_HOTKEYS_TKL},
               {"full", vorlix::hotkey_config::DEFAULT_HOTKEYS},
               {nullptr, vorlix::hotkey_config::DEFAULT_HOTKEYS}};
  for (const auto& c : cases) {
    const std::string name = c.layout ? c.layout : "no choice";
    std::error_code ec;
    // Drops the choice stored by the case before, which the nullptr case depends on. In the first
    // case there may be no file, hence the error_code.
    fs::remove(data / "keyboard_layout.json", ec);
    if (c.layout) vorlix::hotkey_config::save_keyboard_layout(c.layout);
    // Written anew for each case, so the defaults from the previous pass cannot make this one
    // succeed.
    put(data / "hotkeys.json", R"({"capture": "f9"})");
    put(dir() / "profile_2.json", R"({"hotkeys": {"capture": "f9"}, "settings": {"pitch_up": 7}})");
    w->_perform_reset(false, true, false, false, false);
    // The file holds every key in its canonical form ("subtract" as "num subtract").
    json stored = json::object();
    for (const auto& [action, key] : c.defaults.items())
      stored[action] = vorlix::hotkey_config::normalize_hotkey_value(key);
    EXPECT_EQ(read(data / "hotkeys.json"), stored) << name;
    // Unlike hotkeys.json, the profile holds the defaults as they are listed, not in canonical
    // form.
    EXPECT_EQ(read(dir() / "profile_2.json")["hotkeys"], c.defaults) << name;
    EXPECT_EQ(read(dir() / "profile_2.json")["settings"]["pitch_up"], 7) << name;
    close_notices();
  }
  fs::remove(data / "keyboard_layout.json");
}

TEST_F(Reset, RefusedFilesAreNamedInTheLogAndTheSummary) {
  const fs::path bank = dir() / "profile_2_data";
  put(bank / "slot1.wav", "locked");
  put(bank / "slot2.wav", "plain");
  put(bank / "slot1_volume.txt", "40");
  put(bank / "slot2_volume.txt", "60");
  put(dir() / "profile_3.json", R"({"hotkeys": {}})");
  put(dir() / "profile_3_new.json", "{}");
  put(dir() / "profile_1_favorites" / "slot0_favorite.wav", "f");
  // Only removals are refused and renames still work, so a locked file can be moved aside.
  // slot1_volume.txt is renamed to .deleted and that copy is then removed, while for slot2_volume
  // the copy is refused as well and stays.
  profiles::file_fault() = [&](FileStep step, const fs::path& p) {
    const std::string name = p.filename().string();
    if (step == FileStep::remove &&
        (name == "slot1.wav" || name == "slot1_volume.txt" || name == "slot2_volume.deleted" ||
         name == "profile_3.json" || name == "slot0_favorite.wav"))
      return kDenied;
    if (step == FileStep::remove && name == "slot2_volume.txt") return kDenied;
    return std::error_code();
  };
  w->_perform_reset(false, false, true, true, true);
  const QStringList l = lines();
  EXPECT_TRUE(l.contains("[WARNING] Could not delete locked file: slot1.wav"));
  EXPECT_TRUE(l.contains("[RESET] Moved locked profile_3.json to backup"));
  EXPECT_TRUE(l.contains("[WARNING] Renamed locked file to .deleted: slot2_volume.txt"));
  EXPECT_FALSE(l.filter("[ERROR] Failed to delete favorites: ").isEmpty());
  // slot2.wav is the one deleted and slot1.wav the one refused; the volume files enter neither
  // number. For favorites, a single refusal replaces the count with a failure line.
  EXPECT_EQ(summary(), (QStringList{"All profiles reset", "Deleted 1 recordings (1 could not be deleted)",
                                    "Delete Favorites failed, see the Console"}));
  EXPECT_TRUE(fs::exists(bank / "slot1.wav"));
  EXPECT_FALSE(fs::exists(bank / "slot2.wav"));
  EXPECT_FALSE(fs::exists(bank / "slot1_volume.txt"));  // moved aside, then deleted
  EXPECT_FALSE(fs::exists(bank / "slot1_volume.deleted"));
  EXPECT_TRUE(fs::exists(bank / "slot2_volume.deleted"));
  EXPECT_FALSE(fs::exists(dir() / "profile_3.json"));
  EXPECT_FALSE(fs::exists(dir() / "profile_3_new.json"));
  int aside = 0;
  // rfind with position 0 tests for a prefix; the rest of the moved file's name is left open.
  for (const auto& e : fs::directory_iterator(dir()))
    aside += e.path().filename().string().rfind("profile_3_locked_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(aside, 1);
  // With both files of profile 3 gone, loading gives plain defaults, so the copy moved aside is
  // not picked up.
  EXPECT_EQ(MainWindowTestAccess::load_profile_settings(*w, 3), MainWindowTestAccess::default_profile(3));
  // Pass-through on in the store, as everywhere else.
  EXPECT_EQ(w->cfg->get("mic_passthrough"), true);

  profiles::file_fault() = nullptr;
  fs::remove_all(dir());
  // summary() takes the first notice with the right title, so the one from the first reset has to
  // be closed before the next.
  close_notices();
  w->_perform_reset(false, false, false, false, true);  // nothing anywhere: count 0
  EXPECT_EQ(summary().back(), "Deleted 0 favorites");
  EXPECT_TRUE(lines().contains("[DELETE] Deleted 0 favorite(s)"));
}

}  // namespace

// "Start at login" goes back to off with the entry it wrote: nothing starts the program at
// the next login, and the next start (a new window reading the files) shows the switch off.
TEST_F(Reset, SettingsTakeTheLoginEntryAway) {
  // XDG_CONFIG_HOME has to be set for this test, as the entry's path is built straight from its
  // value.
  const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "Vorlix.desktop";
  ASSERT_TRUE(startup_set(true, true));
  ASSERT_TRUE(fs::exists(entry));
  // The entry is written first and the window built after it, so that the switch shows as on from
  // the files alone.
  w = std::make_unique<ResetWindow>();
  MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
  ASSERT_TRUE(MainWindowTestAccess::cb_start_windows(*w)->isChecked());
  // Both the stored value and the box are turned on, to give the reset something to undo in each.
  w->cfg->set("start_minimized", true);
  MainWindowTestAccess::cb_start_minimized(*w)->setChecked(true);
  lines();
  w->_perform_reset(true, false, false, false, false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(startup_get().first);
  EXPECT_FALSE(MainWindowTestAccess::cb_start_windows(*w)->isChecked());
  EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(*w)->isChecked());
  EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(*w)->isEnabled());  // only with the entry
  EXPECT_TRUE(lines().contains("[SETTINGS] Start at login: disabled"));
  EXPECT_EQ(summary(), QStringList{"Settings reset"});
  close_notices();

  // A fresh window has only the files to go by, so this checks what was stored rather than what
  // the old boxes showed.
  w = std::make_unique<ResetWindow>();
  EXPECT_FALSE(MainWindowTestAccess::cb_start_windows(*w)->isChecked());
  EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(*w)->isChecked());
}

