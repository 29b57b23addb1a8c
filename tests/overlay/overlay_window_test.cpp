// The overlay window on the offscreen platform: injected clocks and screens, the simulated
// keyboard behind the hook, a state producer the test controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "kit/popup_kit.h"
#include "overlay/support/window_rig.h"
#include "platform/keyboard_hook.h"
#include "platform/keyboard_hook_sim.h"

namespace ov = vorlix::overlay_ui;
namespace sim = vorlix::platform::keyboard_hook::simulated;
using vorlix::common::json;
using vorlix::testing::WindowRig;

namespace {

constexpr double T0 = 1'700'000'000.0;

class OverlayWindowTest : public ::testing::Test {
 protected:
  double wall = T0;
  double mono = 100.0;
  // Each screen's geometry and available area; the first is the primary screen.
  struct Screen {
    QRect geo, avail;
  };
  std::vector<Screen> screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
  // Screens whose available area is all of them.
  void set_areas(std::vector<QRect> areas) {
    screens.clear();
    for (const QRect& a : areas) screens.push_back({a, a});
  }
  std::unique_ptr<WindowRig> rig = std::make_unique<WindowRig>();
  std::unique_ptr<ov::OverlayWindow> w;

  void TearDown() override {
    w.reset();
    vorlix::popup_kit::set_reduce_motion(false);
  }

  ov::OverlayWindow& make(const json& stored = json::object()) {
    w.reset();
    rig = std::make_unique<WindowRig>(stored);
    return make_on(*rig);
  }
  ov::OverlayWindow& make_on(WindowRig& r) {
    ov::ScreenSeam seam;
    seam.area_at = [this](const QPoint& pt) -> std::optional<QRect> {
      for (const Screen& s : screens)
        if (s.geo.contains(pt)) return s.avail;
      return std::nullopt;
    };
    seam.primary_area = [this]() -> std::optional<QRect> {
      if (screens.empty()) return std::nullopt;
      return screens.front().avail;
    };
    w = std::make_unique<ov::OverlayWindow>(r.host(), seam,
                                            ov::OverlayClocks{[this] { return wall; }, [this] { return mono; }});
    return *w;
  }

  // `n` ticks 50 ms apart.
  void ticks(int n, double step = 0.05) {
    for (int i = 0; i < n; ++i) {
      mono += step;
      w->_tick();
    }
  }
  // Ticks up to and including the next poll.
  void to_poll() {
    do ticks(1);
    while (w->_tick_n % 6 != 0);
  }

  void mouse(QEvent::Type type, Qt::MouseButton button, QPoint global, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(global - w->pos()), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &e);
  }
  // A press at `from`, moves through `path`, a release at the last point.
  void drag(QPoint from, std::vector<QPoint> path) {
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
    for (QPoint p : path) mouse(QEvent::MouseMove, Qt::NoButton, p, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, path.empty() ? from : path.back(), Qt::NoButton);
  }

  // The hotkey's toggle arrives queued on the GUI thread.
  void tap(const char* key) {
    sim::tap(key);
    sim::wait_idle();
    QTest::qWait(20);
  }
};

bool click_through(const QWidget& w) { return w.windowFlags().testFlag(Qt::WindowTransparentForInput); }

}  // namespace

