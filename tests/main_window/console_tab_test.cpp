// The Console page through its real widgets (clear, copy, save, automatic scrolling, tag
// colours and awkward lines) and the menu bar (entries, their slots, Exit, Socials, styling).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include "dialogs/support/given_addresses.h"
#include "app/config.h"
#include "app/support/files.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/support/save_dialog.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

using vorlix::testing::answer_save_dialog;

namespace {

// Block i of the view: its text and the colour of its message run.
std::pair<QString, QString> line(const MainWindow& w, int i) {
  // A number past the last block gives an invalid block, so both parts of the result come back
  // empty and a comparison fails without a crash.
  const QTextBlock block = MainWindowTestAccess::console(w)->document()->findBlockByNumber(i);
  QString colour;
  // Each pass overwrites the colour, so the last fragment wins: in a line with a prefix run
  // followed by a message run, the message's colour is returned. Upper case lets the result be
  // compared with literals such as "#39FF14", since QColor::name() writes hex digits in lower
  // case.
  for (auto it = block.begin(); !it.atEnd(); ++it) colour = it.fragment().charFormat().foreground().color().name().toUpper();
  return {block.text(), colour};
}
// The console keeps one empty block after its last line, and that block is not counted. A cleared
// widget still has one block and so gives 0; two blocks mean one line, whose index is 0.
int view_lines(const MainWindow& w) { return MainWindowTestAccess::console(w)->document()->blockCount() - 1; }

// Searches the page's children at any depth for an exact text match. The callers click the result
// directly, so a button's new label has to be changed in the tests as well.
QPushButton* button(QWidget* page, const QString& text) {
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A visible top-level dialog showing `text`; null when there is none.
QDialog* notice_with(const QString& text) {
  // The list also holds dialogs that were closed but not deleted, so visibility is what separates
  // a current notice from an old one.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(top);
    if (!dialog || !dialog->isVisible()) continue;
    // A partial match is enough, because the label may go on after the fixed words, for instance
    // with the reason of a failure.
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->text().contains(text)) return dialog;
  }
  return nullptr;
}

// Gives each test its own window, whose console holds exactly one line: clearing logs a message of
// its own, so the line counts in the tests start from 1 and not from 0.
class ConsoleTab : public ::testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<MainWindow>();
    // Index 2 is the console page; the scrolling test makes the same index current before it shows
    // the window.
    page = MainWindowTestAccess::tab_stack(*w)->widget(2);
    MainWindowTestAccess::_clear_console(*w);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so a notice left open, as after
    // the failed save, is closed while its window still exists. It also cannot be found by
    // notice_with in a later test.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top)) d->close();
  }
  std::unique_ptr<MainWindow> w;
  // Owned by the window's tab stack, so it is valid just as long as w is.
  QWidget* page = nullptr;
};

TEST_F(ConsoleTab, ClearLeavesOneGreyLineAndCopyTakesTheTextBeforeItsOwnLine) {
  w->console_log(QStringLiteral("[PLAY] Slot 1"));
  w->console_log(QStringLiteral("[ERROR] broken"));
  button(page, QStringLiteral("Clear"))->click();
  ASSERT_EQ(view_lines(*w), 1);
  // The comparison starts at the closing bracket of the line's prefix, so what stands inside the
  // prefix does not matter.
  EXPECT_TRUE(line(*w, 0).first.endsWith(QStringLiteral("] [CONSOLE] Console cleared")));
  EXPECT_EQ(line(*w, 0).second, QStringLiteral("#777777"));
  EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(*w)->text(), QStringLiteral("Lines: 1"));

  w->console_log(QStringLiteral("alpha"));
  // Taken before the click, because copying logs a line of its own and the clipboard must hold the
  // text as it was without that line.
  const QString before = MainWindowTestAccess::console(*w)->toPlainText();
  button(page, QStringLiteral("Copy"))->click();
  EXPECT_EQ(QApplication::clipboard()->text(), before);
  // The three lines are the one left by clearing, "alpha" and the copy message, so the last has
  // index 2.
  ASSERT_EQ(view_lines(*w), 3);
  EXPECT_TRUE(line(*w, 2).first.endsWith(QStringLiteral("] Console copied to clipboard")));
  EXPECT_EQ(line(*w, 2).second, QStringLiteral("#B4BDB4"));
  EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(*w)->text(), QStringLiteral("Lines: 3"));
}

