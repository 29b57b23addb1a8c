// Program start with stand-ins for the notices, the force close, the wait, the timers and
// the event loop: the second start's answers and exit codes, the dialog flag, the id text,
// the first-run chain, the three ways of showing the window, the start-up timers with the
// engine-hint request, the title font and a failure that nothing else handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_script.h"
#include "app/palette.h"
#include "app/resources.h"
#include "app/single_instance.h"
#include "app/support/files.h"
#include "common/json_file.h"
#include "dialogs/first_run/welcome_dialog.h"
#include "kit/popup_kit.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/program_start.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;
namespace reg = vorlix::platform::registry;

namespace {

const fs::path& appdir() { return APPDIR(); }
fs::path flag_file() { return runtime_file("vorlix_dialog.flag"); }
fs::path lock_file() { return runtime_file("vorlix.lock"); }

// What the stand-ins saw.
struct Seen {
  std::vector<QString> questions;            // messages asked
  std::vector<std::pair<QString, QString>> notices;  // title, message
  std::vector<long long> killed;
  std::vector<double> waits;
  std::vector<std::pair<int, std::function<void()>>> timers;  // in the order started
  std::optional<std::string> flag_while_asking;
  MainWindow* window = nullptr;
  bool exec_ran = false;
};

// Hooks that answer the question with `yes`, close with `kill_ok`, report `alive_after`, and
// record everything; the event loop is not run.
StartHooks recording(Seen& seen, bool yes = false, bool kill_ok = true, bool alive_after = false) {
  StartHooks h;
  h.ask = [&seen, yes](const QString&, const QString& message) {
    seen.questions.push_back(message);
    std::error_code ec;
    if (fs::exists(flag_file(), ec)) seen.flag_while_asking = slurp(flag_file());
    return yes;
  };
  h.critical = [&seen](const QString& t, const QString& m) { seen.notices.emplace_back(t, m); };
  h.kill_instance = [&seen, kill_ok](long long pid) {
    seen.killed.push_back(pid);
    return kill_ok;
  };
  h.alive = [alive_after](long long) { return alive_after; };
  h.wait = [&seen](double s) { seen.waits.push_back(s); };
  h.single_shot = [&seen](int ms, std::function<void()> fn) { seen.timers.emplace_back(ms, std::move(fn)); };
  h.exec = [&seen](MainWindow& w) {
    seen.window = &w;
    seen.exec_ran = true;
    return 7;
  };
  return h;
}

// Made at each use: the private folders are set only once the test program runs.
InstanceCheck first_start() { return {true, lock_file()}; }
InstanceCheck second_start() { return {false, lock_file()}; }
const QStringList kArgs{QStringLiteral("vorlix")};

class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(appdir(), ec)) fs::remove_all(e.path(), ec);
    fs::remove_all(flag_file(), ec);
    fs::remove(lock_file(), ec);
  }
  void TearDown() override {
    set_resources_folder_for_tests(QString());
    // The program keeps its window for good; the windows of the test's starts go with the
    // test, their timers with them.
    std::vector<QPointer<MainWindow>> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<MainWindow*>(top)) windows.emplace_back(w);
    for (const QPointer<MainWindow>& w : windows) delete w.data();
  }
};

// --- Second start ---

TEST_F(ProgramStartTest, SecondStartAnswersAndTheirExitCodes) {
  struct Case {
    const char* name;
    bool yes, kill_ok, alive_after;
    std::optional<std::string> lock;  // the lock file's text, none for no file
    int code;                         // 7: the start went on to the event loop
    std::vector<std::pair<QString, QString>> notices;
    bool killed;
  };
  const QString still = QStringLiteral("Process still running after termination attempt.");
  const std::vector<Case> cases = {
      {"no", false, true, false, "4242", 1, {}, false},
      {"yes without a lock file", true, true, false, std::nullopt, 1, {}, false},
      {"yes, close refused", true, false, false, "4242", 1,
       {{QStringLiteral("Failed"), QStringLiteral("Could not terminate the existing instance.")}}, true},
      {"yes, survives the close", true, true, true, "4242", 1, {{QStringLiteral("Error"), still}}, true},
      {"yes, closed", true, true, false, "4242", 7, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.lock) put(lock_file(), *c.lock);
    Seen seen;
    StartHooks h = recording(seen, c.yes, c.kill_ok, c.alive_after);
    EXPECT_EQ(run_start(kArgs, second_start(), h), c.code);
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.flag_while_asking, std::to_string(::getpid()));
    EXPECT_FALSE(fs::exists(flag_file())) << "the flag outlived the question";
    EXPECT_EQ(seen.notices, c.notices);
    EXPECT_EQ(seen.killed, c.killed ? std::vector<long long>{4242} : std::vector<long long>{});
    if (c.killed && c.kill_ok) {
      EXPECT_EQ(seen.waits, std::vector<double>{1.0});
    }
    EXPECT_EQ(seen.exec_ran, c.code == 7);
  }
}

