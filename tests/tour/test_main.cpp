// Tour tests run with an application object and with the data and configuration folders in a
// private temporary folder. The unit tests use the offscreen platform; the integration tests
// (the program whose name ends in "_itest") show real windows on the test environment's
// display and are driven by real keys and clicks.
//
// Started with VORLIX_TOUR_AS_PROGRAM set, the test program stands in for the program itself
// (the restart tests start it so, and a self-restart starts it again with no arguments): the
// real program start with the tour joined, no first-run screens, and a report of what it saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <unistd.h>

#include "app/main_script.h"
#include "app/support/private_folders.h"
#include "app/support/run_in_application.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/program_start.h"
#include "platform/process.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "tour/tour_prompt.h"
#include "tour/tour_start.h"

namespace {

namespace gui = vorlix::vorlix_gui_qt;

void report(const std::string& line) {
  const char* file = std::getenv("VORLIX_TOUR_REPORT");
  if (!file) return;
  std::ofstream(file, std::ios::app) << ::getpid() << ' ' << line << std::endl;
}

// The program as the restart tests see it. VORLIX_TOUR_RESTART: restart itself through the
// tour's restart 300 ms after start (once: the successor does not inherit it); otherwise end
// by itself 1.5 s after start.
int run_as_program(int argc, char** argv) {
  const char* from = std::getenv(vorlix::platform::RESTARTED_FROM_VARIABLE);
  const auto predecessor = from ? vorlix::platform::parse_pid(from) : std::nullopt;
  gui::load_main_script();
  gui::StartHooks hooks;
  vorlix::vorlix_gui_qt::join_gui_tour(hooks);
  auto hint = gui::MainWindow::engine_start_hint_factory;
  gui::MainWindow::engine_start_hint_factory = [hint](gui::MainWindow* w) {
    const auto v = vorlix::platform::registry::query_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart");
    report("hint " + std::to_string(v ? v.value.as_number().value_or(99) : 99));
    return hint(w);
  };
  hooks.ask = [](const QString&, const QString&) {
    report("second");
    return false;
  };
  hooks.window_built = [predecessor](gui::MainWindow& w) {
    w.engine_toggle_btn = new gui::EngineToggleSwitch(&w);
    w._engine_toggle_label = new QLabel(QStringLiteral("Off"), &w);
    report("args " + std::to_string(QCoreApplication::arguments().size() - 1));
    report(std::string("started ") +
           (predecessor ? (vorlix::platform::pid_alive(*predecessor) ? "after-alive" : "after-gone") : "fresh"));
  };
  hooks.exec = [](gui::MainWindow& w) {
    if (std::getenv("VORLIX_TOUR_RESTART")) {
      ::unsetenv("VORLIX_TOUR_RESTART");
      QTimer::singleShot(300, &w, [&w] {
        report("restarting");
        vorlix::gui_tour::_restart_app(&w);
      });
    } else {
      QTimer::singleShot(1500, qApp, [] { QApplication::quit(); });
    }
    const int rc = QApplication::exec();
    report("exit");
    return rc;
  };
  return gui::main(argc, argv, std::move(hooks));
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("VORLIX_TOUR_AS_PROGRAM")) return run_as_program(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display: the build lists them where none may be running.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const auto root = vorlix::testing::use_private_folders("vorlix_tour_test");
  if (!root) return 1;
  const bool on_display = argc > 0 && std::string_view(argv[0]).ends_with("_itest");
  ::setenv("QT_QPA_PLATFORM", on_display ? "xcb" : "offscreen", 1);
  return vorlix::testing::run_in_application(argc, argv, *root);
}
