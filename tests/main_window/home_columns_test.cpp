// The Home tab's outer columns in a real window: the profile buttons from the stored profile
// and their clicks, the cable rows and capture-method button of each method, the statistics'
// first texts, the fixed panel heights, the writers that fill these widgets later, the
// activity feed's first lines, the live badge and the all-hotkeys backdrop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/main_script.h"
#include "app/support/files.h"
#include "engine/audio_method.h"
#include "kit/support/modal.h"
#include "main_window/controls/animated_profile_button.h"
#include "host/audio_devices.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/glass/activity_live_badge.h"
#include "kit/glass_dialog.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

// The fixture removes this file before and after a test. A test that wants a stored profile writes
// the file before it makes its window, because the marks are checked right after the window is
// built.
fs::path active_profile_file() { return *vorlix::platform::app_data_dir() / "active_profile.txt"; }

// The window with the operations of other parts replaced by recorders.
class ProbeWindow : public MainWindow {
 public:
  // Profile numbers in the order of the calls. The second argument of switch_profile is dropped,
  // so no test here can tell how it was set.
  std::vector<int> switches;
  int method_dialogs = 0;
  // Empty until a test sets it, and a call then does nothing. The backdrop test puts a modal
  // dialog or a throw here.
  std::function<void()> all_hotkeys;

  // The base class is not called, so a recorded switch changes neither the stored profile nor the
  // marks on the buttons.
  void switch_profile(int n, bool) override { switches.push_back(n); }
  void _open_audio_method_dialog() override { ++method_dialogs; }
  void _show_all_hotkeys_dialog() override {
    if (all_hotkeys) all_hotkeys();
  }
};

// The stored profile and the audio method both outlive a window. Each test therefore begins and
// ends with no profile file and the method "wasapi"; otherwise a test that leaves "ab" behind
// would change the rows and texts the next one sees.
class HomeColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    // The error code overload keeps a missing file or an existing directory from throwing, so
    // reset can run at any time, also between the cases of one test.
    std::error_code ec;
    fs::create_directories(active_profile_file().parent_path(), ec);
    fs::remove(active_profile_file(), ec);
    vorlix::audio_method::set_method("wasapi");
  }
};

// Judges a label by the colour text in its own style sheet. The match is case-sensitive, so the
// same red written as "#ff4444" would not count.
bool red(QLabel* l) { return l->styleSheet().contains(QStringLiteral("#FF4444")); }

// The widgets laid over `w` since `before`: visible, not windows, covering the whole window.
int backdrops(QWidget* w, const QList<QWidget*>& before) {
  int n = 0;
  // A direct child's geometry is in the coordinates of `w`, so it equals w->rect() just when the
  // child starts at (0, 0) and has the window's full size. A dialog with `w` as its parent is a
  // direct child too, which is why isWindow() has to leave it out.
  for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!before.contains(c) && !c->isWindow() && c->isVisible() && c->geometry() == w->rect()) ++n;
  return n;
}

}  // namespace

TEST_F(HomeColumnsTest, ProfileButtonsMarkTheStoredProfileOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    int active;
  };
  // "12" is a number but has no button among 1 to 9, and "six" is no number. Both are expected to
  // mark button 1, the same as no file at all.
  const std::vector<Case> cases = {
      {"profile 6", "6", 6}, {"nothing stored", std::nullopt, 1}, {"12 stored", "12", 1}, {"text", "six", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before would still be there otherwise, and "nothing stored" would read
    // profile 6.
    reset();
    if (c.stored) vorlix::testing::put(active_profile_file(), *c.stored);
    ProbeWindow w;
    // Fatal, because the loop below looks up the keys 1 to 9 with at(), which throws on a missing
    // one.
    ASSERT_EQ(MainWindowTestAccess::profile_buttons(w).size(), 9u);
    for (int n = 1; n <= 9; ++n) {
      AnimatedProfileButton* b = MainWindowTestAccess::profile_buttons(w).at(n);
      EXPECT_EQ(b->text(), QString::number(n));
      EXPECT_EQ(b->styleSheet(), _glass_btn_qss(n == c.active ? "active" : "idle")) << n;
      // The mark taken from the stored profile appears without the animation: the flag is off and
      // no border timer has been created, on the active button as on the idle ones.
      EXPECT_FALSE(b->is_animating) << n;
      EXPECT_EQ(b->border_timer, nullptr) << n;
      EXPECT_TRUE(b->isEnabled());
      EXPECT_EQ(b->contextMenuPolicy(), Qt::CustomContextMenu);
      // Equal minimum and maximum pin the height to 36 whatever room the layout has.
      EXPECT_EQ(b->maximumHeight(), 36);
      EXPECT_EQ(b->minimumHeight(), 36);
    }
  }
}

