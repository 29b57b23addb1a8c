// The hotkey side of the main window: the current-hotkeys panel and its effect substitutes,
// the all-hotkeys dialog with its guide, and the hotkey editor's launch with the steps that
// follow a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/main_script.h"
#include "dialogs/hotkey_editor/hotkey_editor_slot_target_hint.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/glass_dialog.h"
#include "main_window/glass/hotkey_badges.h"
#include "main_window/main_window.h"
#include "main_window/support/launch_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using namespace vorlix::testing;
namespace fs = std::filesystem;
namespace hk = vorlix::hotkey_config;
using json = vorlix::common::json;

namespace {

class HotkeyPanelTest : public CleanFoldersTest {
 protected:

  // hotkeys.json: the defaults with `changes` laid over them.
  static void store_hotkeys(const json& changes) {
    // A fresh copy of the defaults each time, so changes from an earlier call do not carry over.
    // An empty string in `changes` replaces the default key and leaves the action unset, and an
    // action the defaults lack, such as "bogus", is added to the file.
    json map = hk::DEFAULT_HOTKEYS;
    for (const auto& [k, v] : changes.items()) map[k] = v;
    write_json(hk::HOTKEY_CFG_PATH(), map);
  }
};

// The panel as text: headers as they read, rows as "badge | label", spacings as their size.
std::vector<std::string> panel_lines(QVBoxLayout* layout) {
  // Each layout item gives exactly one entry, so an index into the result is also the item's
  // position in the layout. The tests rely on this when they check lines[5] or lines[11].
  std::vector<std::string> out;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    // Spacers have to be sorted out first: their widget() is null, and the row branch below calls
    // into the widget unchecked.
    if (QSpacerItem* s = item->spacerItem()) {
      out.push_back("~" + std::to_string(s->sizeHint().height()));
      continue;
    }
    QWidget* w = item->widget();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      out.push_back(label->text().toStdString());
      continue;
    }
    // What is neither spacer nor label has to be a row holding a HotkeyBadge and at least one
    // label; the last label is taken as the description.
    const auto* badge = w->findChild<HotkeyBadge*>();
    const auto labels = w->findChildren<QLabel*>();
    // The "!" comes from is_set, not from the text, so "Not set! | +0-9 Profile Switch" proves
    // both the wording and the flag.
    std::string line = badge->text.toStdString() + (badge->is_set ? "" : "!") + " |";
    if (w->findChild<SlotBadge*>()) line += " +0-9";
    line += " " + labels.back()->text().toStdString();
    out.push_back(line);
  }
  return out;
}

// The four effect rows as "label", or "label (Not set)" for an unset badge.
std::vector<std::string> effect_rows(QVBoxLayout* layout) {
  std::vector<std::string> out;
  bool in_effects = false;
  // Reading ends after the fourth effect row, so a fifth would not show here; the rebuild test
  // pins the whole panel at 16 lines.
  for (int i = 0; i < layout->count() && out.size() < 4; ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    // Every header resets the flag: "RECORDING & PLAYBACK" leaves it false, "AUDIO EFFECTS" turns
    // it on, "MANAGEMENT" turns it off again. For a spacer w is null, the cast gives null too, and
    // the next line skips it.
    if (auto* header = qobject_cast<QLabel*>(w)) in_effects = header->text() == "AUDIO EFFECTS";
    if (!w || !in_effects || qobject_cast<QLabel*>(w)) continue;
    const auto* badge = w->findChild<HotkeyBadge*>();
    out.push_back(w->findChildren<QLabel*>().back()->text().toStdString() + (badge->is_set ? "" : " (Not set)"));
  }
  return out;
}

struct PanelCase {
  const char* name;
  json changes;
  std::vector<std::string> effects;
};

TEST_F(HotkeyPanelTest, EffectRowsTakeSetSubstitutesInPriorityOrder) {
  // Substitutes fill unset rows from the top. In the second case Echo takes the first row and
  // Wobble the second, and with none left the last two rows keep their own labels as "Not set". In
  // the third, echo and robot have keys but stay out because no row is free.
  const std::vector<PanelCase> cases = {
      {"defaults: reverse unset, Beatloom fills it, wobble has no room",
       json::object(),
       {"Pitch Down", "Pitch Up", "Beatloom", "Local Play"}},
      {"four unset rows, only wobble and echo set",
       {{"pitch_down", ""}, {"pitch_up", ""}, {"reverse", ""}, {"local", ""}, {"rap", ""}, {"wobble", "f7"}, {"echo", "f8"}},
       {"Echo", "Wobble", "Reverse (Not set)", "Local Play (Not set)"}},
      {"all four set: no substitute",
       {{"reverse", "f9"}, {"echo", "f8"}, {"robot", "f10"}},
       {"Pitch Down", "Pitch Up", "Reverse", "Local Play"}},
  };
  for (const PanelCase& c : cases) {
    // The cases share one test body, so no SetUp runs between them; the files are cleared here,
    // before the window of the next case is built.
    clear_user_files();
    store_hotkeys(c.changes);
    MainWindow w;
    QWidget host;
    // The host owns the layout and is declared after the window, so it is destroyed first and
    // takes the rows with it.
    MainWindowTestAccess::hotkeys_layout(w) = new QVBoxLayout(&host);
    MainWindowTestAccess::_update_hotkeys_display(w);
    EXPECT_EQ(effect_rows(MainWindowTestAccess::hotkeys_layout(w)), c.effects) << c.name;
  }
}

