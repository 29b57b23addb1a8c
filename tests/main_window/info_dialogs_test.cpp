// The Console tab's explanation and where its "Don't show again" lands, and the auto-trim
// switch: its stored state, button looks, console line and explanation.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/config.h"
#include "dialogs/support/given_addresses.h"
#include "kit/popup_kit_buttons.h"
#include "main_window/controls/auto_trim_button.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"
#include "main_window/support/launch_rig.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using namespace vorlix::testing;
namespace fs = std::filesystem;
namespace registry = vorlix::platform::registry;
using json = vorlix::common::json;

namespace {

// Builds MainWindow objects, opens their information dialogs and checks what each way of leaving
// one stores. A ModalDriver is created before the call that opens a dialog, because its callback
// has to tick the box and leave while that call is still running. The Console tests then read a
// value under this registry key and the console_info_shown setting. The auto-trim tests compare
// the settings file, the button and the console text, and count file writes through inotify.
const char* kSuppress = "SOFTWARE\\Vorlix\\SuppressWarnings";

using InfoDialogsTest = CleanFoldersTest;

// Any query that is not ok becomes nullopt, which the tests read as nothing recorded.
std::optional<registry::Value> console_info() {
  const auto q = registry::query_value(kSuppress, "Console_Info");
  if (!q.ok()) return std::nullopt;
  return q.value;
}

// The whole text must match: "Got it" closes the Console dialog, while the auto-trim one needs
// "Got it!". Without a match the result is null, and leave() clicks it unchecked, so callers must
// pass the exact label.
QPushButton* button_named(QDialog* d, const QString& text) {
  for (auto* b : d->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void tick(QDialog* d) { d->findChild<GlassCheckBox*>()->setChecked(true); }

// How the dialog is left: by its button, its close cross or Escape.
enum class Leave { Button, Cross, Escape };
// The button text matters only for Leave::Button; the other two ways ignore it.
void leave(QDialog* d, Leave how, const QString& button) {
  if (how == Leave::Button) button_named(d, button)->click();
  if (how == Leave::Cross) d->findChild<vorlix::popup_kit::detail::CloseX*>()->click();
  if (how == Leave::Escape) QTest::keyClick(d, Qt::Key_Escape);
}

TEST_F(InfoDialogsTest, ConsoleInfoRecordsOnlyATickConfirmedWithGotIt) {
  struct Case {
    bool ticked;
    Leave how;
    bool recorded;
  };
  for (const Case c : {Case{false, Leave::Button, false}, Case{true, Leave::Cross, false},
                       Case{true, Leave::Escape, false}, Case{true, Leave::Button, true}}) {
    clear_user_files();
    MainWindow w;
    QStringList chips;
    ModalDriver driver([&](QDialog* d) {
      // The chips are recognised by their exact size, so resizing them in the dialog leaves this
      // list short and fails the comparison below.
      for (auto* l : d->findChildren<QLabel*>())
        if (l->size() == QSize(98, 26)) chips << l->text();
      if (c.ticked) tick(d);
      leave(d, c.how, QStringLiteral("Got it"));
    });
    MainWindowTestAccess::_show_console_info_dialog(w);
    EXPECT_EQ(chips, (QStringList{"Auto-scroll", "Copy", "Save to File", "Clear"}));
    const auto v = console_info();
    // On failure the message ends with the tick and the enum's number, for example true2 for a
    // ticked box left by Escape.
    EXPECT_EQ(v.has_value(), c.recorded) << c.ticked << int(c.how);
    if (v) {
      EXPECT_EQ(v->type(), registry::ValueType::REG_DWORD);
      EXPECT_EQ(v->as_number(), 1u);
    }
    EXPECT_EQ(w.cfg->get("console_info_shown", false), json(false));  // only a failed write sets it
    EXPECT_EQ(MainWindowTestAccess::_console_info_seen(w), c.recorded);
  }
}

TEST_F(InfoDialogsTest, UnwritableRegistryLeavesTheChoiceToTheSetting) {
  // A regular file takes the place of the registry folder, so nothing can be created beneath it
  // and the registry write fails.
  fs::remove_all(registry_folder());
  { std::ofstream(registry_folder()) << "not a folder"; }
  MainWindow w;
  int shown = 0;
  ModalDriver driver([&](QDialog* d) {
    ++shown;
    tick(d);
    leave(d, Leave::Button, QStringLiteral("Got it"));
  });
  MainWindowTestAccess::_switch_tab(w, 2);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(w.cfg->get("console_info_shown", false), json(true));
  MainWindowTestAccess::_switch_tab(w, 0);
  MainWindowTestAccess::_switch_tab(w, 2);  // stays quiet
  // Lets queued events run first, so a dialog opened late would still be counted.
  QApplication::processEvents();
  EXPECT_EQ(shown, 1);
  fs::remove(registry_folder());
}

// The help card names the ways of asking that the build gives: the mail link goes to the
// desktop; a build with neither address names none.
TEST_F(InfoDialogsTest, HelpCardMailLinkGoesToTheDesktop) {
  {
    // The inner block destroys this window and then the NoAddresses object before GivenAddresses
    // and the second window are created.
    vorlix::testing::NoAddresses none;
    MainWindow w;
    QStringList texts;
    ModalDriver driver([&](QDialog* d) {
      for (auto* l : d->findChildren<QLabel*>()) texts << l->text();
      leave(d, Leave::Button, QStringLiteral("Got it"));
    });
    MainWindowTestAccess::_show_console_info_dialog(w);
    EXPECT_TRUE(texts.contains("Copy or save the log: it tells what Vorlix did and what went wrong."))
        << texts.join(" | ").toStdString();
    for (const QString& t : texts)
      EXPECT_FALSE(t.contains("mailto:") || t.contains("Discord") || t.contains("support request")) << t.toStdString();
  }
  vorlix::testing::GivenAddresses given;
  MainWindow w;
  QStringList opened;
  // The opener holds a reference to the local list, so it is reset below before that list goes out
  // of scope.
  vorlix::platform::shell::set_opener_for_testing([&](const QString& url) {
    opened << url;
    return true;
  });
  ModalDriver driver([&](QDialog* d) {
    // Emits the label's signal directly, which tests the connection without depending on where the
    // link is drawn. Each label carrying the address would add an entry, so the single expected
    // entry also means a single such label.
    for (auto* l : d->findChildren<QLabel*>())
      if (l->text().contains("mailto:support@vorlix.test")) emit l->linkActivated(QStringLiteral("mailto:support@vorlix.test"));
    leave(d, Leave::Button, QStringLiteral("Got it"));
  });
  MainWindowTestAccess::_show_console_info_dialog(w);
  vorlix::platform::shell::set_opener_for_testing(nullptr);
  EXPECT_EQ(opened, QStringList{"mailto:support@vorlix.test"});
}

// --- Auto-trim ---

// Counts the settings file's replacements (every write renames a new file over it).
class ConfigWrites {
 public:
  ConfigWrites() : fd_(inotify_init1(IN_NONBLOCK)) {
    // The folder is watched because a rename puts a new inode under the name, and a watch on the
    // old file would not follow it.
    inotify_add_watch(fd_, data_folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ConfigWrites() { ::close(fd_); }
  // The total runs from construction and is not reset between calls, so expected values add up
  // through a test. Create the object after SetUp and the window, or their writes may count too.
  int count() {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // With a non-blocking descriptor an empty queue makes read return -1, which ends the loop
      // instead of hanging.
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        if (ev->len && std::strcmp(ev->name, "config.json") == 0) ++seen_;
        // Records vary in length: a fixed header followed by len bytes of padded name.
        p += sizeof(inotify_event) + ev->len;
      }
    }
    return seen_;
  }

 private:
  int fd_;
  int seen_ = 0;
};

class AutoTrimSwitchTest : public InfoDialogsTest {
 protected:
  // An existing settings file without the key.
  void SetUp() override {
    CleanFoldersTest::SetUp();
    write_json(config_path(), extra);
  }
  // SetUp has already run once when a test body starts, so a test that changes this must call
  // SetUp again before building its window.
  json extra = json::object();
  // Six pixels in lies past the 1px border and within the 10px side padding, so the sample hits
  // background and not text.
  static QColor middle(QWidget* b) { return b->grab().toImage().pixelColor(6, b->height() / 2); }
};

TEST_F(AutoTrimSwitchTest, FileWithoutTheKeyShowsOffAndTheFirstClickStoresTrue) {
  MainWindow w;
  ASSERT_NE(MainWindowTestAccess::auto_trim_btn(w), nullptr);
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->text(), "Auto-Trim: OFF");
  EXPECT_FALSE(MainWindowTestAccess::auto_trim_btn(w)->is_enabled_state);
  const QString off = MainWindowTestAccess::auto_trim_btn(w)->styleSheet();
  EXPECT_TRUE(off.contains("stop:0 rgba(255,255,255,13), stop:1 rgba(255,255,255,8)"));
  EXPECT_TRUE(off.contains("color: #e8e8e8; border: 1px solid rgba(255,255,255,20)"));
  EXPECT_TRUE(off.contains("QPushButton:pressed { background: rgba(0,0,0,95); }"));
  EXPECT_TRUE(off.contains("border-radius: 5px; padding: 8px 10px; font-weight: bold; font-size: 10px;"));
  MainWindowTestAccess::auto_trim_btn(w)->resize(200, 36);
  const QColor off_px = middle(MainWindowTestAccess::auto_trim_btn(w));

  // No auto_trim_info_shown is stored yet, so the click below opens the explanation and needs this
  // to close it.
  ModalDriver driver([&](QDialog* d) { leave(d, Leave::Button, QStringLiteral("Got it!")); });
  MainWindowTestAccess::auto_trim_btn(w)->click();
  // Read from disk, not from w.cfg, to prove the value was saved; the null default keeps a missing
  // key from passing.
  EXPECT_EQ(vorlix::common::read_json_file(config_path()).value->value("auto_trim_enabled", json()), json(true));
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->text(), "Auto-Trim: ON");
  EXPECT_TRUE(MainWindowTestAccess::auto_trim_btn(w)->is_enabled_state);
  const QString on = MainWindowTestAccess::auto_trim_btn(w)->styleSheet();
  EXPECT_TRUE(on.contains("stop:0 rgba(57,255,20,34), stop:1 rgba(57,255,20,78)"));
  EXPECT_TRUE(on.contains("color: #39FF14; border: 1px solid rgba(57,255,20,215)"));
  EXPECT_TRUE(on.contains("QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,50), "
                          "stop:1 rgba(57,255,20,98)); border: 1px solid #39FF14; }"));
  const QColor on_px = middle(MainWindowTestAccess::auto_trim_btn(w));
  // The fills are translucent, so green minus red is compared instead of exact colours. Halfway
  // down, the ON gradient has an alpha near 56, and the accent's green exceeds its red by 198, so
  // over grey the difference rises by about 56 / 255 * 198 = 43.
  EXPECT_GT(on_px.green() - on_px.red(), off_px.green() - off_px.red() + 20);  // the accent shows
}

TEST_F(AutoTrimSwitchTest, InfoAlreadySeenLogsEnabledAndOpensNothing) {
  extra = {{"auto_trim_info_shown", true}};
  SetUp();
  MainWindow w;
  ConfigWrites writes;
  QStringList opened;
  // Closes an unexpected dialog so the test can go on, and keeps its title for the check below.
  ModalDriver driver([&](QDialog* d) {
    opened << d->windowTitle();
    d->reject();
  });
  MainWindowTestAccess::_toggle_auto_trim(w);
  EXPECT_TRUE(console_text(w).contains("[AUTO-TRIM] Auto-trim enabled"));
  MainWindowTestAccess::_toggle_auto_trim(w);
  EXPECT_TRUE(console_text(w).contains("[AUTO-TRIM] Auto-trim disabled"));
  QApplication::processEvents();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(writes.count(), 2);  // one write per click
}

TEST_F(AutoTrimSwitchTest, UntickedInfoComesBackAndATickIsRecordedHoweverItCloses) {
  MainWindow w;
  ConfigWrites writes;
  QStringList titles;
  bool tick_next = false;
  Leave how = Leave::Button;
  // Captures by reference, so changing tick_next and how later alters how the next dialog is
  // handled.
  ModalDriver driver([&](QDialog* d) {
    titles << d->windowTitle();
    if (tick_next) tick(d);
    leave(d, how, QStringLiteral("Got it!"));
  });
  MainWindowTestAccess::_toggle_auto_trim(w);  // on: explained
  EXPECT_EQ(writes.count(), 1);
  MainWindowTestAccess::_toggle_auto_trim(w);  // off: never explained
  MainWindowTestAccess::_toggle_auto_trim(w);  // on again: explained again
  EXPECT_EQ(titles, (QStringList{"Auto-Trim Information", "Auto-Trim Information"}));
  EXPECT_EQ(w.cfg->get("auto_trim_info_shown", false), json(false));
  // The three clicks account for all three writes, so closing an unticked explanation writes
  // nothing.
  EXPECT_EQ(writes.count(), 3);

  tick_next = true;
  how = Leave::Escape;
  // Three clicks have left the switch on, so this one turns it off silently and the next opens the
  // third dialog.
  MainWindowTestAccess::_toggle_auto_trim(w);
  MainWindowTestAccess::_toggle_auto_trim(w);
  EXPECT_EQ(titles.size(), 3);
  EXPECT_EQ(writes.count(), 3 + 2 + 1);  // two clicks and the tick
  EXPECT_EQ(vorlix::common::read_json_file(config_path()).value->value("auto_trim_info_shown", json()), json(true));
  // Held by the window like its other dialogs.
  EXPECT_EQ(w.open_dialogs.size(), 3u);
}

TEST_F(AutoTrimSwitchTest, StoredValueOfAnotherTypeCountsByItsTruth) {
  // Neither value is a boolean: the text "yes" must show as ON.
  extra = {{"auto_trim_enabled", "yes"}, {"auto_trim_info_shown", 1}};
  SetUp();
  MainWindow w;
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->text(), "Auto-Trim: ON");
  MainWindowTestAccess::_toggle_auto_trim(w);
  // After the click a real boolean replaces the text.
  EXPECT_EQ(w.cfg->get("auto_trim_enabled"), json(false));
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->text(), "Auto-Trim: OFF");
}

}  // namespace
