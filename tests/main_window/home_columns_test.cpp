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

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

fs::path active_profile_file() { return *vorlix::platform::app_data_dir() / "active_profile.txt"; }

// The window with the operations of other parts replaced by recorders.
class ProbeWindow : public MainWindow {
 public:
  std::vector<int> switches;
  int method_dialogs = 0;
  std::function<void()> all_hotkeys;

  void switch_profile(int n, bool) override { switches.push_back(n); }
  void _open_audio_method_dialog() override { ++method_dialogs; }
  void _show_all_hotkeys_dialog() override {
    if (all_hotkeys) all_hotkeys();
  }
};

class HomeColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    std::error_code ec;
    fs::create_directories(active_profile_file().parent_path(), ec);
    fs::remove(active_profile_file(), ec);
    vorlix::audio_method::set_method("wasapi");
  }
};

bool red(QLabel* l) { return l->styleSheet().contains(QStringLiteral("#FF4444")); }

// The widgets laid over `w` since `before`: visible, not windows, covering the whole window.
int backdrops(QWidget* w, const QList<QWidget*>& before) {
  int n = 0;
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
  const std::vector<Case> cases = {
      {"profile 6", "6", 6}, {"nothing stored", std::nullopt, 1}, {"12 stored", "12", 1}, {"text", "six", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.stored) vorlix::testing::put(active_profile_file(), *c.stored);
    ProbeWindow w;
    ASSERT_EQ(w.profile_buttons.size(), 9u);
    for (int n = 1; n <= 9; ++n) {
      AnimatedProfileButton* b = w.profile_buttons.at(n);
      EXPECT_EQ(b->text(), QString::number(n));
      EXPECT_EQ(b->styleSheet(), _glass_btn_qss(n == c.active ? "active" : "idle")) << n;
      EXPECT_FALSE(b->is_animating) << n;
      EXPECT_EQ(b->border_timer, nullptr) << n;
      EXPECT_TRUE(b->isEnabled());
      EXPECT_EQ(b->contextMenuPolicy(), Qt::CustomContextMenu);
      EXPECT_EQ(b->maximumHeight(), 36);
      EXPECT_EQ(b->minimumHeight(), 36);
    }
  }
}

TEST_F(HomeColumnsTest, ProfileClicksReachTheirOperationsWithTheButtonsNumber) {
  vorlix::testing::put(active_profile_file(), "8");
  ProbeWindow w;
  std::vector<int> right;
  w.profile_right_click = [&](int n) { right.push_back(n); };
  w.show();
  QApplication::processEvents();
  AnimatedProfileButton* eight = w.profile_buttons.at(8);
  // A right click anywhere on the button asks for that profile's actions.
  for (QPoint at : {QPoint(1, 1), eight->rect().center(), QPoint(eight->width() - 2, eight->height() - 2)}) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, eight->mapToGlobal(at));
    QApplication::sendEvent(eight, &e);
  }
  EXPECT_EQ(right, (std::vector<int>{8, 8, 8}));
  EXPECT_TRUE(w.switches.empty());
  // A left click switches, also to the active profile; every row behaves alike.
  for (int n : {8, 1, 5, 9}) QTest::mouseClick(w.profile_buttons.at(n), Qt::LeftButton);
  EXPECT_EQ(w.switches, (std::vector<int>{8, 1, 5, 9}));
  // Without anyone to offer the actions a right click does nothing.
  w.profile_right_click = nullptr;
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 3), eight->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(eight, &e);
  EXPECT_EQ(right.size(), 3u);
}

