// The hotkey editor dialog: its window and cards, recorded keys and the status line, the
// layout presets, and Save with its checks, pop-ups and files, in a fresh data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/support/files.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {
namespace {

namespace fs = std::filesystem;
using vorlix::testing::put;
using vorlix::testing::slurp;

// The pop-ups that came up while a test ran, each answered with a button chosen by caption
// (the notice's last button when the answers run out).
struct Notices {
  struct Seen {
    QString title;
    QStringList texts;  // every label of the notice, top to bottom, as it reads
    QStringList buttons;
    int default_button = -1;
  };
  std::vector<Seen> seen;
  QStringList answers;
  QTimer poll;

  Notices() {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<popup_kit::NoticeDialog*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible()) return;
      Seen s{dlg->windowTitle(), {}, {}, -1};
      // The notice writes "&", "<" and ">" of its text as entities for its rich-text labels.
      for (QLabel* l : dlg->findChildren<QLabel*>())
        s.texts << QString(l->text())
                       .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                       .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                       .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      for (size_t i = 0; i < dlg->buttons.size(); ++i) {
        s.buttons << dlg->buttons[i]->text();
        if (dlg->buttons[i]->isDefault()) s.default_button = static_cast<int>(i);
      }
      seen.push_back(s);
      const QString answer = answers.isEmpty() ? s.buttons.last() : answers.takeFirst();
      for (auto* b : dlg->buttons)
        if (b->text() == answer) return b->click();
    });
    poll.start();
  }
  QStringList titles() const {
    QStringList out;
    for (const Seen& s : seen) out << s.title;
    return out;
  }
};

bool shows(const Notices::Seen& s, const QString& text) { return s.texts.join('\n').contains(text); }

class HotkeyEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = hotkey_config::APPDIR();
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data);
  }

  void put_json(const std::string& rel, const json& value) {
    fs::create_directories((data / rel).parent_path());
    put(data / rel, value.dump(2));
  }
  json read_json(const std::string& rel) { return json::parse(slurp(data / rel)); }

  std::unique_ptr<HotkeyEditorDialog> open(bool setup = false, ProfileStore store = {}) {
    return std::make_unique<HotkeyEditorDialog>(nullptr, setup, std::move(store));
  }

  fs::path data;
};

// A key recorded in the row's key box.
void record(HotkeyEditorDialog& d, const QString& action, const QString& key) {
  emit d.row_for(action)->cap->captured(key);
}

QStringList row_actions(const HotkeyEditorDialog& d) {
  QStringList out;
  for (const auto& [a, r] : d.hotkey_rows) out << a;
  return out;
}

QStringList hint_texts(const HotkeyEditorDialog& d) {
  QStringList out;
  for (QLabel* l : d.findChild<SlotTargetHint*>()->findChildren<QLabel*>()) out << l->text();
  return out;
}

json profile(int n, const json& hotkeys) {
  return json{{"profile_num", n}, {"hotkeys", hotkeys}, {"settings", {{"record_length", 30}, {"mic_volume", 1.5}}}};
}

// --- The window ---

TEST(HotkeyEditorWindow, HeightFollowsTheScreen) {
  struct Case {
    std::optional<int> available;
    int height;
  };
  for (const Case& c : {Case{600, 640}, Case{800, 740}, Case{1200, 880}, Case{std::nullopt, 880}})
    EXPECT_EQ(detail::window_height(c.available), c.height) << c.available.value_or(-1);
  HotkeyEditorDialog d;
  EXPECT_EQ(d.size(), QSize(760, detail::window_height(QGuiApplication::primaryScreen()->availableGeometry().height())));
}

