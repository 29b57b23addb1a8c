// What a capture costs the audio threads and the key press.
//
// - rb_lock held by a 30-second capture of both rings: a thread that takes the lock the way
//   the 128-frame output callback does measures how long it waits while grab_last(30) runs;
//   the longest wait stands beside the callback's period (2.67 ms), the same probe's wait with
//   nobody else on the lock, and a plain memcpy of the same bytes (two rings' worth of 30 s),
//   which is what one locked copy would hold the lock for.
// - rb_lock while captures and every kind of play run at once (slots of 30 s, the own voice
//   recorded): the probe's longest wait over a few seconds is the longest hold of the lock,
//   beside the period, the idle probe, and the same probe while a thread copies a 30 s slot
//   under the lock (what a play's slot copy used to hold it for).
// - The whole capture_and_save of a 3 s and a 30 s clip (copy, fade, diagnostic, 16-bit file
//   written beside the old one and renamed over it), beside a memcpy of the clip's bytes and
//   the replacement of a file of the same size alone (the disk's share).
//
//   bench_capture --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/json_file.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"

namespace engine = vorlix::vorlix_engine_embeddable;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kOutputPeriodMs = 128.0 * 1000.0 / 48000.0;

void install_rings() {
  auto& st = engine::state();
  auto ring = std::make_shared<std::vector<float>>(engine::RING_FRAMES);
  auto mic = std::make_shared<std::vector<float>>(engine::RING_FRAMES);
  for (std::size_t i = 0; i < engine::RING_FRAMES; ++i) {
    (*ring)[i] = 0.4f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    (*mic)[i] = 0.1f * static_cast<float>(std::sin(0.003 * static_cast<double>(i)));
  }
  std::lock_guard<std::mutex> lk(st.rb_lock);
  st.ring_buffer = ring;
  st.mic_ring_buffer = mic;
  st.write_pos = 123456;
  st.mic_write_pos = 654321;
}

// A thread that takes rb_lock over and over, like a ring writer, and keeps the longest wait.
class LockProbe {
 public:
  LockProbe() : thread_([this] { run(); }) {}
  ~LockProbe() {
    stop_.store(true);
    thread_.join();
  }
  void reset() { max_wait_ns_.store(0); }
  double max_wait_ms() const { return static_cast<double>(max_wait_ns_.load()) / 1e6; }