TEST_F(HomeColumnsTest, CableRowsAndMethodButtonFollowTheMethod) {
  for (const char* method : {"wasapi", "ab"}) {
    SCOPED_TRACE(method);
    vorlix::audio_method::set_method(method);
    const bool ab = std::string(method) == "ab";
    ProbeWindow w;
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.dot_base->isVisible());
    EXPECT_TRUE(w.vb_base_lbl->isVisible());
    EXPECT_EQ(w.vb_base_lbl->text(), "VB-Audio Virtual Cable");
    EXPECT_EQ(w.dot_ab->isVisible(), ab);
    EXPECT_EQ(w.vb_ab_lbl->isVisible(), ab);
    EXPECT_EQ(w.vb_ab_lbl->text(), "VB-Audio A+B");
    // The second row keeps its 22-px place in either method.
    EXPECT_TRUE(w._ab_row_widget->isVisible());
    EXPECT_EQ(w._ab_row_widget->height(), 22);
    EXPECT_TRUE(red(w.dot_base));
    EXPECT_TRUE(red(w.dot_ab));
    EXPECT_FALSE(red(w.vb_base_lbl));
    EXPECT_EQ(w._audio_method_btn->text(), ab ? "VB-Audio A+B" : "WASAPI");
    EXPECT_EQ(w.tour_audio_method_btn, w._audio_method_btn);
    EXPECT_EQ(w.status_label->text(), "● Idle");
    EXPECT_TRUE(w.status_label->styleSheet().contains("#888888"));
    QTest::mouseClick(w._audio_method_btn, Qt::LeftButton);
    EXPECT_EQ(w.method_dialogs, 1);
  }
}

TEST_F(HomeColumnsTest, StatisticsFirstTextsAndFixedHeightsInATallerWindow) {
  ProbeWindow w;
  w.setFixedSize(1400, 1400);
  w.show();
  QApplication::processEvents();
  const std::vector<std::pair<QLabel*, QString>> first = {
      {w.current_uptime_label, "00:00:00"}, {w.disk_usage_label, "0 MB"},       {w.total_recordings_label, "0"},
      {w.total_favorites_label, "0"},       {w.session_recorded_label, "0"},    {w.session_played_label, "0"},
      {w.lifetime_uptime_label, "00:00:00:00"}, {w.lifetime_recorded_label, "0"}, {w.lifetime_played_label, "0"}};
  for (const auto& [label, text] : first) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(w.tour_storage_panel->isAncestorOf(label));
  }
  QWidget* left = w.tab_stack->widget(0)->layout()->itemAt(0)->widget();
  EXPECT_GT(left->height(), 1000);  // the column grew with the window; its panels did not
  EXPECT_EQ(w.tour_sys_panel->height(), 150);
  EXPECT_EQ(w.tour_storage_panel->height(), 345);
  EXPECT_EQ(w.tour_profiles_panel->height(), 198);
  EXPECT_EQ(w.tour_sys_panel->y(), 0);
  EXPECT_EQ(w.tour_storage_panel->y() - w.tour_sys_panel->geometry().bottom() - 1, 7);
  EXPECT_EQ(w.tour_profiles_panel->y() - w.tour_storage_panel->geometry().bottom() - 1, 12);
  EXPECT_EQ(w.tour_hotkeys_panel->height(), 420);
  EXPECT_EQ(w.tour_activity_panel->height(), 280);
  EXPECT_EQ(w.tour_hotkeys_panel->y(), 0);
  EXPECT_EQ(w.tour_activity_panel->y() - w.tour_hotkeys_panel->geometry().bottom() - 1, 12);

  // A long hotkey list leaves the panel as it is.
  for (int i = 0; i < 40; ++i) w.hotkeys_layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
  QApplication::processEvents();
  EXPECT_EQ(w.tour_hotkeys_panel->height(), 420);
  EXPECT_EQ(w.hotkeys_layout->spacing(), 1);
  EXPECT_EQ(w.hotkeys_layout->contentsMargins(), QMargins());
  EXPECT_EQ(w.hotkeys_layout->parentWidget(), w.hotkeys_content);

  for (const char* name : {"tour_sys_panel", "tour_audio_method_btn", "tour_storage_panel", "tour_profiles_panel",
                           "tour_hotkeys_panel", "tour_activity_panel"}) {
    SCOPED_TRACE(name);
    QWidget* got = w.widget_registry.get(name);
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
  table->set_devices({AudioDevice{0, "Microphone (USB)", paALSA, 2, 0}, AudioDevice{0, "Headphones (USB)", paALSA, 0, 2},
                      AudioDevice{0, "CABLE Input (VB-Audio Virtual Cable)", paALSA, 0, 2},
                      AudioDevice{0, "CABLE Output (VB-Audio Virtual Cable)", paALSA, 2, 0}});
  w.audio_devices = table;
  w._scan_vb_status();
  EXPECT_TRUE(w.dot_base->styleSheet().contains("#39FF14"));
  EXPECT_TRUE(w.vb_base_lbl->styleSheet().contains("#39FF14"));
  EXPECT_TRUE(red(w.dot_ab));  // no A+B pair in the list
  EXPECT_TRUE(w.dot_ab->isVisible());

  w.session_clips_recorded = 4;
  w.lifetime_played = 17;
  w._apply_storage_stats(12.34, 7, 2);
  EXPECT_EQ(w.disk_usage_label->text(), "12.3 MB");
  EXPECT_EQ(w.total_recordings_label->text(), "7");
  EXPECT_EQ(w.total_favorites_label->text(), "2");
  EXPECT_EQ(w.session_recorded_label->text(), "4");
  EXPECT_EQ(w.lifetime_played_label->text(), "17");

  double now = 5000.0;
  w.wall_clock = [&] { return now; };
  w.engine_calls.load_record_length = [] {};
  w.engine_calls.init_engine = [](std::optional<int>, std::optional<int>, std::optional<int>, std::optional<int>) {
    engine::StartResult r;
    r.outcome = engine::StartResult::Outcome::DualStream;
    return r;
  };
  w.engine_calls.shutdown_engine = [] {};
  w.engine_calls.default_playback_name = [] { return std::optional<std::string>("Headphones (USB)"); };
  vorlix::audio_method::set_method("wasapi");
  w._init_devices();
  w._start_engine();
  ASSERT_TRUE(w.engine_running);
  EXPECT_EQ(w.status_label->text(), "● Running");
  now += 3725.0;
  w._update_uptime();
  EXPECT_EQ(w.current_uptime_label->text(), "01:02:05");
  w._stop_engine();
  EXPECT_EQ(w.status_label->text(), "● Stopped");
  w._update_uptime();
  EXPECT_EQ(w.current_uptime_label->text(), "00:00:00");

  w.log(QStringLiteral("Hello there"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.activity_log->items().front().text == "Hello there"; }, 2000));
}

