// The built program on the virtual X display, each test with private data and runtime
// folders: it maps its main window and a close from the window manager ends it with 0; a
// second start waits at its question while a third leaves at once; Escape ends the second
// with 1; "Yes" closes the first and the new instance holds the guard; a stale dialog flag
// is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTest>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/single_instance.h"
#include "app/support/files.h"
#include "engine/hotkeys/hotkey_config.h"
#include "common/json_file.h"
#include "main_window/program_start.h"
#include "platform/app_data_dir.h"
#include "test_paths.h"
#include "tests/common/support/colliding_names.h"
#include "tests/main_window/support/first_run_seen.h"

using vorlix::testing::put;
using vorlix::testing::slurp;
using vorlix::vorlix_gui_qt::runtime_file;
namespace fs = std::filesystem;

namespace {

const QString kMainTitle = QStringLiteral("Vorlix - v1.2.1");
const QString kQuestionTitle = QStringLiteral("Vorlix Already Running");

// The first-run steps count as done, the welcome screen too unless `first_ever`, so that the
// main window comes up at once.
std::unique_ptr<QProcess> start_program(bool first_ever = false) {
  EXPECT_TRUE(vorlix::testing::mark_first_run_seen(*vorlix::platform::app_data_dir(), !first_ever));
  auto p = std::make_unique<QProcess>();
  p->setProcessChannelMode(QProcess::MergedChannels);
  p->start(QStringLiteral(VORLIX_BINARY_DIR "/vorlix"), {});
  EXPECT_TRUE(p->waitForStarted(5000));
  return p;
}

// Runs a tool to its end (at most `seconds`) and gives its output, or nothing on failure.
std::optional<QString> run_tool(const QString& program, const QStringList& args, int seconds = 20) {
  QProcess p;
  p.start(QStringLiteral("timeout"), QStringList{QString::number(seconds), program} + args);
  if (!p.waitForFinished((seconds + 5) * 1000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The window of process `pid` with exactly this title, once it exists.
std::optional<unsigned long> wait_for_window(qint64 pid, const QString& title) {
  auto out = run_tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                                                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                                  QStringLiteral("^%1$").arg(title)});
  if (!out || out->isEmpty()) return std::nullopt;
  bool ok = false;
  const unsigned long id = out->split(QLatin1Char('\n')).first().toULong(&ok);
  return ok ? std::optional<unsigned long>(id) : std::nullopt;
}

QString window_info(unsigned long id) {
  return run_tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)}).value_or(QString());
}

// The window's description once it is mapped (a window is found by its title a moment before
// it is shown), or the last one seen after 5 s.
QString mapped_window_info(unsigned long id) {
  QString info;
  for (int i = 0; i < 50; ++i) {
    info = window_info(id);
    if (info.contains(QStringLiteral("Map State: IsViewable"))) break;
    QThread::msleep(100);
  }
  return info;
}

// What a window manager sends when the user closes the window.
bool send_delete_window(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, id, False, NoEventMask, &ev) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

bool press_keys(unsigned long window, const QStringList& keys) {
  if (!run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}))
    return false;
  return run_tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys)
      .has_value();
}