TEST_F(HotkeyEditorTest, TitleSetupModeAndCards) {
  auto d = open();
  EXPECT_EQ(d->windowTitle(), "Hotkey Configuration");
  EXPECT_FALSE(d->isModal());
  EXPECT_FALSE(d->apply_all_cb->isChecked());
  EXPECT_FALSE(d->apply_all_cb->isHidden());
  auto setup = open(true);
  EXPECT_TRUE(setup->apply_all_cb->isChecked());
  EXPECT_TRUE(setup->apply_all_cb->isHidden());

  // Rows in category order; separators only between the rows of one card.
  EXPECT_EQ(row_actions(*d), QStringList({"capture", "play", "stop", "pause", "pitch_down", "pitch_up", "reverse",
                                          "local", "wobble", "echo", "robot", "stutter", "scramble", "rap", "favorite",
                                          "profile_switch", "overlay_toggle"}));
  QStringList headers;
  std::vector<int> rows_per_card, seps_per_card;
  for (QLabel* l : d->findChildren<QLabel*>("catHeader")) headers << l->text();
  for (QFrame* card : d->findChildren<QFrame*>("card")) {
    rows_per_card.push_back(static_cast<int>(card->findChildren<HotkeyRow*>(Qt::FindDirectChildrenOnly).size()));
    seps_per_card.push_back(static_cast<int>(card->findChildren<QFrame*>("sep", Qt::FindDirectChildrenOnly).size()));
  }
  EXPECT_EQ(headers, QStringList({"RECORDING & PLAYBACK", "AUDIO EFFECTS", "MANAGEMENT", "INTERFACE"}));
  EXPECT_EQ(rows_per_card, std::vector<int>({4, 10, 2, 1}));
  EXPECT_EQ(seps_per_card, std::vector<int>({3, 9, 1, 0}));
  EXPECT_EQ(d->status_label->text(), "");
  EXPECT_EQ(d->status_label->objectName(), "status");

  // The editor's look and the sheet: the styled background goes at the first showing.
  EXPECT_TRUE(d->styleSheet().startsWith(STYLESHEET));
  EXPECT_TRUE(d->testAttribute(Qt::WA_StyledBackground));
  d->show();
  EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(d->testAttribute(Qt::WA_TranslucentBackground));
  ASSERT_NE(d->_sheet_x, nullptr);
  d->_sheet_x->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(HotkeyEditorTest, LitLayoutButtonAndTheDefaultsItPicks) {
  struct Case {
    const char* stored;
    bool full_lit;
    const json* defaults;
  };
  const Case cases[] = {{"full", true, &hotkey_config::DEFAULT_HOTKEYS},
                        {"tkl", false, &hotkey_config::DEFAULT_HOTKEYS_TKL},
                        {"qwerty", false, &hotkey_config::DEFAULT_HOTKEYS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    put_json("keyboard_layout.json", {{"layout", c.stored}});
    auto d = open();
    const QString lit = "background: #0d1f0d", unlit = "background: #161616";
    EXPECT_TRUE(d->btn_full->styleSheet().contains(c.full_lit ? lit : unlit));
    EXPECT_TRUE(d->btn_tkl->styleSheet().contains(c.full_lit ? unlit : lit));
    EXPECT_TRUE(d->btn_full->styleSheet().contains("border-top-left-radius: 5px"));
    EXPECT_TRUE(d->btn_tkl->styleSheet().contains("border-bottom-right-radius: 5px"));
    EXPECT_EQ(&d->_defaults(), c.defaults);
  }
}

TEST_F(HotkeyEditorTest, GuideKeepsTheKeysItOpenedWithUntilAPresetAndStandsInForUnsetOnes) {
  put_json("hotkeys.json", {{"capture", "f9"}});
  auto d = open();
  EXPECT_TRUE(hint_texts(*d).contains("F9"));
  EXPECT_TRUE(hint_texts(*d).contains("Enter"));
  record(*d, "capture", "f10");
  EXPECT_TRUE(hint_texts(*d).contains("F9"));
  EXPECT_FALSE(hint_texts(*d).contains("F10"));

  // A preset's keys show in the guide as in the rows.
  d->apply_layout_preset("tkl");
  EXPECT_TRUE(hint_texts(*d).contains("Backspace"));
  EXPECT_FALSE(hint_texts(*d).contains("F9"));
  d->apply_layout_preset("full");
  EXPECT_TRUE(hint_texts(*d).contains(QString::fromStdString(hotkey_config::format_hotkey_display("num add"))));

  put_json("hotkeys.json", {{"capture", ""}, {"play", ""}});
  auto unset = open();
  EXPECT_TRUE(hint_texts(*unset).contains("Capture"));
  EXPECT_TRUE(hint_texts(*unset).contains("Play"));
}

TEST_F(HotkeyEditorTest, CancelWritesNothing) {
  auto d = open();
  d->show();
  d->apply_layout_preset("tkl");
  record(*d, "stop", "f9");
  d->cancel_btn->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(fs::exists(data / "hotkeys.json"));
  EXPECT_FALSE(fs::exists(data / "keyboard_layout.json"));
  EXPECT_EQ(open()->current_layout, "full");
}

TEST_F(HotkeyEditorTest, ShowRunsModallyAndKeepsTheTitle) {
  QString title;
  bool modal = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<HotkeyEditorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    modal = d->isModal();
    d->reject();
  });
  EXPECT_FALSE(show_hotkey_editor_qt(nullptr, true));
  EXPECT_EQ(title, "Hotkey Configuration");
  EXPECT_TRUE(modal);
}

