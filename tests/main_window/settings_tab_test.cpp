// The Settings page: the rows' starting states from the settings and the autostart entry,
// the two write-backs and no handler run at build, the row widgets' clicks, highlight and
// dimming, and the switch pictures in the runtime folder.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

#include "app/config.h"
#include "app/startup.h"
#include "app/support/files.h"
#include "dialogs/support/given_addresses.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "main_window/settings/setting_row.h"
#include "main_window/settings/toggle_png.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using json = vorlix::common::json;

namespace {

// APPDATA must be set before any of these tests run: getenv answers null for a missing variable,
// and a path cannot be built from null. The same goes for XDG_RUNTIME_DIR below.
fs::path data_folder() { return fs::path(std::getenv("APPDATA")) / "Vorlix"; }
fs::path runtime_folder() { return fs::path(std::getenv("XDG_RUNTIME_DIR")); }

// Counts every call of the row and device handlers.
class CountingWindow : public MainWindow {
 public:
  // One total for all overridden handlers, so a test learns how many ran and not which. The
  // overrides do not call MainWindow's versions: toggling a row changes the box and this number,
  // while the handler's own work is left undone.
  int calls = 0;
  void _on_start_windows_changed(int) override { ++calls; }
  void _on_start_minimized_changed(int) override { ++calls; }
  void _on_start_tray_changed(int) override { ++calls; }
  void _on_close_tray_changed(int) override { ++calls; }
  void _on_start_engine_changed(int) override { ++calls; }
  void _on_remind_off_changed(int) override { ++calls; }
  void _on_passthrough_changed(int) override { ++calls; }
  void _on_capture_own_changed(int) override { ++calls; }
  void _on_capture_notification_changed(int) override { ++calls; }
  void _on_profile_switch_sound_changed(int) override { ++calls; }
  void _on_overlay_enabled_changed(int) override { ++calls; }
  void _on_discord_presence_changed(int) override { ++calls; }
  void _on_reduce_anim_changed(int) override { ++calls; }
  void _on_device_choice(bool, int, const QString&) override { ++calls; }
};

class SettingsTabTest : public ::testing::Test {
 protected:
  // A build with an update manifest: every row is offered.
  vorlix::testing::GivenAddresses addresses;
  // Clearing before as well as after keeps leftovers of an aborted run from deciding a starting
  // state.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    std::error_code ec;
    fs::remove(data_folder() / "config.json", ec);
    // The autostart entry lives outside the data folder, so removing config.json would not take it
    // along. An entry left on by one test would enable the two dependent rows in the next.
    startup_set(false);
    // With the error code given, a runtime folder that cannot be opened yields an empty loop
    // instead of an exception. remove_all is needed because one test puts a folder under a
    // picture's name.
    for (const auto& e : fs::directory_iterator(runtime_folder(), ec))
      if (e.path().filename().string().rfind("settings_toggle_", 0) == 0) fs::remove_all(e.path(), ec);
    // The folder has to exist before a test starts: the inotify watch of the write-counting test
    // fails on a missing path.
    fs::create_directories(data_folder(), ec);
  }
};

// The rows in build order.
std::vector<QCheckBox*> rows_of(MainWindow& w) {
  // The order matters: the starting-states test compares the boxes with a list of values by
  // position. The update row's entry is null in a build without an update address, and the overlay
  // entry is null if that widget is no QCheckBox.
  return {MainWindowTestAccess::cb_start_windows(w),
          MainWindowTestAccess::cb_start_minimized(w),
          MainWindowTestAccess::cb_start_tray(w),
          MainWindowTestAccess::cb_close_tray(w),
          MainWindowTestAccess::cb_start_engine(w),
          MainWindowTestAccess::cb_remind_off(w),
          MainWindowTestAccess::passthrough_checkbox(w),
          MainWindowTestAccess::cb_capture_own(w),
          MainWindowTestAccess::cb_capture_notification(w),
          MainWindowTestAccess::cb_profile_switch_sound(w),
          MainWindowTestAccess::cb_auto_update(w),
          qobject_cast<QCheckBox*>(MainWindowTestAccess::cb_overlay_enabled(w)),
          MainWindowTestAccess::cb_discord_presence(w),
          MainWindowTestAccess::cb_reduce_anim(w)};
}

// Relies on the box being a direct child of its row. With any other parent the cast gives null,
// which labels_of would then dereference.
SettingRow* row_of(QCheckBox* cb) { return qobject_cast<SettingRow*>(cb->parentWidget()); }