// The exit code once the process has ended within `ms`, else nothing.
std::optional<int> exit_code(QProcess& p, int ms = 10000) {
  if (p.state() != QProcess::NotRunning && !p.waitForFinished(ms)) return std::nullopt;
  if (p.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return p.exitCode();
}

bool alive(QProcess& p) { return p.state() == QProcess::Running; }

fs::path lock_file() { return runtime_file("vorlix.lock"); }
fs::path flag_file() { return runtime_file("vorlix_dialog.flag"); }

// A first instance with its window up.
std::unique_ptr<QProcess> running_first() {
  auto first = start_program();
  EXPECT_TRUE(wait_for_window(first->processId(), kMainTitle).has_value()) << first->readAll().toStdString();
  return first;
}

TEST(ProgramX11, MapsItsWindowAndACloseFromTheWindowManagerEndsItWithZero) {
  auto p = start_program();
  const auto win = wait_for_window(p->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
  const QString info = mapped_window_info(*win);
  EXPECT_TRUE(info.contains(QStringLiteral("Map State: IsViewable"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Width: 1400"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Height: 1000"))) << info.toStdString();
  EXPECT_EQ(slurp(lock_file()), std::to_string(p->processId()));

  ASSERT_TRUE(send_delete_window(*win));
  EXPECT_EQ(exit_code(*p), 0) << p->readAll().toStdString();
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST(ProgramX11, TheFirstStartShowsTheWelcomeScreenBeforeTheWindowAndLeavingItWritesTheFlag) {
  const fs::path flag = *vorlix::platform::app_data_dir() / ".welcome_shown";
  std::error_code ec;
  fs::remove_all(flag, ec);
  auto p = start_program(true);
  const auto welcome = wait_for_window(p->processId(), QStringLiteral("Welcome to Vorlix"));
  ASSERT_TRUE(welcome.has_value()) << p->readAll().toStdString();
  EXPECT_FALSE(fs::exists(flag));
  ASSERT_TRUE(press_keys(*welcome, {QStringLiteral("Escape")}));
  const auto win = wait_for_window(p->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
  EXPECT_EQ(slurp(flag), "shown");
  ASSERT_TRUE(send_delete_window(*win));
  EXPECT_EQ(exit_code(*p), 0) << p->readAll().toStdString();
}

TEST(ProgramX11, SecondStartWaitsAtItsQuestionAThirdLeavesAndEscapeEndsTheSecondWithOne) {
  auto first = running_first();
  auto second = start_program();
  const auto question = wait_for_window(second->processId(), kQuestionTitle);
  ASSERT_TRUE(question.has_value()) << second->readAll().toStdString();
  EXPECT_EQ(slurp(flag_file()), std::to_string(second->processId()));

  // Another start while the question is open leaves at once, without a window of its own.
  auto third = start_program();
  EXPECT_EQ(exit_code(*third), 0) << third->readAll().toStdString();
  EXPECT_TRUE(alive(*second));
  EXPECT_EQ(slurp(flag_file()), std::to_string(second->processId()));

  ASSERT_TRUE(press_keys(*question, {QStringLiteral("Escape")}));
  EXPECT_EQ(exit_code(*second), 1) << second->readAll().toStdString();
  EXPECT_FALSE(fs::exists(flag_file()));
  EXPECT_TRUE(alive(*first));
  EXPECT_EQ(slurp(lock_file()), std::to_string(first->processId()));
}

TEST(ProgramX11, YesClosesTheFirstAndTheNewInstanceHoldsTheGuard) {
  auto first = running_first();
  auto second = start_program();
  const auto question = wait_for_window(second->processId(), kQuestionTitle);
  ASSERT_TRUE(question.has_value()) << second->readAll().toStdString();
  // "No" has the focus first; the next button is "Yes".
  ASSERT_TRUE(press_keys(*question, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));

  EXPECT_TRUE(first->waitForFinished(10000));
  EXPECT_NE(first->exitStatus(), QProcess::NormalExit) << "closed by force";
  ASSERT_TRUE(wait_for_window(second->processId(), kMainTitle).has_value()) << second->readAll().toStdString();
  EXPECT_EQ(slurp(lock_file()), std::to_string(second->processId())) << "a later start can name it";
  EXPECT_FALSE(fs::exists(flag_file()));

  // A later start finds the guard taken and asks.
  auto later = start_program();
  const auto again = wait_for_window(later->processId(), kQuestionTitle);
  ASSERT_TRUE(again.has_value()) << later->readAll().toStdString();
  ASSERT_TRUE(press_keys(*again, {QStringLiteral("Escape")}));
  EXPECT_EQ(exit_code(*later), 1);
  EXPECT_TRUE(alive(*second));
}

TEST(ProgramX11, StaleDialogFlagIsReplacedAndTheUserIsAsked) {
  auto first = running_first();
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  put(flag_file(), std::to_string(ended));

  auto second = start_program();
  const auto question = wait_for_window(second->processId(), kQuestionTitle);
  ASSERT_TRUE(question.has_value()) << second->readAll().toStdString();
  EXPECT_EQ(slurp(flag_file()), std::to_string(second->processId()));
  ASSERT_TRUE(press_keys(*question, {QStringLiteral("Escape")}));
  EXPECT_EQ(exit_code(*second), 1);
  EXPECT_FALSE(fs::exists(flag_file()));
}

}  // namespace

// A data folder that cannot be written: the program says which folder and what to do in a
// message box, and ends with 1 once it is closed, never without a word.
// What the keyboard step leaves for "TKL / Compact", then the program's start (profile 1 has no
// file yet) and a second start: hotkeys.json holds the compact map once the window is up, and
// again after the restart.
TEST(ProgramX11, TheCompactKeyboardChoiceHoldsOnceTheWindowIsUpAndAfterARestart) {
  namespace hk = vorlix::hotkey_config;
  const fs::path data = *vorlix::platform::app_data_dir();
  const auto clean = [&] {
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "keyboard_layout.json"})
      fs::remove_all(data / f, ec);
  };
  clean();
  struct Clean {
    std::function<void()> run;
    ~Clean() { run(); }
  } cleanup{clean};
  hk::save_keyboard_layout("tkl");
  ASSERT_TRUE(hk::save_hotkeys(hk::DEFAULT_HOTKEYS_TKL));
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    auto p = start_program();
    const auto win = wait_for_window(p->processId(), kMainTitle);
    ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
    mapped_window_info(*win);
    QThread::msleep(1000);  // the start's profile load runs once the window is up
    EXPECT_EQ(vorlix::common::read_json_file(hk::HOTKEY_CFG_PATH()).value, std::optional(hk::DEFAULT_HOTKEYS_TKL));
    ASSERT_TRUE(send_delete_window(*win));
    EXPECT_EQ(exit_code(*p), 0) << p->readAll().toStdString();
  }
  EXPECT_EQ(hk::load_keyboard_layout(), "tkl");
}