TEST_F(ConsoleTab, SavingWritesTheTextAndAFailedSaveKeepsTheOldFile) {
  QTemporaryDir dir;
  // An empty view gives an empty file and still logs the path.
  MainWindowTestAccess::console(*w)->clear();
  const QString empty = dir.filePath(QStringLiteral("empty.log"));
  // The answer is set up before the click, because the click runs the whole save and the file is
  // checked right after it.
  answer_save_dialog(empty);
  button(page, QStringLiteral("Save to File"))->click();
  ASSERT_TRUE(fs::exists(empty.toStdString()));
  EXPECT_EQ(fs::file_size(empty.toStdString()), 0u);
  // The widget itself was cleared, without the line that _clear_console logs, so the save message
  // lands at index 0.
  EXPECT_TRUE(line(*w, 0).first.endsWith(QStringLiteral("] Console saved to: ") + empty));

  // UTF-8 without a byte-order mark, "\n" line ends; the file replaces what stood there.
  MainWindowTestAccess::_clear_console(*w);
  // The two letters outside ASCII take two bytes each in UTF-8, so a file written in a one-byte
  // encoding would not read back as the same text.
  w->console_log(QStringLiteral("Grüße"));
  // Read before saving, since a successful save adds its own line to the view.
  const QString text = MainWindowTestAccess::console(*w)->toPlainText();
  const QString kept = dir.filePath(QStringLiteral("kept.log"));
  vorlix::testing::put(kept.toStdString(), "older contents");
  answer_save_dialog(kept);
  button(page, QStringLiteral("Save to File"))->click();
  EXPECT_EQ(QString::fromStdString(vorlix::testing::slurp(kept.toStdString())), text);
  // Checked on the raw bytes, because QString's UTF-8 decoding skips a leading mark and the
  // comparison above would not notice one.
  EXPECT_FALSE(vorlix::testing::slurp(kept.toStdString()).starts_with("\xEF\xBB\xBF"));
  // The two are empty.log and kept.log.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left

  // A name with no room for a temporary file beside it: the save fails, the file stays whole.
  const QString longest = dir.filePath(QString(250, QLatin1Char('n')));
  // File systems commonly allow 255 bytes for a name. The 250 letters fit and leave room for 5
  // more, so this file can be created here while a temporary name with a longer suffix cannot.
  vorlix::testing::put(longest.toStdString(), "precious");
  const int lines_before = view_lines(*w);
  answer_save_dialog(longest);
  button(page, QStringLiteral("Save to File"))->click();
  EXPECT_EQ(vorlix::testing::slurp(longest.toStdString()), "precious");
  // The click has already returned while the notice is still on screen, so the notice must not
  // block its caller; with a blocking one the test would hang at the click.
  EXPECT_TRUE(notice_with(QStringLiteral("Failed to save console:")));
  EXPECT_EQ(view_lines(*w), lines_before);  // nothing logged

  // Cancelled: nothing happens.
  answer_save_dialog(QString());
  button(page, QStringLiteral("Save to File"))->click();
  // The notice of the failed save is still open at this point, so the line count is what shows
  // that cancelling did nothing.
  EXPECT_EQ(view_lines(*w), lines_before);
}