TEST_F(ProgramStartTest, QuestionTextNamesTheRunningIdOnlyWhenTheLockFileHoldsOne) {
  const QString tail = QStringLiteral(
      ".\n\nWould you like to force close the existing instance and start a new one?\n\n"
      "Note: This will terminate the other instance immediately.");
  const std::vector<std::pair<std::optional<std::string>, QString>> cases = {
      {" 4242\n", QStringLiteral(" (PID: 4242)")},
      {std::nullopt, QString()},
      {"-1", QString()},
      {"0", QString()},
      {"12abc", QString()},
      {std::string(3 * 1024 * 1024, '7'), QString()},
  };
  for (const auto& [text, id] : cases) {
    SCOPED_TRACE(text ? text->substr(0, 12) : "no file");
    SetUp();
    if (text) put(lock_file(), *text);
    Seen seen;
    StartHooks h = recording(seen, /*yes=*/true);
    const int code = run_start(kArgs, second_start(), h);
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.questions[0], QStringLiteral("Vorlix is already running") + id + tail);
    if (id.isEmpty()) {
      EXPECT_EQ(code, 1);
      EXPECT_TRUE(seen.killed.empty());
    }
  }
  // A folder in place of the lock file is no id either.
  SetUp();
  fs::create_directory(lock_file());
  Seen seen;
  StartHooks h = recording(seen, true);
  EXPECT_EQ(run_start(kArgs, second_start(), h), 1);
  EXPECT_EQ(seen.questions.at(0), QStringLiteral("Vorlix is already running") + tail);
  fs::remove(lock_file());
}

TEST_F(ProgramStartTest, StaleOrDamagedDialogFlagIsReplacedAndTheUserIsAsked) {
  // A process that has ended, this very process (not another start of the program), text
  // that is no id, and a flag far too long to be one.
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  for (const std::string& text :
       {std::to_string(ended), std::to_string(::getpid()), std::string("12abc"), std::string(2 * 1024 * 1024, '1')}) {
    SCOPED_TRACE(text.substr(0, 12));
    SetUp();
    put(flag_file(), text);
    Seen seen;
    StartHooks h = recording(seen, false);
    EXPECT_EQ(run_start(kArgs, second_start(), h), 1);
    EXPECT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.flag_while_asking, std::to_string(::getpid()));
    EXPECT_FALSE(fs::exists(flag_file()));
  }
  // A folder in its place: an empty one goes, one that cannot go stays; the user is asked.
  for (bool with_content : {false, true}) {
    SCOPED_TRACE(with_content ? "folder with content" : "empty folder");
    SetUp();
    fs::create_directory(flag_file());
    if (with_content) put(flag_file() / "x", "1");
    Seen seen;
    StartHooks h = recording(seen, false);
    EXPECT_EQ(run_start(kArgs, second_start(), h), 1);
    EXPECT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(fs::is_directory(flag_file()), with_content);
  }
  SetUp();
}

TEST_F(ProgramStartTest, FailureDuringTheForceCloseIsShownWithItsText) {
  put(lock_file(), "4242");
  Seen seen;
  StartHooks h = recording(seen, true);
  h.kill_instance = [](long long) -> bool { throw std::runtime_error("no permission"); };
  EXPECT_EQ(run_start(kArgs, second_start(), h), 1);
  ASSERT_EQ(seen.notices.size(), 1u);
  EXPECT_EQ(seen.notices[0].first, QStringLiteral("Error"));
  EXPECT_EQ(seen.notices[0].second, QStringLiteral("Error terminating process:\n\nno permission"));
}