TEST(ProgramX11, ADataFolderThatCannotBeWrittenIsNamedInAMessageBox) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& appdata)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a file in the folder's place", [](const fs::path& a) { put(a / "Vorlix", "not a folder"); }, ""},
      {"the crash log cannot be made", [](const fs::path& a) { fs::create_directories(a / "Vorlix" / "crash.log"); },
       "cannot create crash.log: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path appdata = fs::path(std::getenv("APPDATA")).parent_path() / "unwritable_appdata";
    fs::remove_all(appdata);
    fs::create_directories(appdata);
    c.make(appdata);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), QString::fromStdString(appdata.string()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VORLIX_BINARY_DIR "/vorlix"), {});
    ASSERT_TRUE(p.waitForStarted(5000));
    const auto box = wait_for_window(p.processId(), QStringLiteral("Vorlix could not start"));
    ASSERT_TRUE(box.has_value()) << p.readAll().toStdString();
    EXPECT_TRUE(alive(p));
    ASSERT_TRUE(press_keys(*box, {QStringLiteral("Return")}));
    EXPECT_EQ(exit_code(p), 1);
    const std::string out = p.readAll().toStdString();
    EXPECT_NE(out.find("Vorlix cannot write to its data folder:"), std::string::npos) << out;
    EXPECT_NE(out.find((appdata / "Vorlix").string()), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("start Vorlix again"), std::string::npos) << out;
    fs::remove_all(appdata);
  }
}


// The settings, the hotkey map and a profile nested 300,000 deep each (before, the program
// died a few seconds into every start): the window comes up and stays, each file is kept
// aside with a line saying so, and a close still ends the program with 0.
TEST(ProgramX11, FilesNestedFarTooDeepAreKeptAsideAndTheWindowStaysUp) {
  const fs::path data = *vorlix::platform::app_data_dir();
  const std::string deep = "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
  const fs::path files[] = {data / "config.json", data / "hotkeys.json", data / "profiles" / "profile_1.json"};
  fs::create_directories(data / "profiles");
  for (const fs::path& f : files) put(f, deep);
  auto p = start_program();
  const auto win = wait_for_window(p->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
  EXPECT_TRUE(mapped_window_info(*win).contains(QStringLiteral("Map State: IsViewable")));
  QTest::qWait(4000);
  EXPECT_TRUE(alive(*p));
  ASSERT_TRUE(send_delete_window(*win));
  EXPECT_EQ(exit_code(*p), 0);
  const std::string out = p->readAll().toStdString();
  std::error_code ec;
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    EXPECT_NE(out.find("[DATA] " + name + " could not be read (the document nests more than 64 levels deep); kept it "
                       "as " + name + ".bad"),
              std::string::npos)
        << out;
    fs::path bad = f;
    bad += ".bad";
    EXPECT_TRUE(slurp(bad) == deep) << bad;
    fs::remove(f, ec);
    fs::remove(bad, ec);
  }
}

