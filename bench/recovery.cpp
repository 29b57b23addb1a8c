// How soon the engine's streams carry sound again after what a desktop does to them, on the
// test environment's sound server (run it with the environment's env.sh sourced; PulseAudio
// or PipeWire), with the stream monitor at its default interval:
// - the sound server stopped and started again (scripts/testenv restart-server): from the
//   server being back to each stream carrying sound;
// - the microphone's source removed and added back (scripts/testenv unplug-microphone, then
//   plug-microphone): from its being back to its sound on the cable;
// beside the reference of the same run: the engine switched off and on again on the same
// server, from the switch to each stream carrying sound.
// A stream carries sound when its tone arrives: the microphone's (a tone played into its
// feed) on the cable's output, a clip's on the cable's output (the cable's stream) and on the
// headphones' monitor (the headphone stream), and a tone played into the second cable in the
// engine's capture ring (the capture stream). The target: at most the monitor's interval plus
// 1 s.
// Then the headphones, as Settings name a device of the server's list (by its server name),
// pulled out and plugged back in:
// - while another sink comes and goes every 0.7 s (a Bluetooth or HDMI sink reconnecting):
//   from their return to the headphone stream carrying sound;
// - with a rebuild that keeps failing for 3 s after their return (a device still busy): from
//   the failure's end to the stream carrying sound, and the tries made;
// each with the monitor's log lines of the outage, beside its own reference (the engine off
// and on with the same devices). And the sizes of what the monitor holds after 100 rebuilds of
// the cable's stream, beside those after the first.
// Then the same with the "wasapi" capture method, whose recorder of the default output's
// monitor takes the capture stream's place (its tone played on the default output): the
// reference, the server restart, and a default-output change: a new sink made the default
// while a tone plays on it, from the change to the capture holding that tone.
// With each method, the recorded sink suspended and resumed while its tone plays: from the
// resume to a capture holding the tone again. Each restart and reference also counts the lines
// the program printed meanwhile (standard output and standard error).
// And with each method, what the buffer keeps while one program's stream plays exact zeros
// (a chat between speakers, a paused player): 10 s of the tone, then a minute of zeros on the
// same stream: the seconds of the tone a capture of the whole buffer holds 5 s into the zeros
// (beside the 10 s played), and the capture's rebuilds per minute of zeros (beside none).
//
//   bench_recovery [runs] [--kept]   each case `runs` times (default 3); with --kept only the
//                                    last cases, once each
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "device_audio.h"
#include "engine/capture/capture.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/monitor_internal.h"