// Callers rely on the order: the title comes first, the description second.
std::vector<QLabel*> labels_of(QCheckBox* cb) {
  const auto found = row_of(cb)->findChildren<QLabel*>();
  return {found.begin(), found.end()};
}

// Sends a whole click synchronously, so the caller can check the box right after. The press
// reports the button as held and the release reports none held, as Qt does for a real click. The
// position is in the widget's own coordinates.
void press(QWidget* w, Qt::MouseButton button, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  QMouseEvent r(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &r);
}

// The row alone, as it paints itself and its children, over transparency.
QImage row_picture(SettingRow* row) {
  QImage img(row->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Passing DrawChildren alone leaves out the window background. A pixel with alpha 0 therefore
  // means that neither the row nor a child painted there, which is how the highlight is detected.
  row->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

}  // namespace

TEST_F(SettingsTabTest, StartingStatesWithoutSettingsFile) {
  CountingWindow w;
  const auto rows = rows_of(w);
  // The states are gathered first and compared as one list, so a failure shows the whole pattern
  // and not just the first wrong row.
  std::vector<bool> checked;
  for (QCheckBox* cb : rows) {
    ASSERT_NE(cb, nullptr);
    checked.push_back(cb->isChecked());
    // The words stand in the row's labels, so the box itself must carry no text.
    EXPECT_TRUE(cb->text().isEmpty());
  }
  // Rows 6, 7, 10 and 11 on.
  EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false, false, true, true, false, false, true, true, false,
                                        false, false}));
  EXPECT_EQ(MainWindowTestAccess::passthrough_checkbox(w), MainWindowTestAccess::cb_passthrough(w));
  // Both rows depend on start at login, which is off here. The box, its tool tip and its labels
  // must all show that.
  for (QCheckBox* cb : {MainWindowTestAccess::cb_start_minimized(w), MainWindowTestAccess::cb_start_tray(w)}) {
    EXPECT_FALSE(cb->isEnabled());
    EXPECT_EQ(cb->toolTip(), "Enable 'Start at login' to use this option");
    for (QLabel* l : labels_of(cb)) EXPECT_FALSE(l->isEnabled());
  }
  EXPECT_EQ(MainWindowTestAccess::cb_close_tray(w)->toolTip(),
            "Clicking the X button minimizes to the tray instead of closing the app");
  EXPECT_EQ(w.calls, 0);
  // The Settings page is index 1 of the tab stack; the click test below switches to it by that
  // number.
  EXPECT_EQ(MainWindowTestAccess::_settings_tab_widget(w), MainWindowTestAccess::tab_stack(w)->widget(1));
  EXPECT_EQ(MainWindowTestAccess::_settings_device_card(w), MainWindowTestAccess::tour_settings_devices(w));
  for (const char* name : {"tour_settings_devices", "tour_settings_startup", "tour_settings_engine",
                           "tour_settings_capture", "tour_settings_misc"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(MainWindowTestAccess::widget_registry(w).get(name), nullptr);
    // The registry key and the widget's object name must stay equal, so renaming one means
    // renaming the other.
    EXPECT_EQ(MainWindowTestAccess::widget_registry(w).get(name)->objectName(), name);
  }
}

TEST_F(SettingsTabTest, StartAtLoginRowFollowsTheAutostartEntry) {
  vorlix::testing::put(data_folder() / "config.json",
                       json{{"start_minimized", true}, {"start_in_tray", true}}.dump());
  {
    CountingWindow w;  // no entry: shown checked, but disabled
    EXPECT_FALSE(MainWindowTestAccess::cb_start_windows(w)->isChecked());
    EXPECT_TRUE(MainWindowTestAccess::cb_start_minimized(w)->isChecked());
    EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(w)->isEnabled());
    EXPECT_TRUE(MainWindowTestAccess::cb_start_tray(w)->isChecked());
    EXPECT_FALSE(MainWindowTestAccess::cb_start_tray(w)->isEnabled());
  }
  // The first window is gone by now. The second one is built with the entry in place and the same
  // config.json, so the difference in the dependent rows comes from the entry alone.
  ASSERT_TRUE(startup_set(true));
  CountingWindow w;
  EXPECT_TRUE(MainWindowTestAccess::cb_start_windows(w)->isChecked());
  EXPECT_TRUE(MainWindowTestAccess::cb_start_minimized(w)->isEnabled());
  EXPECT_EQ(MainWindowTestAccess::cb_start_minimized(w)->toolTip(),
            "Launch the app in the background without opening the main window");
  for (QLabel* l : labels_of(MainWindowTestAccess::cb_start_tray(w))) EXPECT_TRUE(l->isEnabled());
  EXPECT_EQ(w.calls, 0);
}

