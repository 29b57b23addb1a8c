// The engine log line and the crash log engine_crash.log.
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/private_files.h"
#include "common/threads.h"
#include "engine/engine_state.h"
#include "platform/fault_handler.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {
thread_local bool t_quiet_log = false;
}  // namespace

QuietLog::QuietLog() : was_(t_quiet_log) { t_quiet_log = true; }
QuietLog::~QuietLog() { t_quiet_log = was_; }

void _elog(std::string_view msg) {
  if (t_quiet_log) return;
  if (auto cb = state().log_callback.get()) {
    try {
      (*cb)(std::string(msg));
    } catch (...) {
      // A failing receiver loses the line without a trace.
    }
    return;
  }
  print_line(msg);
}

namespace detail {

namespace {

std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Text files of the crash log use CR LF line ends: every line feed written becomes CR LF.
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string current_stack() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  std::string out;
  char** names = ::backtrace_symbols(frames, n);
  for (int i = 0; i < n; ++i) {
    out += "  ";
    if (names && names[i]) {
      out += names[i];
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      out += buf;
    }
    out += '\n';
  }
  std::free(names);
  if (out.empty()) out = "  (no stack available)\n";
  return out;
}

void write_crash_block(std::string_view location, std::string_view type_name, std::string_view message,
                       std::string_view trace) {
  try {
    if (!state().loaded.load(std::memory_order_acquire)) return;
    std::string block = "\n";
    block += std::string(60, '=');
    block += "\n";
    // The error's words may come from outside (a file's name, a device's): each line of the
    // block keeps to the program's line rule, so that none of them starts a block of its own.
    block += "CRASH at ";
    block += common::visible_text(location);
    block += " \xE2\x80\x94 ";  // space, em dash, space
    block += local_time_text();
    block += "\n";
    block += "Exception: ";
    block += common::visible_text(type_name);
    block += ": ";
    block += common::visible_text(message);
    block += "\n";
    std::string_view stack = trace;
    const std::string own_stack = trace.empty() ? current_stack() : std::string();
    if (trace.empty()) stack = own_stack;
    while (!stack.empty()) {  // a trace is several lines on purpose: each is kept, and kept whole
      const std::size_t end = stack.find('\n');
      block += common::visible_text(stack.substr(0, end));
      block += '\n';
      if (end == std::string_view::npos) break;
      stack.remove_prefix(end + 1);
    }
    std::string bytes = with_crlf(block);

    int fd = common::open_private_file(state().folders.crash_log, O_WRONLY | O_APPEND);
    if (fd < 0) return;
    write_all(fd, bytes);  // one write for the whole block where the system allows
    ::close(fd);
  } catch (...) {
    // The block is lost; the caller goes on.
  }
}

void open_crash_log_and_install_handlers(const Folders& f) {
  int fd = common::open_private_file(f.crash_log, O_WRONLY | O_APPEND);
  if (fd < 0) {
    throw EngineLoadError("cannot open " + f.crash_log.string() + ": " + std::strerror(errno));
  }
  state()._engine_crash_log = fd;
  // An error that ends any background thread of the process becomes a CRASH block.
  common::set_thread_error_handler(
      [](const std::string& thread_name, const std::string& type, const std::string& message) {
        write_crash_block("thread:" + thread_name, type, message);
        print_line("[ENGINE] Unhandled thread exception in " + thread_name + ": " + message);
      });
}

}  // namespace detail

void _engine_log_crash(std::string_view location, std::exception_ptr exc) {
  try {
    std::string type = "unknown";
    std::string message;
    if (exc) {
      try {
        std::rethrow_exception(exc);
      } catch (...) {
        type = common::current_exception_type_name();
        message = common::current_exception_message();
      }
    }
    detail::write_crash_block(location, type, message);
  } catch (...) {
  }
}

}  // namespace vorlix::vorlix_engine_embeddable

namespace vorlix::vorlix_engine_embeddable::detail {
// From now on a fatal fault's report goes to the engine's crash log instead of the target set
// before (the program's own crash.log). A handler that cannot be installed leaves the engine
// usable without it.
void point_fault_report_at_crash_log(int fd) { platform::fault_handler::enable(fd); }
}  // namespace vorlix::vorlix_engine_embeddable::detail
