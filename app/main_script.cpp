#include "app/main_script.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <portaudio.h>

#include "common/clock.h"
#include "engine/vorlix_engine_embeddable.h"
#include "platform/app_data_dir.h"
#include "platform/fault_handler.h"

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
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create the folder " + dir.string() + ": " + ec.message());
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

void load_main_script() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The signal-processing libraries in use (libsoxr) compile nothing at run time and keep
    // no cache on disk, so no environment needs to be set for them.

    // Crash log, recreated empty at every start, and the fatal-fault handler writing into
    // it: both in place before anything else is loaded.
    const fs::path& crash = _crash_log();
    create_folder(crash.parent_path());
    int fd = ::open(crash.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + crash.string() + ": " + std::strerror(errno));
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
