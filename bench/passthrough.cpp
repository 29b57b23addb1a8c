// The microphone's way to the chat on the test environment's sound server (run it with the
// environment's env.sh sourced; PulseAudio or PipeWire): the engine beside a bare PortAudio
// duplex stream of the same parameters (microphone in, cable out, 128 frames, low latency).
// For each, in a process of its own:
// - the whole process's CPU (all threads, from /proc) over 20 s, then the process is stopped
//   for 30 ms once (its stream callbacks stall, as on a loaded machine) and the CPU is taken
//   over 20 s again;
// - the microphone -> cable latency before and after the stall, by a click train played into
//   the microphone's feed: each click's time on the microphone and on the cable, both read by
//   this program with the streams' own capture times, the median of the differences and how
//   many clicks came through.
// Beside them, the floor: the engine's four streams opened bare, with callbacks that do
// nothing (CPU only), which is what PortAudio's ALSA host and the server's plugin cost.
// And the engine alone with a test source in place of its microphone that runs 0.1 % faster,
// then 0.1 % slower, than the cable (its frames resampled onto the wall clock): over 60 s,
// the latency of its clicks on the cable at the start and at the end, the furthest any click
// strayed from the start, and the ring's shortfalls.
//
//   bench_passthrough            the figures, two tables
//   bench_passthrough latency    the first table alone
//   bench_passthrough latency engine    its engine row alone
//   bench_passthrough drift      the drift table alone
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "bench_support.h"

extern char** environ;

namespace pa = vorlix::pa;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

constexpr double kRate = 48000.0;
constexpr double kClickEvery = 0.25;  // s
constexpr int kClicks = 20;           // per latency measurement

std::optional<int> device(const std::string& name, bool input) { return vorlix::bench::alsa_device(name, input); }

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// ---------------------------------------------------------------------------------------------
// The subjects, each in its own process until it is killed.

[[noreturn]] void run_duplex() {
  pa::initialize();
  pa::StreamParams p;
  p.input_channels = 1;
  p.input_device = device("Microphone", true);
  p.output_channels = 1;
  p.output_device = device("CABLE Input (VB-Audio Virtual Cable)", false);
  p.frames_per_buffer = 128;
  p.latency = pa::Latency::Low;
  auto s = pa::open_stream(p, [](const float* in, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                 PaStreamCallbackFlags) {
    if (in) {
      std::memcpy(out, in, n * sizeof(float));
    } else {
      std::memset(out, 0, n * sizeof(float));
    }
    return static_cast<int>(paContinue);
  });
  s->start();
  for (;;) sleep_s(1.0);
}

// The floor under the engine's idle cost: its four streams with the engine's parameters
// (cable and headphones out, microphone in: 128 frames, low latency; the capture in: its
// block, high latency) and callbacks that do nothing but silence or drop their blocks. What
// these cost is PortAudio's ALSA host and the sound server's ALSA plugin, per period.
[[noreturn]] void run_four_streams() {
  pa::initialize();
  auto one_way = [](bool input, const char* name, unsigned long block, pa::Latency latency) {
    pa::StreamParams p;
    (input ? p.input_channels : p.output_channels) = 1;
    (input ? p.input_device : p.output_device) = device(name, input);
    p.frames_per_buffer = block;
    p.latency = latency;
    auto s = pa::open_stream(p, [](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                   PaStreamCallbackFlags) {
      if (out) std::memset(out, 0, n * sizeof(float));
      return static_cast<int>(paContinue);
    });
    s->start();
    return s;
  };
  auto cable = one_way(false, "CABLE Input (VB-Audio Virtual Cable)", 128, pa::Latency::Low);
  auto head = one_way(false, "Headphones", 128, pa::Latency::Low);
  auto mic = one_way(true, "Microphone", 128, pa::Latency::Low);
  auto cap = one_way(true, "CABLE-B Output (VB-Audio Cable B)", engine::BLOCKSIZE_CAPTURE, pa::Latency::High);
  for (;;) sleep_s(1.0);
}