TEST_F(HotkeyPanelTest, RebuildGivesThreeHeadersEightRowsAndNeverDuplicates) {
  // Unset slot rows outside the effects are never substituted; a key that shows as nothing
  // reads "Not set"; an unknown action is not listed.
  store_hotkeys({{"capture", ""}, {"profile_switch", "   "}, {"bogus", "f12"}});
  MainWindow w;
  QWidget host;
  MainWindowTestAccess::hotkeys_layout(w) = new QVBoxLayout(&host);
  MainWindowTestAccess::_update_hotkeys_display(w);
  // The second call is the point of the test: a rebuild that only appended would give 32 lines.
  MainWindowTestAccess::_update_hotkeys_display(w);
  const std::vector<std::string> lines = panel_lines(MainWindowTestAccess::hotkeys_layout(w));
  // 3 headers, a spacing under each, 2 gaps between sections and 2 + 4 + 2 rows make 16. It is an
  // ASSERT because the checks below index into the vector.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "RECORDING & PLAYBACK");
  EXPECT_EQ(lines[1], "~4");
  EXPECT_EQ(lines[2], "Not set! | +0-9 Capture & Save");
  EXPECT_EQ(lines[4], "~6");
  EXPECT_EQ(lines[5], "AUDIO EFFECTS");
  EXPECT_EQ(lines[11], "~6");
  EXPECT_EQ(lines[12], "MANAGEMENT");
  EXPECT_EQ(lines[15], "Not set! | +0-9 Profile Switch");
  // The old rows are gone once the event loop ran.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Counts through the host, not the layout, so a row taken out of the layout but still alive as a
  // child would be found as well.
  EXPECT_EQ(host.findChildren<HotkeyBadge*>().size(), 8);
}

TEST_F(HotkeyPanelTest, UnreadableHotkeysFileShowsTheDefaults) {
  // An ofstream creates no folders, and store_hotkeys cannot be used here because it writes valid
  // JSON.
  fs::create_directories(hk::HOTKEY_CFG_PATH().parent_path());
  { std::ofstream(hk::HOTKEY_CFG_PATH()) << "{ not json"; }
  MainWindow w;
  QWidget host;
  MainWindowTestAccess::hotkeys_layout(w) = new QVBoxLayout(&host);
  MainWindowTestAccess::_update_hotkeys_display(w);
  EXPECT_EQ(panel_lines(MainWindowTestAccess::hotkeys_layout(w))[2], "+ (Plus) | +0-9 Capture & Save");
}

// --- All hotkeys ---

struct DialogSeen {
  // Filled with copies while the dialog is open, since the expectations run after it has closed.
  QString title;
  QSize size;
  int rows = 0;
  std::vector<std::pair<std::string, bool>> described;  // description, has the slot hint
  QStringList guide;
  int not_set = 0;
};

DialogSeen look_at(QDialog* d) {
  DialogSeen s;
  s.title = d->windowTitle();
  s.size = d->size();
  // The search starts at the scrolled content, so a badge elsewhere in the dialog is not counted
  // as a row.
  auto* content = d->findChild<QScrollArea*>()->widget();
  for (auto* badge : content->findChildren<HotkeyBadge*>()) {
    QWidget* row = badge->parentWidget();
    ++s.rows;
    if (!badge->is_set) ++s.not_set;
    s.described.emplace_back(row->findChildren<QLabel*>().back()->text().toStdString(), row->findChild<SlotBadge*>() != nullptr);
  }
  for (auto* l : d->findChild<vorlix::hotkey_editor_qt::SlotTargetHint*>()->findChildren<QLabel*>()) s.guide << l->text();
  return s;
}

