// A profile-switch key the keyboard hook does not know, on the simulated keyboard: told once
// however long the engine runs, no keep-alive rebuild for it, the other hotkeys untouched;
// and a hook really lost is still rebuilt and said.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/main_script.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/keyboard_hook_sim.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace hook = vorlix::platform::keyboard_hook;
namespace sim = vorlix::platform::keyboard_hook::simulated;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class UnusableProfileKey : public ::testing::Test {
 public:
  void SetUp() override {
    sim::install();
    data = *vorlix::platform::app_data_dir();
  }
  void TearDown() override {
    if (w) w->engine_running = false;
    w.reset();
    if (other) hook::remove_hotkey(std::exchange(other, hook::Handle()));
    std::error_code ec;
    fs::remove(data / "hotkeys.json", ec);
    ENGINE_AVAILABLE = false;
  }
  void write_key(const std::string& key) {
    std::ofstream(data / "hotkeys.json") << nlohmann::ordered_json{{"profile_switch", key}}.dump();
  }
  // A window on the simulated hook whose engine runs and whose engine reloads are counted.
  void make_window() {
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::profile_delays(*w).reregister_wait = 0;
    // What the engine's reload does on the hook: its hotkeys removed and registered anew.
    MainWindowTestAccess::profile_calls(*w).reload_hotkeys = [this] {
      hook::remove_hotkey(other);
      register_other();
      ++engine_reloads;
      return true;
    };
    MainWindowTestAccess::profile_calls(*w).hotkey_reload_busy = [] { return false; };
    ENGINE_AVAILABLE = true;
    w->engine_running = true;
  }
  QString console_text() {
    QCoreApplication::processEvents();
    return MainWindowTestAccess::console(*w)->toPlainText();
  }
  // The keep-alive's ticks of `seconds` of engine time (one each 2 s).
  void run_keepalive(int seconds) {
    for (int t = 0; t < seconds; t += 2) MainWindowTestAccess::_hotkey_keepalive(*w);
  }
  // A stand-in for the engine's hotkeys.
  void register_other() {
    other = hook::add_hotkey("f8+5", [this] { ++other_fired; });
  }
  // Presses the stand-in for the engine's hotkeys; whether it fired.
  bool other_fires() {
    const int before = other_fired.load();
    sim::tap("f8+5");
    sim::wait_idle();
    return other_fired.load() == before + 1;
  }

  fs::path data;
  std::unique_ptr<MainWindow> w;
  hook::Handle other;
  std::atomic<int> other_fired{0};
  int engine_reloads = 0;
};

TEST_F(UnusableProfileKey, IsToldOnceAndRebuildsNothingWhileARealLossIsStillRebuilt) {
  for (const std::string key : {"notakey", "f9\n[12:00:01] [import] forged switch line"}) {
    SCOPED_TRACE(key);
    engine_reloads = 0;
    register_other();
    write_key(key);
    testing::internal::CaptureStdout();
    make_window();
    const hook::Handle first = other;
    run_keepalive(20);
    EXPECT_EQ(other, first) << "the other hotkeys were registered anew";
    MainWindowTestAccess::_reregister_profile_hotkeys(*w);  // a profile applied: same key, not told again
    run_keepalive(20);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "[HOTKEY ERROR]"), 1u) << out;
    EXPECT_EQ(count(out, "[HOTKEY ERROR] Profile switch key not usable, none of its 18 hotkeys registered: "), 1u)
        << out;
    EXPECT_FALSE(console_text().contains(QStringLiteral("Hook lost")));
    EXPECT_EQ(engine_reloads, 1);  // the profile apply's own
    EXPECT_TRUE(MainWindowTestAccess::_profile_hotkey_handlers(*w).empty());
    EXPECT_TRUE(other_fires());

    // The listener really ends: said, rebuilt, the other key fires again; the key is not told again.
    testing::internal::CaptureStdout();
    MainWindowTestAccess::console(*w)->clear();
    sim::kill_listener();
    EXPECT_FALSE(other_fires());
    run_keepalive(20);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console_text().count(QString::fromUtf8("[HOTKEYS] Hook lost \u2014 re-registering hotkeys")), 1);
    EXPECT_EQ(console_text().count(QStringLiteral("[HOTKEYS] Hotkeys restored")), 1);
    EXPECT_TRUE(hook::listener_status().thread_alive);
    EXPECT_TRUE(other_fires());
    EXPECT_EQ(count(out, "[HOTKEY ERROR]"), 0u) << out;

    // Another unusable key is told; a usable one works, and a bad key after it is told anew.
    testing::internal::CaptureStdout();
    write_key("alsonotakey");
    MainWindowTestAccess::_reregister_profile_hotkeys(*w);
    write_key("'");
    MainWindowTestAccess::_reregister_profile_hotkeys(*w);
    EXPECT_EQ(MainWindowTestAccess::_profile_hotkey_handlers(*w).size(), 18u);
    write_key(key);
    MainWindowTestAccess::_reregister_profile_hotkeys(*w);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "[HOTKEY ERROR]"), 2u) << out;
    EXPECT_EQ(count(out, "\"alsonotakey\""), 1u) << out;
    TearDown();
  }
}

}  // namespace
