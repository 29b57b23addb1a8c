// Applying a loaded profile and switching profiles on a temporary data folder: the real Home
// sliders and Settings box, the settings store, the stored hotkey map, and the engine calls
// recorded through the window's seam, with the delays shortened.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "engine/hotkeys/hotkey_config.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/controls/slider_card.h"
#include "kit/wave_slider.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::common::json;

namespace {

// Counts the calls of other parts of the window that a switch and an apply make.
class CountingWindow : public MainWindow {
 public:
  void _on_passthrough_changed(int) override { ++passthrough_handler; }
  void _update_hotkeys_display() override { ++panel_refreshes; }
  void _update_fav_buttons() override { ++fav_refreshes; }
  int passthrough_handler = 0;
  int panel_refreshes = 0;
  int fav_refreshes = 0;
};

// What the engine was asked, from any thread.
struct EngineLog {
  std::mutex mu;
  std::vector<std::string> calls;
  void add(std::string c) {
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(std::move(c));
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(mu);
    return calls;
  }
};

class ProfileSwitch : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "config.json"}) fs::remove_all(data / f, ec);
    ENGINE_AVAILABLE = true;
    w = std::make_unique<CountingWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
    MainWindowTestAccess::profile_delays(*w).engine_switch = 60;
    MainWindowTestAccess::profile_delays(*w).config_push = 60;
    MainWindowTestAccess::profile_delays(*w).hotkey_reload = 80;
    MainWindowTestAccess::profile_delays(*w).reregister_wait = 0;
    MainWindowTestAccess::save_current_profile(*w) = [this] {
      saves.push_back(w->current_profile.load());
      MainWindowTestAccess::store_current_profile(*w);
    };
    auto& c = MainWindowTestAccess::profile_calls(*w);
    c.set_active_profile = [this](int n) { engine.add("set_active_profile(" + std::to_string(n) + ")"); };
    c.reload_config = [this] { engine.add("reload_config"); };
    c.set_passthrough_volume = [this](double v) { engine.add("set_passthrough_volume(" + std::to_string(v) + ")"); };
    c.reload_hotkeys = [this] {
      engine.add("reload_hotkeys");
      return true;
    };
    c.add_hotkey = [](const std::string&, vorlix::platform::keyboard_hook::Callback) {
      static std::uint64_t next = 1;
      return vorlix::platform::keyboard_hook::Handle(next++);
    };
    c.remove_hotkey = [](const vorlix::platform::keyboard_hook::Handle&) {};
    lines();
    MainWindowTestAccess::console(*w)->clear();
  }
  void TearDown() override { ENGINE_AVAILABLE = false; }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text();
    return out;
  }
  bool logged(const QString& text) {
    for (const QString& l : lines())
      if (l.contains(text)) return true;
    return false;
  }
  json profile(json settings, std::optional<json> hotkeys = std::nullopt) {
    json p = json::object();
    p["profile_num"] = 2;
    if (hotkeys) p["hotkeys"] = *hotkeys;
    p["settings"] = std::move(settings);
    return p;
  }
  QString label(AudioWaveSlider* s) { return card_of(s)->value_label->text(); }
  json stored_config() { return *vorlix::common::read_json_file(data / "config.json").value; }
  std::string file(const fs::path& p) { return vorlix::common::read_file(p).value_or("<missing>"); }
  void settle(int ms = 250) { QTest::qWait(ms); }
  // A debounce the test ends itself: a loaded machine may stall the test longer than any
  // short window, and a window that ran out between two quick calls would push twice.
  static constexpr int kUntilEnded = 24 * 60 * 60 * 1000;
  void end_debounce(QTimer* timer) {
    ASSERT_TRUE(timer && timer->isActive());
    timer->start(0);
  }
  // Waits for the engine to have been asked `n` things (the pushes run on workers).
  void await_calls(std::size_t n, const std::function<bool(const std::string&)>& counted = nullptr) {
    QTest::qWaitFor([&] {
      std::size_t k = 0;
      for (const std::string& c : engine.get()) k += !counted || counted(c);
      return k >= n;
    }, 10000);
    settle(50);
  }

  fs::path data;
  std::unique_ptr<CountingWindow> w;
  EngineLog engine;
  std::vector<int> saves;
};

