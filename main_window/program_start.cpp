#include "main_window/program_start.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "app/resources.h"
#include "common/json_file.h"
#include "common/private_files.h"
#include "common/truthy.h"
#include "kit/popup_kit.h"
#include "main_window/console/backup_import.h"
#include "main_window/console/unusable_settings.h"
#include "main_window/glass/dialog_fit_filter.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/process.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "common/print_line.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitleFontFile = "fonts/Orbitron-Medium.ttf";
constexpr const char* kFallbackTitleFont = "Segoe UI";
// A process id file holds a few digits; anything much longer is not one.
constexpr std::uintmax_t kMaxPidFileBytes = 64;

// The process id in a small regular file, or nothing (missing, a folder, too long, not a
// number, 0).
std::optional<long long> read_pid_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxPidFileBytes) return std::nullopt;
  auto text = common::read_file(file);
  if (!text || text->size() > kMaxPidFileBytes) return std::nullopt;
  auto pid = platform::parse_pid(*text);
  if (!pid) return std::nullopt;
  return static_cast<long long>(*pid);
}

void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

void write_marker(const fs::path& appdir, const char* name) {
  std::string error;
  if (!common::write_file_atomic(appdir / name, "shown", &error))
    throw std::runtime_error("cannot write " + (appdir / name).string() + ": " + error);
}

