// What the slot write gate pays to read a slot's version, twice per gated write, on the GUI
// thread and under the slot's lock: a 10-minute upload (57.6 MB, 16-bit mono at 48 kHz, in
// the page cache as right after the upload) and a 1-GB file (sparse, so no disk is taken),
// beside the reference of reading and hashing the whole file.
//
//   bench_slot_version --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "common/json_file.h"
#include "engine/slots/slot_files.h"

namespace fs = std::filesystem;
namespace eng = vorlix::vorlix_engine_embeddable;

namespace {

const fs::path& folder() {
  static const fs::path dir = vorlix::bench::use_fresh_data_folder("version");
  return dir;
}

// A file of `bytes`: written with noise, or left sparse.
fs::path make_file(const char* name, off_t bytes, bool sparse) {
  const fs::path p = folder() / name;
  if (fs::exists(p)) return p;
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (sparse) {
    if (::ftruncate(fd, bytes) != 0) std::abort();
  } else {
    std::mt19937 rng(7);
    std::vector<char> block(1 << 20);
    for (off_t at = 0; at < bytes; at += static_cast<off_t>(block.size())) {
      for (char& c : block) c = static_cast<char>(rng());
      const auto n = static_cast<std::size_t>(std::min<off_t>(bytes - at, static_cast<off_t>(block.size())));
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
    }
  }
  ::close(fd);
  return p;
}

fs::path file_for(int which) {
  return which == 0 ? make_file("upload.wav", 57'600'044, false) : make_file("huge.wav", 1LL << 30, true);
}

void BM_RecordingVersion(benchmark::State& state) {
  const fs::path p = file_for(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(eng::recording_version(p));
  state.SetLabel(state.range(0) == 0 ? "10-min upload" : "1-GB sparse");
}

// The reference: the whole file read and hashed.
void BM_WholeFileHash(benchmark::State& state) {
  const fs::path p = file_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::optional<std::string> bytes = vorlix::common::read_file(p);
    benchmark::DoNotOptimize(std::hash<std::string_view>{}(bytes.value_or("")));
  }
  state.SetLabel(state.range(0) == 0 ? "10-min upload" : "1-GB sparse");
}

BENCHMARK(BM_RecordingVersion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFileHash)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vorlix::bench::run_benchmarks(argc, argv);
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