// --- Recorded keys and the status line ---

TEST_F(HotkeyEditorTest, RecordedKeysAreRefusedSetOrOpenAConflict) {
  struct Case {
    const char* action;
    const char* key;
    const char* value;    // the row's key afterwards
    bool pending;         // a conflict is open
    const char* notice;   // the row's notice text ("" when closed)
    const char* status;
  };
  const Case cases[] = {
      {"capture", "5", "num add", false, "Number keys are used to pick a slot, so they can't be a hotkey", ""},
      {"capture", "num 5", "num add", false, "Number keys are used to pick a slot, so they can't be a hotkey", ""},
      {"capture", "ctrl+3", "num add", false, "Number keys are used to pick a slot, so they can't be a hotkey", ""},
      {"stop", "esc", "end", false, "Esc is reserved by the system", ""},
      {"stop", "win", "end", false, "Win is reserved by the system", ""},
      {"capture", "num add", "num add", false, "", ""},  // its own key again
      {"capture", "+", "+", false, "", ""},              // the same key written otherwise
      {"pause", "enter", "enter", false, "", "1 unsaved change"},
      {"stop", "enter", "end", true, "Enter is already used by Play", "Resolve 1 conflict to save"},
      {"stop", "num enter", "end", true, "Enter is already used by Play", "Resolve 1 conflict to save"},
      {"capture", "", "", false, "", "1 unsaved change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.key);
    auto d = open();
    record(*d, c.action, c.key);
    HotkeyRow* row = d->row_for(c.action);
    EXPECT_EQ(row->value, c.value);
    EXPECT_EQ(row->pending.has_value(), c.pending);
    EXPECT_EQ(row->notice->text(), c.notice);
    EXPECT_EQ(d->status_label->text(), c.status);
  }
  // Two rows on one key (play and pause): a third action's conflict names the first of them.
  put_json("hotkeys.json", {{"pause", "enter"}});
  auto d = open();
  record(*d, "capture", "enter");
  EXPECT_EQ(d->row_for("capture")->notice->text(), "Enter is already used by Play");
  // A refused key drops an open conflict with the old notice, and the count is not redone.
  record(*d, "capture", "esc");
  EXPECT_FALSE(d->row_for("capture")->pending);
  EXPECT_EQ(d->status_label->text(), "Resolve 1 conflict to save");
}

TEST_F(HotkeyEditorTest, StatusLineCountsConflictsBeforeChanges) {
  auto d = open();
  record(*d, "reverse", "f9");
  EXPECT_EQ(d->status_label->text(), "1 unsaved change");
  EXPECT_TRUE(d->status_label->styleSheet().contains("#39FF14"));
  record(*d, "echo", "f10");
  record(*d, "robot", "f11");
  EXPECT_EQ(d->status_label->text(), "3 unsaved changes");
  record(*d, "stop", "enter");
  EXPECT_EQ(d->status_label->text(), "Resolve 1 conflict to save");
  EXPECT_TRUE(d->status_label->styleSheet().contains("#ff6b6b"));
  record(*d, "scramble", "f9");
  EXPECT_EQ(d->status_label->text(), "Resolve 2 conflicts to save");
  // Undo the conflicts: back to the changes; changes taken back: empty, the colour stays.
  for (const char* a : {"stop", "scramble"}) {
    for (QPushButton* b : d->row_for(a)->_fixers)
      if (b->text() == "Undo") b->click();
  }
  EXPECT_EQ(d->status_label->text(), "3 unsaved changes");
  for (const char* a : {"reverse", "echo", "robot"}) record(*d, a, "");
  EXPECT_EQ(d->status_label->text(), "");
  // Take it: the other row loses its key, this one gets it.
  record(*d, "stop", "enter");
  for (QPushButton* b : d->row_for("stop")->_fixers)
    if (b->text() == "Take it") b->click();
  EXPECT_EQ(d->row_for("play")->value, "");
  EXPECT_EQ(d->row_for("stop")->value, "enter");
  EXPECT_EQ(d->status_label->text(), "2 unsaved changes");
}

TEST_F(HotkeyEditorTest, PresetsAndResetAllFillEveryRow) {
  auto values = [](const HotkeyEditorDialog& d) {
    json out = json::object();
    for (const auto& [a, r] : d.hotkey_rows) out[a.toStdString()] = r->value.toStdString();
    return out;
  };
  auto as_rows = [](const json& defaults) {
    json out = json::object();
    for (const char* a : {"capture", "play", "stop", "pause", "pitch_down", "pitch_up", "reverse", "local", "wobble",
                          "echo", "robot", "stutter", "scramble", "rap", "favorite", "profile_switch",
                          "overlay_toggle"})
      out[a] = defaults.value(a, "");
    return out;
  };
  const json full = as_rows(hotkey_config::DEFAULT_HOTKEYS), tkl = as_rows(hotkey_config::DEFAULT_HOTKEYS_TKL);

  auto d = open();
  const std::pair<const char*, const char*> own[] = {{"reverse", "f13"}, {"pause", "f14"}, {"echo", "f15"},
                                                     {"robot", "f16"}, {"stutter", "f17"}, {"scramble", "f18"}};
  for (const auto& [a, k] : own) record(*d, a, k);
  record(*d, "stop", "enter");  // an open conflict
  d->apply_layout_preset("tkl");
  EXPECT_EQ(values(*d), tkl);
  EXPECT_EQ(d->row_for("capture")->cap->text(), "Backspace");
  EXPECT_EQ(d->row_for("rap")->cap->text(), "; (Semicolon)");
  EXPECT_FALSE(d->row_for("stop")->pending);
  EXPECT_EQ(d->status_label->text(), "5 unsaved changes");  // capture, pitch down/up, local, rap
  // The dialog's sheet reaches the rows: a changed row's dot is lit, an unchanged one is not.
  d->show();
  EXPECT_EQ(d->row_for("capture")->dot->grab().toImage().pixelColor(3, 3), QColor("#39FF14"));
  EXPECT_NE(d->row_for("play")->dot->grab().toImage().pixelColor(3, 3), QColor("#39FF14"));
  EXPECT_TRUE(d->btn_tkl->styleSheet().contains("#0d1f0d"));
  // Each row's Reset follows the new layout.
  record(*d, "capture", "f9");
  d->row_for("capture")->reset_btn->click();
  EXPECT_EQ(d->row_for("capture")->value, "backspace");
  d->apply_layout_preset("full");
  EXPECT_EQ(values(*d), full);
  EXPECT_EQ(d->status_label->text(), "");
  EXPECT_EQ(d->row_for("rap")->cap->text(), "- (Minus)");

  // Reset All keeps the layout; a stored key written otherwise lights no dot. The keys the
  // stored map lacks were the compact layout's (pitch down/up, local): those three change.
  put_json("hotkeys.json", {{"rap", "num subtract"}, {"capture", "+"}});
  put_json("keyboard_layout.json", {{"layout", "tkl"}});
  auto t = open();
  EXPECT_EQ(t->row_for("pitch_down")->value, "-");
  t->apply_layout_preset("full");
  t->reset_to_defaults();
  EXPECT_EQ(values(*t), full);
  EXPECT_EQ(t->current_layout, "full");
  EXPECT_EQ(t->status_label->text(), "3 unsaved changes");
  EXPECT_EQ(t->row_for("rap")->dot->property("on").toString(), "false");
}

// --- Save ---

struct SaveCase {
  const char* name;
  json hotkeys;                                          // hotkeys.json before (null: none)
  std::vector<std::pair<const char*, const char*>> keys;  // recorded in order
  QStringList answers;
  QStringList titles;               // the pop-ups, in order
  std::vector<QStringList> listed;  // what each pop-up lists
  bool saved;
};

TEST_F(HotkeyEditorTest, SaveChecksInOrderAndStopsAtTheFirstThatFails) {
  const std::vector<SaveCase> cases = {
      {"an open conflict stops before anything", json{{"capture", "5"}, {"robot", "end"}},
       {{"stop", "enter"}}, {}, {}, {}, false},
      {"refused keys, all in one pop-up, before duplicates",
       json{{"capture", "5"}, {"play", "num 5"}, {"robot", "end"}}, {}, {}, {"Validation Errors"},
       {{"Capture & Save: Number keys are used to pick a slot, so they can't be a hotkey",
         "Play: Number keys are used to pick a slot, so they can't be a hotkey"}},
       false},
      {"reserved names anywhere in the key", json{{"robot", "winkey"}, {"echo", "ctrl+esc"}}, {}, {},
       {"Validation Errors"}, {{"Robot: Winkey is reserved by the system"}}, false},
      {"one key in two forms", json{{"play", "num enter"}, {"stop", "enter"}}, {}, {}, {"Duplicate Hotkey"},
       {{"'ENTER'", "Play", "Stop Playback"}}, false},
      {"play and pause may share, not with a third", json{{"pause", "enter"}, {"stop", "enter"}}, {}, {},
       {"Duplicate Hotkey"}, {{"Play", "Stop Playback", "Pause / Resume"}}, false},
      {"two duplicated keys in order, before missing keys",
       json{{"capture", ""}, {"wobble", "ctrl+f7"}, {"echo", "ctrl+f7"}, {"robot", "end"}}, {}, {},
       {"Duplicate Hotkey", "Duplicate Hotkey"}, {{"'END'", "Stop Playback", "Robot"}, {"'CTRL+F7'", "Wobble", "Echo"}},
       false},
      {"capture unset: Go Back", json{{"capture", ""}}, {}, {"Go Back"}, {"Essential Hotkeys Not Set"},
       {{"Capture & Save"}}, false},
      {"both unset", json{{"capture", ""}, {"play", ""}}, {}, {"Go Back"}, {"Essential Hotkeys Not Set"},
       {{"Capture & Save", "Play"}}, false},
      {"play and pause on one key pass", json{{"pause", "enter"}}, {}, {}, {}, {}, true},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (!c.hotkeys.is_null()) put_json("hotkeys.json", c.hotkeys);
    auto d = open();
    const std::string before = slurp(data / "hotkeys.json");
    for (const auto& [a, k] : c.keys) record(*d, a, k);
    Notices notices;
    notices.answers = c.answers;
    d->save_btn->click();
    EXPECT_EQ(notices.titles(), c.titles);
    for (size_t i = 0; i < c.listed.size() && i < notices.seen.size(); ++i)
      for (const QString& item : c.listed[i]) EXPECT_TRUE(shows(notices.seen[i], item)) << item.toStdString();
    // Items stand in the order given.
    for (size_t i = 0; i < c.listed.size() && i < notices.seen.size(); ++i) {
      const QString all = notices.seen[i].texts.join('\n');
      for (int j = 1; j < c.listed[i].size(); ++j)
        EXPECT_LT(all.indexOf(c.listed[i][j - 1]), all.indexOf(c.listed[i][j])) << c.listed[i][j].toStdString();
    }
    EXPECT_EQ(d->status_label->text(), c.saved ? "Saved" : (c.keys.empty() ? "" : "Resolve 1 conflict to save"));
    if (!c.saved) {
      EXPECT_EQ(slurp(data / "hotkeys.json"), before);
      EXPECT_FALSE(fs::exists(data / "keyboard_layout.json"));
    }
  }
}

TEST_F(HotkeyEditorTest, EssentialKeysWarningAndSaveAnyway) {
  put_json("hotkeys.json", {{"capture", ""}});
  auto d = open();
  d->show();
  Notices notices;
  notices.answers = {"Save Anyway"};
  d->save_btn->click();
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0].buttons, QStringList({"Go Back", "Save Anyway"}));
  EXPECT_EQ(notices.seen[0].default_button, 0);  // Enter goes back
  EXPECT_TRUE(shows(notices.seen[0], "These hotkeys are needed to capture and play clips:"));
  EXPECT_TRUE(shows(notices.seen[0], "These hotkeys will be disabled. You can configure them later."));
  EXPECT_EQ(d->status_label->text(), "Saved");
  EXPECT_EQ(read_json("hotkeys.json")["capture"], "");
  EXPECT_EQ(open()->row_for("capture")->value, "");
  // 600 ms later the dialog closes as accepted.
  EXPECT_TRUE(d->isVisible());
  for (int i = 0; i < 200 && d->isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(HotkeyEditorTest, SaveWritesLayoutProfilesAndTheNormalisedMap) {
  const json p1 = profile(1, {{"capture", "f9"}, {"profile_switch", "f2"}, {"rap", "f3"}});
  put_json("profiles/profile_1.json", p1);
  put_json("profiles/profile_3.json", json{{"profile_num", 3}, {"settings", json::object()}});  // no "hotkeys"
  put(data / "profiles/profile_4.json", "{ broken");
  put_json("profiles/profile_5.json", json::array({1, 2}));
  put_json("profiles/profile_6.json", profile(6, {{"rap", "f3"}}));
  fs::permissions(data / "profiles/profile_6.json", fs::perms::owner_read, fs::perm_options::replace);
  put_json("profiles/profile_7.json", profile(7, {{"rap", "f3"}, {"reverse", "f4"}}));
  const std::string p4 = slurp(data / "profiles/profile_4.json"), p5 = slurp(data / "profiles/profile_5.json"),
                    p6 = slurp(data / "profiles/profile_6.json");
  put_json("hotkeys.json", {{"capture", "+"}});
  fs::permissions(data / "hotkeys.json", fs::perms::owner_read, fs::perm_options::replace);  // still replaced

  auto d = open();
  d->apply_layout_preset("tkl");
  record(*d, "profile_switch", "f8");
  Notices notices;
  d->save_btn->click();
  EXPECT_TRUE(notices.seen.empty());
  EXPECT_EQ(d->status_label->text(), "Saved");
  EXPECT_EQ(read_json("keyboard_layout.json"), json({{"layout", "tkl"}}));

  // Unticked: only the profile-switch key, other keys and members as they were.
  json want1 = p1;
  want1["hotkeys"]["profile_switch"] = "f8";
  EXPECT_EQ(read_json("profiles/profile_1.json"), want1);
  EXPECT_EQ(read_json("profiles/profile_3.json"),
            json({{"profile_num", 3}, {"settings", json::object()}, {"hotkeys", {{"profile_switch", "f8"}}}}));
  EXPECT_EQ(read_json("profiles/profile_7.json")["hotkeys"],
            json({{"rap", "f3"}, {"reverse", "f4"}, {"profile_switch", "f8"}}));
  EXPECT_EQ(slurp(data / "profiles/profile_4.json"), p4);
  EXPECT_EQ(slurp(data / "profiles/profile_5.json"), p5);
  EXPECT_EQ(slurp(data / "profiles/profile_6.json"), p6);
  for (int n : {2, 8, 9}) EXPECT_FALSE(fs::exists(data / ("profiles/profile_" + std::to_string(n) + ".json")));

  // hotkeys.json holds every action, normalised, unassigned ones as "".
  const json stored = read_json("hotkeys.json");
  EXPECT_EQ(stored.size(), 17u);
  EXPECT_EQ(stored["capture"], "backspace");
  EXPECT_EQ(stored["reverse"], "");
  EXPECT_EQ(stored["profile_switch"], "f8");
}

// A fresh data folder: only the active profile has keys of its own. The shared key is checked
// against the map in force of every other profile (its layout's defaults), ticked or not, and
// refused with that profile's name; a key free everywhere is saved.
TEST_F(HotkeyEditorTest, TheSharedKeyIsCheckedAgainstProfilesWithoutAFile) {
  put(data / "active_profile.txt", "1");
  auto d = open();
  HotkeyRow* sw = d->row_for("profile_switch");
  record(*d, "wobble", "");
  ASSERT_EQ(d->row_for("wobble")->value, "");
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked);
    d->apply_all_cb->setChecked(ticked);
    record(*d, "profile_switch", "f7");
    EXPECT_EQ(sw->value, "'");
    EXPECT_EQ(sw->notice->text().toStdString(), "F7 is already used by Wobble in Profile 2");
  }
  d->apply_all_cb->setChecked(false);
  record(*d, "profile_switch", "f9");
  EXPECT_EQ(sw->value, "f9");
  {
    Notices notices;
    d->save_btn->click();
    EXPECT_TRUE(notices.seen.empty());
  }
  EXPECT_EQ(d->status_label->text(), "Saved");
  EXPECT_EQ(read_json("hotkeys.json")["profile_switch"], "f9");
}