TEST_F(ProgramStartTest, AfterAForceCloseThisStartHoldsTheGuardAndNamesItselfInTheLockFile) {
  put(lock_file(), "4242");
  Seen seen;
  StartHooks h = recording(seen, true);
  EXPECT_EQ(run_start(kArgs, second_start(), h), 7);
  EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()));
}

// --- First-run chain ---

struct ChainLog {
  std::vector<std::string> calls;
};

FirstRunSteps recording_steps(ChainLog& log, bool agreements_accepted = false, bool video_shown = false) {
  FirstRunSteps s;
  s.check_welcome_shown = vorlix::welcome_dialog::check_welcome_shown;
  s.show_welcome_dialog = [&log](const fs::path& d) -> StepEnd {
    log.calls.push_back("welcome");
    put(d / ".welcome_shown", "shown");
    return std::nullopt;
  };
  s.check_agreements_accepted = [agreements_accepted](const fs::path&) { return agreements_accepted; };
  s.show_eula_privacy_accept_dialog = [&log](const fs::path&, bool first_run) -> StepEnd {
    log.calls.push_back(std::string("agreements first_run=") + (first_run ? "true" : "false"));
    return std::nullopt;
  };
  s.check_setup_video_shown = [video_shown](const fs::path&) { return video_shown; };
  s.show_setup_video_dialog = [&log](const fs::path&) -> StepEnd {
    log.calls.push_back("video");
    return std::nullopt;
  };
  s.show_keyboard_selection_dialog = [&log](const fs::path&) -> StepEnd {
    log.calls.push_back("keyboard");
    return std::nullopt;
  };
  s.run_first_run_audio_setup = [&log](vorlix::host::AudioSetupHost&) -> StepEnd {
    log.calls.push_back("audio");
    return std::nullopt;
  };
  s.show_vb_audio_setup_dialog = [&log](const fs::path& d, bool first_run) -> StepEnd {
    log.calls.push_back(std::string("vb first_run=") + (first_run ? "true" : "false"));
    put(d / ".vb_setup_shown", "shown");
    return std::nullopt;
  };
  return s;
}

TEST_F(ProgramStartTest, FirstRunChainByTheMarkersInTheDataFolder) {
  struct Case {
    const char* name;
    std::vector<const char*> markers;
    bool agreements_accepted;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"new user", {}, false,
       {"welcome", "agreements first_run=true", "video", "keyboard", "audio", "vb first_run=true"}},
      // Welcome seen, cable setup not: still a fresh install.
      {"no cable setup yet", {".welcome_shown"}, false,
       {"agreements first_run=true", "video", "keyboard", "audio", "vb first_run=true"}},
      {"audio set up before", {".welcome_shown", ".audio_setup_shown"}, true, {"video", "keyboard", "vb first_run=true"}},
      // Not a fresh install: the keyboard step alone, for as long as its marker is missing.
      {"keyboard step added later", {".welcome_shown", ".vb_setup_shown"}, true, {"keyboard"}},
      {"agreements out of date", {".welcome_shown", ".vb_setup_shown", ".keyboard_setup_shown"}, false,
       {"agreements first_run=false"}},
      {"all done", {".welcome_shown", ".vb_setup_shown", ".keyboard_setup_shown"}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const char* m : c.markers) put(appdir() / m, "shown");
    ChainLog log;
    Seen seen;
    StartHooks h = recording(seen);
    h.steps = recording_steps(log, c.agreements_accepted);
    EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(slurp(appdir() / ".keyboard_setup_shown"), "shown");
    EXPECT_TRUE(seen.window->isVisible()) << "shown after the chain";
  }
}