TEST_F(SettingsTabTest, UnreadableAutostartEntryLeavesRowOneOff) {
  // A folder where the autostart entry belongs cannot be read as one.
  const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "Vorlix.desktop";
  fs::create_directories(entry);
  {
    CountingWindow w;
    EXPECT_FALSE(MainWindowTestAccess::cb_start_windows(w)->isChecked());
    EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(w)->isEnabled());
    EXPECT_FALSE(MainWindowTestAccess::cb_start_tray(w)->isEnabled());
  }
  // The test takes its folder away itself, since clear() does no more about the entry than call
  // startup_set(false). The checks above are EXPECTs, so a failed one still gets here.
  fs::remove_all(entry);
}

TEST_F(SettingsTabTest, BuildWritesTheSettingsTwiceAndRunsNoHandler) {
  vorlix::testing::put(data_folder() / "config.json",
                       json{{"capture_notification", "yes"}, {"overlay_enabled", 1}, {"remind_when_off", ""}}.dump());
  // Non-blocking, so that read fails once the queue is empty and the loop below ends; a blocking
  // read would wait forever.
  const int fd = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  // The watch starts after the test's own put, which must not be counted, and before the window is
  // built. The two events cover a file renamed into place and one written directly; a temporary
  // file under another name is dropped by the name check.
  ASSERT_GE(::inotify_add_watch(fd, data_folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  CountingWindow w;
  int writes = 0;
  // The buffer is read through inotify_event pointers and so needs that type's alignment.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      if (ev->len && std::string(ev->name) == "config.json") ++writes;
      // Records vary in length: a fixed header, then len bytes of null-padded name. For
      // config.json the 11 characters and a null are padded to 16, which with the 16-byte header
      // makes a step of 32. A fixed step would land in the middle of a record.
      p += sizeof(inotify_event) + ev->len;
    }
  ::close(fd);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(w.calls, 0);
  // Switches written otherwise read as they say ("yes", 1), anything else ("") as their
  // default; the write-backs store booleans.
  EXPECT_TRUE(MainWindowTestAccess::cb_capture_notification(w)->isChecked());
  EXPECT_TRUE(MainWindowTestAccess::cb_overlay_enabled(w)->isChecked());
  EXPECT_TRUE(MainWindowTestAccess::cb_remind_off(w)->isChecked());
  // Parsed from the file and not taken from w.cfg, to prove that the values reached the disk.
  // profile_switch_sound was not in the file put above, so its true is the default written out.
  const json stored = json::parse(vorlix::testing::slurp(data_folder() / "config.json"));
  EXPECT_EQ(stored["capture_notification"], json(true));
  EXPECT_EQ(stored["profile_switch_sound"], json(true));
  EXPECT_EQ(stored["overlay_enabled"], json(true));  // held to its switch when read

  // The update row stores its key itself and says nothing.
  ::testing::internal::CaptureStdout();
  // The row starts on by default, so one toggle must store false. Its key is stored without any of
  // the counted handlers, hence calls is still 0 afterwards.
  MainWindowTestAccess::cb_auto_update(w)->toggle();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(w.cfg->get("check_updates_automatically"), json(false));
  EXPECT_EQ(json::parse(vorlix::testing::slurp(data_folder() / "config.json"))["check_updates_automatically"],
            json(false));
  EXPECT_EQ(w.calls, 0);
  // The counterpart: a row with a counted handler raises the number by exactly one per toggle.
  MainWindowTestAccess::cb_close_tray(w)->toggle();
  EXPECT_EQ(w.calls, 1);
}

// The update row only in a build that names an update manifest, as the Info menu's entry.
TEST_F(SettingsTabTest, UpdateRowOnlyWithAnUpdateAddress) {
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given);
    // Has to stand before the window, because the row is either created or left out while the page
    // is built.
    vorlix::testing::GivenAddresses build(given ? vorlix::testing::every_address() : vorlix::web_addresses::Addresses{});
    CountingWindow w;
    // Without an address the row must not exist at all; a hidden or disabled one would fail here.
    EXPECT_EQ(MainWindowTestAccess::cb_auto_update(w) != nullptr, given);
    QStringList titles;
    for (SettingRow* row : MainWindowTestAccess::tour_settings_misc(w)->findChildren<SettingRow*>())
      titles << row->findChildren<QLabel*>().value(0)->text();
    EXPECT_EQ(titles.contains("Check for updates on startup"), given) << titles.join(", ").toStdString();
    EXPECT_EQ(titles.size(), given ? 4 : 3);
    // Rows and dividers still alternate, with no divider left over.
    QLayout* l = MainWindowTestAccess::tour_settings_misc(w)->layout();
    std::string kinds;
    for (int i = 0; i < l->count(); ++i) {
      // Spacers and nested layouts have no widget and give null. They add no letter, and neither
      // does a widget that is no row and not limited to a height of 1.
      QWidget* item = l->itemAt(i)->widget();
      if (qobject_cast<SettingRow*>(item)) kinds += 'r';
      else if (item && item->maximumHeight() == 1) kinds += 'd';
    }
    // Four rows need three dividers and three rows need two, so leaving out the update row must
    // take exactly one divider with it.
    EXPECT_EQ(kinds, given ? "rdrdrdr" : "rdrdr");
  }
}