// The profile-switch key goes to every profile file: a key another profile uses for another
// action is refused for it (typed in, swapped in or taken), with that profile's name, and Save
// never writes it. Ticking "Apply to all profiles" writes the whole map everywhere instead.
TEST_F(HotkeyEditorTest, TheSharedProfileSwitchKeyIsNeverBoundTwiceInAnyProfile) {
  const auto fix = [](HotkeyRow* row, const QString& text) -> QPushButton* {
    for (QPushButton* b : row->_fixers)
      if (b->text() == text) return b;
    return nullptr;
  };
  put(data / "active_profile.txt", "1");
  // A compact keyboard: the profiles without a file (3 to 9) have its keys, none on "num add".
  put_json("keyboard_layout.json", {{"layout", "tkl"}});
  put_json("profiles/profile_1.json", profile(1, {{"capture", "num add"}, {"profile_switch", "'"}}));
  put_json("profiles/profile_2.json", profile(2, {{"capture", "num add"}, {"rap", "ctrl+f12"}, {"profile_switch", "'"}}));
  put_json("hotkeys.json", {{"capture", "num add"}, {"profile_switch", "'"}});
  const QString plus = QString::fromStdString(hotkey_config::format_hotkey_display("num add"));
  const QString quote = QString::fromStdString(hotkey_config::format_hotkey_display("'"));

  auto d = open();
  HotkeyRow* capture = d->row_for("capture");
  HotkeyRow* sw = d->row_for("profile_switch");
  record(*d, "capture", "'");
  ASSERT_TRUE(capture->pending);
  ASSERT_TRUE(fix(capture, "Swap keys"));
  fix(capture, "Swap keys")->click();
  EXPECT_EQ(capture->notice->text().toStdString(),
            (plus + " is already used by Capture & Save in Profile 2: not swapped").toStdString());
  EXPECT_EQ(capture->value, "num add");
  EXPECT_EQ(sw->value, "'");
  EXPECT_EQ(d->status_label->text(), "Resolve 1 conflict to save");
  fix(capture, "Undo")->click();

  // Typed straight into the shared row: a key only another profile uses.
  record(*d, "profile_switch", "ctrl+f12");
  EXPECT_EQ(sw->value, "'");
  EXPECT_FALSE(sw->pending);
  EXPECT_EQ(sw->notice->text().toStdString(),
            hotkey_config::format_hotkey_display("ctrl+f12") + " is already used by " +
                hotkey_config::get_action_label("rap") + " in Profile 2");

  // Once no other profile uses the key, the swap goes through.
  put_json("profiles/profile_2.json", profile(2, {{"capture", "f9"}, {"profile_switch", "'"}}));
  record(*d, "capture", "'");
  fix(capture, "Swap keys")->click();
  EXPECT_EQ(capture->value, "'");
  EXPECT_EQ(sw->value, "num add");
  EXPECT_FALSE(capture->pending);

  // A map that reaches the shared key another way (Reset All) is refused at Save.
  put_json("profiles/profile_2.json", profile(2, {{"capture", "num add"}, {"rap", "'"}}));
  d->reset_to_defaults();
  ASSERT_EQ(sw->value, "'");
  {
    Notices notices;
    d->save_btn->click();
    ASSERT_EQ(notices.titles(), QStringList{"Duplicate Hotkey"});
    EXPECT_TRUE(shows(notices.seen[0], quote + " is already used by " +
                                           QString::fromStdString(hotkey_config::get_action_label("rap")) +
                                           " in Profile 2"));
  }
  EXPECT_EQ(read_json("profiles/profile_2.json")["hotkeys"]["rap"], "'");
  EXPECT_EQ(read_json("hotkeys.json")["profile_switch"], "'");
  EXPECT_EQ(read_json("hotkeys.json")["capture"], "num add");

  // With the whole map going to every profile, nothing is bound twice anywhere.
  d->apply_all_cb->setChecked(true);
  {
    Notices notices;
    d->save_btn->click();
    EXPECT_TRUE(notices.seen.empty());
  }
  EXPECT_EQ(d->status_label->text(), "Saved");
  EXPECT_TRUE(double_bindings(read_json("profiles/profile_2.json")["hotkeys"]).empty());
}