TEST_F(OverlayWindowTest, ConstructionLeavesItHiddenUnwantedAndItsKeyRegistered) {
  rig->last_cap = T0 - 50;
  auto& win = make_on(*rig);
  EXPECT_FALSE(win.isVisible());
  EXPECT_FALSE(win._want_visible);
  EXPECT_FALSE(win._timer->isActive());
  EXPECT_EQ(win._timer->interval(), 50);
  EXPECT_EQ(win.windowTitle(), "Vorlix Overlay");
  EXPECT_EQ(win.parentWidget(), nullptr);
  const Qt::WindowFlags f = win.windowFlags();
  for (Qt::WindowType t : {Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus})
    EXPECT_TRUE(f.testFlag(t)) << t;
  EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(click_through(win));
  EXPECT_TRUE(win.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(win.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_NEAR(win.windowOpacity(), 0.9, 0.005);  // the platform keeps 8 bits
  EXPECT_EQ(win.registered_key, "f6");
  EXPECT_TRUE(win.hotkey_registered);
  EXPECT_EQ(win._last_cap, T0 - 50);  // older events never flash
  EXPECT_EQ(win.pos(), QPoint(100, 100));
  EXPECT_EQ(win.state.tick, static_cast<long long>(T0));
  EXPECT_EQ(win.size(), QSize(308, 202));  // the content and PAD round it

  // The key toggles the wish on the GUI thread, held back from the game where the hook can.
  EXPECT_TRUE(sim::tap("f6"));
  sim::wait_idle();
  EXPECT_FALSE(win._want_visible);  // not before the event loop runs
  QTest::qWait(20);
  EXPECT_TRUE(win._want_visible);
  EXPECT_TRUE(win.isVisible());
  tap("f6");
  EXPECT_FALSE(win.isVisible());
  EXPECT_FALSE(win._timer->isActive());

  // Closing takes the key out of the hook.
  win.close();
  EXPECT_FALSE(win.hotkey_registered);
  EXPECT_THROW(vorlix::platform::keyboard_hook::remove_hotkey("f6"), vorlix::platform::keyboard_hook::NotRegisteredError);
}

TEST_F(OverlayWindowTest, HotkeyRegistrationCases) {
  // Switched off in the settings: nothing registered, and closing leaves the hook alone.
  auto& off = make({{"overlay_hotkey_enabled", false}});
  EXPECT_FALSE(off.hotkey_registered);
  auto other = vorlix::platform::keyboard_hook::add_hotkey("f6", [] {});
  off.close();
  EXPECT_NO_THROW(vorlix::platform::keyboard_hook::remove_hotkey(other));

  auto& win = make();
  win.update_hotkey_registration(true);  // twice: one registration, one toggle per press
  tap("f6");
  EXPECT_TRUE(win._want_visible);

  ::testing::internal::CaptureStdout();
  win.update_hotkey_registration(false);
  win.update_hotkey_registration(false);  // not registered: nothing
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(win.hotkey_registered);
  tap("f6");
  EXPECT_TRUE(win._want_visible);

  win.registered_key = "no such key";
  ::testing::internal::CaptureStdout();
  win.update_hotkey_registration(true);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[OVERLAY] Failed to register no such key hotkey: ", 0), 0u) << out;
  EXPECT_FALSE(win.hotkey_registered);
  // The same unknown key tried again (each re-registration does) is not told again.
  ::testing::internal::CaptureStdout();
  win.update_hotkey_registration(true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // A removal that fails keeps the old key in force: the re-registration does nothing.
  win.registered_key = "f6";
  win.update_hotkey_registration(true);
  vorlix::platform::keyboard_hook::remove_hotkey("f6");  // gone behind the window's back
  ::testing::internal::CaptureStdout();
  win.update_hotkey_registration(false);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[OVERLAY] Failed to unregister f6 hotkey: ", 0), 0u) << out;
  EXPECT_TRUE(win.hotkey_registered);
  win.registered_key = "f7";
  win.update_hotkey_registration(true);
  tap("f7");
  EXPECT_TRUE(win._want_visible);
  // Closing with a removal that fails goes on without a word.
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(win.close());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(OverlayWindowTest, AWindowGoingTakesOnlyItsOwnRegistrationOfTheKey) {
  // A window replaced by a new one of the same key (the old one goes after the new one is
  // made): the new one keeps its key, and nothing is left in the hook once both are gone.
  auto& first = make();
  std::unique_ptr<ov::OverlayWindow> old = std::move(w);
  WindowRig second_rig;
  auto& second = make_on(second_rig);
  ASSERT_TRUE(first.hotkey_registered);
  ASSERT_TRUE(second.hotkey_registered);
  old.reset();
  tap("f6");
  EXPECT_TRUE(second._want_visible);
  w.reset();
  EXPECT_THROW(vorlix::platform::keyboard_hook::remove_hotkey("f6"), vorlix::platform::keyboard_hook::NotRegisteredError);
}

TEST_F(OverlayWindowTest, HeldHiddenWhileStoppedAndToggledTwice) {
  auto& win = make({{"overlay_hide_when_stopped", true}});
  win.show();
  EXPECT_FALSE(win.isVisible());
  EXPECT_TRUE(win._timer->isActive());
  tap("f6");
  EXPECT_FALSE(win._want_visible);
  EXPECT_FALSE(win._timer->isActive());
  tap("f6");
  EXPECT_TRUE(win._want_visible);
  EXPECT_FALSE(win.isVisible());
  EXPECT_TRUE(win._timer->isActive());
  // The engine starts: shown at the next poll, within six ticks.
  rig->st.running = true;
  to_poll();
  EXPECT_TRUE(win.isVisible());
  EXPECT_LE(win._tick_n, 6);
  // It stops again: hidden at the next poll, still wanted, the timer running.
  rig->st.running = false;
  to_poll();
  EXPECT_FALSE(win.isVisible());
  EXPECT_TRUE(win._timer->isActive());
}

TEST_F(OverlayWindowTest, ApplyOptionsChangesFlagsOnlyForTheLock) {
  auto& win = make();
  win.show();
  ASSERT_TRUE(win.isVisible());
  const int flags = win.flag_changes;
  rig->cfg->edit_data([](json& d) { d["overlay_scale"] = 150; });
  win.apply_options();
  EXPECT_EQ(win.flag_changes, flags);
  EXPECT_EQ(win.width(), 462);  // (280 + 2 * 14) * 1.5

  int shows = 0, hides = 0;
  struct Counter : QObject {
    int *shows, *hides;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) ++*shows;
      if (e->type() == QEvent::Hide) ++*hides;
      return false;
    }
  } counter;
  counter.shows = &shows;
  counter.hides = &hides;
  win.installEventFilter(&counter);
  wall += 30;
  rig->cfg->edit_data([](json& d) { d["overlay_locked"] = true; });
  win.apply_options();
  EXPECT_EQ(win.flag_changes, flags + 1);
  EXPECT_TRUE(click_through(win));
  EXPECT_TRUE(win.isVisible());
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(win._last_interact, wall);
  win.removeEventFilter(&counter);
}

TEST_F(OverlayWindowTest, FlashCases) {
  struct Case {
    const char* what;
    bool flash_on, reduce;
    double stall;       // seconds between the trigger's tick and the next
    double level_after;
  } cases[] = {
      {"a 2 s stall advances 0.25 s", true, false, 2.0, 0.84375},
      {"an ordinary tick", true, false, 0.05, 1.0 - 0.05 / 1.6},
      {"reduced motion clears at once", true, true, 0.05, 0.0},
  };
  for (const Case& c : cases) {
    rig = std::make_unique<WindowRig>(json{{"overlay_flash", c.flash_on}});
    auto& win = make_on(*rig);
    vorlix::popup_kit::set_reduce_motion(c.reduce);
    rig->st.cap_time = T0 + 1;
    rig->st.cap_slot = 4;
    to_poll();
    EXPECT_EQ(win.flash["capture"], 1.0) << c.what;
    EXPECT_EQ(win.flash_slot["capture"], 4) << c.what;
    ticks(1, c.stall);
    EXPECT_NEAR(win.flash["capture"], c.level_after, 1e-12) << c.what;
    vorlix::popup_kit::set_reduce_motion(false);
  }

  // Flashes off: the capture passes unflashed, and switching them on later does not flash it.
  rig = std::make_unique<WindowRig>(json{{"overlay_flash", false}});
  auto& win = make_on(*rig);
  rig->st.cap_time = T0 + 1;
  rig->st.play_time = T0 + 2;
  to_poll();
  EXPECT_EQ(win.flash["capture"], 0.0);
  rig->cfg->edit_data([](json& d) { d["overlay_flash"] = true; });
  win.apply_options();
  to_poll();
  EXPECT_EQ(win.flash["capture"], 0.0);
  EXPECT_EQ(win.flash["playback"], 0.0);
  // A new capture and playback in one poll both flash; the same times again do not.
  rig->st.cap_time = T0 + 3;
  rig->st.play_time = T0 + 4;
  rig->st.play_slot = 7;
  to_poll();
  EXPECT_EQ(win.flash["capture"], 1.0);
  EXPECT_EQ(win.flash["playback"], 1.0);
  EXPECT_EQ(win.flash_slot["playback"], 7);
  win.flash["capture"] = win.flash["playback"] = 0.0;
  to_poll();
  EXPECT_EQ(win.flash["capture"], 0.0);
  // A failing producer gives the empty record; the next good poll flashes again.
  rig->fail = true;
  to_poll();
  EXPECT_EQ(win.state, [&] {
    ov::OverlayState e = ov::empty_state();
    e.tick = static_cast<long long>(wall);
    return e;
  }());
  rig->fail = false;
  to_poll();
  EXPECT_EQ(win.flash["capture"], 1.0);
  EXPECT_EQ(rig->polls, 7);  // once at construction, then every sixth tick
}

TEST_F(OverlayWindowTest, IdleFadeBoundaryAndFiveTicks) {
  auto& win = make({{"overlay_idle_fade", true}, {"overlay_idle_seconds", 10}});
  win.show();  // the show restarts the idle time at `wall`
  wall += 10;
  EXPECT_DOUBLE_EQ(win._target_opacity(), 0.9);
  wall += 0.001;
  EXPECT_DOUBLE_EQ(win._target_opacity(), 0.27);
  std::vector<double> seen;
  for (int i = 0; i < 6; ++i) {
    ticks(1);
    seen.push_back(win._opacity);
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(seen[i], 0.9 - (i + 1) * 0.05 / 0.35, 1e-9) << i;
  EXPECT_DOUBLE_EQ(seen[4], 0.27);
  EXPECT_DOUBLE_EQ(seen[5], 0.27);
  EXPECT_NEAR(win.windowOpacity(), 0.27, 0.005);
  // The pointer on it lifts the fade; so does a capture newer than the last interaction.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(105, 105));
  QApplication::sendEvent(&win, &enter);
  ticks(5);
  EXPECT_DOUBLE_EQ(win._opacity, 0.9);
  wall += 11;
  ticks(5);
  EXPECT_DOUBLE_EQ(win._opacity, 0.27);
  rig->st.cap_time = wall;
  to_poll();
  ticks(5);
  EXPECT_DOUBLE_EQ(win._opacity, 0.9);
}

TEST_F(OverlayWindowTest, ClampCases) {
  const Screen primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
  // A second screen right of the first with a tall bar at its bottom: a window (308 x 202)
  // can have its centre on that screen and cover only 29 or 30 px of its available area.
  const Screen second{QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 900)};
  struct Case {
    const char* what;
    std::vector<Screen> screens;
    QPoint at;
    QPoint after;
  } cases[] = {
      {"inside: not moved", {primary}, QPoint(500, 400), QPoint(500, 400)},
      {"no screen under the centre: the primary", {primary}, QPoint(5000, 400), QPoint(1612, 400)},
      {"29 px over the area under the centre: the primary", {primary, second}, QPoint(2500, 900 - 29),
       QPoint(1612, 1040 - 202)},
      {"30 px over it: that area", {primary, second}, QPoint(2500, 900 - 30), QPoint(2500, 900 - 202)},
      {"flush after a snap: pulled in by the inset", {primary}, QPoint(-14, -14), QPoint(0, 0)},
      {"larger than the area: its left and top edge", {{QRect(10, 20, 200, 100), QRect(10, 20, 200, 100)}},
       QPoint(50, 50), QPoint(10, 20)},
  };
  for (const Case& c : cases) {
    screens = c.screens;
    auto& win = make();
    win.move(c.at);
    win._clamp_to_screen();
    EXPECT_EQ(win.pos(), c.after) << c.what;
  }
  screens.clear();
  auto& win = make();
  win.move(7000, 7000);
  win._clamp_to_screen();
  EXPECT_EQ(win.pos(), QPoint(7000, 7000));
}

TEST_F(OverlayWindowTest, SnapToCornersAndStore) {
  auto& win = make();
  // A window of 308 x 150: its sheet keeps 16 px from both screen edges.
  win.setFixedSize(308, 150);
  win.snap_to_corner("br");
  EXPECT_EQ(win.pos(), QPoint(1610, 888));
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(1610));
  EXPECT_EQ(rig->cfg->get("overlay_y"), json(888));
  win.snap_to_corner("tr", 0);
  EXPECT_EQ(win.pos(), QPoint(1920 - 308 + 14, -14));
  rig->cfg->edit_data([](json& d) { d["overlay_scale"] = 125; });
  win.apply_options();
  win.snap_to_corner("tl");
  EXPECT_EQ(win.pos(), QPoint(-1, -1));  // -1.5 truncated toward zero
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(-1));
}