// A failure that ends the start: appended to the crash log, then shown when an application
// object exists.
int fail_start(const std::string& text, StartHooks* hooks) {
  common::print_error_line("Vorlix could not start: " + text);
  try {
    const int fd = common::open_private_file(_crash_log(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
      const std::time_t now = std::time(nullptr);
      char stamp[32] = {};
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
      const std::string block = std::string("STARTUP FAILURE ") + stamp + "\n" + common::visible_text(text) + "\n";
      // The whole block in one write; a failure here is lost, as the start fails anyway.
      [[maybe_unused]] const ssize_t wrote = ::write(fd, block.data(), block.size());
      ::close(fd);
    }
  } catch (...) {
  }
  if (qApp && hooks) {
    try {
      const QString message = QStringLiteral("Vorlix could not start:\n\n") + QString::fromStdString(text);
      if (hooks->critical)
        hooks->critical(QStringLiteral("Error"), message);
      else
        show_critical_dialog(nullptr, QStringLiteral("Error"), message, true);
    } catch (...) {
    }
  }
  return 1;
}

void fill_defaults(StartHooks& h) {
  if (!h.ask)
    h.ask = [](const QString& title, const QString& message) { return show_question_dialog(nullptr, title, message); };
  if (!h.critical)
    h.critical = [](const QString& title, const QString& message) {
      show_critical_dialog(nullptr, title, message, true);
    };
  if (!h.kill_instance) h.kill_instance = [](long long pid) { return kill_instance_by_pid(pid); };
  if (!h.alive)
    h.alive = [](long long pid) { return pid > 0 && pid <= INT_MAX && platform::pid_alive(static_cast<pid_t>(pid)); };
  if (!h.wait) h.wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  if (!h.exec) h.exec = [](MainWindow&) { return QApplication::exec(); };
}

// Another instance holds the guard. Gives the exit code when this start ends here, nothing
// when it goes on (the other instance was closed).
std::optional<int> resolve_second_start(const fs::path& lock_file, StartHooks& h) {
  const fs::path flag = runtime_file("vorlix_dialog.flag");

  // Another second start may be asking the user already: then leave without a word. Its id
  // counts only while it is this program of this user, so a reused id does not lock us out.
  try {
    std::error_code ec;
    if (fs::exists(flag, ec) || fs::is_symlink(flag, ec)) {
      const auto asking = read_pid_file(flag);
      if (asking && platform::is_own_program(static_cast<pid_t>(*asking))) return 0;
      remove_quietly(flag);
    }
  } catch (...) {
    remove_quietly(flag);
  }
  try {
    common::write_file_atomic(flag, std::to_string(::getpid()));
  } catch (...) {
  }

  std::optional<long long> running;
  try {
    running = read_pid_file(lock_file);
  } catch (...) {
    running.reset();
  }
  const QString id_text = running ? QStringLiteral(" (PID: %1)").arg(*running) : QString();

  bool yes = false;
  try {
    yes = h.ask(QStringLiteral("Vorlix Already Running"),
                QStringLiteral("Vorlix is already running") + id_text +
                    QStringLiteral(".\n\nWould you like to force close the existing instance and start a new one?"
                                   "\n\nNote: This will terminate the other instance immediately."));
  } catch (...) {
    remove_quietly(flag);
    throw;
  }
  remove_quietly(flag);
  if (!yes) return 1;
  if (!running) return 1;

  try {
    if (!h.kill_instance(*running)) {
      h.critical(QStringLiteral("Failed"), QStringLiteral("Could not terminate the existing instance."));
      return 1;
    }
    remove_quietly(lock_file);
    h.wait(1.0);
    if (h.alive(*running)) {
      h.critical(QStringLiteral("Error"), QStringLiteral("Process still running after termination attempt."));
      return 1;
    }
  } catch (const std::exception& e) {
    h.critical(QStringLiteral("Error"), QStringLiteral("Error terminating process:\n\n") + QString::fromUtf8(e.what()));
    return 1;
  }
  // The closed instance's guard died with it: take it over, so that this instance writes
  // its id into the lock file and a later second start can name it. Should another start
  // have taken the guard meanwhile, this one goes on without it.
  try {
    check_single_instance();
  } catch (...) {
  }
  return std::nullopt;
}

void setup_skipped(const char* step, const char* why) {
  common::print_line(std::string("[SETUP] ") + step + " skipped: " + why);
}

StepEnd run_first_run_chain(MainWindow& window, StartHooks& h) {
  const fs::path& appdir = APPDIR();
  const FirstRunSteps& s = h.steps;
  // The missing welcome flag, as it was before the welcome screen ran, is one sign of a
  // fresh install.
  const bool show_welcome = s.check_welcome_shown && !s.check_welcome_shown(appdir);
  const bool fresh_install = show_welcome || !check_vb_setup_shown(appdir);

  if (show_welcome && s.show_welcome_dialog)
    if (auto end = s.show_welcome_dialog(appdir)) return end;

  if (s.check_agreements_accepted && s.show_eula_privacy_accept_dialog && !s.check_agreements_accepted(appdir))
    if (auto end = s.show_eula_privacy_accept_dialog(appdir, fresh_install)) return end;

  if (fresh_install && s.check_setup_video_shown && s.show_setup_video_dialog) {
    try {
      if (!s.check_setup_video_shown(appdir))
        if (auto end = s.show_setup_video_dialog(appdir)) return end;
    } catch (const std::exception& e) {
      setup_skipped("Setup video", e.what());
    } catch (...) {
      setup_skipped("Setup video", "unknown error");
    }
  }

  // Offered on every start until it has run once, fresh install or not.
  if (s.show_keyboard_selection_dialog && !marker_exists(appdir, ".keyboard_setup_shown")) {
    if (auto end = s.show_keyboard_selection_dialog(appdir)) return end;
    write_marker(appdir, ".keyboard_setup_shown");
  }

  // Offered once: the marker is written even when the setup failed.
  if (fresh_install && s.run_first_run_audio_setup && !marker_exists(appdir, ".audio_setup_shown")) {
    StepEnd end;
    try {
      end = s.run_first_run_audio_setup(window);
    } catch (const std::exception& e) {
      setup_skipped("Audio setup", e.what());
    } catch (...) {
      setup_skipped("Audio setup", "unknown error");
    }
    try {
      write_marker(appdir, ".audio_setup_shown");
    } catch (...) {
    }
    if (end) return end;
  }

  if (s.show_vb_audio_setup_dialog && !check_vb_setup_shown(appdir))
    if (auto end = s.show_vb_audio_setup_dialog(appdir, fresh_install)) return end;
  return std::nullopt;
}

void show_window(MainWindow& window, bool minimized_requested) {
  // Without a tray on the desktop the icon could not be seen: the window is shown instead.
  if (common::truthy(window.cfg->get("start_in_tray", false)) && window._tray_usable()) {
    window._hide_to_tray();
  } else if (minimized_requested || common::truthy(window.cfg->get("start_minimized", false))) {
    window.showMinimized();
  } else {
    window.show();
  }
}

void start_timers(MainWindow& window, StartHooks& h) {
  MainWindow* w = &window;
  auto later = [&](int ms, std::function<void()> action) {
    if (h.single_shot)
      h.single_shot(ms, std::move(action));
    else
      QTimer::singleShot(ms, w, std::move(action));
  };
  later(100, [w] { w->_post_init(); });
  later(1200, [w] { w->_check_audio_device_restore(); });
  const fs::path appdir = APPDIR();
  if (!check_tour_shown(appdir)) {
    auto tour = h.start_gui_tour;
    later(800, [w, appdir, tour] {
      if (tour) tour(*w, appdir);
    });
  } else if (take_engine_hint_request()) {
    later(500, [w] { w->_show_engine_start_hint(); });
  }
  if (common::truthy(window.cfg->get("overlay_enabled", false))) later(200, [w] { w->_create_overlay(); });
}

int run_steps(const QStringList& arguments, const InstanceCheck& guard, StartHooks& hooks) {
  if (!guard.can_run) {
    if (auto end = resolve_second_start(guard.lock_file, hooks)) return *end;
  }
  QApplication::setStyle(QStringLiteral("Fusion"));
  const bool minimized_requested = arguments.mid(1).contains(QStringLiteral("--minimized"));
  load_title_font();

  // An import that a killed run left halfway is settled before anything reads the data.
  std::optional<backup_archive::ImportRecovery> recovered;
  try {
    recovered = backup_archive::recover_interrupted_import(APPDIR());
  } catch (...) {
  }
  // So are settings files that no reader could take; the window says so once it is shown.
  std::vector<std::string> set_aside;
  try {
    set_aside = unusable_settings::keep_aside(APPDIR());
  } catch (...) {
  }
  // Lives until the process ends: never destroyed, so nothing that outlives the event loop
  // (timers, the tray, the exit handlers) finds it gone.
  auto* window = new MainWindow();
  if (hooks.window_built) hooks.window_built(*window);
  if (auto end = run_first_run_chain(*window, hooks)) return *end;
  show_window(*window, minimized_requested);
  start_timers(*window, hooks);
  auto after_show = [&hooks, window](std::function<void()> report) {
    if (hooks.single_shot)
      hooks.single_shot(150, std::move(report));
    else
      QTimer::singleShot(150, window, std::move(report));
  };
  if (!set_aside.empty())
    after_show([window, set_aside] {
      for (const std::string& line : set_aside) window->console_log(QString::fromStdString(line));
    });
  if (recovered)
    after_show([window, r = *recovered] {
      window->_report_import_recovery(r.completed, r.trouble, r.damaged, r.journal_kept);
    });
  const int code = hooks.exec(*window);
  // A backup import still running leaves the data folder whole before the program ends.
  wait_for_file_work();
  window->_settle_held_lifetime_stats();
  return code;
}

}  // namespace

