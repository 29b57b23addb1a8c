// Profile switching and the profile hotkeys (aims: the switch's first half under 16 ms, its
// completion under 30 ms, a hotkey handler under 5 us, a 1 s confirmation decoded and
// resampled under 50 ms), each beside its reference: one save_current_profile, an empty
// callback, and a plain libsndfile read of the same file.
//
//   bench_profile_switch
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>

#include "bench/bench_support.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

// Each control is parented to the window, so the unique_ptr frees them all with it. The profiles
// directory is created here so that the saves have a folder to write into.
std::unique_ptr<MainWindow> window_with_controls() {
  auto w = std::make_unique<MainWindow>();
  MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
  MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
  MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
  fs::create_directories(MainWindow::get_profiles_directory());
  return w;
}

void BM_switch_profile_first_half(benchmark::State& state) {
  const auto w = window_with_controls();
  int n = 1;
  for (auto _ : state) {
    // The target cycles through 1 to 9 and differs from the one before: n = 1 gives 2, n = 8 gives
    // 9, n = 9 gives 1.
    MainWindowTestAccess::switch_profile(*w, n % 9 + 1);
    ++n;
    // Events are drained with the clock stopped, so queued work neither counts towards the first
    // half nor piles up over the iterations.
    state.PauseTiming();
    MainWindowTestAccess::_profile_switch_request(*w) += 1;  // the completion posted above does nothing
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_complete_profile_switch(benchmark::State& state) {
  const auto w = window_with_controls();
  int n = 1;
  for (auto _ : state) {
    // The request number is read afresh for each call, so the completion counts as current; a
    // stale number would turn it into a no-op and time nothing.
    MainWindowTestAccess::_complete_profile_switch(*w, n % 9 + 1, false,
                                                   MainWindowTestAccess::_profile_switch_request(*w));
    ++n;
  }
}

void BM_reference_save_current_profile(benchmark::State& state) {
  const auto w = window_with_controls();
  for (auto _ : state) MainWindowTestAccess::store_current_profile(*w);
}

void BM_hotkey_handler(benchmark::State& state) {
  MainWindowTestAccess::ProfileSwitchQueue queue;
  double t = 0.0;
  for (auto _ : state) {
    // Time is simulated, so no clock read is measured. Offers arrive at 1.0, 2.0, 3.0, always
    // further apart than the 0.5 passed with them.
    t += 1.0;
    queue.offer(3, t, 0.5);
    benchmark::DoNotOptimize(queue.take());
  }
}

void BM_reference_empty_callback(benchmark::State& state) {
  std::function<void()> cb = [] {};
  for (auto _ : state) {
    cb();
    // Keeps the compiler from optimising the empty call away.
    benchmark::ClobberMemory();
  }
}

fs::path one_second_sound() {
  const fs::path p = fs::temp_directory_path() / "vorlix_bench_profile_sound.wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
  // Interleaved stereo: 44100 frames of 2 channels make 88200 floats.
  std::vector<float> s(44100 * 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
  // The count is in frames, not samples, so 44100 writes the whole buffer.
  sf_writef_float(sf, s.data(), 44100);
  // Closing completes the WAV file, which must happen before a benchmark reads it.
  sf_close(sf);
  return p;
}

void BM_decode_and_resample_1s(benchmark::State& state) {
  const fs::path p = one_second_sound();
  for (auto _ : state) benchmark::DoNotOptimize(MainWindowTestAccess::_decode_profile_sound(p));
}

void BM_reference_plain_read_1s(benchmark::State& state) {
  const fs::path p = one_second_sound();
  std::vector<float> s(44100 * 2);
  for (auto _ : state) {
    // libsndfile needs a zeroed format field when opening a file for reading, hence a new struct
    // each round.
    SF_INFO info{};
    SNDFILE* sf = sf_open(p.c_str(), SFM_READ, &info);
    benchmark::DoNotOptimize(sf_readf_float(sf, s.data(), 44100));
    sf_close(sf);
  }
}

}  // namespace

BENCHMARK(BM_switch_profile_first_half)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_complete_profile_switch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_save_current_profile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hotkey_handler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_empty_callback)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_decode_and_resample_1s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_plain_read_1s)->Unit(benchmark::kMillisecond);

// The platform variable must be set before QApplication is constructed, and QApplication must
// exist before any benchmark builds a widget.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("profile_switch");
  QApplication app(argc, argv);
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  // The error_code overload does not throw on a filesystem error, so a failed cleanup leaves the
  // benchmarks' exit code unchanged.
  fs::remove_all(data, ec);
  return rc;
}
