// Soak of the microphone pass-through on the virtual devices: the engine runs on the cable,
// the headphones and the microphone (a steady 300 Hz tone played into the microphone's feed)
// for 60 s, and what reaches the cable's output is recorded and searched for dropouts (a
// stretch of at least 2 ms where the tone is missing). Beside the dropouts it reports
// PortAudio's underflow and overflow flags of each engine stream, counted in the callbacks,
// the flags of the benchmark's own recorder, and the dropouts of the microphone itself (a
// second recorder on it), so that a dropout can be placed: one that the microphone has too
// lies before the engine (the tone's player); output underflows of the engine's pass-through
// stream are blocks the engine's callback, or the threads that carry its blocks, delivered
// late.
//
// It needs the test environment to be running and sourced in the shell that starts it:
//   scripts/testenv start /tmp/vorlix-env && source /tmp/vorlix-env/env.sh
//   build/bench/bench_soak
// VORLIX_SOAK_SECONDS changes the length (default 60). VORLIX_SOAK_LOAD=N adds N threads that
// keep the processor busy (a loaded machine); VORLIX_SOAK_PLAYS=1 plays a slot every 3 s and
// records the own voice, so that the callbacks' queue and ring locks are taken meanwhile.
//
// BM_outage_soak takes the cable's sink away for 5 s (the reference) and for 14 s, puts it
// back and prints the output underflows of both output streams over the 10 s after the
// stream monitor brought the pass-through back, with the level a play then has on the
// headphones. Run one alone with --benchmark_filter=outage. VORLIX_OUTAGE_LEAD sets the
// seconds between the engine's start and the loss (default 2; it moves the loss against the
// monitor's checks) and VORLIX_OUTAGE_PLAY=1 plays a slot as the sink goes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/engine_state.h"
#include "engine/playback/playback.h"
#include "engine/vorlix_engine_embeddable.h"

extern char** environ;

namespace engine = vorlix::vorlix_engine_embeddable;
namespace pa = vorlix::pa;
using vorlix::bench::Clock;

namespace {

constexpr double kRate = 48000.0;
constexpr double kToneHz = 300.0;
constexpr double kToneLevel = 0.3;

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

using vorlix::bench::alsa_device;

void write_tone(const std::filesystem::path& p, double seconds, double freq, double level) {
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = static_cast<int>(kRate);
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  std::filesystem::create_directories(p.parent_path());
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(level * std::sin(2 * M_PI * freq * i / kRate));
  sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
}

// Everything an input device delivers, preallocated; the callback only copies.
using vorlix::test::Recorder;

// Amplitude of the tone in x[from, from + n) (Goertzel).
double tone_amplitude(const std::vector<float>& x, std::size_t from, std::size_t n) {
  const double w = 2 * M_PI * kToneHz / kRate;
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    re += x[from + i] * std::cos(w * static_cast<double>(i));
    im -= x[from + i] * std::sin(w * static_cast<double>(i));
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

struct Dropouts {
  int count = 0;
  double total_ms = 0;
  double longest_ms = 0;
};

// Stretches where the tone is missing: windows of one period of the tone (so that the RMS
// does not depend on the phase) every 1 ms whose RMS is below 0.8 of the tone's (the clip of
// the plays, at 1000 Hz and 0.18, stays below it alone); consecutive ones are one dropout,
// counted from 2 ms on, its length the number of windows in ms.
Dropouts find_dropouts(const std::vector<float>& x, std::size_t from, std::size_t to) {
  const std::size_t win = static_cast<std::size_t>(kRate / kToneHz);  // one period
  const std::size_t step = 48;                                         // 1 ms
  const double threshold = 0.8 * kToneLevel / std::sqrt(2.0);
  Dropouts d;
  std::size_t run = 0;
  auto close_run = [&] {
    const double ms = static_cast<double>(run * step) / kRate * 1000.0;
    if (ms >= 2.0) {
      ++d.count;
      d.total_ms += ms;
      d.longest_ms = std::max(d.longest_ms, ms);
    }
    run = 0;
  };
  for (std::size_t at = from; at + win <= to; at += step) {
    double sq = 0;
    for (std::size_t i = 0; i < win; ++i) sq += static_cast<double>(x[at + i]) * x[at + i];
    if (std::sqrt(sq / static_cast<double>(win)) < threshold) {
      ++run;
    } else if (run) {
      close_run();
    }
  }
  if (run) close_run();
  return d;
}

void add_flags(benchmark::State& state, const std::string& name, const pa::FlagCounts& f) {
  state.counters[name + "_in_underflow"] = static_cast<double>(f.input_underflow);
  state.counters[name + "_in_overflow"] = static_cast<double>(f.input_overflow);
  state.counters[name + "_out_underflow"] = static_cast<double>(f.output_underflow);
  state.counters[name + "_out_overflow"] = static_cast<double>(f.output_overflow);
}

std::string flags_text(const pa::FlagCounts& f) {
  return "input underflow " + std::to_string(f.input_underflow) + ", input overflow " +
         std::to_string(f.input_overflow) + ", output underflow " + std::to_string(f.output_underflow) +
         ", output overflow " + std::to_string(f.output_overflow);
}

void BM_passthrough_soak(benchmark::State& state) {
  for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "VORLIX_TEST_MIC_FEED_SINK"}) {
    if (!std::getenv(v)) {
      state.SkipWithError((std::string(v) + " is not set: start and source the test environment").c_str());
      return;
    }
  }
  const double seconds = env_number("VORLIX_SOAK_SECONDS", 60.0);
  const int load_threads = static_cast<int>(env_number("VORLIX_SOAK_LOAD", 0));
  const bool plays = env_number("VORLIX_SOAK_PLAYS", 0) != 0;