QString load_title_font() {
  QString family = QString::fromLatin1(kFallbackTitleFont);
  try {
    const QString path = resource_path(QString::fromLatin1(kTitleFontFile));
    std::error_code ec;
    if (fs::is_regular_file(path.toStdString(), ec)) {
      const int id = QFontDatabase::addApplicationFont(path);
      if (id != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty() && !families.front().isEmpty()) family = families.front();
      }
    }
  } catch (...) {
    family = QString::fromLatin1(kFallbackTitleFont);
  }
  TITLE_FONT = family;
  popup_kit::TITLE_FONT = family;
  return family;
}

bool take_engine_hint_request() {
  try {
    namespace reg = platform::registry;
    auto key = reg::open_key("SOFTWARE\\Vorlix");
    if (!key) return false;
    auto value = key->query_value("ShowEngineHintOnStart");
    if (!value || value.value.type() != reg::ValueType::REG_DWORD || value.value.as_number() != 1u) return false;
    return key->set_value("ShowEngineHintOnStart", reg::Value::dword(0)).ok();
  } catch (...) {
    return false;
  }
}

int run_start(const QStringList& arguments, const InstanceCheck& guard, StartHooks& hooks) {
  fill_defaults(hooks);
  try {
    return run_steps(arguments, guard, hooks);
  } catch (const std::exception& e) {
    return fail_start(e.what(), &hooks);
  } catch (...) {
    return fail_start("unknown error", &hooks);
  }
}

void name_application() { QCoreApplication::setApplicationName(QString::fromLatin1(APP_NAME)); }

int main(int argc, char** argv, StartHooks hooks) {
  try {
    // After a self-restart the old instance still holds the guard for a moment: wait for it
    // to end rather than count as a second instance.
    platform::wait_for_restarted_predecessor();
    const InstanceCheck guard = check_single_instance();
    QApplication app(argc, argv);
    name_application();
    auto* fit = new detail::DialogFitFilter(&app);
    fit->setObjectName(QStringLiteral("_dialog_fit"));  // the application keeps it as its child
    app.installEventFilter(fit);
    return run_start(app.arguments(), guard, hooks);
  } catch (const std::exception& e) {
    return fail_start(e.what(), nullptr);
  } catch (...) {
    return fail_start("unknown error", nullptr);
  }
}

}  // namespace vorlix::vorlix_gui_qt