TEST_F(ProfileSwitch, ApplySetsWidgetsLabelsAndStoreWithoutTheirHandlers) {
  const json before = stored_config();
  EXPECT_THROW(MainWindowTestAccess::apply_profile_settings_to_ui(*w, json{{"hotkeys", json::object()}}),
               std::exception);
  EXPECT_EQ(w->rec_dur_slider->value(), 3);  // nothing changed
  EXPECT_EQ(stored_config(), before);

  struct Case {
    json settings;
    int rec, speed, pitch_down, replay, mic;
    bool pass;
    QString rec_label, speed_label, mic_label;
    json stored;  // what the store (and so the engine) holds: the slider's values
    QStringList said;
  };
  const std::vector<Case> cases = {
      // Between the sliders' steps: the nearest step, in the slider, its label and the store.
      {{{"record_length", 2.6}, {"speed_multiplier", 1.25}, {"mic_passthrough", 0}},
       3, 12, 4, 100, 10, false, "3 sec", "1.2x", "1.0x",
       {{"record_length", 3}, {"speed_multiplier", 1.2}, {"mic_passthrough", false}},
       {"[CONFIG] record_length 2.6 is between the slider's steps; using 3",
        "[CONFIG] speed_multiplier 1.25 is between the slider's steps; using 1.2"}},
      {{{"record_length", 45}, {"speed_multiplier", 2.3}, {"mic_passthrough", 1}},
       30, 23, 4, 100, 10, true, "30 sec", "2.3x", "1.0x",
       {{"record_length", 30}, {"speed_multiplier", 2.3}, {"mic_passthrough", true}},
       {"[CONFIG] record_length 45 out of range; using 30"}},
      {{{"record_length", 0}, {"pitch_down", 7}, {"replay_volume", 5}, {"mic_volume", 0.29}, {"speed_multiplier", "fast"}},
       1, 10, 7, 10, 3, true, "1 sec", "1.0x", "0.3x",
       {{"record_length", 1}, {"pitch_down", 7}, {"replay_volume", 10}, {"mic_volume", 0.3}, {"speed_multiplier", 1.0}},
       {"[CONFIG] record_length 0 out of range; using 1", "[CONFIG] speed_multiplier \"fast\" is not a number; using 1.0",
        "[CONFIG] replay_volume 5 out of range; using 10",
        "[CONFIG] mic_volume 0.29 is between the slider's steps; using 0.3"}},
      // The profile: the microphone slider at its lowest is the gain the engine reads.
      {{{"mic_volume", -5}, {"speed_multiplier", 0}, {"pitch_down", 1000}},
       3, 1, 25, 100, 1, true, "3 sec", "0.1x", "0.1x",
       {{"mic_volume", 0.1}, {"speed_multiplier", 0.1}, {"pitch_down", 25}},
       {"[CONFIG] speed_multiplier 0 out of range; using 0.1", "[CONFIG] pitch_down 1000 out of range; using 25",
        "[CONFIG] mic_volume -5 out of range; using 0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    MainWindowTestAccess::console(*w)->clear();
    MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(c.settings));
    QStringList said;
    for (const QString& l : lines())
      if (l.contains("[CONFIG]")) said << l.mid(l.indexOf("[CONFIG]"));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(w->rec_dur_slider->value(), c.rec);
    EXPECT_EQ(w->speed_slider->value(), c.speed);
    EXPECT_EQ(w->pitch_down_slider->value(), c.pitch_down);
    EXPECT_EQ(w->vol_replay_slider->value(), c.replay);
    EXPECT_EQ(w->vol_mic_slider->value(), c.mic);
    EXPECT_EQ(MainWindowTestAccess::passthrough_checkbox(*w)->isChecked(), c.pass);
    EXPECT_EQ(label(w->rec_dur_slider), c.rec_label);
    EXPECT_EQ(label(w->speed_slider), c.speed_label);
    EXPECT_EQ(label(w->pitch_down_slider), QString::number(c.pitch_down) + " st");
    EXPECT_EQ(label(w->vol_mic_slider), c.mic_label);
    // The store holds the profile's own values, missing ones as their defaults.
    const json cfg = stored_config();
    for (const auto& [k, v] : c.stored.items()) EXPECT_EQ(cfg[k], v) << k;
    if (!c.settings.contains("pitch_up")) {
      EXPECT_EQ(cfg["pitch_up"], 4);
    }
    EXPECT_EQ(w->cfg->get("record_length"), cfg["record_length"]);
  }
  EXPECT_EQ(w->passthrough_handler, 0);
  // The widgets' own handlers run again afterwards.
  MainWindowTestAccess::passthrough_checkbox(*w)->setChecked(
      !MainWindowTestAccess::passthrough_checkbox(*w)->isChecked());
  EXPECT_EQ(w->passthrough_handler, 1);
  EXPECT_FALSE(MainWindowTestAccess::_pending_config_timer(*w));  // engine stopped: no timer
  EXPECT_FALSE(MainWindowTestAccess::_pending_hotkey_timer(*w));
  settle(150);
  EXPECT_TRUE(engine.get().empty());
}

TEST_F(ProfileSwitch, ApplyWhileRunningPushesTheLastSnapshotOnce) {
  MainWindowTestAccess::profile_delays(*w).config_push = kUntilEnded;
  w->engine_running = true;
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile({{"mic_passthrough", false}, {"mic_volume", 1.5}}));
  const QPointer<QTimer> first = MainWindowTestAccess::_pending_config_timer(*w);
  QTest::qWait(20);
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile({{"mic_passthrough", true}, {"mic_volume", 1.5}}));
  EXPECT_TRUE(!first || !first->isActive());  // the first snapshot's push is called off
  end_debounce(MainWindowTestAccess::_pending_config_timer(*w));
  await_calls(2);
  EXPECT_EQ(engine.get(), (std::vector<std::string>{"reload_config", "set_passthrough_volume(1.500000)"}));
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile({{"mic_passthrough", false}}));
  end_debounce(MainWindowTestAccess::_pending_config_timer(*w));
  await_calls(4);
  EXPECT_EQ(engine.get().back(), "set_passthrough_volume(0.000000)");
  w->engine_running = false;
}