TEST(HotkeyDoubleBindings, EachKeyBoundTwiceIsSaidWithItsActions) {
  const json map = {{"capture", "num add"}, {"play", "enter"}, {"pause", "enter"}, {"profile_switch", "+"},
                    {"stop", "end"}};
  EXPECT_EQ(double_binding_lines(map),
            std::vector<std::string>{"[HOTKEYS] " + hotkey_config::format_hotkey_display("num add") +
                                     " is bound twice: Capture & Save, Profile Switch"});
  EXPECT_TRUE(double_binding_lines(json{{"play", "enter"}, {"pause", "enter"}}).empty());
  EXPECT_TRUE(double_binding_lines(json::array()).empty());
}

TEST_F(HotkeyEditorTest, ApplyToAllProfilesWritesTheWholeMapAsRecorded) {
  put_json("profiles/profile_2.json", profile(2, {{"capture", "f9"}, {"rap", "f3"}, {"extra", "f4"}}));
  put_json("hotkeys.json", {{"capture", "f9"}});
  auto d = open(true);  // setup mode: ticked
  d->apply_layout_preset("full");
  Notices notices;
  d->save_btn->click();
  EXPECT_EQ(d->status_label->text(), "Saved");
  const json p2 = read_json("profiles/profile_2.json");
  EXPECT_EQ(p2["hotkeys"].size(), 17u);
  EXPECT_FALSE(p2["hotkeys"].contains("extra"));
  EXPECT_EQ(p2["hotkeys"]["rap"], "subtract");
  EXPECT_EQ(p2["hotkeys"]["reverse"], "");
  EXPECT_EQ(p2["settings"], profile(2, {})["settings"]);
  EXPECT_EQ(read_json("hotkeys.json")["rap"], "num subtract");
}