TEST_F(ConsoleTab, AutoScrollOffKeepsTheViewAndOnJumpsToTheEnd) {
  // The scroll range depends on the laid-out size of the view, so the window gets a size, the
  // console page is made current and the window is shown before the range is read.
  w->resize(1400, 1000);
  MainWindowTestAccess::tab_stack(*w)->setCurrentIndex(2);
  w->show();
  for (int i = 0; i < 300; ++i) w->console_log(QStringLiteral("line %1").arg(i));
  QScrollBar* bar = MainWindowTestAccess::console(*w)->verticalScrollBar();
  // Without this a view that needs no scrolling would pass the next check with 0 equal to 0.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  // A press without a release is enough to work the switch. The window's flag and the switch's own
  // state are separate values, so both are checked after it.
  QTest::mousePress(MainWindowTestAccess::console_autoscroll_switch(*w), Qt::LeftButton);
  EXPECT_FALSE(MainWindowTestAccess::_console_autoscroll(*w));
  EXPECT_FALSE(MainWindowTestAccess::console_autoscroll_switch(*w)->_on);
  const int at = bar->value();
  for (int i = 0; i < 50; ++i) w->console_log(QStringLiteral("more %1").arg(i));
  EXPECT_EQ(bar->value(), at);
  // Shows that the 50 lines did lengthen the document; otherwise an unchanged position would prove
  // nothing.
  EXPECT_GT(bar->maximum(), at);

  QTest::mousePress(MainWindowTestAccess::console_autoscroll_switch(*w), Qt::LeftButton);
  EXPECT_TRUE(MainWindowTestAccess::_console_autoscroll(*w));
  EXPECT_TRUE(MainWindowTestAccess::console_autoscroll_switch(*w)->_on);
  // No line is logged between the press and this check, so turning the switch on must itself
  // scroll to the end.
  EXPECT_EQ(bar->value(), bar->maximum());

  // Cut off from its handler, a click moves nothing.
  QObject::disconnect(MainWindowTestAccess::console_autoscroll_switch(*w), &EngineToggleSwitch::clicked, w.get(),
                      nullptr);
  // The switch does not flip itself: a press emits clicked, and it is the window's handler that
  // changes _on. With the connection gone the state stays true.
  QTest::mousePress(MainWindowTestAccess::console_autoscroll_switch(*w), Qt::LeftButton);
  EXPECT_TRUE(MainWindowTestAccess::console_autoscroll_switch(*w)->_on);
}

TEST_F(ConsoleTab, TagsAndAwkwardLinesThroughTheView) {
  // An empty colour leaves the choice to the tag in the message; a given one overrides it. The
  // expected colour is in upper case because line() returns it that way.
  struct Case {
    QString message;
    std::optional<QString> colour;
    const char* drawn;
  };
  // Lower case, a digit, a blank, empty brackets or a missing bracket all give the same plain
  // colour as [ENGINE]. The explicit case shows the precedence: [ERROR] alone would be #FF5D5D,
  // but the given #123456 is drawn.
  const Case cases[] = {
      {QStringLiteral("[PLAY] Slot 2"), std::nullopt, "#39FF14"},
      {QStringLiteral("[ENGINE] started"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[Q] one letter"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[play] lower"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[PL4Y] digit"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[PL AY] blank"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[] empty"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[PLAY no closing bracket"), std::nullopt, "#B4BDB4"},
      {QStringLiteral("[ERROR] explicit"), QStringLiteral("#123456"), "#123456"},
      {QStringLiteral("[WARNING] bell\a tab\t nul") + QChar(0) + QStringLiteral("!"), std::nullopt, "#FFB347"},
      {QString::fromUtf8("[ERROR] bytes \xff\xfe here"), std::nullopt, "#FF5D5D"},
      {QStringLiteral("[CAPTURE] ") + QString(100000, QLatin1Char('x')), std::nullopt, "#39FF14"},
  };
  // Starts at 1 for the line that clearing left. The twelve cases bring it to 13, and the message
  // with a line break below to 14.
  int n = 1;
  for (const Case& c : cases) {
    w->console_log(c.message, c.colour);
    ++n;
    // The newest line is at view_lines - 1. The message is cut to 40 characters so that a failure
    // of the 100000-letter case stays readable.
    EXPECT_EQ(line(*w, view_lines(*w) - 1).second, QString::fromLatin1(c.drawn)) << c.message.left(40).toStdString();
  }
  // The bytes FF and FE are not valid UTF-8, so decoding replaces them with U+FFFD before the
  // message is logged; the view must keep that character.
  EXPECT_TRUE(MainWindowTestAccess::console(*w)->toPlainText().contains(QChar(0xFFFD)));
  EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(*w)->text(), QStringLiteral("Lines: %1").arg(n));

  w->console_log(QStringLiteral("first\nsecond"));
  // One call raises the label by one even when the message contains a line break, so the label
  // counts messages and not rows of text.
  EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(*w)->text(), QStringLiteral("Lines: %1").arg(n + 1));
}