TEST_F(HomeColumnsTest, ProfileClicksReachTheirOperationsWithTheButtonsNumber) {
  // Written before the window is made, so button 8 is the active one and the clicks below also
  // cover a click on the active profile.
  vorlix::testing::put(active_profile_file(), "8");
  ProbeWindow w;
  std::vector<int> right;
  // The accessor hands out the window's own callback by reference, so this assignment installs the
  // recorder and the later nullptr takes it away again.
  MainWindowTestAccess::profile_right_click(w) = [&](int n) { right.push_back(n); };
  w.show();
  QApplication::processEvents();
  AnimatedProfileButton* eight = MainWindowTestAccess::profile_buttons(w).at(8);
  // A right click anywhere on the button asks for that profile's actions.
  for (QPoint at : {QPoint(1, 1), eight->rect().center(), QPoint(eight->width() - 2, eight->height() - 2)}) {
    // The event goes straight to the button, with the point in the button's coordinates and then
    // in global ones. With the CustomContextMenu policy Qt turns it into the button's context menu
    // signal, without depending on how the platform maps a right press.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, eight->mapToGlobal(at));
    QApplication::sendEvent(eight, &e);
  }
  EXPECT_EQ(right, (std::vector<int>{8, 8, 8}));
  // The three right clicks asked for actions and switched nothing, so the list checked after the
  // left clicks holds those clicks alone.
  EXPECT_TRUE(w.switches.empty());
  // A left click switches, also to the active profile; every row behaves alike.
  for (int n : {8, 1, 5, 9}) QTest::mouseClick(MainWindowTestAccess::profile_buttons(w).at(n), Qt::LeftButton);
  EXPECT_EQ(w.switches, (std::vector<int>{8, 1, 5, 9}));
  // Without anyone to offer the actions a right click does nothing.
  MainWindowTestAccess::profile_right_click(w) = nullptr;
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 3), eight->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(eight, &e);
  EXPECT_EQ(right.size(), 3u);
}

TEST_F(HomeColumnsTest, CableRowsAndMethodButtonFollowTheMethod) {
  for (const char* method : {"wasapi", "ab"}) {
    SCOPED_TRACE(method);
    // Set before the window is made, so both its construction and its first show see the method.
    vorlix::audio_method::set_method(method);
    const bool ab = std::string(method) == "ab";
    ProbeWindow w;
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(MainWindowTestAccess::dot_base(w)->isVisible());
    EXPECT_TRUE(MainWindowTestAccess::vb_base_lbl(w)->isVisible());
    EXPECT_EQ(MainWindowTestAccess::vb_base_lbl(w)->text(), "VB-Audio Virtual Cable");
    // isVisible() is true for a child only when its parents are shown as well, so the window has
    // to be on screen before this says anything about the row itself.
    EXPECT_EQ(MainWindowTestAccess::dot_ab(w)->isVisible(), ab);
    EXPECT_EQ(MainWindowTestAccess::vb_ab_lbl(w)->isVisible(), ab);
    EXPECT_EQ(MainWindowTestAccess::vb_ab_lbl(w)->text(), "VB-Audio A+B");
    // The second row keeps its 22-px place in either method.
    EXPECT_TRUE(MainWindowTestAccess::_ab_row_widget(w)->isVisible());
    EXPECT_EQ(MainWindowTestAccess::_ab_row_widget(w)->height(), 22);
    // Both dots begin red, the hidden A+B one included, while the label beside the base dot does
    // not. In the test of the writers below, a scan that finds the cable turns the base dot to
    // #39FF14.
    EXPECT_TRUE(red(MainWindowTestAccess::dot_base(w)));
    EXPECT_TRUE(red(MainWindowTestAccess::dot_ab(w)));
    EXPECT_FALSE(red(MainWindowTestAccess::vb_base_lbl(w)));
    EXPECT_EQ(w._audio_method_btn->text(), ab ? "Clean Voice" : "Quick Start");
    // The tour's anchor and the button are one object, not a wrapper around it.
    EXPECT_EQ(MainWindowTestAccess::tour_audio_method_btn(w), w._audio_method_btn);
    EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Idle");
    EXPECT_TRUE(MainWindowTestAccess::status_label(w)->styleSheet().contains("#888888"));
    // The probe counts the call. The real dialog is not opened, so nothing modal can hold up the
    // loop.
    QTest::mouseClick(w._audio_method_btn, Qt::LeftButton);
    EXPECT_EQ(w.method_dialogs, 1);
  }
}