 private:
  void run() {
    // Audio threads run at real-time priority where the system allows it; so does the probe,
    // so that what it measures is the lock and not the scheduler.
    sched_param sp{};
    sp.sched_priority = 50;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    auto& st = engine::state();
    while (!stop_.load(std::memory_order_relaxed)) {
      const auto t0 = Clock::now();
      { std::lock_guard<std::mutex> lk(st.rb_lock); }
      const long long waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
      long long prev = max_wait_ns_.load(std::memory_order_relaxed);
      while (waited > prev && !max_wait_ns_.compare_exchange_weak(prev, waited)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<long long> max_wait_ns_{0};
  std::thread thread_;
};

void BM_rb_lock_held_by_30s_capture_both_rings(benchmark::State& state) {
  install_rings();
  engine::state().capture_self_audio.store(true);
  LockProbe probe;
  std::vector<double> worst;  // the longest wait during each capture
  for (auto _ : state) {
    probe.reset();
    benchmark::DoNotOptimize(engine::grab_last(30.0));
    // Let the probe finish the wait it is in.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    worst.push_back(probe.max_wait_ms());
  }
  engine::state().capture_self_audio.store(false);
  std::sort(worst.begin(), worst.end());
  // The median capture, and the worst one (which also shows a machine busy elsewhere: the
  // capturing thread may be preempted while it holds the lock).
  state.counters["lock_wait_median_ms"] = worst[worst.size() / 2];
  state.counters["lock_wait_max_ms"] = worst.back();
  state.counters["period_ms"] = kOutputPeriodMs;
}

// The probe's longest wait with nobody else taking the lock: the scheduler's own noise.
void BM_lock_probe_idle_reference(benchmark::State& state) {
  LockProbe probe;
  std::vector<double> worst;
  for (auto _ : state) {
    probe.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    worst.push_back(probe.max_wait_ms());
  }
  std::sort(worst.begin(), worst.end());
  state.counters["lock_wait_median_ms"] = worst[worst.size() / 2];
  state.counters["lock_wait_max_ms"] = worst.back();
}

// Output indices and streams that only exist, and slots 1 to 9 holding 30 s each (slot 0
// takes the captures).
void fill_slots_and_outputs() {
  auto& st = engine::state();
  st.vmic_out_idx.store(1);
  st.head_out_idx.store(2);
  st._passthrough_stream.store(std::make_shared<vorlix::bench::IdleStream>());
  st._local_out_stream.store(std::make_shared<vorlix::bench::IdleStream>());
  auto clip = std::make_shared<const engine::Clip>(vorlix::bench::speech_clip(30.0));
  std::lock_guard<std::mutex> lk(st.rb_lock);
  for (std::size_t k = 1; k < 10; ++k) st.slots[k] = clip;
}

// The probe's longest wait over the next `seconds`.
double longest_wait_ms(LockProbe& probe, double seconds) {
  probe.reset();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return probe.max_wait_ms();
}

void BM_rb_lock_longest_hold_while_captures_and_plays_run(benchmark::State& state) {
  install_rings();
  fill_slots_and_outputs();
  engine::state().capture_self_audio.store(true);
  engine::state().play_seconds.store(30.0);
  using std::chrono::microseconds;
  LockProbe probe;
  double ours = 0, old_copy = 0;
  long plays = 0, captures = 0;
  for (auto _ : state) {
    {
      vorlix::bench::Repeating capturing([] { engine::capture_and_save(0); }, microseconds(50000));
      vorlix::bench::Repeating playing([] { vorlix::bench::play_every_kind(1); }, microseconds(1000));
      vorlix::bench::Repeating playing_too([] { vorlix::bench::play_every_kind(2); }, microseconds(1000));
      ours = longest_wait_ms(probe, 6.0);
      plays = vorlix::bench::kPlayKinds * (playing.rounds() + playing_too.rounds());
      captures = capturing.rounds();
    }
    {
      // The reference: a slot copied whole under the lock, over and over.
      vorlix::bench::Repeating copying(
          [] {
            auto& st = engine::state();
            std::lock_guard<std::mutex> lk(st.rb_lock);
            benchmark::DoNotOptimize(engine::Clip(*st.slots[1]));
          },
          microseconds(1000));
      old_copy = longest_wait_ms(probe, 2.0);
    }
  }
  engine::stop_playback();
  engine::state().capture_self_audio.store(false);
  state.counters["longest_hold_ms"] = ours;
  state.counters["copy_under_lock_ms"] = old_copy;
  state.counters["period_ms"] = kOutputPeriodMs;
  state.counters["plays"] = static_cast<double>(plays);
  state.counters["captures"] = static_cast<double>(captures);
}

void BM_memcpy_two_30s_rings(benchmark::State& state) {
  const std::vector<float> a(engine::RING_FRAMES, 0.25f), b(engine::RING_FRAMES, 0.5f);
  std::vector<float> x(engine::RING_FRAMES), y(engine::RING_FRAMES);
  for (auto _ : state) {
    std::memcpy(x.data(), a.data(), a.size() * sizeof(float));
    std::memcpy(y.data(), b.data(), b.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.counters["period_ms"] = kOutputPeriodMs;
}

void BM_capture_and_save(benchmark::State& state) {
  install_rings();
  const double seconds = static_cast<double>(state.range(0));
  engine::state().play_seconds.store(seconds);
  for (auto _ : state) engine::capture_and_save(3);
  state.counters["clip_s"] = seconds;
}

void BM_memcpy_clip(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0) * engine::SAMPLE_RATE);
  const std::vector<float> a(n, 0.25f);
  std::vector<float> x(n);
  for (auto _ : state) {
    std::memcpy(x.data(), a.data(), n * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.counters["clip_s"] = static_cast<double>(state.range(0));
}

// The disk's share: the same number of bytes written beside a file and renamed over it, as
// the slot file is (with its flush to the disk).
void BM_file_replace_reference(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0) * engine::SAMPLE_RATE);
  const std::string bytes(44 + 2 * n, '\x11');
  const auto path = *engine::state().BANK_DIR.load() / "reference.wav";
  for (auto _ : state) vorlix::common::write_file_atomic(path, bytes);
  state.counters["clip_s"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_lock_probe_idle_reference)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rb_lock_held_by_30s_capture_both_rings)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rb_lock_longest_hold_while_captures_and_plays_run)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_memcpy_two_30s_rings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_capture_and_save)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memcpy_clip)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_file_replace_reference)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The slot files go to a folder of their own; the engine's lines go nowhere, the table to
  // the terminal.
  const auto dir = std::filesystem::temp_directory_path() / "vorlix-bench-capture";
  std::filesystem::create_directories(dir);
  engine::state().BANK_DIR.store(dir);
  engine::set_log_callback([](const std::string&) {});
  vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