// The text has to match exactly. Without a match the result is null, and the callers click it
// directly, so a new button caption has to be changed here too.
QPushButton* button_named(QDialog* d, const QString& text) {
  for (auto* b : d->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(HotkeyPanelTest, AllHotkeysListsSeventeenRowsWithSlotHintsOnlyForSlotActions) {
  store_hotkeys({{"capture", ""}, {"play", ""}, {"stop", ""}, {"pause", ""}, {"bogus", "f12"}});
  MainWindow w;
  // Any profile but the first: the title expected below carries no profile number, unlike the
  // editor's.
  w.current_profile = 3;
  DialogSeen seen;
  // Has to exist before the dialog is opened, because the call that shows it returns only once the
  // callback has closed it.
  ModalDriver driver([&](QDialog* d) {
    seen = look_at(d);
    button_named(d, QStringLiteral("Close"))->click();
  });
  MainWindowTestAccess::_show_all_hotkeys_dialog(w);
  EXPECT_EQ(seen.title, "All Hotkeys");
  EXPECT_EQ(seen.size, QSize(500, 620));
  EXPECT_EQ(seen.rows, 17);
  EXPECT_EQ(seen.not_set, 4 + 5);  // the whole first category, and the five effects without a key
  EXPECT_TRUE(seen.guide.contains("Capture"));
  EXPECT_TRUE(seen.guide.contains("Play"));
  // Checks both directions: a hint on one of these three actions fails, and so does a missing hint
  // on any other row.
  for (const auto& [description, hint] : seen.described) {
    const bool unslotted = description == hk::get_hotkey_description("stop") ||
                           description == hk::get_hotkey_description("pause") ||
                           description == hk::get_hotkey_description("overlay_toggle");
    EXPECT_EQ(hint, !unslotted) << description;
  }
}

// The guide at the top of the dialog shows every text of it whole at the dialog's size:
// nothing cut at the label's edge ("Saves the replay to that sl").
TEST_F(HotkeyPanelTest, AllHotkeysGuideShowsItsTextsWhole) {
  MainWindow w;
  QStringList cut, seen_texts;
  ModalDriver driver([&](QDialog* d) {
    auto* hint = d->findChild<vorlix::hotkey_editor_qt::SlotTargetHint*>();
    ASSERT_NE(hint, nullptr);
    // Lets pending layout work finish, so the label sizes measured below are the final ones.
    QApplication::processEvents();
    for (QLabel* l : hint->findChildren<QLabel*>()) {
      if (!l->isVisibleTo(d) || l->text().isEmpty()) continue;
      seen_texts << l->text();
      const QRect room = l->contentsRect();
      // With word wrap the text is broken at the label's width and a lack of room shows in the
      // height; without it the text stays on its line and shows in the width.
      const QRect need = l->fontMetrics().boundingRect(room, l->alignment() | (l->wordWrap() ? Qt::TextWordWrap : 0),
                                                       l->text());
      if (need.width() > room.width() || need.height() > room.height())
        cut << QStringLiteral("%1 (%2x%3 in %4x%5)")
                   .arg(l->text())
                   .arg(need.width())
                   .arg(need.height())
                   .arg(room.width())
                   .arg(room.height());
    }
    button_named(d, QStringLiteral("Close"))->click();
  });
  MainWindowTestAccess::_show_all_hotkeys_dialog(w);
  // Guards the last check, which would also pass if no label had been read at all.
  EXPECT_TRUE(seen_texts.contains("Saves the replay to that slot")) << seen_texts.join(" | ").toStdString();
  EXPECT_TRUE(seen_texts.contains("Plays that slot's clip"));
  EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
}

TEST_F(HotkeyPanelTest, ConfigureHotkeysClosesTheListAndRaisesTheOpenEditor) {
  MainWindow w;
  int built = 0;
  QPointer<QDialog> editor;
  MainWindowTestAccess::feature_dialogs(w).hotkey_editor = stand_in(&w, QString(), &built, &editor);
  w.show();
  MainWindowTestAccess::_open_hotkey_editor(w);
  ASSERT_TRUE(editor && editor->isVisible());
  QPointer<QDialog> list;
  ModalDriver driver([&](QDialog* d) {
    list = d;
    button_named(d, QStringLiteral("Configure Hotkeys"))->click();
  });
  MainWindowTestAccess::_show_all_hotkeys_dialog(w);
  EXPECT_TRUE(!list || !list->isVisible());
  // The editor was already open, so the button has to find it; building another would make this 2.
  EXPECT_EQ(built, 1);
  EXPECT_EQ(w.open_dialogs.size(), 1u);
  EXPECT_EQ(backdrops(w), 1);
  editor->reject();
}

// --- Hotkey editor launch and the steps after a save ---

class EditorChainTest : public HotkeyPanelTest {
 protected:
  struct Step {
    int ms;
    std::function<void()> fn;
  };
  // Filled by the scheduler set in SetUp; nothing in it runs until a test calls fn itself.
  std::vector<Step> steps;
  int built = 0;
  QPointer<QDialog> editor;
  std::unique_ptr<MainWindow> w;
  QWidget host;

  void SetUp() override {
    CleanFoldersTest::SetUp();
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::hotkeys_layout(*w) = new QVBoxLayout(&host);
    // Shows the default keys before any editor opens, so a test can tell a stale panel from a
    // refreshed one.
    MainWindowTestAccess::_update_hotkeys_display(*w);
    MainWindowTestAccess::hotkey_chain_scheduler(*w) = [this](int ms, std::function<void()> fn) {
      steps.push_back({ms, std::move(fn)});
    };
    MainWindowTestAccess::feature_dialogs(*w).hotkey_editor = stand_in(w.get(), QString(), &built, &editor);
  }
  std::vector<int> schedule() const {
    std::vector<int> out;
    for (const Step& s : steps) out.push_back(s.ms);
    return out;
  }
  // Profile 1 is the one a new window starts with, as the editor's title in the cancel test shows.
  fs::path profile_file() const { return data_folder() / "profiles" / "profile_1.json"; }
};

TEST_F(EditorChainTest, CancelTouchesNothing) {
  w->show();
  MainWindowTestAccess::_open_hotkey_editor(*w);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->windowTitle(), "Hotkey Configuration - Profile 1");
  EXPECT_EQ(backdrops(*w), 1);
  const QString before = console_text(*w);
  store_hotkeys({{"capture", "f9"}});  // changed behind the panel's back: a cancel must not show it
  editor->reject();
  EXPECT_EQ(backdrops(*w), 0);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(fs::exists(profile_file()));
  EXPECT_EQ(panel_lines(MainWindowTestAccess::hotkeys_layout(*w))[2], "+ (Plus) | +0-9 Capture & Save");
  EXPECT_EQ(console_text(*w), before);
}

TEST_F(EditorChainTest, SaveWithTheEngineStoppedUpdatesPanelAndProfileWithoutReload) {
  fs::create_directories(profile_file().parent_path());  // as after the start-up
  MainWindowTestAccess::_open_hotkey_editor(*w);
  store_hotkeys({{"capture", "f9"}});  // what the editor's Save writes
  editor->done(1);
  // Panel and profile file are checked before any recorded step has run, so both have to be
  // updated within done(1) itself.
  EXPECT_EQ(panel_lines(MainWindowTestAccess::hotkeys_layout(*w))[2], "F9 | +0-9 Capture & Save");
  const auto stored = vorlix::common::read_json_file(profile_file());
  ASSERT_TRUE(stored.value) << stored.error;
  EXPECT_EQ((*stored.value)["hotkeys"]["capture"], "f9");
  // The 50 ms step is the reload and is scheduled only while the engine runs; the later steps are
  // run by hand to show that they do not reload either.
  EXPECT_EQ(schedule(), (std::vector<int>{100, 150}));
  for (const Step& s : steps) s.fn();
  EXPECT_FALSE(console_text(*w).contains("[HOTKEYS] Hotkeys reloaded"));
}

TEST_F(EditorChainTest, SaveWithTheEngineRunningReloadsFirst) {
  ENGINE_AVAILABLE = true;
  w->engine_running = true;
  MainWindowTestAccess::_open_hotkey_editor(*w);
  editor->done(1);
  ASSERT_EQ(schedule(), (std::vector<int>{50, 100, 150}));
  steps[0].fn();
  EXPECT_TRUE(console_text(*w).contains("[HOTKEYS] Hotkeys reloaded"));
  w->engine_running = false;
}

TEST_F(EditorChainTest, SecondLaunchRaisesTheOpenEditorAndTitleKeepsItsProfile) {
  w->show();
  w->current_profile = 4;
  MainWindowTestAccess::_open_hotkey_editor(*w);
  MainWindowTestAccess::_open_hotkey_editor(*w);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(w->open_dialogs.size(), 1u);
  EXPECT_EQ(backdrops(*w), 1);
  // The title was made when the editor opened, so going from profile 4 to 2 must not change it.
  w->current_profile = 2;
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->windowTitle(), "Hotkey Configuration - Profile 4");
  editor->reject();
  EXPECT_EQ(backdrops(*w), 0);
}

TEST_F(EditorChainTest, RealTimersRunTheStepsInOrder) {
  // Takes the recorder out again, so the window falls back to real timers.
  MainWindowTestAccess::hotkey_chain_scheduler(*w) = nullptr;
  ENGINE_AVAILABLE = true;
  w->engine_running = true;
  MainWindowTestAccess::_open_hotkey_editor(*w);
  editor->done(1);
  // No event loop has run since done(1), so a timer cannot have fired yet.
  EXPECT_FALSE(console_text(*w).contains("Hotkeys reloaded"));  // not before 50 ms
  EXPECT_TRUE(QTest::qWaitFor([&] { return console_text(*w).contains("[HOTKEYS] Hotkeys reloaded"); }, 3000));
  w->engine_running = false;
}

}  // namespace