TEST_F(HotkeyEditorTest, APendingNewProfileFileIsTheOneSaveChanges) {
  const json old_file = profile(4, {{"rap", "f3"}, {"profile_switch", "f2"}});
  put_json("profiles/profile_4.json", old_file);
  put_json("profiles/profile_4_new.json", profile(4, {{"rap", "f5"}, {"profile_switch", "f2"}}));
  const std::string before = slurp(data / "profiles/profile_4.json");
  auto d = open();
  record(*d, "profile_switch", "f8");
  Notices notices;
  d->save_btn->click();
  EXPECT_EQ(d->status_label->text(), "Saved");
  EXPECT_EQ(read_json("profiles/profile_4_new.json")["hotkeys"], json({{"rap", "f5"}, {"profile_switch", "f8"}}));
  EXPECT_EQ(slurp(data / "profiles/profile_4.json"), before);
}

// A save the window refuses (a backup import runs) writes nothing and says why; the dialog
// stays open with its changes, and the next save, no longer refused, writes them.
TEST_F(HotkeyEditorTest, ARefusedSaveWritesNothingAndKeepsTheChanges) {
  put_json("profiles/profile_1.json", profile(1, {{"rap", "f3"}}));
  const std::string p1 = slurp(data / "profiles/profile_1.json");
  ProfileStore store;
  std::optional<QString> refusal = QStringLiteral("A backup is still being imported. Try again once it is done.");
  store.save_refused = [&] { return refusal; };
  auto d = open(false, store);
  d->show();
  record(*d, "profile_switch", "f8");
  Notices notices;
  d->save_btn->click();
  QTest::qWait(50);
  ASSERT_EQ(notices.titles(), QStringList{"Not Saved"});
  EXPECT_TRUE(shows(notices.seen[0], *refusal));
  EXPECT_EQ(slurp(data / "profiles/profile_1.json"), p1);
  EXPECT_FALSE(fs::exists(data / "hotkeys.json"));
  EXPECT_TRUE(d->isVisible());
  refusal.reset();
  d->save_btn->click();
  EXPECT_EQ(read_json("profiles/profile_1.json")["hotkeys"]["profile_switch"], "f8");
}