TEST_F(ProgramStartTest, FailedAudioSetupIsOfferedOnceAndAFailedVideoIsSkipped) {
  ChainLog log;
  Seen seen;
  StartHooks h = recording(seen);
  h.steps = recording_steps(log);
  h.steps.show_setup_video_dialog = [](const fs::path&) -> StepEnd { throw std::runtime_error("no player"); };
  h.steps.run_first_run_audio_setup = [](vorlix::host::AudioSetupHost&) -> StepEnd { throw std::runtime_error("no devices"); };
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[SETUP] Setup video skipped: no player\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[SETUP] Audio setup skipped: no devices\n"), std::string::npos) << out;
  EXPECT_EQ(slurp(appdir() / ".audio_setup_shown"), "shown");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"welcome", "agreements first_run=true", "keyboard", "vb first_run=true"}));
}

TEST_F(ProgramStartTest, ScreenThatEndsTheStartGivesItsCodeAndTheWindowNeverShows) {
  ChainLog log;
  Seen seen;
  StartHooks h = recording(seen);
  h.steps = recording_steps(log);
  MainWindow* built = nullptr;
  h.window_built = [&built](MainWindow& w) { built = &w; };
  h.steps.show_eula_privacy_accept_dialog = [](const fs::path&, bool) -> StepEnd { return 0; };
  EXPECT_EQ(run_start(kArgs, first_start(), h), 0);
  EXPECT_EQ(log.calls, std::vector<std::string>{"welcome"});
  ASSERT_NE(built, nullptr);
  EXPECT_FALSE(built->isVisible());
  EXPECT_FALSE(seen.exec_ran);
  EXPECT_TRUE(seen.timers.empty());
}

TEST_F(ProgramStartTest, EmptySlotsAreSkippedWithoutMarkers) {
  Seen seen;
  StartHooks h = recording(seen);
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  for (const char* m : {".keyboard_setup_shown", ".audio_setup_shown", ".welcome_shown"})
    EXPECT_FALSE(fs::exists(appdir() / m)) << m;
}

TEST_F(ProgramStartTest, UnhandledFailureIsLoggedShownAndEndsWithOne) {
  Seen seen;
  StartHooks h = recording(seen);
  h.steps.check_welcome_shown = vorlix::welcome_dialog::check_welcome_shown;
  h.steps.show_welcome_dialog = [](const fs::path&) -> StepEnd { throw std::runtime_error("welcome broke"); };
  EXPECT_EQ(run_start(kArgs, first_start(), h), 1);
  ASSERT_EQ(seen.notices.size(), 1u);
  EXPECT_EQ(seen.notices[0].first, QStringLiteral("Error"));
  EXPECT_TRUE(seen.notices[0].second.contains(QStringLiteral("welcome broke")));
  EXPECT_NE(slurp(_crash_log()).find("welcome broke"), std::string::npos);
  EXPECT_FALSE(seen.exec_ran);
}

// --- Showing the window ---