namespace pa = vorlix::pa;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace test = vorlix::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCapFreq = 700.0;
constexpr std::size_t kWindow = 4800;  // frames a tone is looked for in (0.1 s)

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::filesystem::path write_tone(const std::filesystem::path& path, double seconds, double freq, double level) {
  std::vector<float> x(static_cast<std::size_t>(seconds * test::kRate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(level * std::sin(2 * M_PI * freq * static_cast<double>(i) / test::kRate));
  SF_INFO info{};
  info.samplerate = static_cast<int>(test::kRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
  return path;
}

// scripts/testenv's `command` on this environment; its exit status.
int testenv(const std::string& command) {
  return std::system(("bash " VORLIX_SOURCE_DIR "/scripts/testenv " + command + " " + std::getenv("VORLIX_TESTENV") +
                      " >/dev/null")
                         .c_str());
}

// An input device's recorder, opened as soon as the server lets it (it may have just come
// back), or none within `bound` s.
std::unique_ptr<test::Recorder> record(const std::string& name, double seconds, double bound) {
  const auto t0 = Clock::now();
  for (;;) {
    try {
      return std::make_unique<test::Recorder>(name, seconds);
    } catch (...) {
      if (since(t0) > bound) return nullptr;
      sleep_s(0.02);
    }
  }
}

struct Heard {
  double microphone = -1, cable = -1, headphones = -1, capture = -1;  // s; negative: not within the bound
  bool all() const { return microphone >= 0 && cable >= 0 && headphones >= 0 && capture >= 0; }
};

// A capture of the newest 0.1 s holds the capture's tone.
bool capture_holds_tone() {
  engine::ClipPtr got = engine::grab_last(static_cast<double>(kWindow) / test::kRate);
  return got && got->size() == kWindow && test::amplitude(*got, kCapFreq) > 0.25;
}

struct Setup {
  std::filesystem::path mic_wav, cap_wav;
  engine::ClipPtr clip;
  std::optional<int> cable, headphones;
};

// From `t0`: the recorders and the tones start, `start` runs (the engine's start, for the
// reference), a clip is played; then each stream's first sound, until all have come or
// `bound` s have passed.
// With `wasapi`, the capture's tone plays on the default output, else into the second cable.
Heard listen(const Setup& s, Clock::time_point t0, double bound, const std::function<void()>& start,
             bool wasapi = false) {
  auto cable_out = record("CABLE Output (VB-Audio Virtual Cable)", bound + 5, bound);
  auto head_out = record("Headphones Monitor", bound + 5, bound);
  std::unique_ptr<test::TonePlayer> cap_tone;
  std::unique_ptr<test::WavPlayer> default_tone;
  if (wasapi) default_tone = std::make_unique<test::WavPlayer>(s.cap_wav, "VORLIX_TEST_SPEAKERS_SINK");
  while (!wasapi && !cap_tone && since(t0) < bound) {
    try {
      cap_tone = std::make_unique<test::TonePlayer>("CABLE-B Input (VB-Audio Cable B)", kCapFreq);
    } catch (...) {
      sleep_s(0.02);
    }
  }
  test::WavPlayer mic(s.mic_wav, "VORLIX_TEST_MIC_FEED_SINK");
  if (start) start();
  engine::start_dual_play(s.clip, s.cable, s.headphones, 1.0);
  Heard h;
  auto tone_in = [](test::Recorder* r, double freq) {
    if (!r || r->frames() < kWindow) return 0.0;
    return test::amplitude(r->span(r->frames() - kWindow, r->frames()), freq);
  };
  while (!h.all() && since(t0) < bound) {
    sleep_s(0.01);
    const double t = since(t0);
    if (h.microphone < 0 && tone_in(cable_out.get(), test::kMicFreq) > 0.5 * test::kMicLevel) h.microphone = t;
    if (h.cable < 0 && tone_in(cable_out.get(), test::kClipFreq) > 0.4 * test::kClipLevel) h.cable = t;
    if (h.headphones < 0 && tone_in(head_out.get(), test::kClipFreq) > 0.4 * test::kClipLevel) h.headphones = t;
    if (h.capture < 0 && capture_holds_tone()) h.capture = t;
  }
  engine::stop_playback();
  return h;
}

// From the change of the default output to a new sink (a tone playing on it) to a capture
// holding that tone; negative: not within `bound` s. The environment's default comes back.
double default_output_change(const Setup& s, double bound) {
  test::ExtraSink headset("vorlix_bench_headset", "Bench Headset");
  if (!headset.loaded()) {
    std::fprintf(stderr, "bench_recovery: could not add a sink\n");
    return -1;
  }
  test::WavPlayer tone(s.cap_wav, test::WavPlayer::Sink{headset.name()});
  sleep_s(0.5);  // the tone plays
  const auto t0 = Clock::now();
  if (!headset.make_default()) return -1;
  while (since(t0) < bound) {
    if (capture_holds_tone()) return since(t0);
    sleep_s(0.01);
  }
  return -1;
}

// From a suspend and resume of the sink `sink` while the capture's tone plays on it (and is
// heard) to a capture holding that tone again; negative: not within `bound` s.
double suspend_and_resume(const Setup& s, const std::string& sink, double bound) {
  test::WavPlayer tone(s.cap_wav, test::WavPlayer::Sink{sink});
  const auto heard = Clock::now();
  while (!capture_holds_tone() && since(heard) < bound) sleep_s(0.01);
  if (!capture_holds_tone()) return -1;
  if (std::system(("pactl suspend-sink " + sink + " 1 && pactl suspend-sink " + sink + " 0").c_str()) != 0) return -1;
  const auto t0 = Clock::now();
  sleep_s(0.3);  // past what the ring held from before the suspend
  while (since(t0) < bound) {
    if (capture_holds_tone()) return since(t0);
    sleep_s(0.01);
  }
  return -1;
}

// One stream on `sink` plays 10 s of the capture's tone, then exact zeros for a minute; the
// seconds of the tone in a capture of the whole buffer 5 s into the zeros, and the capture's
// rebuilds during the minute of zeros.
struct Kept {
  double tone_s = -1;
  std::uint64_t rebuilds = 0;
};

Kept tone_then_zeros(const std::filesystem::path& dir, const std::string& sink) {
  std::vector<float> x(static_cast<std::size_t>(72 * test::kRate), 0.0f);
  for (std::size_t i = 0; i < static_cast<std::size_t>(10 * test::kRate); ++i)
    x[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * kCapFreq * static_cast<double>(i) / test::kRate));
  const std::filesystem::path wav = dir / "tone_then_zeros.wav";
  SF_INFO info{};
  info.samplerate = static_cast<int>(test::kRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
  Kept k;
  test::WavPlayer stream(wav, test::WavPlayer::Sink{sink});
  const auto t0 = Clock::now();
  sleep_s(10.0);
  const std::uint64_t before = engine::capture_rebuilds();
  sleep_s(15.0 - since(t0));
  if (engine::ClipPtr got = engine::grab_last(30.0)) k.tone_s = test::seconds_above(*got, kCapFreq, 0.4);
  sleep_s(70.0 - since(t0));
  k.rebuilds = engine::capture_rebuilds() - before;
  return k;
}

// The program's output (standard output and standard error) goes to a file while one lives;
// lines() gives it back and counts what it wrote.
class OutputCounted : public test::OutputToFile {
 public:
  OutputCounted() : test::OutputToFile(std::filesystem::path(std::getenv("APPDATA")) / "bench_output.txt") {}
  int lines() {
    restore();
    return static_cast<int>(test::OutputToFile::lines().size());
  }
};

std::string output_lines(int n) { return std::to_string(n) + " lines of output"; }

std::string seconds(double s) {
  char buf[32];
  if (s < 0) return "  none";
  std::snprintf(buf, sizeof buf, "%6.2f", s);
  return buf;
}

// The table's rows, printed again at the end together (the engine's own lines come between).
std::vector<std::string> g_rows;

// The columns a case measures.
enum class Columns { all, microphone, capture, headphones };

void print_row(const char* what, int run, const Heard& h, Columns columns = Columns::all, const std::string& extra = {}) {
  const char* dash = "     -";
  const bool all = columns == Columns::all;
  const bool mic = all || columns == Columns::microphone;
  const bool head = all || columns == Columns::headphones;
  const bool cap = all || columns == Columns::capture;
  char row[320];
  std::snprintf(row, sizeof row, "%-40s %d %11s %8s %11s %8s  %s", what, run, mic ? seconds(h.microphone).c_str() : dash,
                all ? seconds(h.cable).c_str() : dash, head ? seconds(h.headphones).c_str() : dash,
                cap ? seconds(h.capture).c_str() : dash, extra.c_str());
  g_rows.push_back(row);
  std::printf("%s\n", row);
  std::fflush(stdout);
}

double worst(const Heard& h, Columns columns) {
  if (columns == Columns::microphone) return h.microphone < 0 ? 1e9 : h.microphone;
  if (columns == Columns::headphones) return h.headphones < 0 ? 1e9 : h.headphones;
  if (columns == Columns::capture) return h.capture < 0 ? 1e9 : h.capture;
  if (!h.all()) return 1e9;
  return std::max({h.microphone, h.cable, h.headphones, h.capture});
}

std::string worst_text(double w) { return seconds(w > 1e8 ? -1 : w); }

// The engine with the headphones named by their server name, as Settings name a device of the
// server's list.
int server_headphones() {
  return pa::server_device_index(std::getenv("VORLIX_TEST_HEADPHONES_SINK"), false, 1, "Headphones");
}

void init_engine_on_server_headphones() {
  engine::state().use_wasapi_loopback.store(false);
  engine::steps().setup_hotkeys = [] {};
  engine::steps().start_hotkey_health_monitor = [] {};
  engine::init_engine(vorlix::bench::alsa_device("CABLE Input (VB-Audio Virtual Cable)", false), server_headphones(),
                      vorlix::bench::alsa_device("Microphone", true),
                      vorlix::bench::alsa_device("CABLE-B Output (VB-Audio Cable B)", true));
}

// The monitor's log lines ("[STREAM_MONITOR] ...") while it lives.
class MonitorLines {
 public:
  MonitorLines() {
    engine::set_log_callback([this](const std::string& line) {
      if (line.rfind("[STREAM_MONITOR]", 0) == 0) n_.fetch_add(1);
    });
  }
  ~MonitorLines() { engine::set_log_callback(nullptr); }
  int count() const { return n_.load(); }

 private:
  std::atomic<int> n_{0};
};

// Another sink that comes and goes every 0.7 s while it lives.
class FlappingSink {
 public:
  FlappingSink()
      : thread_([this] {
          while (on_.load()) {
            {
              test::ExtraSink sink("vorlix_bench_flapping", "Bench Flapping Output");
              sleep_s(0.35);
            }
            sleep_s(0.35);
          }
        }) {}
  ~FlappingSink() {
    on_.store(false);
    thread_.join();
  }

 private:
  std::atomic<bool> on_{true};
  std::thread thread_;
};

// The headphones pulled out and, once the monitor has seen them go, plugged in again (with
// `flapping`, while another sink comes and goes); `failing_s`: for that long after their
// return every build of the headphone stream fails. From the return (or the failure's end) to
// each stream's sound; *lines: the monitor's lines of the outage; *tries: the builds tried.
Heard headphones_back(const Setup& s, double bound, bool flapping, double failing_s, int* lines, int* tries) {
  MonitorLines told;
  std::optional<FlappingSink> flap;
  if (flapping) flap.emplace();
  const std::function<bool(std::optional<int>)> real = engine::steps().start_local_output;
  auto builds = std::make_shared<std::atomic<int>>(0);
  auto fail_until = std::make_shared<std::atomic<std::int64_t>>(0);
  engine::steps().start_local_output = [real, builds, fail_until](std::optional<int> idx) {
    builds->fetch_add(1);
    if (Clock::now().time_since_epoch().count() < fail_until->load()) return false;
    return real(idx);
  };
  test::SinkAway away(std::getenv("VORLIX_TEST_HEADPHONES_SINK"), "Headphones");
  sleep_s(2.0);  // the guard has told the monitor
  const int before = builds->load();
  auto t0 = Clock::now();
  fail_until->store((t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(failing_s)))
                        .time_since_epoch()
                        .count());
  away.bring_back();
  if (failing_s > 0) {
    sleep_s(failing_s);
    t0 = Clock::now();
  }
  const Heard h = listen(s, t0, bound, nullptr);
  sleep_s(0.5);  // what the monitor still tells of this outage
  engine::steps().start_local_output = real;
  *lines = told.count();
  *tries = builds->load() - before;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("VORLIX_TESTENV")) {
    std::fprintf(stderr, "bench_recovery: source the test environment's env.sh first\n");
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bool kept_only = argc > 2 && std::string(argv[2]) == "--kept";
  vorlix::bench::start_engine_on_test_devices("recovery");
  const double interval = engine::playback_timing().monitor_interval.load();
  const double target = interval + 1.0;
  const double bound = interval + 10.0;

  Setup s;
  const std::filesystem::path dir = std::getenv("APPDATA");
  s.mic_wav = write_tone(dir / "mic.wav", bound + 10, test::kMicFreq, test::kMicLevel);
  s.cap_wav = write_tone(dir / "cap.wav", bound + 10, kCapFreq, 0.4);
  engine::Clip clip(static_cast<std::size_t>((bound + 5) * test::kRate));
  for (std::size_t i = 0; i < clip.size(); ++i)
    clip[i] = static_cast<float>(test::kClipLevel *
                                 std::sin(2 * M_PI * test::kClipFreq * static_cast<double>(i) / test::kRate));
  s.clip = std::make_shared<const engine::Clip>(std::move(clip));
  s.cable = vorlix::bench::alsa_device("CABLE Input (VB-Audio Virtual Cable)", false);
  s.headphones = vorlix::bench::alsa_device("Headphones", false);

  const char* server = std::getenv("VORLIX_TESTENV_SERVER") ? std::getenv("VORLIX_TESTENV_SERVER") : "?";
  char head[512];
  std::snprintf(head, sizeof head,
                "sound server: %s; the stream monitor's interval %.1f s, target: every stream back within %.1f s\n"
                "%-40s %s %11s %8s %11s %8s",
                server, interval, target, "seconds until the stream carries sound", "#", "microphone", "cable",
                "headphones", "capture");
  g_rows.push_back(head);
  std::printf("%s\n", head);
  // The engine's first start carries sound before anything is measured.
  listen(s, Clock::now(), bound, nullptr);

  // What the buffer keeps through the zeros a program plays, with each method.
  std::vector<std::string> kept_rows;
  auto kept = [&](bool wasapi) {
    engine::shutdown_engine();
    sleep_s(1.0);
    vorlix::bench::init_engine_on_test_devices(wasapi);
    sleep_s(2.0);
    const char* sink = std::getenv(wasapi ? "VORLIX_TEST_SPEAKERS_SINK" : "VORLIX_TEST_CABLEB_SINK");
    const Kept k = tone_then_zeros(dir, sink);
    char row[320];
    std::snprintf(row, sizeof row,
                  "%s, %-6s: seconds of the tone kept after 5 s of zeros %5.1f (played: 10.0); rebuilds per minute of "
                  "zeros %llu (reference: 0)",
                  server, wasapi ? "wasapi" : "ab", k.tone_s, static_cast<unsigned long long>(k.rebuilds));
    kept_rows.push_back(row);
    std::printf("%s\n", row);
    std::fflush(stdout);
  };
  if (kept_only) {
    kept(false);
    kept(true);
    engine::shutdown_engine();
    std::printf("\n");
    for (const std::string& row : kept_rows) std::printf("%s\n", row.c_str());
    return 0;
  }

  double reference = 0, restart = 0, replug = 0;
  for (int r = 1; r <= runs; ++r) {
    engine::shutdown_engine();
    sleep_s(1.0);
    OutputCounted output;
    const Heard h = listen(s, Clock::now(), bound, [] { vorlix::bench::init_engine_on_test_devices(); });
    const int lines = output.lines();
    print_row("engine off and on (reference)", r, h, Columns::all, output_lines(lines));
    reference = std::max(reference, worst(h, Columns::all));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    OutputCounted output;
    if (testenv("restart-server") != 0) std::fprintf(stderr, "bench_recovery: the server did not restart\n");
    const Heard h = listen(s, Clock::now(), bound, nullptr);
    const int lines = output.lines();
    print_row("sound server back (ours)", r, h, Columns::all, output_lines(lines) + " this outage");
    restart = std::max(restart, worst(h, Columns::all));
  }
  double suspend = 0;
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    Heard h;
    h.capture = suspend_and_resume(s, std::getenv("VORLIX_TEST_CABLEB_SINK"), bound);
    print_row("second cable suspended, resumed (ours)", r, h, Columns::capture);
    suspend = std::max(suspend, worst(h, Columns::capture));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    if (testenv("unplug-microphone") != 0) std::fprintf(stderr, "bench_recovery: the microphone did not go\n");
    sleep_s(target);  // the monitor has seen it gone
    if (testenv("plug-microphone") != 0) std::fprintf(stderr, "bench_recovery: the microphone did not come back\n");
    const Heard h = listen(s, Clock::now(), bound, nullptr);
    print_row("microphone back (ours)", r, h, Columns::microphone);
    replug = std::max(replug, worst(h, Columns::microphone));
  }

  // The headphones by their server name: their own reference, then back while another sink
  // flaps, then back with a rebuild that keeps failing.
  Setup hs = s;
  hs.headphones = server_headphones();
  double h_reference = 0, h_flap = 0, h_failing = 0;
  for (int r = 1; r <= runs; ++r) {
    engine::shutdown_engine();
    sleep_s(1.0);
    const Heard h = listen(hs, Clock::now(), bound, [] { init_engine_on_server_headphones(); });
    print_row("headphones by name: off and on (ref.)", r, h, Columns::headphones);
    h_reference = std::max(h_reference, worst(h, Columns::headphones));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    int lines = 0, tries = 0;
    const Heard h = headphones_back(hs, bound, true, 0.0, &lines, &tries);
    print_row("headphones back, a sink flaps (ours)", r, h, Columns::headphones,
              std::to_string(lines) + " monitor lines this outage");
    h_flap = std::max(h_flap, worst(h, Columns::headphones));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    int lines = 0, tries = 0;
    const Heard h = headphones_back(hs, bound, false, 3.0, &lines, &tries);
    print_row("headphones back, rebuild fails 3 s (ours)", r, h, Columns::headphones,
              std::to_string(lines) + " monitor lines, " + std::to_string(tries) + " builds tried");
    h_failing = std::max(h_failing, worst(h, Columns::headphones));
  }
  // What the monitor holds: after one rebuild of the cable's stream and after a hundred.
  (void)engine::_restart_stream("pass");
  (void)engine::monitor_side_threads_ended(10.0);
  const engine::MonitorListSizes first = engine::monitor_list_sizes();
  for (int i = 1; i < 100; ++i) (void)engine::_restart_stream("pass");
  (void)engine::monitor_side_threads_ended(10.0);
  const engine::MonitorListSizes last = engine::monitor_list_sizes();
  char sizes[320];
  std::snprintf(sizes, sizeof sizes,
                "the monitor's lists after 1 / 100 rebuilds of the cable's stream: given-up streams %zu / %zu, "
                "side threads %zu / %zu, per-stream records %zu / %zu, devices with losses %zu / %zu",
                first.abandoned, last.abandoned, first.side_threads, last.side_threads, first.per_stream, last.per_stream,
                first.device_losses, last.device_losses);
  g_rows.push_back(sizes);
  std::printf("%s\n", sizes);

  // The "wasapi" method: the recorder of the default output's monitor is the capture.
  double w_reference = 0, w_restart = 0, w_change = 0;
  g_rows.push_back("the \"wasapi\" method (capture: the default output's monitor)");
  std::printf("%s\n", g_rows.back().c_str());
  for (int r = 1; r <= runs; ++r) {
    engine::shutdown_engine();
    sleep_s(1.0);
    const Heard h = listen(s, Clock::now(), bound, [] { vorlix::bench::init_engine_on_test_devices(true); }, true);
    print_row("wasapi: engine off and on (reference)", r, h);
    w_reference = std::max(w_reference, worst(h, Columns::all));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    OutputCounted output;
    if (testenv("restart-server") != 0) std::fprintf(stderr, "bench_recovery: the server did not restart\n");
    const Heard h = listen(s, Clock::now(), bound, nullptr, true);
    const int lines = output.lines();
    print_row("wasapi: sound server back (ours)", r, h, Columns::all, output_lines(lines) + " this outage");
    w_restart = std::max(w_restart, worst(h, Columns::all));
  }
  double w_suspend = 0;
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    Heard h;
    h.capture = suspend_and_resume(s, std::getenv("VORLIX_TEST_SPEAKERS_SINK"), bound);
    print_row("wasapi: default output suspended, resumed", r, h, Columns::capture);
    w_suspend = std::max(w_suspend, worst(h, Columns::capture));
  }
  for (int r = 1; r <= runs; ++r) {
    sleep_s(1.0);
    Heard h;
    h.capture = default_output_change(s, bound);
    print_row("wasapi: default output changed (ours)", r, h, Columns::capture);
    w_change = std::max(w_change, worst(h, Columns::capture));
  }
  kept(false);
  kept(true);
  engine::shutdown_engine();
  std::printf("\n");
  for (const std::string& row : g_rows) std::printf("%s\n", row.c_str());
  for (const std::string& row : kept_rows) std::printf("%s\n", row.c_str());
  std::printf("worst: reference %s s, server back %s s, microphone back %s s (target %.1f s), capture after a "
              "suspend and resume %s s\n",
              worst_text(reference).c_str(), worst_text(restart).c_str(), worst_text(replug).c_str(), target,
              worst_text(suspend).c_str());
  std::printf("worst, headphones by name: reference %s s, back while a sink flaps %s s, back after a failing rebuild "
              "%s s (from the failure's end)\n",
              worst_text(h_reference).c_str(), worst_text(h_flap).c_str(), worst_text(h_failing).c_str());
  std::printf("worst, wasapi: reference %s s, server back %s s, default output changed %s s, capture after a suspend "
              "and resume %s s\n",
              worst_text(w_reference).c_str(), worst_text(w_restart).c_str(), worst_text(w_change).c_str(),
              worst_text(w_suspend).c_str());
  return 0;
}
