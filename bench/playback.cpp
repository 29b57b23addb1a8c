// Playback costs: the per-block cost of the two output callbacks (p50/p99 over a million
// blocks, a clip queued, the microphone mixed and recorded) against the 2.67 ms block period,
// with the allocations made per block counted; the same blocks paced as a device runs them
// (one block of each callback per 2.67 ms on a real-time thread) while plays of every kind
// and captures run on other threads, the worst block beside the period and beside the same
// paced run with nothing else running; and the key-to-queue latency of the slot plays
// for 3 s and 30 s clips, plain and pitched (cache warm and cold), beside the time libsoxr
// takes for the same shift.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/effects/effects.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p && g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace engine = vorlix::vorlix_engine_embeddable;
using vorlix::bench::Clock;
using vorlix::bench::IdleStream;

namespace {

constexpr double kPeriodUs = 128.0 / 48000.0 * 1e6;

void setup_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  std::filesystem::path root = vorlix::bench::use_fresh_data_folder("playback");
  engine::load_engine();
  engine::EngineState& st = engine::state();
  std::filesystem::create_directories(root / "bank");
  st.BANK_DIR.store(root / "bank");
  st.vmic_out_idx.store(1);
  st.head_out_idx.store(2);
  st._passthrough_stream.store(std::make_shared<IdleStream>());
  st._local_out_stream.store(std::make_shared<IdleStream>());
}

engine::ClipPtr tone(double seconds) {
  auto c = std::make_shared<engine::Clip>(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < c->size(); ++i) (*c)[i] = static_cast<float>(0.5 * std::sin(i * 0.13));
  return c;
}

