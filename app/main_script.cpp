#include "app/main_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <portaudio.h>

#include <QApplication>
#include <QMessageBox>

#include "common/clock.h"
#include "common/private_files.h"
#include "engine/vorlix_engine_embeddable.h"
#include "platform/app_data_dir.h"
#include "platform/fault_handler.h"
#include "common/print_line.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

namespace {

fs::path data_folder_or_throw() {
  auto dir = platform::app_data_dir();
  if (!dir) throw std::runtime_error("no data folder: neither APPDATA, XDG_DATA_HOME nor a home folder is set");
  return *dir;
}

void create_folder(const fs::path& dir) {
  std::error_code ec;
  common::create_private_folders(dir, ec);
  if (ec) throw DataFolderError(dir, ec.message());
}

std::atomic<double> launch_t{0.0};
int crash_log_fd = -1;  // open for the life of the process

}  // namespace

const fs::path& APPDIR() {
  static const fs::path dir = [] {
    fs::path d = data_folder_or_throw();
    create_folder(d);
    return d;
  }();
  return dir;
}

const fs::path& CFG_FILE() {
  static const fs::path file = APPDIR() / "config.json";
  return file;
}

const fs::path& _crash_log() {
  static const fs::path file = data_folder_or_throw() / "crash.log";
  return file;
}

namespace detail {
double LAUNCH_T() { return launch_t.load(); }

std::vector<QDialog*>& OPEN_POPUPS() {
  static auto* list = new std::vector<QDialog*>();
  return *list;
}
}  // namespace detail

DataFolderError::DataFolderError(fs::path folder_, const std::string& reason_)
    : std::runtime_error("cannot write to the folder " + folder_.string() + ": " + reason_),
      folder(std::move(folder_)),
      reason(reason_) {}

std::string start_failure_text(const std::exception& e) {
  if (const auto* d = dynamic_cast<const DataFolderError*>(&e))
    return "Vorlix cannot write to its data folder:\n\n" + common::visible_text(d->folder.string()) + "\n(" +
           common::visible_text(d->reason) +
           ")\n\nVorlix keeps its settings and recordings there and cannot start without it. Make the folder "
           "writable (check its owner and permissions, remount its disk read-write or free space on it), or set "
           "XDG_DATA_HOME to a folder you can write, then start Vorlix again.";
  return std::string("Vorlix could not start:\n\n") + common::visible_text(std::string_view(e.what()));
}

int report_start_failure(int argc, char** argv, const std::exception& e) {
  const std::string text = start_failure_text(e);
  common::write_lines(stderr, text + "\n");
  // Without any display the message box could not be made (the toolkit would abort), and on
  // a platform that shows nothing nobody could close it.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string qpa = platform ? platform : "";
  if (qpa.rfind("offscreen", 0) == 0 || qpa.rfind("minimal", 0) == 0) return 1;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && qpa.empty()) return 1;
  try {
    std::optional<QApplication> app;
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vorlix could not start"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  } catch (...) {
  }
  return 1;
}

void load_main_script() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The signal-processing libraries in use (libsoxr) compile nothing at run time and keep
    // no cache on disk, so no environment needs to be set for them.

    // Crash log, recreated empty at every start, and the fatal-fault handler writing into
    // it: both in place before anything else is loaded.
    const fs::path& crash = _crash_log();
    create_folder(crash.parent_path());
    int fd = common::open_private_file(crash, O_WRONLY | O_TRUNC);
    if (fd < 0) throw DataFolderError(crash.parent_path(), "cannot create " + crash.filename().string() + ": " +
                                                             std::strerror(errno));
    crash_log_fd = fd;
    std::string error;
    if (!platform::fault_handler::enable(crash_log_fd, &error))
      throw std::runtime_error("cannot install the fatal-fault handler: " + error);

    // The engine is linked in, so it cannot be missing; an error of its own loading (no
    // data folder, a crash log that cannot be opened) ends the start.
    vorlix_engine_embeddable::load_engine();
    ENGINE_AVAILABLE.store(true);
    // The audio I/O library is linked in; it is usable when it reports a version.
    AUDIO_IO_AVAILABLE.store(Pa_GetVersion() > 0);

    APPDIR();
    CFG_FILE();

    launch_t.store(common::monotonic());
  });
}

}  // namespace vorlix::vorlix_gui_qt
