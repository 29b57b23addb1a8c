// The chat-presence dialog on the offscreen platform, with a real settings store whose file
// lies in the test's private data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "app/support/files.h"
#include "dialogs/presence/discord_presence_dialog.h"
#include "dialogs/support/presence_drop_down.h"

namespace fs = std::filesystem;
using namespace vorlix::discord_presence_dialog;
using vorlix::common::json;
using vorlix::testing::click_face;
using vorlix::testing::click_row;
using vorlix::testing::flush_deletions;
using vorlix::vorlix_gui_qt::CFG_FILE;
using vorlix::vorlix_gui_qt::Config;

namespace {

// Rows 0 to 2 hold the fixed texts Vorlix, Using Vorlix and Replaying with Vorlix; picking row 3
// brings up the free text field instead.
constexpr int CUSTOM = 3;  // the drop-down's last entry

// A test opens the dialog through open() or open_text(), drives it with clicks and then reads up
// to three results: the settings file, the store in memory and the texts handed to the callback.
// open() may be called again within a test and replaces the dialog.
class PresenceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(CFG_FILE());
    fs::create_directories(CFG_FILE().parent_path());
  }
  // The dialog goes before the deferred deletions are flushed, so that objects it left for later
  // deletion are gone before the next test. remove_all takes a plain file as well as the folder
  // that the failed-write test puts at this path.
  void TearDown() override {
    dlg.reset();
    flush_deletions();
    fs::remove_all(CFG_FILE());
  }

  // Opens the dialog over a store read from `stored` (the whole file), or from no file.
  void open(const std::optional<std::string>& stored, bool with_callback = true) {
    // With nullopt nothing is written and a file already there is left alone, which is why the
    // loops over stored and typed texts remove the file first. The file has to be in place before
    // the Config is made, since that reads it.
    if (stored) vorlix::testing::put(CFG_FILE(), *stored);
    cfg = std::make_unique<Config>();
    DiscordPresenceDialog::OnChange cb;
    if (with_callback) cb = [this](const std::string& t) { changes.push_back(t); };
    dlg = std::make_unique<DiscordPresenceDialog>(*cfg, cb);
    dlg->show();
    // A failing ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  // dump() does the quoting and escaping; open() itself takes raw JSON, so that values other than
  // texts can be stored too.
  void open_text(const std::string& text) { open(json{{"discord_presence_text", text}}.dump()); }

  bool field_shown() const {
    // Both conditions are needed, because a field taken out of the layout stays a child of the
    // body. isVisibleTo leaves the dialog's own visibility out of the answer.
    return dlg->_body_layout->indexOf(dlg->_custom_edit) >= 0 && dlg->_custom_edit->isVisibleTo(dlg.get());
  }
  QPushButton* button(const QString& text) const {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  void click(const QString& text) {
    QPushButton* b = button(text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The text in the settings file, or nothing when the file or the key is missing.
  static std::optional<json> file_text() {
    // A folder at this path also counts as no file. The value comes back as JSON, so comparing it
    // with a text fails for a stored number or null as well.
    if (!fs::is_regular_file(CFG_FILE())) return std::nullopt;
    const json j = json::parse(vorlix::testing::slurp(CFG_FILE()));
    if (!j.contains("discord_presence_text")) return std::nullopt;
    return j["discord_presence_text"];
  }

  std::unique_ptr<Config> cfg;
  std::unique_ptr<DiscordPresenceDialog> dlg;
  // Gets one entry per callback, in order. open() does not empty it, so a test that saves in
  // several rounds clears it itself.
  std::vector<std::string> changes;
};

}  // namespace

TEST_F(PresenceDialogTest, IsBuiltAsASheetWithItsHeaderAndButtons) {
  open(std::nullopt);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Discord Rich Presence"));
  EXPECT_FALSE(dlg->isModal());
  EXPECT_GE(dlg->width(), 420);
  EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
  ASSERT_NE(dlg->_sheet_x, nullptr);
  EXPECT_EQ(dlg->_sheet_x->pos(), QPoint(dlg->width() - 40, 8));
  EXPECT_EQ(dlg->_body->y(), 176);
  EXPECT_EQ(dlg->_preset_combo->count(), 4);
  EXPECT_EQ(dlg->_preset_combo->itemText(CUSTOM), QStringLiteral("Custom..."));
  EXPECT_EQ(dlg->_custom_edit->placeholderText(), QStringLiteral("Enter custom status text"));
  ASSERT_NE(button("Save"), nullptr);
  ASSERT_NE(button("Cancel"), nullptr);
  EXPECT_EQ(button("Save")->size(), QSize(100, 34));
  EXPECT_EQ(button("Cancel")->height(), 34);
  // Both at the right, Save last, 24 px in from the body's edge.
  EXPECT_EQ(button("Save")->geometry().right(), dlg->_body->width() - 24 - 1);
  // right() is the last pixel inside, x + width - 1, so a gap of 8 px means a distance of 9. In a
  // body 420 px wide Save covers 296 to 395 and Cancel ends at 287.
  EXPECT_EQ(button("Cancel")->geometry().right() + 8 + 1, button("Save")->x());
  EXPECT_FALSE(dlg->windowIcon().isNull());

  // Without the icon file the window has none.
  QTemporaryDir empty;
  // The icon is looked up while the constructor runs, so the other folder needs to be set only
  // around that one line.
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(empty.path());
  DiscordPresenceDialog bare(*cfg);
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
  EXPECT_TRUE(bare.windowIcon().isNull());
}

// A stored text picks a preset only when it matches exactly: "using vorlix" differs in case and "
// Vorlix" by a space, so both land on Custom with the field filled. A missing file or a value that
// is no text falls back to row 0.
TEST_F(PresenceDialogTest, TheStoredTextChoosesTheEntryAndTheField) {
  const std::string long80(80, 'x');
  struct Case {
    std::optional<std::string> file;
    int index;
    QString field;  // empty: no field shown
  };
  const std::vector<Case> cases = {
      {R"({"discord_presence_text": "Using Vorlix"})", 1, ""},
      {std::nullopt, 0, ""},
      {R"({"discord_presence_text": "Replaying with Vorlix"})", 2, ""},
      {R"({"discord_presence_text": "using vorlix"})", CUSTOM, "using vorlix"},
      {R"({"discord_presence_text": " Vorlix"})", CUSTOM, " Vorlix"},
      {R"({"discord_presence_text": ")" + long80 + R"("})", CUSTOM, QString(60, 'x')},
      // What is not a text reads as absent.
      {R"({"discord_presence_text": 42})", 0, ""},
      {R"({"discord_presence_text": ["Using Vorlix"]})", 0, ""},
      {R"({"discord_presence_text": null})", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    // Without this the case that has no file would read the one written by the case before it.
    fs::remove_all(CFG_FILE());
    open(c.file);
    EXPECT_EQ(dlg->_preset_combo->currentIndex(), c.index);
    EXPECT_EQ(dlg->_preset_combo->_btn->text(), dlg->_preset_combo->itemText(c.index));
    EXPECT_EQ(field_shown(), !c.field.isEmpty());
    if (!c.field.isEmpty()) {
      EXPECT_EQ(dlg->_custom_edit->text(), c.field);
      EXPECT_EQ(dlg->_body_layout->indexOf(dlg->_custom_edit), dlg->_body_layout->indexOf(dlg->_preset_combo) + 1);
    }
  }
}

TEST_F(PresenceDialogTest, APresetAfterCustomRemovesTheFieldAndCustomBringsItBack) {
  open_text("my status");
  ASSERT_TRUE(field_shown());
  // Taken while the field is shown; the dialog must shrink below this without the field and return
  // to exactly this height with it.
  const int custom_height = dlg->height();
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, 1);
  EXPECT_FALSE(field_shown());
  // The field leaves the layout but not the body, so it lives on and still holds "my status" when
  // Custom is picked again.
  EXPECT_EQ(dlg->_custom_edit->parentWidget(), dlg->_body);
  EXPECT_LT(dlg->height(), custom_height);
  EXPECT_EQ(dlg->_preset_combo->_btn->text(), QStringLiteral("Using Vorlix"));

  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, CUSTOM);
  EXPECT_TRUE(field_shown());
  EXPECT_EQ(dlg->_custom_edit->text(), QStringLiteral("my status"));
  EXPECT_EQ(dlg->height(), custom_height);
  // Picking Custom again while it is chosen keeps one field.
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, CUSTOM);
  // Inserting the field a second time would make this 5.
  EXPECT_EQ(dlg->_body_layout->count(), 4);
}