TEST_F(HomeColumnsTest, StatisticsFirstTextsAndFixedHeightsInATallerWindow) {
  ProbeWindow w;
  // The left panels and their gaps need 150 + 7 + 345 + 12 + 198 = 712 px. In a column of more
  // than 1000 px a panel that could stretch would have room to do so and would fail the height
  // checks.
  w.setFixedSize(1400, 1400);
  w.show();
  QApplication::processEvents();
  const std::vector<std::pair<QLabel*, QString>> first = {
      {MainWindowTestAccess::current_uptime_label(w), "00:00:00"},
      {MainWindowTestAccess::disk_usage_label(w), "0 MB"},
      {MainWindowTestAccess::total_recordings_label(w), "0"},
      {MainWindowTestAccess::total_favorites_label(w), "0"},
      {MainWindowTestAccess::session_recorded_label(w), "0"},
      {MainWindowTestAccess::session_played_label(w), "0"},
      {MainWindowTestAccess::lifetime_uptime_label(w), "00:00:00:00"},
      {MainWindowTestAccess::lifetime_recorded_label(w), "0"},
      {MainWindowTestAccess::lifetime_played_label(w), "0"}};
  for (const auto& [label, text] : first) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(MainWindowTestAccess::tour_storage_panel(w)->isAncestorOf(label));
  }
  // Page 0 of the stack is the Home tab, and the first item of its layout is the left column.
  QWidget* left = MainWindowTestAccess::tab_stack(w)->widget(0)->layout()->itemAt(0)->widget();
  EXPECT_GT(left->height(), 1000);  // the column grew with the window; its panels did not
  EXPECT_EQ(MainWindowTestAccess::tour_sys_panel(w)->height(), 150);
  EXPECT_EQ(MainWindowTestAccess::tour_storage_panel(w)->height(), 345);
  EXPECT_EQ(MainWindowTestAccess::tour_profiles_panel(w)->height(), 198);
  EXPECT_EQ(MainWindowTestAccess::tour_sys_panel(w)->y(), 0);
  // QRect::bottom() is top + height - 1, hence the extra - 1 for the gap. The first panel covers 0
  // to 149, so the second starts at y = 157: 157 - 149 - 1 = 7.
  EXPECT_EQ(MainWindowTestAccess::tour_storage_panel(w)->y() -
                MainWindowTestAccess::tour_sys_panel(w)->geometry().bottom() - 1,
            7);
  // The same sum one panel down: 157 + 345 - 1 = 501 is the last row of the statistics, the
  // profiles start at 514, and 514 - 501 - 1 = 12.
  EXPECT_EQ(MainWindowTestAccess::tour_profiles_panel(w)->y() -
                MainWindowTestAccess::tour_storage_panel(w)->geometry().bottom() - 1,
            12);
  EXPECT_EQ(MainWindowTestAccess::tour_hotkeys_panel(w)->height(), 420);
  EXPECT_EQ(MainWindowTestAccess::tour_activity_panel(w)->height(), 280);
  EXPECT_EQ(MainWindowTestAccess::tour_hotkeys_panel(w)->y(), 0);
  EXPECT_EQ(MainWindowTestAccess::tour_activity_panel(w)->y() -
                MainWindowTestAccess::tour_hotkeys_panel(w)->geometry().bottom() - 1,
            12);

  // A long hotkey list leaves the panel as it is.
  for (int i = 0; i < 40; ++i)
    MainWindowTestAccess::hotkeys_layout(w)->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
  // Adding rows only posts a layout request. It has to be handled before the height is read, or
  // the check would see the state from before the 40 rows.
  QApplication::processEvents();
  EXPECT_EQ(MainWindowTestAccess::tour_hotkeys_panel(w)->height(), 420);
  EXPECT_EQ(MainWindowTestAccess::hotkeys_layout(w)->spacing(), 1);
  EXPECT_EQ(MainWindowTestAccess::hotkeys_layout(w)->contentsMargins(), QMargins());
  // Rows added to this layout become children of the content widget, which is what lets the panel
  // around it keep its height.
  EXPECT_EQ(MainWindowTestAccess::hotkeys_layout(w)->parentWidget(), MainWindowTestAccess::hotkeys_content(w));

  for (const char* name : {"tour_sys_panel", "tour_audio_method_btn", "tour_storage_panel", "tour_profiles_panel",
                           "tour_hotkeys_panel", "tour_activity_panel"}) {
    SCOPED_TRACE(name);
    QWidget* got = MainWindowTestAccess::widget_registry(w).get(name);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->objectName(), name);
    EXPECT_TRUE(got->isVisible());
  }
}