// The menus' stand-ins count their calls.
class CountingWindow : public MainWindow {
 public:
  std::map<std::string, int> calls;
// The slot's name becomes the map key, underscore included. The override keyword stops the build
// if the base has no matching virtual slot, and the base is not called, so the real action never
// runs.
#define COUNT(name) \
  void name() override { ++calls[#name]; }
  COUNT(_import_profiles)
  COUNT(_show_reset_clear_dialog)
  COUNT(_open_hotkey_editor)
  COUNT(_open_overlay_config)
  COUNT(_open_auto_trim_settings)
  COUNT(_open_wobble_settings)
  COUNT(_open_rap_settings)
  COUNT(_open_discord_presence_settings)
  COUNT(_view_eula)
  COUNT(_view_privacy_policy)
  COUNT(_check_for_updates_manual)
  COUNT(_show_changelog)
  COUNT(_show_about)
  COUNT(_show_quick_setup)
  COUNT(_open_audio_setup)
  COUNT(_replay_gui_tour)
  COUNT(_view_third_party_notice)
  COUNT(_show_credits)
  COUNT(_open_discord)
#undef COUNT
};

// Separators become "-", so comparing the lists also checks where the groups are divided.
QStringList entries(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

QMenu* menu_titled(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

TEST(MenuBar, EntriesInOrderEachCallingItsSlotOnce) {
  // Declared before the window so that it is in effect while the menus are built, and destroyed
  // after the window.
  vorlix::testing::GivenAddresses given;  // a build that offers every web entry
  CountingWindow w;
  QMenuBar* bar = w.menuBar();
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"File", "Preferences", "Legal", "Info", "Socials"}));
  // With no target the result is null, which fails the comparison cleanly.
  EXPECT_EQ(w.tour_target(QStringLiteral("menuBar")).value_or(nullptr), bar);

  const std::pair<const char*, QStringList> want[] = {
      {"File", {"Export All Profiles...", "Import Profiles...", "-", "Reset/Clear Data...", "-", "Exit"}},
      {"Preferences",
       {"Configure Hotkeys", "Overlay Configuration", "Auto-Trim Settings", "Wobble Effect Settings", "Beatloom Settings",
        "Discord Rich Presence"}},
      {"Legal", {"View EULA", "View Privacy Policy"}},
      {"Info",
       {"Check for Updates", "Changelog", "-", "About", "Quick Setup", "Audio Setup", "Replay Tour", "Third Party Notice",
        "Credits"}},
      {"Socials", {"Official Website", "Discord", "Instagram", "TikTok", "X", "YouTube"}},
  };
  for (const auto& [title, list] : want) {
    QMenu* menu = menu_titled(bar, QString::fromLatin1(title));
    ASSERT_TRUE(menu) << title;
    EXPECT_EQ(entries(menu), list) << title;
    for (QAction* a : menu->actions()) EXPECT_TRUE(a->shortcut().isEmpty());
    EXPECT_TRUE(menu->windowFlags() & Qt::FramelessWindowHint) << title;
    EXPECT_TRUE(menu->windowFlags() & Qt::NoDropShadowWindowHint) << title;
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground)) << title;
    // The title is turned into a std::string because comparing two char pointers with == would
    // compare addresses and not text.
    EXPECT_GE(menu->sizeHint().width(), std::string(title) == "Socials" ? 104 : 140) << title;
  }

  // Seven entries are left out because they have no counter in CountingWindow: the profile export,
  // Exit and the five web pages. The next test covers Exit and the pages.
  const std::pair<const char*, const char*> wired[] = {
      {"Import Profiles...", "_import_profiles"},
      {"Reset/Clear Data...", "_show_reset_clear_dialog"},
      {"Configure Hotkeys", "_open_hotkey_editor"},
      {"Overlay Configuration", "_open_overlay_config"},
      {"Auto-Trim Settings", "_open_auto_trim_settings"},
      {"Wobble Effect Settings", "_open_wobble_settings"},
      {"Beatloom Settings", "_open_rap_settings"},
      {"Discord Rich Presence", "_open_discord_presence_settings"},
      {"View EULA", "_view_eula"},
      {"View Privacy Policy", "_view_privacy_policy"},
      {"Check for Updates", "_check_for_updates_manual"},
      {"Changelog", "_show_changelog"},
      {"About", "_show_about"},
      {"Quick Setup", "_show_quick_setup"},
      {"Audio Setup", "_open_audio_setup"},
      {"Replay Tour", "_replay_gui_tour"},
      {"Third Party Notice", "_view_third_party_notice"},
      {"Credits", "_show_credits"},
      {"Discord", "_open_discord"},
  };
  for (const auto& [text, slot] : wired) {
    // Searches all the menus, so a text that appeared twice would trigger twice and fail the
    // count. The match is exact: "Discord" does not also trigger "Discord Rich Presence".
    for (QMenu* menu : bar->findChildren<QMenu*>())
      for (QAction* a : menu->actions())
        if (a->text() == QString::fromLatin1(text)) a->trigger();
    EXPECT_EQ(w.calls[slot], 1) << text;
  }
  // The lookups above have already put all 19 expected keys in the map, so a larger size means
  // that an entry also called some other slot.
  EXPECT_EQ(w.calls.size(), std::size(wired));
}

