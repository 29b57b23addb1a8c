// Idle cost of the whole program on the test environment's virtual devices, as a returning user
// has it: the built program is started with a data folder whose first-run screens are all seen
// and whose engine starts with the window; once the engine runs, the CPU time of each of its
// threads is read from /proc/<pid>/task/*/stat over a span (default 30 s) with the window shown,
// then over a span with the window unmapped (what a minimise or the tray leaves: a window that
// cannot be seen). Beside it, in the same run: the engine alone (this process starts it on the
// same devices, with the same audio method, as the program did) and bare PortAudio streams of
// the engine's parameters on those devices with callbacks that only write silence.
//
// Aims: the whole program at most 1.5 x the engine alone; its GUI thread at most 3 % of one core
// with the window shown and at most 0.5 % with it unmapped.
//
//   bash scripts/testenv start /tmp/env && source /tmp/env/env.sh && build/bench/bench_idle_cost
//
// VORLIX_IDLE_SECONDS changes the span (default 30); VORLIX_IDLE_PROGRAM names another build of
// the program to measure (an earlier one, for a before and after).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/returning_user.h"
#include "engine/streams/pa_stream.h"

extern char** environ;

namespace engine = vorlix::vorlix_engine_embeddable;
namespace pa = vorlix::pa;
namespace fs = std::filesystem;

namespace {

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

// ---------------------------------------------------------------------------------------------
// CPU time per thread

struct ThreadTicks {
  std::string name;
  unsigned long long ticks = 0;  // user + system, in clock ticks
};

std::map<int, ThreadTicks> read_threads(int pid) {
  std::map<int, ThreadTicks> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(entry.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    ThreadTicks t;
    t.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // After the name: the state is field 3, utime 14 and stime 15.
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    t.ticks = utime + stime;
    out[std::stoi(entry.path().filename().string())] = t;
  }
  return out;
}

struct ThreadCost {
  int tid;
  std::string name;
  double percent;  // of one core
};

struct Span {
  std::vector<ThreadCost> threads;  // most costly first
  double total = 0;
  double of(int tid) const {
    for (const ThreadCost& t : threads)
      if (t.tid == tid) return t.percent;
    return 0;
  }
};

// The CPU each thread of `pid` used over `seconds`, in percent of one core (a thread that ended
// meanwhile is left out; one that began counts from zero).
Span measure(int pid, double seconds) {
  const auto before = read_threads(pid);
  const auto t0 = vorlix::bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = read_threads(pid);
  const double wall = std::chrono::duration<double>(vorlix::bench::Clock::now() - t0).count();
  const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
  Span s;
  for (const auto& [tid, t] : after) {
    auto it = before.find(tid);
    const unsigned long long start = it == before.end() ? 0 : it->second.ticks;
    const double pct = 100.0 * static_cast<double>(t.ticks - std::min(t.ticks, start)) / hz / wall;
    s.threads.push_back({tid, t.name, pct});
    s.total += pct;
  }
  std::sort(s.threads.begin(), s.threads.end(),
            [](const ThreadCost& a, const ThreadCost& b) { return a.percent > b.percent; });
  return s;
}

void print_span(const char* title, const Span& s, int main_tid) {
  std::printf("%s: %.1f %% of one core in all\n", title, s.total);
  int quiet = 0;
  double quiet_sum = 0;
  for (const ThreadCost& t : s.threads) {
    if (t.percent < 0.05) {
      ++quiet;
      quiet_sum += t.percent;
      continue;
    }
    std::printf("  %6.2f %%  %-16s tid %d%s\n", t.percent, t.name.c_str(), t.tid,
                t.tid == main_tid ? "  (main / GUI thread)" : "");
  }
  if (quiet) std::printf("  %6.2f %%  %d more thread(s) under 0.05 %% each\n", quiet_sum, quiet);
}

// ---------------------------------------------------------------------------------------------
// The program

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}


using vorlix::test::run_output;

struct Program {
  pid_t pid = 0;
  fs::path log;
};