  std::filesystem::path root = vorlix::bench::use_fresh_data_folder("soak");
  engine::load_engine();
  std::optional<int> cable = alsa_device("CABLE Input (VB-Audio Virtual Cable)", false);
  std::optional<int> cable_out = alsa_device("CABLE Output (VB-Audio Virtual Cable)", true);
  std::optional<int> headphones = alsa_device("Headphones", false);
  std::optional<int> microphone = alsa_device("Microphone", true);
  std::optional<int> cable_b = alsa_device("CABLE-B Output (VB-Audio Cable B)", true);
  if (!cable || !cable_out || !headphones || !microphone || !cable_b) {
    state.SkipWithError("the virtual devices are missing");
    return;
  }

  // The microphone: the tone played into its feed for the whole soak.
  const std::filesystem::path tone = root / "mic.wav";
  write_tone(tone, seconds + 20, kToneHz, kToneLevel);
  std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
  std::string file = tone.string();
  char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
  pid_t player = 0;
  if (posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ) != 0) {
    state.SkipWithError("paplay could not be started");
    return;
  }

  engine::EngineState& st = engine::state();
  const std::filesystem::path bank = root / "bank";
  write_tone(bank / "slot0.wav", 2.0, 1000.0, 0.2);  // 0.18 on the cable
  st.BANK_DIR.store(bank);
  st.use_wasapi_loopback.store(false);
  st.capture_self_audio.store(plays);
  engine::steps().setup_hotkeys = [] {};
  engine::init_engine(cable, headphones, microphone, cable_b);

  std::atomic<bool> stop_load{false};
  std::vector<std::thread> load;
  for (int i = 0; i < load_threads; ++i) {
    load.emplace_back([&stop_load] {
      volatile double x = 1.0;
      while (!stop_load.load(std::memory_order_relaxed)) x = std::sqrt(x + 1.0);
    });
  }

  Dropouts d, d_source;
  std::size_t analysed = 0;
  pa::FlagCounts rec_flags;
  for (auto _ : state) {
    Recorder rec(*cable_out, seconds + 15);
    // The microphone itself, to tell a dropout of the tone's player from one of the engine.
    Recorder source(*microphone, seconds + 15);
    // Wait until the tone arrives steadily (the feed starts late), then soak.
    std::size_t start = 0;
    for (int i = 0; i < 1000 && !start; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::size_t n = rec.frames();
      if (n >= 24000 && std::fabs(tone_amplitude(rec.samples(), n - 24000, 24000) - kToneLevel) < 0.02) start = n;
    }
    if (!start) {
      state.SkipWithError("the microphone's tone never reached the cable");
      break;
    }
    const auto t0 = Clock::now();
    int next_play = 3;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (plays && std::chrono::duration<double>(Clock::now() - t0).count() >= next_play) {
        engine::play_slot(0);
        next_play += 3;
      }
    }
    const std::size_t end = rec.frames();
    rec_flags = rec.flags();
    const std::size_t source_end = source.frames();
    d_source = find_dropouts(source.samples(), std::min(source_end, static_cast<std::size_t>(kRate)), source_end);
    d = find_dropouts(rec.samples(), start, end);
    analysed = end - start;
  }
  stop_load.store(true);
  for (auto& t : load) t.join();

  // Each handle read once: the monitor may replace or clear it between two reads.
  const auto counts_of = [](const engine::Guarded<engine::StreamPtr>& handle) {
    const engine::StreamPtr stream = handle.load();
    return stream ? stream->flag_counts() : pa::FlagCounts{};
  };
  const pa::FlagCounts pass = counts_of(st._passthrough_stream);
  const pa::FlagCounts local = counts_of(st._local_out_stream);
  const pa::FlagCounts cap = counts_of(st._capture_stream);
  engine::shutdown_engine();
  ::kill(player, SIGTERM);
  int status = 0;
  ::waitpid(player, &status, 0);

  state.counters["soak_s"] = static_cast<double>(analysed) / kRate;
  state.counters["dropouts"] = d.count;
  state.counters["dropout_ms_total"] = d.total_ms;
  state.counters["dropout_ms_longest"] = d.longest_ms;
  state.counters["source_dropouts"] = d_source.count;
  state.counters["source_dropout_ms_total"] = d_source.total_ms;
  add_flags(state, "pass", pass);
  add_flags(state, "local", local);
  add_flags(state, "cap", cap);
  add_flags(state, "recorder", rec_flags);
  std::printf("soak: %.1f s of the cable's output, %d dropout(s), %.1f ms in all, longest %.1f ms\n",
              static_cast<double>(analysed) / kRate, d.count, d.total_ms, d.longest_ms);
  std::printf("  the microphone itself (what the engine reads): %d dropout(s), %.1f ms in all\n", d_source.count,
              d_source.total_ms);
  std::printf("  pass-through stream: %s\n  headphone stream: %s\n  capture stream: %s\n  recorder: %s\n",
              flags_text(pass).c_str(), flags_text(local).c_str(), flags_text(cap).c_str(),
              flags_text(rec_flags).c_str());
}