TEST_F(ProfileSwitch, ApplyHotkeysComparesOnlyTheProfilesActions) {
  w->engine_running = true;
  const fs::path hk = data / "hotkeys.json";
  json in_force = vorlix::hotkey_config::load_hotkeys();

  // No "hotkeys": the profile's map in force is the layout's defaults, as in force here: the
  // file holds them, the engine has nothing to reload.
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(json::object()));
  settle();
  EXPECT_EQ(vorlix::hotkey_config::load_hotkeys()["rap"], "num subtract");
  for (const std::string& c : engine.get()) EXPECT_NE(c, "reload_hotkeys");
  EXPECT_EQ(w->panel_refreshes, 1);
  fs::remove(hk);

  // Not a map: a console line, nothing else.
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(json::object(), json("f1")));
  settle();
  EXPECT_TRUE(logged("[HOTKEYS]"));
  EXPECT_FALSE(fs::exists(hk));

  // The same map, and one that lacks actions of the map in force: no change.
  json partial = json::object();
  partial["play"] = in_force["play"];
  for (const json& map : {in_force, partial}) {
    engine.calls.clear();
    MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(json::object(), map));
    settle();
    EXPECT_TRUE(fs::exists(hk));
    for (const std::string& c : engine.get()) EXPECT_NE(c, "reload_hotkeys");
  }
  EXPECT_EQ(w->panel_refreshes, 3);

  // A changed key: one engine reload, then the window's own hotkeys on the GUI thread.
  json changed = vorlix::hotkey_config::load_hotkeys();
  changed["stop"] = "f9";
  engine.calls.clear();
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(json::object(), changed));
  settle(400);
  int reloads = 0;
  for (const std::string& c : engine.get()) reloads += c == "reload_hotkeys";
  EXPECT_GE(reloads, 1);  // the apply's reload (the re-registration adds one more)
  // No engine stop came before it: the line does not claim one.
  EXPECT_TRUE(logged("[HOTKEYS] Profile hotkeys re-registered"));
  EXPECT_FALSE(logged("[HOTKEYS] Profile hotkeys re-registered after engine stop"));
  EXPECT_EQ(vorlix::hotkey_config::load_hotkeys()["stop"], "f9");
  w->engine_running = false;
}

// An older file or an import that binds one key to two actions: the load says which. Its
// own profile-switch key gives way to the one every profile shares.
TEST_F(ProfileSwitch, ALoadedMapThatBindsAKeyTwiceIsSaid) {
  MainWindowTestAccess::apply_profile_settings_to_ui(
      *w, profile(json::object(), json{{"capture", "num add"}, {"stop", "+"}, {"profile_switch", "f12"},
                                       {"play", "enter"}, {"pause", "enter"}}));
  EXPECT_EQ(vorlix::hotkey_config::load_hotkeys()["profile_switch"], "'");
  const QString line = QString::fromStdString("[HOTKEYS] " + vorlix::hotkey_config::format_hotkey_display("num add") +
                                              " is bound twice: Capture & Save, Stop Playback");
  auto said = [this] {
    QStringList out;
    for (const QString& l : lines())
      if (l.contains("[HOTKEYS]") && l.contains("bound twice")) out << l.mid(l.indexOf("[HOTKEYS]"));
    return out;
  };
  EXPECT_EQ(said(), QStringList{line});
  // A profile without a map of its own has the layout's defaults: nothing bound twice.
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::apply_profile_settings_to_ui(*w, profile(json::object()));
  EXPECT_EQ(said(), QStringList{});
}