TEST_F(HomeColumnsTest, FeedStartsWithItsTwoLinesAndTheBadgeFollowsTheEngine) {
  ProbeWindow w;
  const auto& items = w.activity_log->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Waiting for engine start...");
  EXPECT_EQ(items[1].text, "Vorlix initialized");
  EXPECT_EQ(items[0].time, items[1].time);
  EXPECT_EQ(w.activity_log->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_TRUE(w.tour_activity_panel->isAncestorOf(w.activity_live_badge));

  ActivityLiveBadge* badge = w.activity_live_badge;
  EXPECT_FALSE(badge->state());
  EXPECT_EQ(badge->poll_timer().interval(), 250);
  EXPECT_TRUE(badge->poll_timer().isActive());
  // The badge's view of the engine is the window's flag, read at each poll.
  w.engine_running = true;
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
  EXPECT_LE(t.elapsed(), 250 + 100);
}

TEST_F(HomeColumnsTest, ViewAllHotkeysBlursTwiceAndLeavesNoBackdropHoweverItEnds) {
  ProbeWindow w;
  w.show();
  QApplication::processEvents();
  const auto before = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QPushButton* view_all = nullptr;
  for (QPushButton* b : w.tour_hotkeys_panel->findChildren<QPushButton*>())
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
    int seen = -1;
    bool shown = false;
    w.all_hotkeys = [&] {
      if (!c.close) throw std::runtime_error("no dialog");
      // The stand-in: the window's glass dialog, run modally as the real one is.
      GlassDialog dlg(&w, QStringLiteral("All Hotkeys"));
      auto* close = GlassDialog::button(QStringLiteral("Close"), true);
      close->setObjectName("close_btn");
      QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
      dlg.footer->addWidget(close);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(backdrops(&w, before), 0);
  }
}
