/*
 * Drives the auto-trim settings dialog through its real widgets against a config file in a
 * temporary folder, then checks the controls, the dialog's result and what the file holds. A
 * typical test writes the file, opens a dialog on it, moves controls and presses Save through a
 * helper that also records the failure notice. The path in cfg is read when the dialog is opened,
 * so the file and the path must be in place before that. The replaceable write function lives
 * outside the fixture, which is why it is reset after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QKeySequence>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/support/saved_env.h"
#include "editor/auto_trim_settings_file.h"
#include "editor/auto_trim_settings_qt.h"
#include "editor/support/widget_events.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"

namespace fs = std::filesystem;
using namespace vorlix::auto_trim_settings_qt;
using vorlix::common::json;
using vorlix::popup_kit::NoticeDialog;

namespace {

const std::string DEFAULT_FILE =
    "{\n  \"auto_trim_threshold_db\": -50,\n  \"auto_trim_mode\": \"edges\",\n  \"auto_trim_min_gap_ms\": 500\n}";

// What a "Could Not Save" notice showed, if one opened.
struct Notice {
  // Stays false, with the other fields empty, when Save opened no notice, so a successful save is
  // checked through this flag alone.
  bool shown = false;
  QString title;
  QString accent;
  QStringList texts;
};

// GoogleTest builds a new fixture for each test, so every test has its own folder tree and starts
// with no config file. Dialogs are locals of the test bodies and are gone before the folder is
// removed.
class AutoTrimSettings : public ::testing::Test {
 protected:
  // The folders the test points the program at are put back when it ends.
  vorlix::testing::SavedEnv saved_env{"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = fs::path(tmp.path().toStdString());
    runtime = root / "run";
    shared_tmp = root / "tmp";
    fs::create_directories(runtime);
    // Sets exactly owner read, write and search, whatever the process's umask gave the new folder.
    // The dialog refuses a runtime folder open to others, so without this the tick picture might
    // not be drawn.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(shared_tmp);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", shared_tmp.c_str(), 1);
    // Only the path is set here. The data folder is left unmade so that a test can open and save
    // with neither file nor folder.
    cfg = root / "data" / "config.json";
  }
  void TearDown() override {
    // A test that leaves early through a failed ASSERT skips its own cleanup, and the failing
    // writer would otherwise stay in force for the tests after it.
    detail::set_write_file_for_tests(nullptr);
  }

  void write_cfg(const std::string& bytes) {
    fs::create_directories(cfg.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // dialog opened next sees the whole text. Earlier content is truncated.
    std::ofstream(cfg, std::ios::binary) << bytes;
  }
  // A file that cannot be opened yields an empty string, not an error, so a missing file shows up
  // as a mismatch in the caller's comparison.
  std::string read_cfg() {
    std::ifstream in(cfg, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  json cfg_json() { return json::parse(read_cfg()); }

  // The dialog is shown without a modal loop and pending events are run once, so layout and
  // visibility are settled before a test looks at them. Visibility checks on child widgets depend
  // on this, because a child of a hidden window does not count as visible.
  std::unique_ptr<AutoTrimSettingsDialog> open() {
    auto d = std::make_unique<AutoTrimSettingsDialog>(cfg);
    d->show();
    QCoreApplication::processEvents();
    return d;
  }

  // Matches the exact label and gives null when there is none. Most callers click the result
  // unchecked, so a changed label has to be changed in the tests too.
  static QPushButton* button(QWidget* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  // Presses Save; a notice that opens is recorded and dismissed.
  static Notice save(AutoTrimSettingsDialog* d) {
    // Shared ownership keeps the record valid for as long as the handler exists. When no notice
    // opens, the handler has not run by the time this function returns, and a reference to a local
    // would then dangle.
    auto seen = std::make_shared<Notice>();
    vorlix::testing::answer_next_modal<NoticeDialog>([seen](NoticeDialog* n) {
      seen->shown = true;
      seen->title = n->windowTitle();
      seen->accent = n->accent_name;
      for (QLabel* l : n->findChildren<QLabel*>()) seen->texts.append(l->text());
      // Closes the notice so that the click that opened it can return. The title, accent and texts
      // are read before this, while it is still open.
      n->accept();
    });
    // A click runs the connected slots before it returns, so by the next line the save has
    // succeeded or its notice has been recorded and dismissed.
    button(d, QStringLiteral("Save"))->click();
    return *seen;
  }

  // A failed save must leave the dialog usable for another try, so this checks that it is still
  // visible and has not been accepted, besides the notice's wording.
  static void expect_could_not_save(const Notice& n, AutoTrimSettingsDialog* d) {
    EXPECT_TRUE(n.shown);
    EXPECT_EQ(n.title, QStringLiteral("Could Not Save"));
    EXPECT_EQ(n.accent, QStringLiteral("red"));
    EXPECT_TRUE(n.texts.contains(QStringLiteral("Failed to save settings. Please try again.")));
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
  }

  QTemporaryDir tmp;
  fs::path root, runtime, shared_tmp, cfg;
};

}  // namespace

// Stored values as the controls show them, and what Save then writes.
TEST_F(AutoTrimSettings, StoredValuesAreBoundedAndWrittenBackAsShown) {
  struct Case {
    const char* name;
    // Holds no outer braces; the loop adds them to make a complete object.
    std::string stored;  // the three keys' part of the file
    int threshold;
    bool all;
    int gap;
    json written_mode;
  };
  // Numbers are limited to -80..-30 and 0..3000, so 1e300 becomes -30. A float with a whole value
  // is taken, while text, null, booleans and fractions give the default: 600.5 shows as 500, not
  // 600. For the mode, any string other than the exact "edges" means all, but a value that is not
  // a string gives the default, edges.
  const Case cases[] = {
      {"in range", R"("auto_trim_threshold_db": -42, "auto_trim_mode": "edges", "auto_trim_min_gap_ms": 750)", -42,
       false, 750, "edges"},
      {"below the ends", R"("auto_trim_threshold_db": -90, "auto_trim_min_gap_ms": -1)", -80, false, 0, "edges"},
      {"above the ends", R"("auto_trim_threshold_db": -20, "auto_trim_min_gap_ms": 5000)", -30, false, 3000, "edges"},
      {"huge", R"("auto_trim_threshold_db": 1e300, "auto_trim_min_gap_ms": -99999999999999999999)", -30, false, 0,
       "edges"},
      {"mode all", R"("auto_trim_mode": "all")", -50, true, 500, "all"},
      {"other mode text", R"("auto_trim_mode": "middle")", -50, true, 500, "all"},
      {"mode in capitals", R"("auto_trim_mode": "EDGES")", -50, true, 500, "all"},
      {"whole fraction", R"("auto_trim_threshold_db": -40.0, "auto_trim_min_gap_ms": 250.0)", -40, false, 250,
       "edges"},
      {"text", R"("auto_trim_threshold_db": "-50", "auto_trim_mode": "all", "auto_trim_min_gap_ms": "900")", -50,
       true, 500, "all"},
      {"fraction", R"("auto_trim_threshold_db": -50.7, "auto_trim_min_gap_ms": 600.5)", -50, false, 500, "edges"},
      {"null", R"("auto_trim_threshold_db": null, "auto_trim_mode": null, "auto_trim_min_gap_ms": null)", -50, false,
       500, "edges"},
      {"booleans", R"("auto_trim_threshold_db": true, "auto_trim_mode": true, "auto_trim_min_gap_ms": false)", -50,
       false, 500, "edges"},
      {"mode a number", R"("auto_trim_mode": -50)", -50, false, 500, "edges"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cfg("{" + c.stored + "}");
    auto d = open();
    EXPECT_EQ(d->threshold_slider->value(), c.threshold);
    EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("%1 dB").arg(c.threshold));
    EXPECT_EQ(d->gap_slider->value(), c.gap);
    EXPECT_EQ(d->gap_value_label->text(), QStringLiteral("%1 ms").arg(c.gap));
    EXPECT_EQ(d->all_radio->isChecked(), c.all);
    EXPECT_EQ(d->edges_radio->isChecked(), !c.all);
    EXPECT_EQ(d->gap_container->isVisible(), c.all);
    if (c.all) {
      // The wrapped description gets the lines it needs at the dialog's width.
      EXPECT_GE(d->gap_desc->height(), d->gap_desc->heightForWidth(d->gap_desc->width()));
    }

    // The spy must exist before Save is pressed, since the signal is sent during the click.
    QSignalSpy finished(d.get(), &QDialog::finished);
    EXPECT_FALSE(save(d.get()).shown);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    const json j = cfg_json();
    EXPECT_EQ(j[THRESHOLD_KEY], c.threshold);
    EXPECT_EQ(j[MODE_KEY], c.written_mode);
    EXPECT_EQ(j[MIN_GAP_KEY], c.gap);
    // The JSON library treats -40 and -40.0 as equal, so the comparisons above would accept a
    // float. These two checks make sure that a stored -40.0 is written back as an integer.
    EXPECT_TRUE(j[THRESHOLD_KEY].is_number_integer());
    EXPECT_TRUE(j[MIN_GAP_KEY].is_number_integer());
  }
}

// Save keeps every other key in its place and its form, drops the old key, adds only the
// three, and makes the folder when there is none.
TEST_F(AutoTrimSettings, SaveRewritesOnlyItsKeysInTheSettingsFileStyle) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file and no folder
    std::string after;                  // exact bytes after Save with threshold -60, mode all, pause 250
  };
  const Case cases[] = {
      {"no file, no folder", std::nullopt,
       "{\n  \"auto_trim_threshold_db\": -60,\n  \"auto_trim_mode\": \"all\",\n  \"auto_trim_min_gap_ms\": 250\n}"},
      {"many keys",
       R"({"start_minimized": true, "auto_trim_smart": 1, "auto_trim_mode": "edges", "name": "Zoë ☃",)"
       R"( "list": [1, 2.5, null], "nested": {"b": 1, "a": 2}, "replay_volume": 100})",
       "{\n  \"start_minimized\": true,\n  \"auto_trim_mode\": \"all\",\n  \"name\": \"Zo\\u00eb \\u2603\",\n"
       "  \"list\": [\n    1,\n    2.5,\n    null\n  ],\n  \"nested\": {\n    \"b\": 1,\n    \"a\": 2\n  },\n"
       "  \"replay_volume\": 100,\n  \"auto_trim_threshold_db\": -60,\n  \"auto_trim_min_gap_ms\": 250\n}"},
      {"empty object", "{}",
       "{\n  \"auto_trim_threshold_db\": -60,\n  \"auto_trim_mode\": \"all\",\n  \"auto_trim_min_gap_ms\": 250\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Gives the first case its missing folder and keeps one case's file from reaching the next.
    // The error code form reports a failure without throwing.
    fs::remove_all(cfg.parent_path(), ec);
    if (c.before) write_cfg(*c.before);
    auto d = open();
    d->threshold_slider->setValue(-60);
    // The two radio buttons are in an exclusive group, so checking this one unchecks the other.
    d->all_radio->setChecked(true);
    d->gap_slider->setValue(250);
    EXPECT_FALSE(save(d.get()).shown);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(read_cfg(), c.after);
  }
}

TEST_F(AutoTrimSettings, LargeSettingsFileIsKeptWhole) {
  json big = json::object();
  big["blob"] = std::string(3 * 1024 * 1024, 'x');  // large, yet within what a settings file may be
  big[MODE_KEY] = "all";
  write_cfg(big.dump());
  auto d = open();
  EXPECT_TRUE(d->all_radio->isChecked());
  d->edges_radio->setChecked(true);
  EXPECT_FALSE(save(d.get()).shown);
  const json j = cfg_json();
  // Takes a reference so that the 3 MiB string is not copied. A file cut short would already fail
  // to parse in cfg_json.
  EXPECT_EQ(j["blob"].get_ref<const std::string&>().size(), 3u * 1024 * 1024);
  EXPECT_EQ(j[MODE_KEY], "edges");
}

// A file that is not a readable settings object opens with the defaults, and Save refuses
// to replace it: the notice, nothing written, the dialog still open.
TEST_F(AutoTrimSettings, DamagedFileIsNeverReplaced) {
  // The array and the text are valid JSON but not objects, so parsing alone is not enough to
  // accept a file. The last two cases store mode "all", so the edges button being checked below
  // shows that nothing was taken from them.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"array", "[]"},
      {"cut short", "{"},
      {"text", "\"edges\""},
      {"invalid UTF-8", "{\"name\": \"\xff\xfe\", \"auto_trim_mode\": \"all\"}"},
      {"byte-order mark", "\xEF\xBB\xBF{\"auto_trim_mode\": \"all\"}"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    write_cfg(bytes);
    ::testing::internal::CaptureStdout();
    auto d = open();
    // Finding the prefix at position 0 means the output starts with it; the rest of the message is
    // left open.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Error loading config: ", 0), 0u);
    EXPECT_EQ(d->config, default_settings());
    EXPECT_TRUE(d->edges_radio->isChecked());
    EXPECT_EQ(d->threshold_slider->value(), -50);
    // Moves a control away from its default, so the last check of the loop can tell kept input
    // from a reset.
    d->all_radio->setChecked(true);
    ::testing::internal::CaptureStdout();
    const Notice n = save(d.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Error saving config: ", 0), 0u);
    expect_could_not_save(n, d.get());
    EXPECT_EQ(read_cfg(), bytes);
    EXPECT_TRUE(d->all_radio->isChecked());  // the controls stay as the user left them
  }
}

TEST_F(AutoTrimSettings, FailedWritesLeaveTheOldFileAndTheDialogOpen) {
  const std::string before = R"({"replay_volume": 80, "auto_trim_mode": "edges"})";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path file;  // the file that must stay as it was
  };
  // The parent of this path will be a regular file, so the folder for the config cannot be
  // created.
  const fs::path blocked = root / "blocked" / "config.json";
  // The arrange steps capture by reference and run inside the loop, but each file path is copied
  // while the table is built. That is why the third case can redirect cfg without changing which
  // file the earlier cases watch.
  const Case cases[] = {
      {"interrupted write",
       [&] {
         write_cfg(before);
         // Half the text reaches a temporary file beside the target, then the disk is full.
         detail::set_write_file_for_tests([](const fs::path& p, std::string_view text, std::string* err) {
           fs::path part = p;
           part += ".part";
           std::ofstream(part, std::ios::binary) << text.substr(0, text.size() / 2);
           if (err) *err = "cannot write " + p.string() + ": No space left on device";
           return false;
         });
       },
       cfg},
      {"read-only file",
       [&] {
         // The text must be written before the file is made read-only. This case also leaves the
         // file read-only, so a later case that wrote to the same path would need the permission
         // restored first.
         write_cfg(before);
         fs::permissions(cfg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                         fs::perm_options::replace);
       },
       cfg},
      {"settings folder is a file",
       [&] {
         std::ofstream(root / "blocked", std::ios::binary) << "not a folder";
         cfg = blocked;
       },
       root / "blocked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg = root / "data" / "config.json";
    // Removes the first case's failing writer. If it stayed, the other two cases would fail
    // through it and prove nothing about permissions or folders.
    detail::set_write_file_for_tests(nullptr);
    c.arrange();
    // Read from the case's own file and not through read_cfg, because in the third case the file
    // to protect is the one standing in the folder's place.
    const std::string kept = [&] {
      std::ifstream in(c.file, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }();
    auto d = open();
    // The files hold no threshold, so the dialog opens at -50; -35 can then only come from this
    // change.
    d->threshold_slider->setValue(-35);
    ::testing::internal::CaptureStdout();
    const Notice n = save(d.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Error saving config: ", 0), 0u);
    expect_could_not_save(n, d.get());
    std::ifstream in(c.file, std::ios::binary);
    std::ostringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), kept);
    EXPECT_EQ(d->threshold_slider->value(), -35);
    EXPECT_EQ(d->config[THRESHOLD_KEY], -35);  // the object holds the new values for a retry
  }

  // Once the write works again the same dialog saves.
  detail::set_write_file_for_tests(nullptr);
  // The last case left cfg pointing below the blocking file, and the second left the real config
  // read-only. Both have to be undone before a save can succeed.
  cfg = root / "data" / "config.json";
  fs::permissions(cfg, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  auto d = open();
  d->threshold_slider->setValue(-35);
  EXPECT_FALSE(save(d.get()).shown);
  // The pause was not touched, yet it is written with its default 500: a save writes all three
  // keys, adding those the file lacked.
  EXPECT_EQ(read_cfg(), "{\n  \"replay_volume\": 80,\n  \"auto_trim_mode\": \"edges\",\n"
                        "  \"auto_trim_threshold_db\": -35,\n  \"auto_trim_min_gap_ms\": 500\n}");
}

TEST_F(AutoTrimSettings, SettingChangedOnDiskWhileOpenSurvivesSave) {
  write_cfg(R"({"replay_volume": 80, "auto_trim_threshold_db": -45, "auto_trim_smart": true})");
  auto d = open();
  // Meanwhile the main window writes its store: a changed value and a new key.
  write_cfg(R"({"replay_volume": 55, "auto_trim_threshold_db": -45, "auto_trim_smart": true, "pitch_up": 6})");
  d->gap_slider->setValue(1200);
  EXPECT_FALSE(save(d.get()).shown);
  // Save builds on the file as it is now, not on what was loaded: replay_volume is 55 and pitch_up
  // is kept. The mode key was in neither version, so it comes after pitch_up, and the old
  // auto_trim_smart key is dropped.
  EXPECT_EQ(read_cfg(), "{\n  \"replay_volume\": 55,\n  \"auto_trim_threshold_db\": -45,\n  \"pitch_up\": 6,\n"
                        "  \"auto_trim_mode\": \"edges\",\n  \"auto_trim_min_gap_ms\": 1200\n}");
  // The dialog's own copy must also take over the changes found on disk, or it would still hold
  // the volume of 80.
  EXPECT_EQ(d->config, cfg_json());
}

TEST_F(AutoTrimSettings, ResetTouchesOnlyTheControlsAndEveryWayOutButSaveRejects) {
  // All three values differ from the defaults, so each control has to move when Reset is pressed.
  const std::string before = R"({"auto_trim_threshold_db": -70, "auto_trim_mode": "all", "auto_trim_min_gap_ms": 40})";
  const std::pair<const char*, std::function<void(AutoTrimSettingsDialog*)>> exits[] = {
      {"Cancel", [](AutoTrimSettingsDialog* d) { button(d, QStringLiteral("Cancel"))->click(); }},
      {"close cross", [](AutoTrimSettingsDialog* d) { d->_sheet_x->click(); }},
      {"Escape", [](AutoTrimSettingsDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  for (const auto& [name, leave] : exits) {
    SCOPED_TRACE(name);
    write_cfg(before);
    auto d = open();
    // Makes sure the pause row is showing first; otherwise its being hidden after Reset would
    // prove nothing.
    ASSERT_TRUE(d->gap_container->isVisible());
    button(d.get(), QStringLiteral("Reset to Defaults"))->click();
    EXPECT_EQ(d->threshold_slider->value(), -50);
    EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("-50 dB"));
    EXPECT_EQ(d->gap_slider->value(), 500);
    EXPECT_EQ(d->gap_value_label->text(), QStringLiteral("500 ms"));
    EXPECT_TRUE(d->edges_radio->isChecked());
    EXPECT_FALSE(d->gap_container->isVisible());
    // Reset must not write by itself; the defaults reach the file only through Save.
    EXPECT_EQ(read_cfg(), before);
    QSignalSpy finished(d.get(), &QDialog::finished);
    leave(d.get());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(read_cfg(), before);
  }
}

TEST_F(AutoTrimSettings, ControlsFollowEverySliderStepAndModeSwitch) {
  auto d = open();  // no file: the defaults
  EXPECT_EQ(d->threshold_slider->minimum(), -80);
  EXPECT_EQ(d->threshold_slider->maximum(), -30);
  EXPECT_EQ(d->gap_slider->minimum(), 0);
  EXPECT_EQ(d->gap_slider->maximum(), 3000);
  for (int v = -80; v <= -30; ++v) {
    d->threshold_slider->setValue(v);
    ASSERT_EQ(d->threshold_value_label->text(), QStringLiteral("%1 dB").arg(v));
  }
  // Both ends of the range and their neighbours, where a rounding or limit error in the label
  // would show.
  for (int v : {0, 1, 2999, 3000}) {
    d->gap_slider->setValue(v);
    EXPECT_EQ(d->gap_value_label->text(), QStringLiteral("%1 ms").arg(v));
  }
  // Keys move the slider by the toolkit's steps: 1 for an arrow, 10 for a page.
  d->threshold_slider->setValue(-50);
  QTest::keyClick(d->threshold_slider, Qt::Key_Right);
  EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("-49 dB"));
  // Continues from the arrow key's result: -50 + 1 = -49, then -49 + 10 = -39.
  QTest::keyClick(d->threshold_slider, Qt::Key_PageUp);
  EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("-39 dB"));
  QTest::keyClick(d->threshold_slider, Qt::Key_Home);
  EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("-80 dB"));
  QTest::keyClick(d->threshold_slider, Qt::Key_End);
  EXPECT_EQ(d->threshold_value_label->text(), QStringLiteral("-30 dB"));

  EXPECT_TRUE(d->edges_radio->isChecked());
  EXPECT_FALSE(d->gap_container->isVisible());
  // Taken while the pause row is hidden, so that growing for the row and shrinking back to this
  // exact height can both be checked.
  const int edges_height = d->height();
  d->all_radio->click();
  EXPECT_FALSE(d->edges_radio->isChecked());
  EXPECT_TRUE(d->gap_container->isVisible());
  // The dialog takes the pause row's room, its wrapped text included, and gives it back.
  EXPECT_GT(d->height(), edges_height);
  EXPECT_GE(d->gap_desc->height(), d->gap_desc->heightForWidth(d->gap_desc->width()));
  d->edges_radio->click();
  EXPECT_FALSE(d->gap_container->isVisible());
  EXPECT_EQ(d->height(), edges_height);
  EXPECT_EQ(d->mode_group->id(d->edges_radio), 0);
  EXPECT_EQ(d->mode_group->id(d->all_radio), 1);
  EXPECT_TRUE(d->mode_group->exclusive());
}

TEST_F(AutoTrimSettings, TextsTitleAndLook) {
  auto d = open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Auto-Trim Settings"));
  EXPECT_FALSE(d->isModal());
  EXPECT_GE(d->width(), 500);
  EXPECT_EQ(d->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
  // "&&" is the toolkit's escape: the user reads one ampersand and no key is bound.
  EXPECT_EQ(d->edges_radio->text(), QStringLiteral("Edges Only (Start && End)"));
  EXPECT_EQ(d->all_radio->text(), QStringLiteral("All Silence (Start, Middle && End)"));
  // An empty key sequence shows that the doubled ampersand made no shortcut; a single one before a
  // letter would have bound Alt with that letter.
  EXPECT_TRUE(QKeySequence::mnemonic(d->edges_radio->text()).isEmpty());
  EXPECT_TRUE(QKeySequence::mnemonic(d->all_radio->text()).isEmpty());
  // The cross is placed from the right edge: in a dialog 500 wide its left side is at 460.
  EXPECT_EQ(d->_sheet_x->pos(), QPoint(d->width() - 40, 8));

  QPushButton* save_button = button(d.get(), QStringLiteral("Save"));
  ASSERT_NE(save_button, nullptr);
  EXPECT_EQ(save_button->size(), QSize(100, 34));
  EXPECT_EQ(button(d.get(), QStringLiteral("Cancel"))->height(), 34);
  EXPECT_EQ(button(d.get(), QStringLiteral("Reset to Defaults"))->height(), 34);
  const QImage img = vorlix::test::painted(*d);
  // A widget's geometry is relative to its parent, while the picture covers the whole dialog, so
  // the rectangle is shifted by the parent's position inside the dialog.
  const QRect save_rect = save_button->geometry().translated(save_button->parentWidget()->mapTo(d.get(), QPoint()));
  EXPECT_TRUE(vorlix::test::has_pixel(img, save_rect, QColor(0x39, 0xFF, 0x14)));
}

// The tick is drawn into the user's private runtime folder, never the shared temporary one;
// without a usable private folder the indicator simply goes without it.
TEST_F(AutoTrimSettings, TickPictureLivesInThePrivateFolder) {
  {
    auto d = open();
    const fs::path tick = runtime / TICK_FILE;
    ASSERT_TRUE(fs::exists(tick));
    QImage img(QString::fromStdString(tick.string()));
    ASSERT_EQ(img.size(), QSize(16, 16));
    // The corner must be fully transparent, so that the tick does not cover the indicator with a
    // square; the next pixel checked lies on the drawn stroke.
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(img.pixelColor(6, 11).green(), 200);
    EXPECT_TRUE(d->edges_radio->styleSheet().contains(QString::fromStdString("url(\"" + tick.string() + "\")")));
    // The loop body runs only if something was left behind, so an empty folder passes without a
    // check.
    for (const auto& entry : fs::recursive_directory_iterator(shared_tmp))
      ADD_FAILURE() << "left in the shared temporary folder: " << entry.path();
  }
  {
    // A second dialog draws it again over the first.
    fs::remove(runtime / TICK_FILE);
    auto d = open();
    EXPECT_TRUE(fs::exists(runtime / TICK_FILE));
  }
  {
    // A runtime folder open to others is refused, and the fallback cannot be made.
    fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
    // A regular file where the cache folder should be makes it impossible to create anything below
    // it, which closes the fallback.
    std::ofstream(root / "cache") << "a file";
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // Removes the picture of the earlier dialog, so the check below shows that this one made none.
    fs::remove(runtime / TICK_FILE);
    auto d = open();
    EXPECT_FALSE(d->edges_radio->styleSheet().contains(QStringLiteral("url(")));
    EXPECT_FALSE(fs::exists(runtime / TICK_FILE));
    // Losing the tick is cosmetic: the mode switch must still work and bring up the pause row.
    d->all_radio->click();
    EXPECT_TRUE(d->gap_container->isVisible());
  }
}