TEST_F(ProgramStartTest, ShowsNormalMinimisedOrOnlyTheTrayIcon) {
  struct Case {
    const char* name;
    const char* config;
    bool with_tray, minimized_arg;
    bool visible, minimized, tray_visible;
  };
  const std::vector<Case> cases = {
      {"plain", "{}", true, false, true, false, false},
      {"argument", R"({"start_minimized": false})", false, true, true, true, false},
      {"setting", R"({"start_minimized": true})", false, false, true, true, false},
      {"tray wins", R"({"start_in_tray": true, "start_minimized": true})", true, true, false, false, true},
      {"tray setting without a tray", R"({"start_in_tray": true})", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    put(CFG_FILE(), c.config);
    Seen seen;
    StartHooks h = recording(seen);
    QSystemTrayIcon* tray = nullptr;
    // Without a tray: as when the icon could not be made.
    h.window_built = [&tray, &c](MainWindow& w) {
      delete w.tray_icon;
      w.tray_icon = c.with_tray ? (tray = new QSystemTrayIcon(&w)) : nullptr;
    };
    QStringList args = kArgs;
    if (c.minimized_arg) args << QStringLiteral("--other") << QStringLiteral("--minimized");
    EXPECT_EQ(run_start(args, first_start(), h), 7);
    ASSERT_NE(seen.window, nullptr);
    EXPECT_EQ(seen.window->isVisible(), c.visible);
    EXPECT_EQ(seen.window->isMinimized(), c.minimized);
    if (tray) {
      EXPECT_EQ(tray->isVisible(), c.tray_visible);
    }
    seen.window->hide();
  }
}

TEST_F(ProgramStartTest, MinimisedArgumentIsMatchedExactly) {
  Seen seen;
  StartHooks h = recording(seen);
  EXPECT_EQ(run_start({QStringLiteral("vorlix"), QStringLiteral("--Minimized"), QStringLiteral("-minimized")}, first_start(), h), 7);
  EXPECT_FALSE(seen.window->isMinimized());
}

// --- Start-up timers ---

std::vector<int> delays(const Seen& seen) {
  std::vector<int> d;
  for (const auto& t : seen.timers) d.push_back(t.first);
  return d;
}

std::optional<reg::Value> hint_value() {
  auto v = reg::query_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart");
  if (!v) return std::nullopt;
  return v.value;
}

TEST_F(ProgramStartTest, TourNotShownStartsTheTourAndLeavesTheHintRequestAlone) {
  put(CFG_FILE(), R"({"overlay_enabled": true})");
  ASSERT_TRUE(reg::set_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart", reg::Value::dword(1)));
  Seen seen;
  StartHooks h = recording(seen);
  std::vector<std::pair<MainWindow*, fs::path>> tours;
  h.start_gui_tour = [&tours](MainWindow& w, const fs::path& d) { tours.emplace_back(&w, d); };
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  EXPECT_EQ(delays(seen), (std::vector<int>{100, 1200, 800, 200}));
  EXPECT_EQ(hint_value(), reg::Value::dword(1));
  EXPECT_TRUE(tours.empty()) << "the tour waits for its timer";
  seen.timers[2].second();
  ASSERT_EQ(tours.size(), 1u);
  EXPECT_EQ(tours[0].first, seen.window);
  EXPECT_EQ(tours[0].second, appdir());
}

// An import that a killed run left halfway is undone before the window reads the data, and
// the window says so once it is shown; a later start says nothing.
TEST_F(ProgramStartTest, AnInterruptedImportIsUndoneBeforeTheWindowAndToldOnce) {
  const fs::path kept = appdir() / ".import_rollback_Ab12Cd" / "0";
  fs::create_directories(kept.parent_path());
  fs::create_directories(appdir() / ".import_staging_Ab12Cd");
  fs::create_directories(appdir() / "profiles" / "profile_1_data");
  put(kept, "my recording");
  put(appdir() / ".import_journal.json",
      R"({"state": "swapping", "staging": ".import_staging_Ab12Cd", "rollback": ".import_rollback_Ab12Cd",
          "steps": [{"op": "aside", "from": "profiles/profile_1_data/slot0.wav", "to": ".import_rollback_Ab12Cd/0"}]})");
  auto& popups = detail::OPEN_POPUPS();
  popups.clear();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Seen seen;
    StartHooks h = recording(seen);
    EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
    EXPECT_EQ(slurp(appdir() / "profiles" / "profile_1_data" / "slot0.wav"), "my recording");
    for (const char* gone : {".import_journal.json", ".import_rollback_Ab12Cd", ".import_staging_Ab12Cd"})
      EXPECT_FALSE(fs::exists(appdir() / gone)) << gone;
    for (auto& [ms, fn] : seen.timers)
      if (ms == 150) fn();
    EXPECT_EQ(popups.size(), run == 0 ? 1u : 0u);
    if (!popups.empty()) {
      EXPECT_EQ(popups.back()->windowTitle(), "Import Undone");
      popups.back()->reject();
      popups.clear();
    }
    TearDown();
  }
}

// A first start with the recording hooks, shown, then the work after the first show (the
// active profile is read there) and the reports: the console's text.
QString start_and_read_console(Seen& seen) {
  StartHooks h = recording(seen);
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  if (!seen.window) {
    ADD_FAILURE() << "no window";
    return {};
  }
  EXPECT_TRUE(seen.window->isVisible());
  for (int ms : {100, 150})
    for (auto& [at, fn] : seen.timers)
      if (at == ms) fn();
  return MainWindowTestAccess::console(*seen.window)->toPlainText();
}