[[noreturn]] void run_engine() {
  vorlix::bench::start_engine_on_test_devices("passthrough");
  // The ring's state on standard error, to tell the ring's part of the latency from the
  // devices'.
  for (;;) {
    sleep_s(2.0);
    const engine::MicFeed::Stats s = engine::state().mic_feed.stats();
    std::fprintf(stderr, "[ring] fill %zu frames, trimmed %llu, padded %llu, shortfalls %llu, dropped %llu\n",
                 engine::state().mic_feed.fill(), static_cast<unsigned long long>(s.trimmed),
                 static_cast<unsigned long long>(s.padded), static_cast<unsigned long long>(s.shortfalls),
                 static_cast<unsigned long long>(s.dropped));
  }
}

// The engine with a test source at `ratio` times the cable's rate in place of the microphone:
// blocks of 128 of its frames pushed into the ring on the wall clock, a click every 0.25 s of
// its own frames; each click's time (the monotonic clock, s) on standard output.
[[noreturn]] void run_drift(double ratio) {
  engine::steps().start_stream_health_monitor = [] {};  // it would open the microphone again
  vorlix::bench::start_engine_on_test_devices("passthrough");
  if (auto mic = engine::state()._mic_stream.exchange(nullptr)) {
    mic->stop();
    mic->close();
  }
  const double rate = kRate * ratio;
  const std::uint64_t every = static_cast<std::uint64_t>(kClickEvery * kRate);
  const auto t0 = std::chrono::steady_clock::now();
  const double t0_s = std::chrono::duration<double>(t0.time_since_epoch()).count();
  float block[128];
  for (std::uint64_t frames = 0;; frames += 128) {
    std::this_thread::sleep_until(t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(static_cast<double>(frames) / rate)));
    for (std::uint64_t i = 0; i < 128; ++i) {
      const std::uint64_t at = frames + i;
      block[i] = at >= every && at % every < 24 ? 0.8f : 0.0f;
      if (at >= every && at % every == 0) std::printf("click %.6f\n", t0_s + static_cast<double>(at) / rate);
    }
    engine::state().mic_feed.push(block, 128);
    if (frames % (128 * 375 * 5) == 0) {
      const engine::MicFeed::Stats st = engine::state().mic_feed.stats();
      std::printf("ring %llu %llu %llu\n", static_cast<unsigned long long>(st.shortfalls),
                  static_cast<unsigned long long>(st.trimmed), static_cast<unsigned long long>(st.padded));
    }
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------------------------------------
// Measuring

double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double cpu_percent(pid_t pid, double seconds) {
  const double c0 = cpu_seconds(pid);
  const auto t0 = std::chrono::steady_clock::now();
  sleep_s(seconds);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100.0 * (cpu_seconds(pid) - c0) / wall;
}

// The times (the stream's capture clock, s) at which clicks arrive on an input device.
class ClickTimes {
 public:
  explicit ClickTimes(const std::string& name) {
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = device(name, true);
    p.frames_per_buffer = 128;
    p.latency = pa::Latency::Low;
    stream_ = pa::open_stream(p, [this](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo* t,
                                        PaStreamCallbackFlags) {
      // PortAudio's clock against the monotonic one, to compare with times of another process.
      offset_.store(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() -
                    t->currentTime);
      if (!in) return static_cast<int>(paContinue);
      for (unsigned long i = 0; i < n; ++i) {
        const double at = t->inputBufferAdcTime + static_cast<double>(i) / kRate;
        if (std::fabs(in[i]) > 0.4f && at - last_ > kClickEvery / 2) {
          last_ = at;
          std::lock_guard<std::mutex> lk(mu_);
          times_.push_back(at);
        }
      }
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  ~ClickTimes() {
    try {
      stream_->stop();
      stream_->close();
    } catch (...) {
    }
  }
  std::vector<double> times() {
    std::lock_guard<std::mutex> lk(mu_);
    return times_;
  }
  // The same on the monotonic clock (steady_clock), s.
  std::vector<double> monotonic_times() {
    std::vector<double> t = times();
    const double off = offset_.load();
    for (double& x : t) x += off;
    return t;
  }

 private:
  std::atomic<double> offset_{0.0};
  std::shared_ptr<pa::Stream> stream_;
  double last_ = -1.0;  // audio thread only
  std::mutex mu_;
  std::vector<double> times_;
};

struct Latency {
  double median_ms = -1;
  int through = 0;
};

// A click train played into the microphone's feed, read on the microphone and on the cable.
Latency click_latency(const std::string& wav) {
  ClickTimes mic("Microphone");
  ClickTimes cable("CABLE Output (VB-Audio Virtual Cable)");
  sleep_s(0.5);
  std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
  std::string file = wav;
  char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
  pid_t player = 0;
  if (posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  ::waitpid(player, &status, 0);
  sleep_s(0.5);
  const std::vector<double> m = mic.times(), c = cable.times();
  std::vector<double> delays;
  for (double t : m) {
    auto it = std::lower_bound(c.begin(), c.end(), t);
    if (it != c.end() && *it - t < kClickEvery / 2) delays.push_back((*it - t) * 1000.0);
  }
  Latency l;
  l.through = static_cast<int>(delays.size());
  if (!delays.empty()) l.median_ms = vorlix::bench::percentile(delays, 50);
  return l;
}

std::string write_click_train() {
  const std::string path = "/tmp/vorlix_bench_clicks_" + std::to_string(::getpid()) + ".wav";
  const std::size_t every = static_cast<std::size_t>(kClickEvery * kRate);
  std::vector<float> x(static_cast<std::size_t>(kClicks + 1) * every, 0.0f);
  for (int k = 1; k <= kClicks; ++k)
    for (std::size_t i = 0; i < 24; ++i) x[static_cast<std::size_t>(k) * every + i] = 0.8f;
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path);
  sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
  return path;
}

struct Figures {
  double cpu_before = 0, cpu_after = 0;
  Latency before, after;
};

Figures measure(const char* self, const char* subject, const std::string& clicks) {
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(subject), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("cannot start");
  Figures f;
  sleep_s(3.0);
  const bool latency = std::strcmp(subject, "--four-streams") != 0;  // no way from microphone to cable
  if (latency) f.before = click_latency(clicks);
  f.cpu_before = cpu_percent(child, 20.0);
  ::kill(child, SIGSTOP);
  sleep_s(0.030);
  ::kill(child, SIGCONT);
  sleep_s(1.0);
  f.cpu_after = cpu_percent(child, 20.0);
  if (latency) f.after = click_latency(clicks);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return f;
}

struct Drift {
  int sent = 0, through = 0;
  double start_ms = -1, end_ms = -1, strayed_ms = -1;
  unsigned long long shortfalls = 0, trimmed = 0, padded = 0;
};

Drift measure_drift(const char* self, const char* ratio, double seconds) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--drift"), const_cast<char*>(ratio), nullptr};
  pid_t child = 0;
  ClickTimes cable("CABLE Output (VB-Audio Virtual Cable)");
  if (posix_spawn(&child, self, &actions, nullptr, argv, environ) != 0) throw std::runtime_error("cannot start");
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // Read as it comes, so that the child never waits on a full pipe.
  std::string out;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  });
  sleep_s(seconds + 3.0);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  reader.join();
  ::close(fds[0]);
  sleep_s(0.3);

  Drift d;
  std::vector<double> sent;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    double t = 0;
    unsigned long long a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "click %lf", &t) == 1) sent.push_back(t);
    if (std::sscanf(line.c_str(), "ring %llu %llu %llu", &a, &b, &c) == 3) {
      d.shortfalls = a;
      d.trimmed = b;
      d.padded = c;
    }
  }
  // From 3 s on (the engine's start settled), for `seconds`.
  const std::vector<double> got = cable.monotonic_times();
  std::vector<std::pair<double, double>> lat;  // (sent, ms)
  for (double t : sent) {
    if (sent.empty() || t < sent.front() + 3.0 || t > sent.front() + 3.0 + seconds) continue;
    ++d.sent;
    auto it = std::lower_bound(got.begin(), got.end(), t);
    if (it != got.end() && *it - t < kClickEvery / 2) lat.emplace_back(t, (*it - t) * 1000.0);
  }
  d.through = static_cast<int>(lat.size());
  if (lat.size() < 20) return d;
  auto median_of = [](std::vector<double> v) { return vorlix::bench::percentile(v, 50); };
  std::vector<double> first, last;
  for (std::size_t i = 0; i < 10; ++i) {
    first.push_back(lat[i].second);
    last.push_back(lat[lat.size() - 1 - i].second);
  }
  d.start_ms = median_of(first);
  d.end_ms = median_of(last);
  d.strayed_ms = 0;
  for (const auto& l : lat) d.strayed_ms = std::max(d.strayed_ms, std::fabs(l.second - d.start_ms));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--duplex") == 0) run_duplex();
  if (argc > 1 && std::strcmp(argv[1], "--engine") == 0) run_engine();
  if (argc > 1 && std::strcmp(argv[1], "--four-streams") == 0) run_four_streams();
  if (argc > 2 && std::strcmp(argv[1], "--drift") == 0) run_drift(std::atof(argv[2]));
  if (!std::getenv("VORLIX_TESTENV")) {
    std::fprintf(stderr, "bench_passthrough: source the test environment's env.sh first\n");
    return 2;
  }
  pa::initialize();
  // "drift": the drift table alone.
  const bool drift_only = argc > 1 && std::strcmp(argv[1], "drift") == 0;
  const bool latency_only = argc > 1 && std::strcmp(argv[1], "latency") == 0;
  const std::string clicks = write_click_train();
  const char* server = std::getenv("VORLIX_TESTENV_SERVER") ? std::getenv("VORLIX_TESTENV_SERVER") : "?";
  std::printf("sound server: %s; CPU of one core, whole process; latency: median of %d clicks (through)\n", server,
              kClicks);
  std::printf("%-34s %10s %10s %16s %16s\n", "subject", "CPU before", "CPU after", "latency before", "latency after");
  const bool engine_only = latency_only && argc > 2 && std::strcmp(argv[2], "engine") == 0;
  for (const char* subject : {"--engine", "--duplex", "--four-streams"}) {
    if (drift_only) break;
    if (engine_only && std::strcmp(subject, "--engine") != 0) continue;
    const Figures f = measure(argv[0], subject, clicks);
    const char* name = std::strcmp(subject, "--engine") == 0   ? "engine (two streams and the ring)"
                       : std::strcmp(subject, "--duplex") == 0 ? "bare PortAudio duplex (reference)"
                                                               : "its four streams, bare (floor)";
    std::printf("%-34s %9.1f%% %9.1f%% %9.1f ms (%2d) %9.1f ms (%2d)\n", name, f.cpu_before, f.cpu_after,
                f.before.median_ms, f.before.through, f.after.median_ms, f.after.through);
    std::fflush(stdout);
  }
  std::remove(clicks.c_str());
  if (latency_only) return 0;

  std::printf("\nclock drift: a test source in place of the microphone, 60 s; latency of its clicks on the cable\n");
  std::printf("%-22s %8s %12s %12s %14s %11s %9s %9s\n", "source against cable", "through", "at start", "at end",
              "furthest away", "shortfalls", "trimmed", "padded");
  for (const char* ratio : {"1.001", "0.999"}) {
    const Drift d = measure_drift(argv[0], ratio, 60.0);
    std::printf("%-22s %4d/%-3d %9.1f ms %9.1f ms %11.1f ms %11llu %9llu %9llu\n",
                std::strcmp(ratio, "1.001") == 0 ? "0.1 % faster" : "0.1 % slower", d.through, d.sent, d.start_ms,
                d.end_ms, d.strayed_ms, d.shortfalls, d.trimmed, d.padded);
    std::fflush(stdout);
  }
  return 0;
}