TEST_F(HomeColumnsTest, TheWindowsWritersFindTheColumnsWidgets) {
  vorlix::audio_method::set_method("ab");
  ProbeWindow w;
  w.show();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  auto table = std::make_shared<TableAudioDevices>();
  // The last two numbers are input and output channels, as the microphone (2, 0) and the
  // headphones (0, 2) show. The cable's names run the other way round: "CABLE Input" is a playback
  // device and "CABLE Output" a recording device.
  table->set_devices({AudioDevice{0, "Microphone (USB)", paALSA, 2, 0}, AudioDevice{0, "Headphones (USB)", paALSA, 0, 2},
                      AudioDevice{0, "CABLE Input (VB-Audio Virtual Cable)", paALSA, 0, 2},
                      AudioDevice{0, "CABLE Output (VB-Audio Virtual Cable)", paALSA, 2, 0}});
  // The table has to be in place before the scan, which takes its devices from here.
  MainWindowTestAccess::audio_devices(w) = table;
  MainWindowTestAccess::_scan_vb_status(w);
  EXPECT_TRUE(MainWindowTestAccess::dot_base(w)->styleSheet().contains("#39FF14"));
  EXPECT_TRUE(MainWindowTestAccess::vb_base_lbl(w)->styleSheet().contains("#39FF14"));
  EXPECT_TRUE(red(MainWindowTestAccess::dot_ab(w)));  // no A+B pair in the list
  EXPECT_TRUE(MainWindowTestAccess::dot_ab(w)->isVisible());

  MainWindowTestAccess::session_clips_recorded(w) = 4;
  MainWindowTestAccess::lifetime_played(w) = 17;
  // The call gets the size, the recordings and the favorites. The session and lifetime counters
  // set just above are members of the window, and the same call is expected to write their labels
  // too. 12.34 shows with one decimal as "12.3 MB".
  MainWindowTestAccess::_apply_storage_stats(w, 12.34, 7, 2);
  EXPECT_EQ(MainWindowTestAccess::disk_usage_label(w)->text(), "12.3 MB");
  EXPECT_EQ(MainWindowTestAccess::total_recordings_label(w)->text(), "7");
  EXPECT_EQ(MainWindowTestAccess::total_favorites_label(w)->text(), "2");
  EXPECT_EQ(MainWindowTestAccess::session_recorded_label(w)->text(), "4");
  EXPECT_EQ(MainWindowTestAccess::lifetime_played_label(w)->text(), "17");

  double now = 5000.0;
  // The clock reads `now` by reference, so adding to `now` moves the window's time without any
  // waiting.
  MainWindowTestAccess::wall_clock(w) = [&] { return now; };
  MainWindowTestAccess::engine_calls(w).load_record_length = [] {};
  // The engine's entry points are replaced before the start, so no real stream opens. The
  // DualStream outcome is what makes the window count the engine as running.
  MainWindowTestAccess::engine_calls(w).init_engine = [](std::optional<int>, std::optional<int>, std::optional<int>,
                                                         std::optional<int>) {
    engine::StartResult r;
    r.outcome = engine::StartResult::Outcome::DualStream;
    return r;
  };
  MainWindowTestAccess::engine_calls(w).shutdown_engine = [] {};
  MainWindowTestAccess::engine_calls(w).default_playback_name = [] {
    return std::optional<std::string>("Headphones (USB)");
  };
  // The table has the one cable and no A+B pair, so the devices are chosen and the engine started
  // under "wasapi".
  vorlix::audio_method::set_method("wasapi");
  w._init_devices();
  MainWindowTestAccess::_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Running");
  // 3725 s = 3600 + 2 * 60 + 5, which the label shows as 01:02:05.
  now += 3725.0;
  MainWindowTestAccess::_update_uptime(w);
  EXPECT_EQ(MainWindowTestAccess::current_uptime_label(w)->text(), "01:02:05");
  MainWindowTestAccess::_stop_engine(w);
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Stopped");
  // The clock still stands at 8725, yet the label returns to zero: a stopped engine has no uptime,
  // however late it is.
  MainWindowTestAccess::_update_uptime(w);
  EXPECT_EQ(MainWindowTestAccess::current_uptime_label(w)->text(), "00:00:00");

  MainWindowTestAccess::log(w, QStringLiteral("Hello there"));
  // The line may reach the feed after log() has returned, so the test lets events run for up to 2
  // s. It looks at the front because the newest line comes first.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return MainWindowTestAccess::activity_log(w)->items().front().text == "Hello there"; }, 2000));
}