Program start_program(const fs::path& root) {
  Program p;
  p.log = root / "program.log";
  const fs::path runtime = root / "runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("APPDATA=", 0) == 0 || kv.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        kv.rfind("VORLIX_REGISTRY_FILE=", 0) == 0)
      continue;
    env_text.push_back(kv);
  }
  env_text.push_back("APPDATA=" + root.string());
  env_text.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  env_text.push_back("VORLIX_REGISTRY_FILE=" + (root / "registry.json").string());
  std::vector<char*> envp;
  for (std::string& kv : env_text) envp.push_back(kv.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, p.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* other = std::getenv("VORLIX_IDLE_PROGRAM");
  std::string binary = other && *other ? other : VORLIX_PROGRAM;
  char* argv[] = {binary.data(), nullptr};
  if (posix_spawn(&p.pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) p.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return p;
}

// Waits until the program's log holds `text`, at most `seconds`.
bool wait_for_log(const Program& p, const std::string& text, double seconds) {
  const auto until = vorlix::bench::Clock::now() + std::chrono::duration<double>(seconds);
  while (vorlix::bench::Clock::now() < until) {
    if (slurp(p.log).find(text) != std::string::npos) return true;
    int status = 0;
    if (::waitpid(p.pid, &status, WNOHANG) == p.pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void end_program(Program& p) {
  if (!p.pid) return;
  ::kill(p.pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (::waitpid(p.pid, &status, WNOHANG) == p.pid) {
      p.pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(p.pid, SIGKILL);
  ::waitpid(p.pid, nullptr, 0);
  p.pid = 0;
}

// The devices the program's engine started on, from its "[ENGINE] init:" line.
struct Devices {
  std::optional<int> mic, vmic, head, capture;
  bool loopback = false;
};

std::optional<int> index_or_none(const std::string& s) {
  if (s.empty() || s == "None") return std::nullopt;
  return std::stoi(s);
}

std::optional<Devices> program_devices(const std::string& log) {
  std::smatch m;
  static const std::regex init(R"(\[ENGINE\] init: mic=(\w+) vmic=(\w+) head=(\w+) capture=(\w+))");
  if (!std::regex_search(log, m, init)) return std::nullopt;
  Devices d;
  d.mic = index_or_none(m[1]);
  d.vmic = index_or_none(m[2]);
  d.head = index_or_none(m[3]);
  d.capture = index_or_none(m[4]);
  d.loopback = log.find("starting loopback capture") != std::string::npos;
  return d;
}

// ---------------------------------------------------------------------------------------------
// Bare streams of the engine's parameters

std::vector<std::shared_ptr<pa::Stream>> open_bare_streams(const Devices& d) {
  const pa::Callback silence = [](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                  PaStreamCallbackFlags) {
    if (out) std::fill(out, out + frames, 0.0f);
    return static_cast<int>(paContinue);
  };
  std::vector<pa::StreamParams> params;
  if (!d.loopback) {
    pa::StreamParams cap;
    cap.input_channels = 1;
    cap.input_device = d.capture ? d.capture : d.mic;
    cap.frames_per_buffer = engine::BLOCKSIZE_CAPTURE;
    cap.latency = pa::Latency::High;
    cap.thread_name = "bare-capture";
    params.push_back(cap);
  }
  pa::StreamParams pass;
  pass.input_channels = 1;
  pass.input_device = d.mic;
  pass.output_channels = 1;
  pass.output_device = d.vmic;
  pass.frames_per_buffer = 128;
  pass.thread_name = "bare-passthru";
  params.push_back(pass);
  pa::StreamParams local;
  local.output_channels = 1;
  local.output_device = d.head;
  local.frames_per_buffer = 128;
  local.thread_name = "bare-headphones";
  params.push_back(local);
  std::vector<std::shared_ptr<pa::Stream>> streams;
  for (const pa::StreamParams& p : params) {
    streams.push_back(pa::open_stream(p, silence));
    streams.back()->start();
  }
  return streams;
}

// ---------------------------------------------------------------------------------------------
// The pass-through's floor after one late block, per stream setting

std::optional<int> alsa_device(const std::string& name, bool input) {
  auto lk = pa::lock_library();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && name == info->name && (input ? info->maxInputChannels : info->maxOutputChannels) > 0) return i;
  }
  return std::nullopt;
}

struct PassSetting {
  const char* label;
  unsigned long frames;
  pa::Latency latency;
  bool restart = false;  // stopped and started again 1 s after the late block
  int start_after_ms = 0;  // the wait between the open and the start
  bool reopen = false;   // closed and opened anew 1 s after the late block
  std::optional<pa::Latency> input_latency;
};

// A bare pass-through stream (microphone to cable) whose callback returns `late_ms` late once,
// at its 500th block, as a loaded machine makes it; its thread's CPU over `seconds` from 3 s
// after that block.
double pass_floor_after_late_block(const PassSetting& setting, int mic, int cable, int late_ms, double seconds) {
  auto blocks = std::make_shared<std::atomic<int>>(0);
  pa::StreamParams p;
  p.input_channels = 1;
  p.input_device = mic;
  p.output_channels = 1;
  p.output_device = cable;
  p.frames_per_buffer = setting.frames;
  p.latency = setting.latency;
  p.input_latency = setting.input_latency;
  p.thread_name = "sweep-passthru";
  const pa::Callback callback = [blocks, late_ms](const float*, float* out, unsigned long frames,
                                                  const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
    if (blocks->fetch_add(1) == 500 && late_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    if (out) std::fill(out, out + frames, 0.0f);
    return static_cast<int>(paContinue);
  };
  auto stream = pa::open_stream(p, callback);
  std::this_thread::sleep_for(std::chrono::milliseconds(setting.start_after_ms));
  stream->start();
  for (int i = 0; i < 200 && blocks->load() <= 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (setting.restart) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stream->stop();
    stream->start();
  }
  if (setting.reopen) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stream->stop();
    stream->close();
    stream = pa::open_stream(p, callback);
    stream->start();
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Span s = measure(::getpid(), seconds);
  const pa::FlagCounts flags = stream->flag_counts();
  stream->stop();
  stream->close();
  double pct = 0;
  for (const ThreadCost& t : s.threads)
    if (t.name == "sweep-passthru") pct += t.percent;
  std::printf("  %-52s %6.1f %% of one core (output underflows %llu, input overflows %llu)\n", setting.label, pct,
              static_cast<unsigned long long>(flags.output_underflow),
              static_cast<unsigned long long>(flags.input_overflow));
  return pct;
}

// VORLIX_IDLE_SWEEP=1: the pass-through's settings, each with and without one late block.
void BM_passthrough_settings(benchmark::State& state) {
  if (env_number("VORLIX_IDLE_SWEEP", 0) == 0) {
    state.SkipWithError("set VORLIX_IDLE_SWEEP=1 to run the sweep of the pass-through's settings");
    return;
  }
  const double seconds = env_number("VORLIX_IDLE_SECONDS", 30.0) / 2;
  vorlix::bench::use_fresh_data_folder("idle_sweep");
  engine::load_engine();
  const auto mic = alsa_device("Microphone", true);
  const auto cable = alsa_device("CABLE Input (VB-Audio Virtual Cable)", false);
  if (!mic || !cable) {
    state.SkipWithError("the virtual devices are missing");
    return;
  }
  const std::optional<pa::Latency> same;
  const PassSetting settings[] = {
      {"128 frames, low latency", 128, pa::Latency::Low, false, 0, false, same},
      {"128 frames, high latency", 128, pa::Latency::High, false, 0, false, same},
      {"256 frames, low latency", 256, pa::Latency::Low, false, 0, false, same},
      {"512 frames, low latency", 512, pa::Latency::Low, false, 0, false, same},
      {"any block size, low latency", 0, pa::Latency::Low, false, 0, false, same},
      {"128 frames, low latency, restarted", 128, pa::Latency::Low, true, 0, false, same},
      {"128 frames, low latency, started 1 s after the open", 128, pa::Latency::Low, false, 1000, false, same},
      {"128 frames, low latency, opened anew", 128, pa::Latency::Low, false, 0, true, same},
      {"128 frames, high input and low output latency", 128, pa::Latency::Low, false, 0, false, pa::Latency::High},
  };
  // VORLIX_IDLE_SWEEP_ONLY=TEXT: only the settings whose label holds TEXT.
  const char* only = std::getenv("VORLIX_IDLE_SWEEP_ONLY");
  for (auto _ : state) {
    for (const PassSetting& s : settings) {
      if (only && *only && std::string(s.label).find(only) == std::string::npos) continue;
      std::printf("%s:\n", s.label);
      state.counters[std::string(s.label) + " steady"] = pass_floor_after_late_block(s, *mic, *cable, 0, seconds);
      state.counters[std::string(s.label) + " after late"] = pass_floor_after_late_block(s, *mic, *cable, 60, seconds);
    }
  }
}

void BM_idle_cost(benchmark::State& state) {
  for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "DISPLAY"}) {
    if (!std::getenv(v)) {
      state.SkipWithError((std::string(v) + " is not set: start and source the test environment").c_str());
      return;
    }
  }
  const double seconds = env_number("VORLIX_IDLE_SECONDS", 30.0);
  const fs::path root = vorlix::bench::use_fresh_data_folder("idle_cost");
  const fs::path program_root = root / "program";
  fs::create_directories(program_root);

  Span shown, hidden, alone, bare, off;
  int program_pid = 0, off_pid = 0;
  for (auto _ : state) {
    // The program with the engine off: the window shown, the off reminder pulsing.
    {
      const fs::path off_root = root / "program_off";
      fs::create_directories(off_root);
      vorlix::bench::prepare_returning_user(off_root, false);
      Program p = start_program(off_root);
      off_pid = p.pid;
      if (!p.pid || !wait_for_log(p, "[DEVICE] Final:", 30)) {
        std::printf("%s\n", slurp(p.log).c_str());
        end_program(p);
        state.SkipWithError("the program did not come up");
        return;
      }
      std::this_thread::sleep_for(std::chrono::seconds(4));  // past the first reminder sync (1.5 s)
      off = measure(p.pid, seconds);
      end_program(p);
    }
    vorlix::bench::prepare_returning_user(program_root);

    // The program, window shown, then unmapped.
    Program p = start_program(program_root);
    program_pid = p.pid;
    if (!p.pid || !wait_for_log(p, "[OK] Engine ready", 30)) {
      std::printf("%s\n", slurp(p.log).c_str());
      end_program(p);
      state.SkipWithError("the program's engine did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the start-up's own work settles
    shown = measure(p.pid, seconds);
    const std::string windows =
        run_output("xdotool search --all --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null");
    std::istringstream ids(windows);
    std::string id;
    while (ids >> id) run_output("xdotool windowunmap " + id + " 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    hidden = measure(p.pid, seconds);
    const std::string log = slurp(p.log);
    end_program(p);
    const std::optional<Devices> devices = program_devices(log);
    if (!devices) {
      state.SkipWithError("the program's log names no engine devices");
      return;
    }

    // The engine alone, in this process, on the same devices.
    engine::load_engine();
    engine::EngineState& st = engine::state();
    st.use_wasapi_loopback.store(devices->loopback);
    engine::init_engine(devices->vmic, devices->head, devices->mic, devices->capture);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    alone = measure(::getpid(), seconds);
    engine::shutdown_engine();

    // Bare streams of the same parameters.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto streams = open_bare_streams(*devices);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    bare = measure(::getpid(), seconds);
    for (auto& s : streams) {
      s->stop();
      s->close();
    }
  }
  const double gui_off = off.of(off_pid);
  state.counters["gui_engine_off_pct"] = gui_off;
  const double gui_shown = shown.of(program_pid);
  const double gui_hidden = hidden.of(program_pid);
  state.counters["program_pct"] = shown.total;
  state.counters["program_hidden_pct"] = hidden.total;
  state.counters["engine_alone_pct"] = alone.total;
  state.counters["bare_streams_pct"] = bare.total;
  state.counters["ratio"] = alone.total > 0 ? shown.total / alone.total : 0;
  state.counters["gui_shown_pct"] = gui_shown;
  state.counters["gui_hidden_pct"] = gui_hidden;
  std::printf("\n");
  print_span("program, window shown, engine off (the off reminder pulsing)", off, off_pid);
  print_span("program, window shown, engine running", shown, program_pid);
  print_span("program, window unmapped, engine running", hidden, program_pid);
  print_span("reference: the engine alone on the same devices", alone, ::getpid());
  print_span("reference: bare PortAudio streams of the same parameters", bare, ::getpid());
  std::printf(
      "\nprogram %.1f %% beside the engine alone %.1f %% (ratio %.2f, aim <= 1.5) and bare streams %.1f %%\n"
      "GUI thread %.2f %% shown (aim <= 3), %.2f %% unmapped (aim <= 0.5), %.2f %% shown with the engine off\n\n",
      shown.total, alone.total, alone.total > 0 ? shown.total / alone.total : 0.0, bare.total, gui_shown,
      gui_hidden, gui_off);
}

}  // namespace

BENCHMARK(BM_idle_cost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_passthrough_settings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) { return vorlix::bench::run_benchmarks(argc, argv); }
