// The program: prepares the start-up names, then runs the start from the single-instance
// guard to the event loop.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <QtGlobal>
#include <QString>

#include "app/command_line.h"
#include "app/main_script.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "dialogs/first_run/quick_start_guide_qt.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "dialogs/first_run/welcome_dialog.h"
#include "main_window/program_start.h"
#include "platform/fault_handler.h"
#include "platform/virtual_cables.h"
#include "common/print_line.h"

namespace {

// A display that is named but cannot be reached ends Qt's start with a fatal message and an
// abort: the program says why instead, and ends with status 1.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QLatin1String("Qt platform plugin"))) {
    vorlix::common::write_lines(stderr, vorlix::vorlix_gui_qt::unreachable_display_text());
    std::_Exit(1);
  }
  // Qt's own words (a file's or a font's name among them) keep to the program's line rule.
  const QString line = qFormatLogMessage(type, context, text);
  if (!line.isNull()) vorlix::common::print_error_line(line);
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // The environment is set here, before any thread runs: the engine's load initialises the
  // audio library on a thread of its own, whose sound-server and ALSA code reads the
  // environment, and a variable added meanwhile moves the environment's array under that
  // reader (a crash at start, now and then). Qt reads this one when its application is made.
  ::setenv("QT_LOGGING_RULES", "qt.qpa.screen=false", 1);
  // A fatal fault before the crash log is made (the start's own code, a library's start-up
  // thread) is reported on standard error, with every thread's stack; the start moves the
  // reports into the crash log as soon as it has one.
  vorlix::platform::fault_handler::enable(STDERR_FILENO);
  // --help, --version and mistyped options end here, before any file or window is made.
  if (const auto code = vorlix::vorlix_gui_qt::handle_command_line(argc, argv)) return *code;
  // The cable setup's way back, before any window or sound: "vorlix --remove-cables".
  if (argc == 2 && std::string_view(argv[1]) == "--remove-cables")
    return vorlix::platform::virtual_cables::remove_cables_command(stdout, stderr);
  // Without a display there is no window to open: a sentence and status 1, before anything starts.
  {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto why = vorlix::vorlix_gui_qt::missing_display(args, [](const char* name) { return std::getenv(name); })) {
      vorlix::common::write_lines(stderr, *why);
      return 1;
    }
  }
  qInstallMessageHandler(on_qt_message);
  try {
    vorlix::vorlix_gui_qt::load_main_script();
  } catch (const std::exception& e) {
    return vorlix::vorlix_gui_qt::report_start_failure(argc, argv, e);
  } catch (...) {
    return vorlix::vorlix_gui_qt::report_start_failure(argc, argv, std::runtime_error("unknown error"));
  }
  // The first-run screens and the guided tour join the start here as they are written.
  vorlix::vorlix_gui_qt::StartHooks hooks;
  vorlix::setup_video_card::join_first_run_chain(hooks.steps);
  hooks.steps.check_welcome_shown = vorlix::welcome_dialog::check_welcome_shown;
  hooks.steps.show_welcome_dialog = [](const std::filesystem::path& appdir) -> vorlix::vorlix_gui_qt::StepEnd {
    vorlix::welcome_dialog::show_welcome_dialog(appdir);
    return std::nullopt;
  };
  namespace gate = vorlix::eula_privacy_accept_dialog;
  hooks.steps.check_agreements_accepted = gate::check_agreements_accepted;
  hooks.steps.show_eula_privacy_accept_dialog = [](const std::filesystem::path& appdir, bool first_run) {
    return gate::show_eula_privacy_accept_dialog(appdir, nullptr, first_run);
  };
  vorlix::vorlix_gui_qt::join_gui_tour(hooks);
  hooks.steps.show_vb_audio_setup_dialog = [](const std::filesystem::path& appdir, bool first_run) {
    vorlix::vb_audio_setup_dialog::show_vb_audio_setup_dialog(appdir, nullptr, first_run);
    return vorlix::vorlix_gui_qt::StepEnd();
  };
  hooks.steps.show_keyboard_selection_dialog = [](const std::filesystem::path& appdir) -> vorlix::vorlix_gui_qt::StepEnd {
    // However the step ends, the start goes on (and marks the step as shown).
    try {
      vorlix::quick_start_guide_qt::show_keyboard_selection_dialog(appdir);
    } catch (const std::exception& e) {
      vorlix::common::print_line(std::string("[KEYBOARD SETUP] ") + e.what());
    } catch (...) {
      vorlix::common::print_line("[KEYBOARD SETUP] unknown error");
    }
    return std::nullopt;
  };
  // A failure escaping the audio pages is reported by the chain, which goes on.
  hooks.steps.run_first_run_audio_setup = [](vorlix::host::AudioSetupHost& window) {
    vorlix::audio_setup_wizard::run_first_run_audio_setup(window);
    return vorlix::vorlix_gui_qt::StepEnd();
  };
  return vorlix::vorlix_gui_qt::main(argc, argv, std::move(hooks));
}
