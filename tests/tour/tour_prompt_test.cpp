// The tour's offer, its shown flag, the follow-up after the first-run tour and the restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "app/support/files.h"
#include "main_window/main_window.h"
#include "platform/process.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "support/modal.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/tour_prompt.h"

using namespace vorlix::gui_tour;
using vorlix::testing::when_modal;
namespace fs = std::filesystem;
namespace reg = vorlix::platform::registry;

namespace {

// The process id keeps test runs that overlap apart. Whatever an earlier call left under the same
// name is removed, so the folder starts empty.
fs::path fresh_dir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("vorlix_tour_prompt_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Binary mode, so that the bytes compare exactly. A file that cannot be opened gives an empty
// string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty when the value does not exist or is not a DWORD, so comparing with 1u also checks the type
// that was written.
std::optional<std::uint64_t> hint_request() {
  auto v = reg::query_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart");
  if (!v || v.value.type() != reg::ValueType::REG_DWORD) return std::nullopt;
  return v.value.as_number();
}

// One request to start the successor. The two flags record the state at the moment of the call,
// since both the prompt and the window may have changed by the time the test looks.
struct StartCall {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> env;
  bool prompt_was_accepted = false;
  bool window_was_visible = false;
};

// A main window, with the restart's process start replaced by a recorder.
class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A successful restart closes the window. Qt would otherwise take that as the end of the
    // application and quit while tests are still running.
    QApplication::setQuitOnLastWindowClosed(false);
    // Starts from a known 0, so a 1 read later must have been written by the restart.
    reg::set_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart", reg::Value::dword(0));
    w = std::make_unique<vorlix::vorlix_gui_qt::MainWindow>();
    w->show();
    // The replacement captures this fixture, so each test installs its own before anything can
    // start a process.
    detail::process_start() = [this](const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& env, std::string* error) {
      StartCall c{program, args, env};
      auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // With no modal dialog open the flag is true: _restart_app() called directly has no prompt
      // to accept. With one open, its result must already be Accepted.
      c.prompt_was_accepted = !prompt || prompt->result() == QDialog::Accepted;
      c.window_was_visible = w->isVisible();
      calls.push_back(c);
      // The error text is filled in only on failure, as the restart prints it in its message.
      if (!start_ok && error) *error = "no such program";
      return start_ok;
    };
  }
  // One test points this variable at a folder; clearing it here keeps that from reaching the tests
  // that follow.
  void TearDown() override { ::unsetenv("VORLIX_REGISTRY_FILE"); }

  std::unique_ptr<vorlix::vorlix_gui_qt::MainWindow> w;
  std::vector<StartCall> calls;
  // Set to false by a test before the restart, to make the recorder report a failed start.
  bool start_ok = true;
};

}  // namespace

// --- The shown flag ---

TEST(TourFlag, OnlyTheFilesExistenceCountsAndTheWriteIsExact) {
  const fs::path d = fresh_dir("flag");
  EXPECT_FALSE(check_tour_shown(d));
  // An empty file and one with other contents both count as shown, so a flag cut short by an
  // interrupted write still keeps the tour from coming back.
  for (const char* content : {"", "anything else\n"}) {
    std::ofstream(d / ".gui_tour_shown", std::ios::binary) << content;
    EXPECT_TRUE(check_tour_shown(d)) << "content: '" << content << "'";
  }
  // Removed first, so that the contents read next can only come from mark_tour_shown().
  fs::remove(d / ".gui_tour_shown");
  mark_tour_shown(d);
  // Five bytes and no line end.
  EXPECT_EQ(read_all(d / ".gui_tour_shown"), "shown");
  EXPECT_TRUE(check_tour_shown(d));
  fs::remove_all(d);
}

