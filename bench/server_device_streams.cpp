// Streams on a device the user chose, opened by its sound-server name through the ALSA host's
// device string, beside the same streams on PortAudio's default device (the server's default
// PCM over the same plugin) in the same run (aim: no more cost, no more latency). The chosen
// device is the server's default sink (or source) itself, so that only the way of opening
// differs. Per case: the time to open, start, stop and close a stream; and over 2 s of a
// running 128-frame stream the process's CPU time per second, the latency PortAudio reports
// for the stream, and the 99th percentile of the gap between callbacks beside the 2.67 ms
// block period. Start the test environment first (or run on a desktop).
//
//   bench_server_device_streams
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/pa_stream.h"
#include "platform/system_audio.h"

namespace {

namespace pa = vorlix::pa;
using vorlix::bench::Clock;

constexpr unsigned long kFrames = 128;

// The stream device of each case: 0 the default device, 1 the server's default device by name.
std::optional<int> device_of(int which, bool input) {
  if (which == 0) return std::nullopt;
  auto sys = vorlix::platform::system_audio();
  const auto e = input ? sys->default_capture_device() : sys->default_playback_device();
  return pa::server_device_index(e.id, input, e.channels, e.friendly_name);
}

pa::StreamParams params(int which, bool input) {
  pa::StreamParams p;
  (input ? p.input_channels : p.output_channels) = 1;
  (input ? p.input_device : p.output_device) = device_of(which, input);
  p.frames_per_buffer = kFrames;
  return p;
}

int silence(const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
  if (out) std::fill(out, out + n, 0.0f);
  return paContinue;
}

void BM_open_start_stop_close(benchmark::State& state) {
  const bool input = state.range(1) != 0;
  const pa::StreamParams p = params(static_cast<int>(state.range(0)), input);
  for (auto _ : state) {
    auto s = pa::open_stream(p, silence);
    s->start();
    s->stop();
    s->close();
  }
  state.SetLabel(std::string(state.range(0) ? "chosen device" : "default device") + (input ? ", input" : ", output"));
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The latency PortAudio reports for a stream opened as the engine opens it.
double reported_latency(const pa::StreamParams& p, bool input) {
  auto lk = pa::lock_library();
  pa::ResolvedDevice side;
  pa::resolve_device(input ? p.input_device : p.output_device, input, 1, p.latency, side);
  PaStream* s = nullptr;
  PaError err = Pa_OpenStream(&s, input ? &side.params : nullptr, input ? nullptr : &side.params, p.sample_rate,
                              p.frames_per_buffer, paNoFlag, nullptr, nullptr);
  if (err != paNoError) throw std::runtime_error(Pa_GetErrorText(err));
  const PaStreamInfo* info = Pa_GetStreamInfo(s);
  const double latency = info ? (input ? info->inputLatency : info->outputLatency) : 0.0;
  Pa_CloseStream(s);
  return latency;
}

void BM_running_stream(benchmark::State& state) {
  const bool input = state.range(1) != 0;
  const pa::StreamParams p = params(static_cast<int>(state.range(0)), input);
  std::vector<double> gaps;
  double cpu_per_s = 0;
  for (auto _ : state) {
    std::mutex mu;
    std::vector<double> got;
    got.reserve(2000);
    Clock::time_point last{};
    auto s = pa::open_stream(p, [&](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                    PaStreamCallbackFlags) {
      if (out) std::fill(out, out + n, 0.0f);
      const auto now = Clock::now();
      std::lock_guard<std::mutex> lk(mu);
      if (last != Clock::time_point{} && got.size() < got.capacity())
        got.push_back(std::chrono::duration<double, std::micro>(now - last).count());
      last = now;
      return static_cast<int>(paContinue);
    });
    s->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the start's first blocks
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    {
      std::lock_guard<std::mutex> lk(mu);
      got.clear();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu_per_s = (cpu_seconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
    s->stop();
    s->close();
    std::lock_guard<std::mutex> lk(mu);
    gaps.insert(gaps.end(), got.begin(), got.end());
  }
  state.counters["cpu_ms_per_s"] = cpu_per_s * 1000.0;
  state.counters["latency_ms"] = reported_latency(p, input) * 1000.0;
  if (!gaps.empty()) state.counters["p99_gap_us"] = vorlix::bench::percentile(gaps, 99);
  state.counters["period_us"] = kFrames / 48000.0 * 1e6;
  state.SetLabel(std::string(state.range(0) ? "chosen device" : "default device") + (input ? ", input" : ", output"));
}

BENCHMARK(BM_open_start_stop_close)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_running_stream)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!pa::initialize()) return 1;
  return vorlix::bench::run_benchmarks(argc, argv);
}