// Files whose objects hold far more members than the program's own: the settings of 140,000
// names made to share one std::hash value (a start took minutes), a hotkey map and a profile's
// map of 300,000 entries each. The window comes up, each file is kept aside with a line
// saying so; a second start with the settings of 4,000 such names reads them and keeps them.
TEST(ProgramX11, FilesOfCollidingNamesOrHugeMapsAreKeptAsideOrReadAndTheWindowComesUp) {
  using vorlix::test_names::names_sharing_one_std_hash;
  using vorlix::test_names::object_of;
  const fs::path data = *vorlix::platform::app_data_dir();
  const std::vector<std::string> colliding = names_sharing_one_std_hash(140000);
  std::vector<std::string> actions;
  for (int i = 0; i < 300000; ++i) actions.push_back("k" + std::to_string(i));
  const std::string huge_map = object_of(actions, "0");  // 0: unassigned
  struct File {
    fs::path path;
    std::string text;
  };
  const File files[] = {{data / "config.json", object_of(colliding)},
                        {data / "hotkeys.json", huge_map},
                        {data / "profiles" / "profile_1.json", "{\"hotkeys\": " + huge_map + "}"}};
  fs::create_directories(data / "profiles");
  for (const File& f : files) put(f.path, f.text);
  auto p = start_program();
  auto win = wait_for_window(p->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
  EXPECT_TRUE(mapped_window_info(*win).contains(QStringLiteral("Map State: IsViewable")));
  // The window tells of the files kept aside a moment after it is shown; a close before that
  // moment would end the program with the lines untold.
  std::string out;
  QElapsedTimer told;
  told.start();
  while (out.find("kept it as profile_1.json.bad") == std::string::npos && told.elapsed() < 5000) {
    p->waitForReadyRead(100);
    out += p->readAll().toStdString();
  }
  ASSERT_TRUE(send_delete_window(*win));
  EXPECT_EQ(exit_code(*p), 0);
  out += p->readAll().toStdString();
  std::error_code ec;
  for (const File& f : files) {
    const std::string name = f.path.filename().string();
    EXPECT_NE(out.find("[DATA] " + name + " could not be read (an object of the document has more than 5000 members); "
                       "kept it as " + name + ".bad"),
              std::string::npos)
        << out;
    fs::path bad = f.path;
    bad += ".bad";
    EXPECT_TRUE(slurp(bad) == f.text) << bad;
    fs::remove(f.path, ec);
    fs::remove(bad, ec);
  }

  const std::string within = object_of(std::vector<std::string>(colliding.begin(), colliding.begin() + 4000));
  put(data / "config.json", within);
  p = start_program();
  win = wait_for_window(p->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << p->readAll().toStdString();
  QTest::qWait(1000);  // past the moment the window would tell of a file kept aside
  ASSERT_TRUE(send_delete_window(*win));
  EXPECT_EQ(exit_code(*p), 0);
  out = p->readAll().toStdString();
  EXPECT_EQ(out.find("config.json could not be read"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(data / "config.json.bad"));
  const auto kept = vorlix::common::read_json_file(data / "config.json");
  ASSERT_TRUE(kept.value) << kept.error;
  EXPECT_TRUE(kept.value->contains(colliding[3999]));
  fs::remove(data / "config.json", ec);
}

// In the window list (the X window's name), a window without a title of its own is named after
// the program as the user knows it, never after its file; one with a title keeps it alone.
TEST(ProgramX11, WindowsWithoutATitleOfTheirOwnAreCalledVorlixInTheWindowList) {
  const QString file_name = QCoreApplication::applicationName();
  vorlix::vorlix_gui_qt::name_application();
  QDialog untitled;
  QDialog titled;
  titled.setWindowTitle(QStringLiteral("Audio Setup"));
  QMenu menu;
  menu.addAction(QStringLiteral("Show Window"));
  untitled.show();
  titled.show();
  menu.popup(QPoint(50, 50));
  QTest::qWait(300);
  auto name_of = [](QWidget& w) {
    return run_tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("_NET_WM_NAME")})
        .value_or(QString());
  };
  EXPECT_TRUE(name_of(untitled).endsWith(QStringLiteral("= \"Vorlix\""))) << name_of(untitled).toStdString();
  EXPECT_TRUE(name_of(menu).endsWith(QStringLiteral("= \"Vorlix\""))) << name_of(menu).toStdString();
  EXPECT_TRUE(name_of(titled).endsWith(QStringLiteral("= \"Audio Setup\""))) << name_of(titled).toStdString();
  menu.hide();
  QCoreApplication::setApplicationName(file_name);
}