TEST_F(SettingsTabTest, LastRowOfEachCardHasNoDivider) {
  CountingWindow w;
  for (Panel* card : {MainWindowTestAccess::tour_settings_startup(w), MainWindowTestAccess::tour_settings_engine(w),
                      MainWindowTestAccess::tour_settings_capture(w), MainWindowTestAccess::tour_settings_misc(w)}) {
    SCOPED_TRACE(card->objectName().toStdString());
    QLayout* l = card->layout();
    std::vector<char> kinds;  // r row, d divider
    for (int i = 0; i < l->count(); ++i) {
      QWidget* item = l->itemAt(i)->widget();
      if (qobject_cast<SettingRow*>(item)) kinds.push_back('r');
      else if (item && item->maximumHeight() == 1) kinds.push_back('d');
    }
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 'r');
    // Even positions must be rows and odd ones dividers: r, d, r passes, while r, r or a leading d
    // fails.
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], i % 2 ? 'd' : 'r');
  }
}

TEST_F(SettingsTabTest, RowClicksToggleOnceAndOnlyWhileEnabled) {
  CountingWindow w;
  // The page must be current, shown and laid out before the row's height is used for click
  // positions.
  MainWindowTestAccess::tab_stack(w)->setCurrentIndex(1);
  w.show();
  QApplication::processEvents();
  QCheckBox* cb = MainWindowTestAccess::cb_close_tray(w);
  SettingRow* row = row_of(cb);
  const auto labels = labels_of(cb);
  ASSERT_EQ(labels.size(), 2u);
  // Title, description and the free margin at the row's left edge.
  const std::vector<std::pair<QWidget*, QPoint>> spots = {
      {labels[0], {3, 3}}, {labels[1], {3, 3}}, {row, {4, row->height() / 2}}};
  bool expect = cb->isChecked();
  // Each spot must flip the box exactly once. Starting from off, the three clicks give on, off, on
  // with 3 calls; if label and row both reacted, the box would end each click unchanged and the
  // count would be 6.
  for (const auto& [target, at] : spots) {
    press(target, Qt::LeftButton, at);
    expect = !expect;
    EXPECT_EQ(cb->isChecked(), expect);
  }
  EXPECT_EQ(w.calls, 3);
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) press(row, b, {4, row->height() / 2});
  EXPECT_EQ(cb->isChecked(), expect);

  // The highlight: a faint fill in the free margin while the pointer is over an enabled row.
  const QPoint probe(4, row->height() / 2);
  EXPECT_EQ(qAlpha(row_picture(row).pixel(probe)), 0);
  const QPointF where(probe);
  // The enter event is sent by hand, so the result does not depend on where the real pointer is.
  QEnterEvent enter(where, where, row->mapToGlobal(where));
  QApplication::sendEvent(row, &enter);
  EXPECT_GT(qAlpha(row_picture(row).pixel(probe)), 0);

  // No leave event has been sent yet, so the highlight has to vanish because of the disabling
  // alone.
  cb->setEnabled(false);
  for (QLabel* l : labels) EXPECT_FALSE(l->isEnabled());
  EXPECT_EQ(qAlpha(row_picture(row).pixel(probe)), 0);
  press(row, Qt::LeftButton, probe);
  press(labels[0], Qt::LeftButton, {3, 3});
  EXPECT_EQ(cb->isChecked(), expect);
  cb->setEnabled(true);
  for (QLabel* l : labels) EXPECT_TRUE(l->isEnabled());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  EXPECT_EQ(qAlpha(row_picture(row).pixel(probe)), 0);
  // Still the three calls from the left clicks: the right and middle clicks and those on the
  // disabled row added nothing.
  EXPECT_EQ(w.calls, 3);
}