// Catches the addresses the Socials entries hand to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
 public slots:
  // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
  // slot of a Q_OBJECT class and match the "open" given at registration.
  void open(const QUrl& url) { urls << url.toString(); }
};

TEST(MenuBar, SocialsOpenTheirPagesAndExitGoesToTheTray) {
  vorlix::testing::GivenAddresses given;
  UrlCatcher catcher;
  // Plain http is caught as well, so an entry with such an address would fail the https check
  // below and not start a browser.
  for (const char* scheme : {"https", "http"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  MainWindow w;
  QMenu* socials = menu_titled(w.menuBar(), QStringLiteral("Socials"));
  for (QAction* a : socials->actions())
    if (a->text() != QStringLiteral("Discord")) a->trigger();
  // The handlers are global to the process and point at a local object. They are removed before
  // the ASSERT, which could leave the function early.
  for (const char* scheme : {"https", "http"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  ASSERT_EQ(catcher.urls.size(), 5);
  // removeDuplicates returns how many entries it took out, so 0 means that the five addresses all
  // differ.
  EXPECT_EQ(catcher.urls.removeDuplicates(), 0);
  for (const QString& url : catcher.urls) EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();

  w.cfg->set("close_to_tray", true);
  ASSERT_TRUE(w.tray_icon);
  int quits = 0;
  // Replaces the real quit with a counter, so that a wrong path shows up as a number and does not
  // end the test program.
  MainWindowTestAccess::request_quit(w) = [&quits] { ++quits; };
  w.show();
  for (QAction* a : menu_titled(w.menuBar(), QStringLiteral("File"))->actions())
    if (a->text() == QStringLiteral("Exit")) a->trigger();
  // With close_to_tray set, Exit hides the window, keeps the tray icon and asks for no quit.
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.tray_icon->isVisible());
  EXPECT_EQ(quits, 0);
}

}  // namespace

#include "console_tab_test.moc"