TEST_F(HomeColumnsTest, FeedStartsWithItsTwoLinesAndTheBadgeFollowsTheEngine) {
  ProbeWindow w;
  const auto& items = MainWindowTestAccess::activity_log(w)->items();
  ASSERT_EQ(items.size(), 2u);
  // With the newest line first, "Vorlix initialized" at index 1 is the older of the two.
  EXPECT_EQ(items[0].text, "Waiting for engine start...");
  EXPECT_EQ(items[1].text, "Vorlix initialized");
  EXPECT_EQ(items[0].time, items[1].time);
  EXPECT_EQ(MainWindowTestAccess::activity_log(w)->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_TRUE(MainWindowTestAccess::tour_activity_panel(w)->isAncestorOf(MainWindowTestAccess::activity_live_badge(w)));

  ActivityLiveBadge* badge = MainWindowTestAccess::activity_live_badge(w);
  EXPECT_FALSE(badge->state());
  // This interval is the base of the time limit at the end of the test; change the two together.
  EXPECT_EQ(badge->poll_timer().interval(), 250);
  EXPECT_TRUE(badge->poll_timer().isActive());
  // The badge's view of the engine is the window's flag, read at each poll.
  w.engine_running = true;
  // Called directly, so the test need not wait for the timer. The breath timer runs while the
  // state is on and has to stop with it.
  badge->_poll();
  EXPECT_TRUE(badge->state());
  EXPECT_TRUE(badge->breath_timer().isActive());
  w.engine_running = false;
  badge->_poll();
  EXPECT_FALSE(badge->state());
  EXPECT_FALSE(badge->breath_timer().isActive());
  // And its own timer brings the change within one poll.
  w.engine_running = true;
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge->state(); }, 2000));
  // One full interval of 250 ms is the longest the badge can lag behind the flag; the other 100 ms
  // allow for a slow event loop.
  EXPECT_LE(t.elapsed(), 250 + 100);
}

TEST_F(HomeColumnsTest, ViewAllHotkeysBlursTwiceAndLeavesNoBackdropHoweverItEnds) {
  ProbeWindow w;
  w.show();
  QApplication::processEvents();
  // The window's ordinary children, taken before any dialog opens. backdrops() skips them, so what
  // it counts has been added since.
  const auto before = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QPushButton* view_all = nullptr;
  for (QPushButton* b : MainWindowTestAccess::tour_hotkeys_panel(w)->findChildren<QPushButton*>())
    if (b->text() == "View All Hotkeys") view_all = b;
  ASSERT_NE(view_all, nullptr);

  const struct {
    const char* how;
    std::function<void(GlassDialog*)> close;
  } cases[] = {
      {"its button", [](GlassDialog* d) { d->findChild<QPushButton*>("close_btn")->click(); }},
      {"its close cross", [](GlassDialog* d) { d->_close_x->click(); }},
      {"Escape", [](GlassDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"a throw", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // -1 is no possible count, so a dialog that never opened cannot pass for one without
    // backdrops.
    int seen = -1;
    bool shown = false;
    w.all_hotkeys = [&] {
      // The nullptr case gives an empty std::function, which stands for the throw. Nothing around
      // the click catches, so the exception has to end inside the window's own handling of the
      // click; if it came out, the test would fail.
      if (!c.close) throw std::runtime_error("no dialog");
      // The stand-in: the window's glass dialog, run modally as the real one is.
      GlassDialog dlg(&w, QStringLiteral("All Hotkeys"));
      auto* close = GlassDialog::button(QStringLiteral("Close"), true);
      close->setObjectName("close_btn");
      QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
      dlg.footer->addWidget(close);
      // Armed before exec(), which does not return until the dialog closes. The count is taken
      // while the dialog is still open and before the case closes it.
      vorlix::testing::answer_next_modal<GlassDialog>([&](GlassDialog* d) {
        shown = true;
        seen = backdrops(&w, before);
        c.close(d);
      });
      dlg.exec();
    };
    view_all->click();
    EXPECT_EQ(shown, c.close != nullptr);
    if (c.close) {
      EXPECT_EQ(seen, 2);
    }
    // Widgets given to deleteLater() stay until their DeferredDelete event is delivered, and
    // processEvents() alone does not deliver it here. After this the next case starts from the
    // same children as the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(backdrops(&w, before), 0);
  }
}