// A settings, hotkey or profile file nested 300,000 deep (a tree of it would crash the
// copies the window makes) is kept aside before anything reads it: the window is built and
// shown from the defaults, and a console line says so.
TEST_F(ProgramStartTest, FilesNestedFarTooDeepAreKeptAsideAndTheWindowStillShows) {
  const std::string deep = "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
  for (const char* file : {"config.json", "hotkeys.json", "profiles/profile_1.json"}) {
    SCOPED_TRACE(file);
    SetUp();
    fs::create_directories((appdir() / file).parent_path());
    put(appdir() / file, deep);
    Seen seen;
    const QString console = start_and_read_console(seen);
    EXPECT_TRUE(slurp(appdir() / (std::string(file) + ".bad")) == deep);
    const QString name = fs::path(file).filename().string().c_str();
    EXPECT_EQ(console.count(QStringLiteral("[DATA] %1 could not be read (the document nests more than 64 levels "
                                           "deep); kept it as %1.bad and using the defaults")
                                .arg(name)),
              1)
        << console.toStdString();
    TearDown();
  }
}

// Files of the shapes that cost a reader with container scans or name searches are read
// like any other (the start takes as long as with small ones), and a hotkey map that is a
// named pipe is kept aside without being opened: the window shows, and the console says so.
TEST_F(ProgramStartTest, FilesOfEveryShapeAreReadAndAPipeIsKeptAsideAndTheStartGoesOn) {
  // Thousands of names, with room left below the member cap for the settings the window adds
  // when it writes the file back.
  std::string keys = "{\"current_profile\": 1";
  for (std::size_t i = 0; i < vorlix::common::kMaxJsonMembers - 1000; ++i) keys += ", \"k" + std::to_string(i) + "\": 0";
  keys += "}";
  std::string empties = "{\"profile_num\": 1, \"x\": [{}";
  while (empties.size() < (512u << 10)) empties += ",{}";
  empties += "]}";
  fs::create_directories(appdir() / "profiles");
  put(appdir() / "config.json", keys);
  put(appdir() / "profiles" / "profile_1.json", empties);
  ASSERT_EQ(::mkfifo((appdir() / "hotkeys.json").c_str(), 0600), 0);
  Seen seen;
  const QString console = start_and_read_console(seen);
  // Read, not kept aside: what the window writes back still holds every name.
  const auto config = vorlix::common::read_json_file(appdir() / "config.json");
  ASSERT_TRUE(config.value) << config.error;
  EXPECT_TRUE(config.value->contains("k0") && config.value->contains("k3999"));
  EXPECT_FALSE(fs::exists(appdir() / "config.json.bad"));
  EXPECT_FALSE(fs::exists(appdir() / "profiles" / "profile_1.json.bad"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(appdir() / "hotkeys.json.bad")));
  EXPECT_TRUE(console.contains(QStringLiteral("[DATA] hotkeys.json could not be read (it is not a regular file); kept "
                                              "it as hotkeys.json.bad and using the defaults")))
      << console.toStdString();
}

// A journal that names a folder outside the data folder is set aside with a console line;
// the folder stays, and the start goes on to its window.
TEST_F(ProgramStartTest, AJournalNamingAFolderOutsideIsSetAsideAndTheStartGoesOn) {
  const fs::path victim = appdir().parent_path() / ("victim_" + std::to_string(::getpid()));
  fs::create_directories(victim);
  put(victim / "precious.txt", "keep me");
  put(appdir() / ".import_journal.json",
      R"({"state": "done", "staging": "../)" + victim.filename().string() +
          R"(", "rollback": "../victim_r", "steps": []})");
  auto& popups = detail::OPEN_POPUPS();
  popups.clear();
  Seen seen;
  StartHooks h = recording(seen);
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  ASSERT_NE(seen.window, nullptr);
  for (auto& [ms, fn] : seen.timers)
    if (ms == 150) fn();
  EXPECT_EQ(slurp(victim / "precious.txt"), "keep me");
  EXPECT_TRUE(fs::exists(appdir() / ".import_journal.json.bad"));
  EXPECT_TRUE(popups.empty());
  QCoreApplication::processEvents();
  const QString console = MainWindowTestAccess::console(*seen.window)->toPlainText();
  EXPECT_TRUE(console.contains(QStringLiteral("[IMPORT] The journal of an earlier backup import could not be used "
                                              "(it names a path outside the data folder: ../")))
      << console.toStdString();
  fs::remove_all(victim);
}