TEST_F(OverlayWindowTest, DragSnapsAndWritesOnRelease) {
  auto& win = make();
  win.move(400, 400);
  // Left edge 13 px from the snapped place (-14) snaps; 14 px does not.
  drag(QPoint(450, 450), {QPoint(450 - 400 - 14 + 13, 450)});
  EXPECT_EQ(win.x(), -14);
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(-14));
  EXPECT_EQ(rig->cfg->get("overlay_y"), json(400));
  win.move(400, 400);
  drag(QPoint(450, 450), {QPoint(450 - 400 - 14 + 14, 450)});
  EXPECT_EQ(win.x(), 0);
  // Bottom edge within reach snaps to the area's bottom plus the inset.
  win.move(400, 400);
  const int h = win.height();
  drag(QPoint(450, 450), {QPoint(450, 450 + (1040 - h + 14 - 400) - 5)});
  EXPECT_EQ(win.y(), 1040 - h + 14);

  // A window nearly as wide as the screen meets both edges: the left wins.
  set_areas({QRect(0, 0, 300, 1040)});
  win.move(100, 100);
  drag(QPoint(150, 150), {QPoint(45, 150)});  // x -5: 9 px from the left, 11 from the right
  EXPECT_EQ(win.x(), -14);
  set_areas({QRect(0, 0, 1920, 1040)});

  // No writes for a click, a right press or a locked press; none before the release.
  rig = std::make_unique<WindowRig>();
  auto& w2 = make_on(*rig);
  w2.move(500, 500);
  drag(QPoint(520, 520), {});
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(nullptr));
  mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(520, 520), Qt::RightButton);
  EXPECT_FALSE(w2._drag_from);
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(520, 520), Qt::LeftButton);
  mouse(QEvent::MouseMove, Qt::NoButton, QPoint(600, 600), Qt::LeftButton);
  EXPECT_EQ(w2.pos(), QPoint(580, 580));
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(nullptr));
  mouse(QEvent::MouseMove, Qt::NoButton, QPoint(700, 700), Qt::NoButton);  // button no longer held
  EXPECT_EQ(w2.pos(), QPoint(580, 580));
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(600, 600), Qt::NoButton);
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(580));
  rig->cfg->edit_data([](json& d) { d["overlay_locked"] = true; });
  w2.apply_options();
  const double before = w2._last_interact;
  wall += 5;
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(600, 600), Qt::LeftButton);
  EXPECT_FALSE(w2._drag_from);
  EXPECT_GT(w2._last_interact, before);
}