TEST_F(PresenceDialogTest, SaveStoresTheTrimmedCustomTextAndHandsItOnOnce) {
  struct Case {
    QString typed;
    std::string saved;
  };
  for (const Case& c : {Case{"  word  ", "word"}, Case{"   ", "Vorlix"}, Case{"", "Vorlix"},
                        Case{"\t Grüße aus Köln \t", "Grüße aus Köln"}}) {
    SCOPED_TRACE(c.typed.toStdString());
    fs::remove_all(CFG_FILE());
    // Otherwise the text saved in the round before would still be in the list compared below.
    changes.clear();
    open(std::nullopt);
    click_face(dlg->_preset_combo);
    click_row(dlg->_preset_combo, CUSTOM);
    dlg->_custom_edit->setText(c.typed);
    // The spy records only what is emitted after it is attached, so it has to exist before the
    // click.
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    click("Save");
    EXPECT_EQ(file_text(), json(c.saved));
    EXPECT_EQ(cfg->get("discord_presence_text"), json(c.saved));
    // Comparing the whole vector also proves that the callback ran exactly once.
    EXPECT_EQ(changes, std::vector<std::string>{c.saved});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
  }
}

TEST_F(PresenceDialogTest, SaveOfAPresetStoresIt) {
  open_text("something of my own");
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, 2);
  click("Save");
  EXPECT_EQ(file_text(), json("Replaying with Vorlix"));
  EXPECT_EQ(changes, std::vector<std::string>{"Replaying with Vorlix"});
}