using vorlix::test::module_of;
using vorlix::test::SinkAway;

std::uint64_t underflows(const engine::StreamPtr& s) { return s ? s->flag_counts().output_underflow : 0; }

// The outage: the engine runs as in the soak; the cable's sink is taken away for the
// benchmark's argument in seconds and put back; once the stream monitor (at its default
// interval) has the pass-through running again, the output underflows of both output streams
// are counted over 10 s while a slot plays, and the level of that play on the headphones is
// measured. The 5 s outage is the reference the longer one is read against.
void BM_outage_soak(benchmark::State& state) {
  for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "VORLIX_TEST_MIC_FEED_SINK",
                        "VORLIX_TEST_CABLE_SINK", "VORLIX_TEST_SILENCE_SOURCE"}) {
    if (!std::getenv(v)) {
      state.SkipWithError((std::string(v) + " is not set: start and source the test environment").c_str());
      return;
    }
  }
  const double outage = static_cast<double>(state.range(0));
  constexpr double kCount = 10.0;
  constexpr double kClipLevel = 0.2;
  std::filesystem::path root = vorlix::bench::use_fresh_data_folder("outage");
  engine::load_engine();
  std::optional<int> cable = alsa_device("CABLE Input (VB-Audio Virtual Cable)", false);
  std::optional<int> headphones = alsa_device("Headphones", false);
  std::optional<int> head_monitor = alsa_device("Headphones Monitor", true);
  std::optional<int> microphone = alsa_device("Microphone", true);
  std::optional<int> cable_b = alsa_device("CABLE-B Output (VB-Audio Cable B)", true);
  const std::string sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  if (!cable || !headphones || !head_monitor || !microphone || !cable_b ||
      module_of("module-null-sink\tsink_name=" + sink + " ").empty()) {
    state.SkipWithError("the virtual devices are missing");
    return;
  }

  const double total = outage + 40;
  const std::filesystem::path tone = root / "mic.wav";
  write_tone(tone, total, kToneHz, kToneLevel);
  std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
  std::string file = tone.string();
  char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
  pid_t player = 0;
  if (posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ) != 0) {
    state.SkipWithError("paplay could not be started");
    return;
  }

  engine::EngineState& st = engine::state();
  const std::filesystem::path bank = root / "bank";
  write_tone(bank / "slot0.wav", kCount + 2, 1000.0, kClipLevel);
  st.BANK_DIR.store(bank);
  st.use_wasapi_loopback.store(false);
  engine::steps().setup_hotkeys = [] {};
  // Shared with the log callback: an engine thread may still call it after it was replaced.
  auto back = std::make_shared<std::atomic<int>>(0);
  // The monitor's lines go to the terminal: they tell how the pass-through came back.
  engine::set_log_callback([back](const std::string& line) {
    if (line.rfind("[STREAM_MONITOR]", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    if (line == "[STREAM_MONITOR] pass stream restarted OK" || line == "[STREAM_MONITOR] pass stream rebuilt OK")
      back->fetch_add(1);
  });
  engine::init_engine(cable, headphones, microphone, cable_b);

  std::uint64_t pass_n = 0, local_n = 0;
  double level = 0, waited = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::duration<double>(env_number("VORLIX_OUTAGE_LEAD", 2.0)));
    if (env_number("VORLIX_OUTAGE_PLAY", 0) != 0) engine::play_slot(0);
    {
      const char* source = std::getenv("VORLIX_TEST_CABLE_SOURCE");
      SinkAway away(sink, "CABLE Input (VB-Audio Virtual Cable)", source ? source : "");
      std::this_thread::sleep_for(std::chrono::duration<double>(outage));
    }
    // Only a return after the sink counts (a server that links the stream elsewhere lets a
    // restart succeed while the sink is gone).
    back->store(0);
    const auto reloaded = Clock::now();
    // A server that links a stream whose sink is missing to its default sink (PipeWire's)
    // keeps the pass-through running through the loss: no restart comes, and the count
    // begins once the monitor's next check has seen it running.
    auto running = [&] {
      const engine::StreamPtr p = st._passthrough_stream.load();
      return p && p->valid() && p->active();
    };
    while (!back->load() && Clock::now() - reloaded < std::chrono::seconds(25) &&
           !(running() && Clock::now() - reloaded > std::chrono::seconds(12)))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waited = std::chrono::duration<double>(Clock::now() - reloaded).count();
    if (!back->load() && !running()) {
      state.SkipWithError("the pass-through never came back");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Recorder head(*head_monitor, kCount + 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const engine::StreamPtr pass = st._passthrough_stream.load(), local = st._local_out_stream.load();
    const std::uint64_t p0 = underflows(pass), l0 = underflows(local);
    const std::size_t h0 = head.frames();
    engine::play_slot(0);
    std::this_thread::sleep_for(std::chrono::duration<double>(kCount));
    pass_n = underflows(pass) - p0;
    local_n = underflows(local) - l0;
    // The median level of the clip's tone over 0.1 s windows, its first and last second left out.
    std::vector<double> levels;
    const std::size_t win = 4800, end = head.frames();
    for (std::size_t at = h0 + 48000; at + win + 48000 <= end; at += win) {
      const double w = 2 * M_PI * 1000.0 / kRate;
      double re = 0, im = 0;
      for (std::size_t i = 0; i < win; ++i) {
        re += head.samples()[at + i] * std::cos(w * static_cast<double>(i));
        im -= head.samples()[at + i] * std::sin(w * static_cast<double>(i));
      }
      levels.push_back(2.0 * std::hypot(re, im) / static_cast<double>(win));
    }
    level = levels.empty() ? 0.0 : vorlix::bench::percentile(levels, 50);
  }
  engine::set_log_callback(nullptr);
  engine::shutdown_engine();
  ::kill(player, SIGTERM);
  int status = 0;
  ::waitpid(player, &status, 0);

  state.counters["outage_s"] = outage;
  state.counters["pass_underflow_per_10s"] = static_cast<double>(pass_n);
  state.counters["local_underflow_per_10s"] = static_cast<double>(local_n);
  state.counters["head_level_share"] = level / kClipLevel;
  std::printf("outage of %.0f s%s: back %.1f s after the sink; over the next %.0f s output underflows: "
              "pass-through +%llu, headphones +%llu; headphones carry %.2f of the clip's level\n",
              outage, outage <= 5 ? " (reference)" : "", waited, kCount, static_cast<unsigned long long>(pass_n),
              static_cast<unsigned long long>(local_n), level / kClipLevel);
}

}  // namespace

BENCHMARK(BM_passthrough_soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// The short outage first: the reference the long one is read against.
BENCHMARK(BM_outage_soak)->Arg(5)->Arg(14)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) { return vorlix::bench::run_benchmarks(argc, argv); }