TEST_F(OverlayWindowTest, ContextMenuItems) {
  struct Case {
    const char* layout;
    int item;  // index among the menu's actions (the separator is index 2)
    const char* key;
  } cases[] = {{"card", 0, "f6"}, {"bar", 0, "f6"}, {"card", 1, "f6"}, {"card", 3, "f6"}, {"card", 4, ""}};
  for (const Case& c : cases) {
    rig = std::make_unique<WindowRig>(json{{"overlay_layout", c.layout}});
    auto& win = make_on(*rig);
    win.registered_key = QString::fromLatin1(c.key);
    win.show();
    QStringList texts;
    win.run_menu = [&](QMenu* menu, const QPoint&) {
      for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
      return menu->actions().at(c.item);
    };
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
    QApplication::sendEvent(&win, &e);
    const bool card = std::string(c.layout) == "card";
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], card ? "Switch to bar" : "Switch to card");
    EXPECT_EQ(texts[1], "Overlay settings...");
    EXPECT_EQ(texts[2], "-");
    EXPECT_EQ(texts[3], "Lock position (click-through)");
    EXPECT_EQ(texts[4], QStringLiteral("Hide  (%1)").arg(QString::fromLatin1(c.key).toUpper()));
    switch (c.item) {
      case 0:
        EXPECT_EQ(rig->cfg->get("overlay_layout"), json(card ? "bar" : "card"));
        EXPECT_EQ(win.opt_text("layout"), card ? "bar" : "card");
        break;
      case 1: EXPECT_EQ(rig->settings_opened, 1); break;
      case 3:
        EXPECT_EQ(rig->cfg->get("overlay_locked"), json(true));
        EXPECT_TRUE(click_through(win));
        EXPECT_TRUE(win.isVisible());
        break;
      case 4:
        EXPECT_FALSE(win._want_visible);
        EXPECT_FALSE(win.isVisible());
        EXPECT_EQ(rig->cfg->get("overlay_enabled"), json(nullptr));
        break;
    }
  }
}

TEST_F(OverlayWindowTest, DamagedStoredPositions) {
  struct Case {
    json x;
    int read;     // the position as read
    int shown;    // after the clamp before the first show
  } cases[] = {
      {"abc", 100, 100},  {nullptr, 100, 100},           {3.7, 3, 3},         {" 250 ", 250, 250},
      {true, 1, 1},       {json::array({1}), 100, 100},  {1e30, 1'000'000, 1612}, {-5e9, -1'000'000, 0},
  };
  for (const Case& c : cases) {
    auto& win = make({{"overlay_x", c.x}, {"overlay_y", "12"}});
    EXPECT_EQ(win.pos(), QPoint(c.read, 12)) << c.x.dump();
    win.show();
    EXPECT_EQ(win.pos(), QPoint(c.shown, 12)) << c.x.dump();
  }
}