TEST(TourFlag, AFolderThatCannotTakeTheFlagIsReportedAndNotCreated) {
  const fs::path base = fresh_dir("bad");
  std::ofstream(base / "a_file") << "x";
  // Two ways for the write to fail: the folder does not exist, or the path given is a regular
  // file, which cannot hold an entry of its own.
  const struct {
    const char* name;
    fs::path dir;
  } cases[] = {{"missing folder", base / "missing"}, {"a file in the way", base / "a_file"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    mark_tour_shown(c.dir);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind() with position 0 matches only at the very start, so this is a prefix test. The rest
    // of the message differs with the path and the system.
    EXPECT_EQ(out.rfind("[TOUR] Could not write flag: ", 0), 0u) << c.name << ": " << out;
    // One line break means that the failure is reported once.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name;
    EXPECT_FALSE(check_tour_shown(c.dir)) << c.name;
  }
  // mark_tour_shown() must not create the folder, even though that would let the write succeed.
  EXPECT_FALSE(fs::exists(base / "missing"));
  fs::remove_all(base);
}

// --- The prompt ---

TEST(TourPrompt, ContentAndButtons) {
  TourPromptDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Vorlix"));
  ASSERT_NE(dlg.kicker_lbl, nullptr);
  EXPECT_EQ(dlg.kicker_lbl->text(), QStringLiteral("YOU'RE IN"));
  EXPECT_EQ(dlg.width(), 500);
  EXPECT_EQ(dlg.accent_name, QStringLiteral("green"));
  int rows = 0;
  // Collects the frames next to the body and counts those that are really InfoRow objects, by a
  // cast that gives null for the others.
  for (QObject* o : dlg.body->parentWidget()->findChildren<QFrame*>())
    rows += dynamic_cast<vorlix::onboarding_ui::InfoRow*>(o) != nullptr;
  EXPECT_EQ(rows, 3);
  bool note = false;
  for (auto* l : dlg.findChildren<QLabel*>())
    note |= l->text() == QStringLiteral("You can replay the tour any time from Info \u2192 Replay Tour.");
  EXPECT_TRUE(note);
  auto* later = dlg.findChild<QPushButton*>(QStringLiteral("later_btn"));
  auto* start = dlg.findChild<QPushButton*>(QStringLiteral("start_btn"));
  ASSERT_TRUE(later && start);
  // Without keyboard focus this button cannot be the one that Return presses, so Return goes to
  // the default button, which starts the tour.
  EXPECT_EQ(later->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(start->isDefault());
  // Both sit at the right of the footer, "Start Tour" rightmost.
  dlg.show();
  // QRect::right() is the last pixel inside, x + width - 1. With a width of 500 and a margin of 26
  // that is 500 - 26 - 1 = 473.
  EXPECT_EQ(start->geometry().right(), dlg.width() - 26 - 1);
  // The added 1 turns the last pixel into the edge just past it; the other 10 is the gap between
  // the buttons.
  EXPECT_EQ(later->geometry().right() + 1 + 10, start->x());
}

TEST(TourPrompt, CrossEscapeAndMaybeLaterDeclineReturnStarts) {
  // A way of answering the dialog and the exec() result it must give. Leaving the dialog by any
  // way but the start button's counts as a refusal.
  const struct {
    const char* how;
    std::function<void(TourPromptDialog*)> act;
    int result;
  } cases[] = {
      {"Maybe Later", [](TourPromptDialog* d) { d->findChild<QPushButton*>(QStringLiteral("later_btn"))->click(); },
       QDialog::Rejected},
      {"close cross", [](TourPromptDialog* d) { d->findChild<vorlix::onboarding_ui::CloseX*>()->click(); },
       QDialog::Rejected},
      {"Escape", [](TourPromptDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, QDialog::Rejected},
      {"Return", [](TourPromptDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, QDialog::Accepted},
      {"Enter", [](TourPromptDialog* d) { QTest::keyClick(d, Qt::Key_Enter); }, QDialog::Accepted},
  };
  for (const auto& c : cases) {
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    TourPromptDialog dlg(&parent);
    // Set up before exec(), which blocks until the dialog is closed; the action has to run from
    // inside that nested event loop.
    when_modal([&](QDialog* d) { c.act(static_cast<TourPromptDialog*>(d)); });
    EXPECT_EQ(dlg.exec(), c.result) << c.how;
  }
}

// --- The restart prompt and the restart ---

TEST_F(RestartTest, RestartPromptIgnoresEscapeAndCloseAndRestartNowAcceptsFirst) {
  // A failed ASSERT in the handler leaves only the handler. This flag, set near its end, tells the
  // test itself that all the steps before it were reached.
  bool checked = false;
  when_modal([&](QDialog* d) {
    auto* g = static_cast<vorlix::onboarding_ui::GlassDialog*>(d);
    EXPECT_EQ(g->windowTitle(), QStringLiteral("Vorlix"));
    EXPECT_EQ(g->accent_name, QStringLiteral("amber"));
    EXPECT_EQ(g->kicker_lbl->text(), QStringLiteral("ONE LAST STEP"));
    EXPECT_EQ(g->findChild<vorlix::onboarding_ui::CloseX*>(), nullptr);
    // Escape, closing and reject() are the usual ways out of a QDialog, and the prompt has to
    // ignore all three.
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    d->reject();
    // Lets events run, so that a close which only takes effect later would be noticed too.
    QTest::qWait(50);
    EXPECT_TRUE(d->isVisible());
    auto* restart = d->findChild<QPushButton*>(QStringLiteral("restart_btn"));
    ASSERT_NE(restart, nullptr);
    EXPECT_TRUE(restart->isDefault());
    EXPECT_EQ(restart->minimumWidth(), 120);
    // Set before the click, because the click starts the restart and closes the prompt.
    checked = true;
    restart->click();
  });
  // Blocks until the prompt is answered, so the recorder has already been called when it returns.
  _show_tour_restart_prompt(w.get());
  ASSERT_TRUE(checked);
  ASSERT_EQ(calls.size(), 1u);
  const StartCall& c = calls[0];
  EXPECT_TRUE(c.prompt_was_accepted);
  // The new process is started while the old window is still open, so a failed start can leave the
  // user with a working window.
  EXPECT_TRUE(c.window_was_visible);
  EXPECT_EQ(c.program, QCoreApplication::applicationFilePath().toStdString());
  EXPECT_TRUE(c.arguments.empty());
  // The one extra variable carries this process's id. The successor reads it and waits for that
  // process to end, as the last test here shows.
  ASSERT_EQ(c.env.size(), 1u);
  EXPECT_EQ(c.env[0].first, vorlix::platform::RESTARTED_FROM_VARIABLE);
  EXPECT_EQ(c.env[0].second, std::to_string(::getpid()));
  EXPECT_EQ(hint_request(), 1u);
  // Asks the window to quit for real when it is closed; it is set only once the start has
  // succeeded.
  EXPECT_TRUE(w->_force_quit);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(RestartTest, AFailedStartLeavesTheWindowOpenWithTheRequestSet) {
  start_ok = false;
  ::testing::internal::CaptureStdout();
  _restart_app(w.get());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_NE(out.find("[TOUR] Could not restart: no such program"), std::string::npos) << out;
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->_force_quit);
  // The request is written before the start is tried and is not taken back, so it is there for the
  // next start, however that comes about.
  EXPECT_EQ(hint_request(), 1u);
}

TEST_F(RestartTest, ARegistryThatCannotBeWrittenDoesNotStopTheRestart) {
  // Inside a folder of the test's own: the store's lock file is made beside the store.
  const fs::path base = fresh_dir("registry");
  const fs::path d = base / "store";
  // A folder at the store's own path makes opening it as a file fail, whatever rights the test
  // runs with.
  fs::create_directories(d);
  ::setenv("VORLIX_REGISTRY_FILE", d.c_str(), 1);  // a folder where the store file should be
  _restart_app(w.get());
  // The hint request is lost in this case, but that is no reason to keep the user from the
  // restart.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_FALSE(w->isVisible());
  fs::remove_all(base);
}

// --- The follow-up ---

// The cables the first run set up work at once: after the notes no restart is asked for, the
// window's engine-start hint follows from the event loop. A tour replayed after the cable went
// shows no notes that name it, only the hint.
TEST_F(RestartTest, RoutingNotesThenTheEngineHintWithoutARestart) {
  using vorlix::vorlix_gui_qt::MainWindow;
  // Notes that appear, notes that throw, and no cable at all. In each case the hint has to follow
  // exactly once.
  const struct {
    const char* name;
    bool fail;
    bool cable;  // the sound server has the method's cable
  } cases[] = {{"notes shown", false, true}, {"notes failing", true, true}, {"cable gone", false, false}};
  using vorlix::vorlix_gui_qt::MainWindowTestAccess;
  // A reference into the window, so assigning to it changes what the window itself sees. The old
  // value is put back after the loop.
  bool& base_ok = MainWindowTestAccess::base_ok(*w);
  const bool had_cable = base_ok;
  for (const auto& c : cases) {
    base_ok = c.cable;
    bool post_returned = false;
    int notes = 0;
    QElapsedTimer since_notes;
    detail::routing_notes() = [&](QWidget* parent) {
      ++notes;
      EXPECT_EQ(parent, w.get());
      // Started before the throw, so the wait is measured from the notes in the failing case too.
      since_notes.start();
      if (c.fail) throw std::runtime_error("no sheet");
    };
    int hints = 0;
    std::unique_ptr<QWidget> hint;
    // The factory hands out a plain pointer and the unique_ptr keeps the ownership, so the test
    // decides when the hint is destroyed.
    MainWindow::engine_start_hint_factory = [&](MainWindow* window) -> QWidget* {
      ++hints;
      // The hint must come from the event loop after _post_tour() has returned, not from within
      // it.
      EXPECT_TRUE(post_returned) << c.name;
      // A minimum only: the hint may come later on a busy machine, but not right on top of the
      // notes.
      EXPECT_GE(since_notes.elapsed(), 380) << c.name;
      hint = std::make_unique<QWidget>(window);
      return hint.get();
    };
    bool modal = false;
    // Not expected to run. Should a modal dialog open after all, it is recorded and rejected, so
    // the test fails instead of hanging.
    when_modal([&](QDialog* d) {
      modal = true;
      d->reject();
    });
    ::testing::internal::CaptureStdout();
    // The notes hook, which normally starts this timer, is not called without the cable, and
    // elapsed() needs a started timer.
    if (!c.cable) since_notes.start();  // the hint's wait counts from the tour's end then
    _post_tour(w.get());
    post_returned = true;
    EXPECT_EQ(notes, c.cable ? 1 : 0) << c.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return hints == 1; }, 3000)) << c.name;
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Compared with c.fail, so the message must appear when the notes throw and must be absent in
    // the other two cases.
    EXPECT_EQ(out.find("[TOUR] Could not show audio routing dialog: no sheet") != std::string::npos, c.fail)
        << c.name << ": " << out;
    EXPECT_FALSE(modal) << c.name << ": no restart prompt";
    EXPECT_TRUE(calls.empty()) << c.name << ": no restart";
    // The function refers to variables of this loop pass, so it must not outlive them.
    MainWindow::engine_start_hint_factory = nullptr;
    hint.reset();  // the window's guarded pointer empties: the next case may show one
  }
  base_ok = had_cable;
}

// --- The hand-over to the successor ---

TEST(RestartHandOver, TheSuccessorWaitsOnlyForALivingInstanceOfThisProgram) {
  using namespace std::chrono_literals;
  const char* var = vorlix::platform::RESTARTED_FROM_VARIABLE;
  // Not this program (init), or not a process id at all: no wait; the variable goes either way.
  for (const char* value : {"1", "12abc", ""}) {
    ::setenv(var, value, 1);
    QElapsedTimer t;
    t.start();
    // The limit of 5 s is far above the 1 s allowed below, so a wait that should not happen shows
    // clearly. "12abc" must be refused as a whole, not read as process 12.
    vorlix::platform::wait_for_restarted_predecessor(5s);
    EXPECT_LT(t.elapsed(), 1000) << value;
    // A variable left set would be inherited by any process this one starts, which would then wait
    // for a predecessor that is not its own.
    EXPECT_EQ(std::getenv(var), nullptr) << value;
  }

  // This program, run as the program for about 1.5 s: waited for until it has gone.
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Set only in the child's environment, so this test process is not affected.
  env.insert(QStringLiteral("VORLIX_TOUR_AS_PROGRAM"), QStringLiteral("1"));
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(other.waitForStarted(5000));
  const auto pid = static_cast<pid_t>(other.processId());
  // The child is polled until it is recognised as this program; a wait started earlier could
  // return at once and prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([pid] { return vorlix::platform::is_own_program(pid); }, 3000));
  // The child still has more than a second to run, so a limit of 100 ms passes first and the
  // result is false.
  EXPECT_FALSE(vorlix::platform::wait_for_own_program_end(pid, 100ms));
  ::setenv(var, std::to_string(pid).c_str(), 1);
  // Once it ends it stays a zombie until reaped below, which counts as ended.
  vorlix::platform::wait_for_restarted_predecessor(10s);
  // Returning is not enough, since the wait also ends at its limit; this shows that the child
  // really has gone.
  EXPECT_FALSE(vorlix::platform::is_own_program(pid));
  EXPECT_EQ(std::getenv(var), nullptr);
  EXPECT_TRUE(other.waitForFinished(5000));
}