TEST_F(ProgramStartTest, EngineHintRequestAfterTheTourIsTakenOnce) {
  struct Case {
    const char* name;
    std::optional<reg::Value> before;
    bool hint;
  };
  const std::vector<Case> cases = {
      {"asked", reg::Value::dword(1), true},
      {"not asked", reg::Value::dword(0), false},
      {"other number", reg::Value::dword(2), false},
      {"text", reg::Value::sz("1"), false},
      {"no value", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The deferred start-up of the previous case read the statistics, which made their subkey.
    reg::delete_key("SOFTWARE\\Vorlix\\Stats");
    reg::delete_key("SOFTWARE\\Vorlix");
    if (c.before) {
      ASSERT_TRUE(reg::set_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart", *c.before));
    }
    put(appdir() / ".gui_tour_shown", "shown");
    Seen seen;
    StartHooks h = recording(seen);
    int hints = 0;
    MainWindow::engine_start_hint_factory = [&hints](MainWindow*) {
      ++hints;
      return new QWidget;
    };
    h.window_built = [](MainWindow& w) { w.engine_toggle_btn = new EngineToggleSwitch(&w); };
    EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
    EXPECT_EQ(delays(seen), c.hint ? (std::vector<int>{100, 1200, 500}) : (std::vector<int>{100, 1200}));
    EXPECT_EQ(hint_value(), c.hint ? std::optional<reg::Value>(reg::Value::dword(0)) : c.before);
    for (auto& t : seen.timers) t.second();
    EXPECT_EQ(hints, c.hint ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(MainWindowTestAccess::_engine_hint_widget(*seen.window)), c.hint);
    delete MainWindowTestAccess::_engine_hint_widget(*seen.window);
    MainWindow::engine_start_hint_factory = nullptr;
  }
}

// --- Title font ---

TEST_F(ProgramStartTest, TitleFontFromTheBundledFileOrSegoeUi) {
  fs::path res = appdir() / "res";
  fs::create_directories(res / "fonts");
  set_resources_folder_for_tests(QString::fromStdString(res.string()));
  const fs::path font = res / "fonts" / "Orbitron-Medium.ttf";

  // Any real font file serves to show that the family comes from the file.
  const fs::path real = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(real)) << "fonts-dejavu-core is part of the setup";
  fs::copy_file(real, font);
  EXPECT_EQ(load_title_font(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(TITLE_FONT, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(vorlix::popup_kit::TITLE_FONT, QStringLiteral("DejaVu Sans"));

  for (const std::optional<std::string>& bytes : {std::optional<std::string>(), std::optional<std::string>("not a font")}) {
    fs::remove(font);
    if (bytes) put(font, *bytes);
    EXPECT_EQ(load_title_font(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(TITLE_FONT, QStringLiteral("Segoe UI"));
    EXPECT_EQ(vorlix::popup_kit::TITLE_FONT, QStringLiteral("Segoe UI"));
  }
  // A folder where the file should be.
  fs::remove(font);
  fs::create_directory(font);
  EXPECT_EQ(load_title_font(), QStringLiteral("Segoe UI"));
}

TEST_F(ProgramStartTest, TitleFontIsSetBeforeTheWindowIsBuilt) {
  fs::path res = appdir() / "res";
  fs::create_directories(res / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", res / "fonts" / "Orbitron-Medium.ttf");
  set_resources_folder_for_tests(QString::fromStdString(res.string()));
  Seen seen;
  StartHooks h = recording(seen);
  QString at_build;
  h.window_built = [&at_build](MainWindow&) { at_build = vorlix::popup_kit::TITLE_FONT; };
  EXPECT_EQ(run_start(kArgs, first_start(), h), 7);
  EXPECT_EQ(at_build, QStringLiteral("DejaVu Sans"));
}

}  // namespace