TEST_F(PresenceDialogTest, TheFieldRefusesTheSixtyFirstCharacter) {
  // A stored text that is no preset opens the dialog with the field already shown, so Custom need
  // not be picked first.
  open_text("x");
  dlg->_custom_edit->clear();
  dlg->_custom_edit->setFocus();
  QTest::keyClicks(dlg->_custom_edit, QString(60, 'a'));
  EXPECT_EQ(dlg->_custom_edit->text().size(), 60);
  QTest::keyClicks(dlg->_custom_edit, QStringLiteral("b"));
  EXPECT_EQ(dlg->_custom_edit->text(), QString(60, 'a'));
}

TEST_F(PresenceDialogTest, ALongStoredTextIsCutToSixtyAndSavedSo) {
  // The game pad is one character but takes two QString units, at positions 59 and 60. A cut after
  // 60 units would keep its first half alone, so the expected result is the 59 x before it.
  const std::string long80 = std::string(59, 'x') + "\xF0\x9F\x8E\xAE" + std::string(20, 'y');  // a game pad at 60
  open_text(std::string(80, 'z'));
  EXPECT_EQ(dlg->_custom_edit->text(), QString(60, 'z'));
  // Saving without touching anything replaces the 80 stored characters by the 60 shown.
  click("Save");
  EXPECT_EQ(file_text(), json(std::string(60, 'z')));

  // A character of two halves at the cut is left out whole, not halved.
  fs::remove_all(CFG_FILE());
  open_text(long80);
  EXPECT_EQ(dlg->_custom_edit->text(), QString(59, 'x'));
}

TEST_F(PresenceDialogTest, CancelAfterChangesStoresNothingAndCallsNothing) {
  open_text("mine");
  // The raw bytes are kept, so that even a rewrite with the same text in another layout would be
  // noticed.
  const std::string before = vorlix::testing::slurp(CFG_FILE());
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, 1);
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, CUSTOM);
  dlg->_custom_edit->setText(QStringLiteral("other"));
  QSignalSpy finished(dlg.get(), &QDialog::finished);
  click("Cancel");
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
  EXPECT_EQ(vorlix::testing::slurp(CFG_FILE()), before);
  EXPECT_EQ(cfg->get("discord_presence_text"), json("mine"));
  EXPECT_TRUE(changes.empty());
}

TEST_F(PresenceDialogTest, SaveWithoutACallbackStoresAndCloses) {
  // The callback stays empty here; Save must not call it.
  open(std::nullopt, false);
  click_face(dlg->_preset_combo);
  click_row(dlg->_preset_combo, 1);
  click("Save");
  EXPECT_EQ(file_text(), json("Using Vorlix"));
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(PresenceDialogTest, AFailedWriteStillHandsTheTextOnAndCloses) {
  open(std::nullopt);
  // Something in the way of the new file: a folder where the rename must land.
  fs::create_directory(CFG_FILE());
  ::testing::internal::CaptureStdout();
  // Nothing was picked, so row 0 is saved. The store prints the failure instead of passing it on,
  // and the dialog ends as after a successful save.
  click("Save");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[CONFIG] Save failed: "), std::string::npos) << out;
  EXPECT_EQ(changes, std::vector<std::string>{"Vorlix"});
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(PresenceDialogTest, EveryWayOfEndingTheDialogTakesAnOpenListAlong) {
  struct Way {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*end)(DiscordPresenceDialog*);
  };
  const Way ways[] = {
      {"close", [](DiscordPresenceDialog* d) { d->close(); }},
      {"Escape", [](DiscordPresenceDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"reject", [](DiscordPresenceDialog* d) { d->reject(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    open(std::nullopt);
    click_face(dlg->_preset_combo);
    // A QPointer of the test's own turns null when the list is really destroyed. The drop-down's
    // pointer is already null once the list is closed, whereas the list itself may wait for the
    // deferred deletion.
    QPointer<QListWidget> list = dlg->_preset_combo->_list_widget;
    ASSERT_NE(list, nullptr);
    way.end(dlg.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->_preset_combo->_list_widget, nullptr);
    flush_deletions();
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(changes.empty());
  }
}

// One click does both jobs: the press closes the list and still reaches Save. The callback gets
// the text although it equals the stored one.
TEST_F(PresenceDialogTest, APressOnSaveWhileTheListIsOpenClosesItAndSaves) {
  open_text("Using Vorlix");
  click_face(dlg->_preset_combo);
  ASSERT_NE(dlg->_preset_combo->_list_widget, nullptr);
  click("Save");
  EXPECT_EQ(dlg->_preset_combo->_list_widget, nullptr);
  EXPECT_EQ(changes, std::vector<std::string>{"Using Vorlix"});
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
}
