// From exec to the first mapped window, on the X display of $DISPLAY (the test environment's
// virtual display): the real program for a returning user (its main window comes up at once)
// and for a first start (the welcome screen comes first), each start with a fresh runtime
// folder. Beside them, the same measure for this benchmark program started as a bare Qt
// window (it links the same libraries, so the gap is what our own start costs). The time is
// taken from just before the fork to the MapNotify of a window whose _NET_WM_PID is the
// child's; the child is then killed. Aims: under 0.5 s on a loaded machine, under 0.3 s on a
// quiet one.
//
//   source /tmp/<env>/env.sh && bench_first_window
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "bench/bench_support.h"
#include "bench/returning_user.h"

// Xlib last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

using vorlix::bench::Clock;

std::string self_exe() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// The program of this build.
std::string program() { return VORLIX_PROGRAM; }

std::string temp_dir(const char* name) {
  std::string tmpl = std::string("/tmp/vorlix_bench_") + name + "_XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  return tmpl;
}

// A returning user's APPDATA (and, with `welcome`, one who has not seen the welcome screen).
std::string data_folder(bool welcome) {
  const fs::path root = temp_dir("first_window_data");
  vorlix::bench::prepare_returning_user(root, true, welcome);
  return root.string();
}

// The pid a window (or one of its children, under a window manager's frame) names.
std::optional<long> window_pid(Display* d, Window w, Atom pid_atom, int depth = 0) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* prop = nullptr;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &prop) == Success &&
      prop) {
    const long pid = n == 1 ? static_cast<long>(*reinterpret_cast<unsigned long*>(prop)) : -1;
    XFree(prop);
    if (pid > 0) return pid;
  }
  if (depth > 1) return std::nullopt;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<long> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = window_pid(d, children[i], pid_atom, depth + 1);
  if (children) XFree(children);
  return found;
}

// Starts `argv` with `env` added and waits for its first mapped window: the seconds from the
// fork to the MapNotify. The child is killed afterwards.
double time_to_first_window(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) throw std::runtime_error("no X display (source the test environment's env.sh)");
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, True);

  const auto t0 = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::optional<double> seconds;
  const auto deadline = t0 + std::chrono::seconds(20);
  while (!seconds && Clock::now() < deadline) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != MapNotify) continue;
      const double at = std::chrono::duration<double>(Clock::now() - t0).count();
      if (window_pid(d, ev.xmap.window, pid_atom) == static_cast<long>(child)) {
        seconds = at;
        break;
      }
    }
    if (seconds) break;
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&pfd, 1, 5);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) break;  // ended without a window
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  XCloseDisplay(d);
  if (!seconds) throw std::runtime_error("no window of " + argv[0] + " was mapped");
  return *seconds;
}

void run_starts(benchmark::State& state, const std::vector<std::string>& argv, const std::string& data) {
  std::vector<double> ms;
  for (auto _ : state) {
    const std::string runtime = temp_dir("first_window_runtime");
    ::chmod(runtime.c_str(), 0700);
    std::vector<std::string> env{"APPDATA=" + data, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + data + "/config"};
    double s = 0;
    try {
      s = time_to_first_window(argv, env);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    state.SetIterationTime(s);
    ms.push_back(1000 * s);
    std::error_code ec;
    fs::remove_all(runtime, ec);
  }
  if (!ms.empty()) vorlix::bench::report_p50_p99(state, ms, "ms");
  std::error_code ec;
  fs::remove_all(data, ec);  // the run's own folder
}

void BM_program_main_window(benchmark::State& state) { run_starts(state, {program()}, data_folder(false)); }
void BM_program_welcome_screen(benchmark::State& state) { run_starts(state, {program()}, data_folder(true)); }
void BM_reference_bare_qt_window(benchmark::State& state) {
  run_starts(state, {self_exe(), "--bare-window"}, data_folder(false));
}

// The reference child: a plain window, as small a Qt start as there is.
int bare_window(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(1400, 1000);
  w.setWindowTitle(QStringLiteral("bare"));
  w.show();
  return QApplication::exec();
}

}  // namespace

BENCHMARK(BM_program_main_window)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_program_welcome_screen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_reference_bare_qt_window)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bare_window(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