TEST_F(ProfileSwitch, SwitchSavesTheProfileLeftAndLoadsTheNewOne) {
  AnimatedProfileButton* b1 = new AnimatedProfileButton("1", w.get());
  AnimatedProfileButton* b4 = new AnimatedProfileButton("4", w.get());
  MainWindowTestAccess::profile_buttons(*w) = {{1, b1}, {4, b4}};

  // The start-up load: no light, nothing saved, "Loaded Profile".
  MainWindowTestAccess::switch_profile(*w, 4, true);
  settle(30);
  EXPECT_TRUE(saves.empty());
  EXPECT_FALSE(b4->is_animating);
  EXPECT_EQ(w->current_profile.load(), 4);
  EXPECT_EQ(file(data / "active_profile.txt"), "4");
  EXPECT_TRUE(logged("Loaded Profile 4"));
  // A never-used profile: its folders, no file, the defaults.
  EXPECT_TRUE(fs::is_directory(data / "profiles/profile_4_data"));
  EXPECT_TRUE(fs::is_directory(data / "profiles/profile_4_favorites"));
  EXPECT_FALSE(fs::exists(data / "profiles/profile_4.json"));
  EXPECT_EQ(w->rec_dur_slider->value(), 3);
  EXPECT_NE(b4->styleSheet(), b1->styleSheet());

  // The active profile clicked again: the full switch, with the light.
  w->rec_dur_slider->setValue(9);
  const int fav_refreshes = w->fav_refreshes;
  MainWindowTestAccess::switch_profile(*w, 4);
  EXPECT_TRUE(b4->is_animating);
  settle(30);
  EXPECT_EQ(saves, std::vector<int>{4});
  EXPECT_TRUE(logged("Switched to Profile 4"));
  EXPECT_EQ(w->rec_dur_slider->value(), 9);  // saved, then loaded back
  EXPECT_GT(w->fav_refreshes, fav_refreshes);  // (the slot grids refresh them on their own, too)
}

TEST_F(ProfileSwitch, QuickSwitchesReachTheEngineOnceAndSaveEveryProfileLeft) {
  MainWindowTestAccess::switch_profile(*w, 1, true);
  settle(30);
  MainWindowTestAccess::profile_delays(*w).engine_switch = kUntilEnded;
  w->engine_running = true;
  MainWindowTestAccess::switch_profile(*w, 2);
  QTest::qWait(20);
  const QPointer<QTimer> first = MainWindowTestAccess::_pending_engine_switch_timer(*w);
  MainWindowTestAccess::switch_profile(*w, 3);
  QTest::qWaitFor([this] { return w->current_profile.load() == 3; }, 10000);
  EXPECT_TRUE(!first || !first->isActive());  // the switch to 2 is called off
  end_debounce(MainWindowTestAccess::_pending_engine_switch_timer(*w));
  await_calls(1, [](const std::string& c) { return c.starts_with("set_active_profile"); });
  std::vector<std::string> switches;
  for (const std::string& c : engine.get())
    if (c.starts_with("set_active_profile")) switches.push_back(c);
  EXPECT_EQ(switches, std::vector<std::string>{"set_active_profile(3)"});
  EXPECT_EQ(saves, (std::vector<int>{1, 2}));
  w->engine_running = false;
}

TEST_F(ProfileSwitch, ASwitchStartedInsideAnotherEndsOnTheNewest) {
  MainWindowTestAccess::switch_profile(*w, 1, true);
  settle(30);
  MainWindowTestAccess::console(*w)->clear();
  // Already queued when the switch to 2 processes its events.
  QTimer::singleShot(0, w.get(), [this] { MainWindowTestAccess::switch_profile(*w, 3); });
  MainWindowTestAccess::switch_profile(*w, 2);
  settle(50);
  EXPECT_EQ(w->current_profile.load(), 3);
  EXPECT_EQ(file(data / "active_profile.txt"), "3");
  EXPECT_EQ(saves, std::vector<int>{1});
  EXPECT_FALSE(logged("Switched to Profile 2"));
  EXPECT_TRUE(logged("Switched to Profile 3"));
}

}  // namespace