TEST_F(SettingsTabTest, SwitchPicturesUnderFixedNamesReplacedAtEachBuild) {
  const TogglePng on = _toggle_png(true, true);
  const TogglePng off = _toggle_png(false, true);
  for (const TogglePng& png : {on, off}) {
    ASSERT_FALSE(png.path.isEmpty()) << png.error.toStdString();
    // The path ends up in a style sheet, where a backslash would start an escape.
    EXPECT_FALSE(png.path.contains('\\'));
    EXPECT_TRUE(png.path.endsWith(".png"));
    EXPECT_EQ(fs::path(png.path.toStdString()).parent_path(), runtime_folder());
    const QImage img(png.path);
    // The size matches the indicator size in the style sheet. It is asserted because the pixel
    // positions below are valid only inside a 38 by 20 picture.
    ASSERT_EQ(img.size(), QSize(38, 20));
    for (const QPoint c : {QPoint(0, 0), QPoint(37, 0), QPoint(0, 19), QPoint(37, 19)}) EXPECT_EQ(qAlpha(img.pixel(c)), 0);
  }
  // The dark thumb stands right when on, left when off; the track is green when on.
  const QImage on_img(on.path), off_img(off.path);
  EXPECT_GT(qGreen(on_img.pixel(6, 10)), 150);
  EXPECT_LT(qGreen(on_img.pixel(28, 10)), 40);
  EXPECT_LT(qGreen(off_img.pixel(10, 10)), 40);
  // The off track is measured against its own thumb and not a fixed level: it must be more than 20
  // steps greener.
  EXPECT_GT(qGreen(off_img.pixel(30, 10)), qGreen(off_img.pixel(10, 10)) + 20);

  // Maps each picture's name to its inode. A file replaced by a new one gets another inode even
  // with the same name and content, while overwriting in place would keep it.
  auto pictures = [] {
    std::map<std::string, ino_t> found;
    for (const auto& e : fs::directory_iterator(runtime_folder())) {
      const std::string name = e.path().filename().string();
      struct stat st {};
      if (name.rfind("settings_toggle_", 0) == 0 && ::stat(e.path().c_str(), &st) == 0) found[name] = st.st_ino;
    }
    return found;
  };
  { CountingWindow w; }
  const auto first = pictures();
  // The two pictures made directly above are among these six, since the build uses the same fixed
  // names; a differing name would raise the count.
  EXPECT_EQ(first.size(), 6u);
  { CountingWindow w; }
  const auto second = pictures();
  ASSERT_EQ(second.size(), 6u);
  for (const auto& [name, inode] : first) {
    // Checked first because at() throws for a missing name.
    ASSERT_TRUE(second.count(name)) << name;
    EXPECT_NE(second.at(name), inode) << name;  // written anew, in place of the old one
  }
}

TEST_F(SettingsTabTest, PictureThatCannotBeWrittenLeavesThePlainIndicator) {
  // A folder where the "on" picture would go: that one state cannot be written.
  fs::create_directories(runtime_folder() / toggle_file_name(true, true).toStdString());
  ::testing::internal::CaptureStdout();
  CountingWindow w;
  const std::string out = ::testing::internal::GetCapturedStdout();
  size_t lines = 0;
  // Stepping at on by one after each match keeps find from returning the same line again; npos
  // ends the loop.
  for (size_t at = 0; (at = out.find("[SETTINGS] Could not write a switch picture", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 1u);
  const QString sheet = MainWindowTestAccess::cb_reduce_anim(w)->styleSheet();
  // The sheet must not name a picture that could not be written, while the other states keep
  // theirs.
  EXPECT_FALSE(sheet.contains(toggle_file_name(true, true)));
  EXPECT_TRUE(sheet.contains(toggle_file_name(true, true, true)));
  // The size rule stays even without the picture, so the box keeps its place in the row.
  EXPECT_TRUE(sheet.contains("QCheckBox::indicator { width: 38px; height: 20px;"));
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->widget(1), MainWindowTestAccess::_settings_tab_widget(w));
}