TEST_F(HotkeyEditorTest, AFailedWriteSaysSaveFailedAndKeepsTheDialogOpen) {
  put_json("profiles/profile_1.json", profile(1, {{"rap", "f3"}}));
  put_json("profiles/profile_2.json", profile(2, {{"rap", "f3"}}));
  const std::string p1 = slurp(data / "profiles/profile_1.json");
  ProfileStore store;
  std::vector<fs::path> asked;
  // A full disk on the first profile: nothing of it is written, the next is.
  store.write_profile = [&](const fs::path& file, const json& value, std::string* error) {
    asked.push_back(file.filename());
    if (file.filename() == "profile_1.json") {
      *error = "No space left on device";
      return false;
    }
    return default_write_profile(file, value, error);
  };
  auto d = open(false, store);
  d->show();
  record(*d, "profile_switch", "f8");
  Notices notices;
  d->save_btn->click();
  EXPECT_EQ(asked, std::vector<fs::path>({"profile_1.json", "profile_2.json"}));
  EXPECT_EQ(d->status_label->text(), "Save failed");
  EXPECT_TRUE(d->status_label->styleSheet().contains("#ff6b6b"));
  EXPECT_EQ(slurp(data / "profiles/profile_1.json"), p1);
  EXPECT_EQ(read_json("profiles/profile_2.json")["hotkeys"]["profile_switch"], "f8");
  QTest::qWait(700);
  EXPECT_TRUE(d->isVisible());

  // hotkeys.json that cannot be replaced fails the save as well.
  fs::remove(data / "profiles/profile_1.json");
  fs::remove(data / "hotkeys.json");
  fs::create_directories(data / "hotkeys.json");
  d->save_btn->click();
  EXPECT_EQ(d->status_label->text(), "Save failed");
  // A row change rewrites the status line.
  record(*d, "reverse", "f9");
  EXPECT_EQ(d->status_label->text(), "2 unsaved changes");
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