template <class Block>
void run_blocks(benchmark::State& state, Block block) {
  setup_engine();
  engine::EngineState& st = engine::state();
  st.mic_ring_buffer = std::make_shared<std::vector<float>>(1440000, 0.0f);
  st.capture_self_audio.store(true);
  st.mic_volume.store(1.0);
  const long blocks = state.range(0);
  std::vector<double> us(static_cast<std::size_t>(blocks));
  std::vector<float> in(128, 0.25f), out(128);
  engine::ClipPtr clip = tone(30.0);
  long allocations = 0;
  for (auto _ : state) {
    for (long b = 0; b < blocks; ++b) {
      // Keep a clip queued (outside the measured block; a producer's work).
      if (b % 10000 == 0) {
        engine::clear_both_queues();
        engine::queue_cable_clip(clip, std::nullopt);
        engine::replace_headphone_clip(clip, std::nullopt);
      }
      g_allocations.store(0);
      g_counting.store(true);
      auto t0 = Clock::now();
      block(in.data(), out.data());
      auto t1 = Clock::now();
      g_counting.store(false);
      allocations += g_allocations.load();
      benchmark::DoNotOptimize(out.data());
      us[static_cast<std::size_t>(b)] = std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
  }
  vorlix::bench::report_p50_p99(state, us, "us");
  state.counters["max_us"] = *std::max_element(us.begin(), us.end());
  state.counters["period_us"] = kPeriodUs;
  state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(blocks);
}

void BM_PassthroughBlock(benchmark::State& state) {
  run_blocks(state, [](const float* in, float* out) { engine::passthrough_callback(in, out, 128); });
}
BENCHMARK(BM_PassthroughBlock)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HeadphoneBlock(benchmark::State& state) {
  run_blocks(state, [](const float*, float* out) { engine::local_out_callback(out, 128); });
}
BENCHMARK(BM_HeadphoneBlock)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One block of each output callback every period on a real-time thread, for `seconds`: the
// time each pair of blocks took, in microseconds.
std::vector<double> paced_blocks(double seconds) {
  sched_param sp{};
  sp.sched_priority = 50;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  std::vector<float> in(128, 0.25f), out(128), head(128);
  std::vector<double> us;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(kPeriodUs));
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (auto next = Clock::now(); next < end; next += period) {
    std::this_thread::sleep_until(next);
    const auto t0 = Clock::now();
    engine::passthrough_callback(in.data(), out.data(), 128);
    engine::local_out_callback(head.data(), 128);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  sp.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
  return us;
}

void BM_PacedBlocksWhilePlaysAndCapturesRun(benchmark::State& state) {
  setup_engine();
  engine::EngineState& st = engine::state();
  st.ring_buffer = std::make_shared<std::vector<float>>(engine::RING_FRAMES, 0.1f);
  st.mic_ring_buffer = std::make_shared<std::vector<float>>(engine::RING_FRAMES, 0.0f);
  st.capture_self_audio.store(true);
  st.play_seconds.store(30.0);
  {
    engine::ClipPtr clip = tone(30.0);
    std::lock_guard<std::mutex> lk(st.rb_lock);
    for (std::size_t k = 1; k < 10; ++k) st.slots[k] = clip;
  }
  using std::chrono::microseconds;
  std::vector<double> busy, idle;
  long plays = 0;
  for (auto _ : state) {
    idle = paced_blocks(3.0);
    std::atomic<int> kind{0};
    vorlix::bench::Repeating playing([&] { vorlix::bench::play_kind(1, kind.fetch_add(1)); }, microseconds(300000));
    vorlix::bench::Repeating playing_too([&] { vorlix::bench::play_kind(2, kind.fetch_add(1)); }, microseconds(300000));
    vorlix::bench::Repeating capturing([] { engine::capture_and_save(0); }, microseconds(500000));
    busy = paced_blocks(10.0);
    plays = playing.rounds() + playing_too.rounds();
  }
  engine::stop_playback();
  st.capture_self_audio.store(false);
  state.counters["worst_block_us"] = *std::max_element(busy.begin(), busy.end());
  state.counters["p99_block_us"] = vorlix::bench::percentile(busy, 99);
  state.counters["idle_worst_block_us"] = *std::max_element(idle.begin(), idle.end());
  state.counters["period_us"] = kPeriodUs;
  state.counters["blocks"] = static_cast<double>(busy.size());
  state.counters["plays"] = static_cast<double>(plays);
}
BENCHMARK(BM_PacedBlocksWhilePlaysAndCapturesRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: a plain copy of one block.
void BM_MemcpyBlock(benchmark::State& state) {
  std::vector<float> in(128, 0.25f), out(128);
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MemcpyBlock);

// Key press to clip queued on the cable: the play's preparation plus the dual playback.
// kind 0: play_slot; 1: pitch_play (+4) with the pitch cache warm; 2: the same with it cold.
enum class Play { Plain, PitchWarm, PitchCold };

void BM_KeyToQueue(benchmark::State& state) {
  setup_engine();
  engine::EngineState& st = engine::state();
  const double seconds = static_cast<double>(state.range(0));
  const auto kind = static_cast<Play>(state.range(1));
  engine::ClipPtr clip = tone(seconds);
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.slots[0] = clip;
  }
  engine::_invalidate_pitch_cache(std::nullopt);
  if (kind == Play::PitchWarm) engine::_precompute_pitch_cache(0);
  engine::get_slot_volume(0);
  for (auto _ : state) {
    engine::clear_both_queues();
    auto t0 = Clock::now();
    if (kind == Play::Plain) {
      engine::play_slot(0);
    } else {
      engine::pitch_play(0, 4);
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lk(st.playback_lock);
        if (!st.playback_queue.empty()) break;
      }
      std::this_thread::yield();
    }
    auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (auto t = st.current_playback_thread.load()) t->join();
  }
  // The libsoxr shift of the same clip, for comparison.
  auto s0 = Clock::now();
  benchmark::DoNotOptimize(engine::resample_pitch(clip, 4));
  auto s1 = Clock::now();
  state.counters["soxr_ms"] = std::chrono::duration<double, std::milli>(s1 - s0).count();
}
BENCHMARK(BM_KeyToQueue)
    ->ArgNames({"seconds", "kind"})
    ->Args({3, static_cast<int>(Play::Plain)})
    ->Args({30, static_cast<int>(Play::Plain)})
    ->Args({3, static_cast<int>(Play::PitchWarm)})
    ->Args({30, static_cast<int>(Play::PitchWarm)})
    ->Args({3, static_cast<int>(Play::PitchCold)})
    ->Args({30, static_cast<int>(Play::PitchCold)})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The slot files of the captures go to the benchmark's data folder.
  setup_engine();
  return vorlix::bench::run_benchmarks_quietly(argc, argv);
}
