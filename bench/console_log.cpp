// The main window's logging and storage statistics. `console_log` from four threads with no
// console view (aim: at least 2,000 lines a second), beside the plain floor of the same work:
// the same lines appended by four threads with one open, write and close each. One storage
// pass (disk use and both counts) over nine full profiles (aim: under 20 ms), beside a plain
// listing of the same eighteen folders.
//
//   bench_console_log
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "bench/bench_support.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 500;

std::string line_text(int t, int i) {
  return "[ENGINE] Stream health: thread " + std::to_string(t) + " block " + std::to_string(i) + " ok";
}

template <class Body>
void on_four_threads(Body body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { body(t); });
  for (auto& th : threads) th.join();
}

void BM_console_log_four_threads(benchmark::State& state) {
  MainWindow w;
  const std::vector<QString> texts = [] {
    std::vector<QString> v;
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kLinesPerThread; ++i) v.push_back(QString::fromStdString(line_text(t, i)));
    return v;
  }();
  for (auto _ : state)
    on_four_threads([&](int t) {
      for (int i = 0; i < kLinesPerThread; ++i) w.console_log(texts[static_cast<size_t>(t * kLinesPerThread + i)]);
    });
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kThreads * kLinesPerThread, benchmark::Counter::kIsRate);
}

void BM_reference_plain_appends_four_threads(benchmark::State& state) {
  const fs::path file = *vorlix::platform::app_data_dir() / "reference.log";
  fs::create_directories(file.parent_path());
  for (auto _ : state)
    on_four_threads([&](int t) {
      for (int i = 0; i < kLinesPerThread; ++i) {
        const std::string bytes = "[12:00:00] " + line_text(t, i) + "\r\n";
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
      }
    });
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kThreads * kLinesPerThread, benchmark::Counter::kIsRate);
}

// Nine profiles, each with ten recordings, ten trim backups, ten favorites and a few other
// files; the recordings are sparse files of a 30-second clip's size.
void fill_profiles() {
  const fs::path root = MainWindow::get_profiles_directory();
  for (int n = 1; n <= 9; ++n) {
    const fs::path data = root / ("profile_" + std::to_string(n) + "_data");
    const fs::path favs = root / ("profile_" + std::to_string(n) + "_favorites");
    fs::create_directories(data);
    fs::create_directories(favs);
    for (int k = 1; k <= 10; ++k) {
      for (const fs::path& p : {data / ("slot" + std::to_string(k) + ".wav"), data / ("slot" + std::to_string(k) + "_backup.wav"),
                                favs / ("slot" + std::to_string(k) + "_favorite.wav")}) {
        std::ofstream(p).put('R');
        fs::resize_file(p, 2880044);
      }
    }
    std::ofstream(data / "notes.txt") << "x";
  }
}

void BM_storage_pass_nine_full_profiles(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(MainWindowTestAccess::get_disk_usage_mb());
    benchmark::DoNotOptimize(MainWindowTestAccess::count_total_recordings());
    benchmark::DoNotOptimize(MainWindowTestAccess::count_total_favorites());
  }
}

void BM_reference_list_eighteen_folders(benchmark::State& state) {
  const fs::path root = MainWindow::get_profiles_directory();
  for (auto _ : state) {
    long long entries = 0;
    for (int n = 1; n <= 9; ++n)
      for (const char* kind : {"_data", "_favorites"})
        for (const auto& e : fs::directory_iterator(root / ("profile_" + std::to_string(n) + kind))) {
          benchmark::DoNotOptimize(e);
          ++entries;
        }
    benchmark::DoNotOptimize(entries);
  }
}

}  // namespace

BENCHMARK(BM_console_log_four_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_reference_plain_appends_four_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_storage_pass_nine_full_profiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_list_eighteen_folders)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("console_log");
  QApplication app(argc, argv);
  fill_profiles();
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}
