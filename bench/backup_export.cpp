// What the full backup costs: 30 slot recordings of 30 s (16-bit mono at 48 kHz, about 86 MB
// of tone with noise, as captured speech and game sound compress) written into a ".vorlix"
// archive with deflate at level 6, beside libzip storing the same files uncompressed and a
// plain copy of them; and that archive imported (checked, staged, swapped in) beside a plain
// extraction of it. Both block the window while they run.
//
//   bench_backup_export --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"

namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;

namespace {

constexpr int kFiles = 30;
constexpr int kRate = 48000;
constexpr int kSeconds = 30;

void write_wav(const fs::path& p, std::mt19937& rng) {
  const std::uint32_t frames = kRate * kSeconds;
  const std::uint32_t data = frames * 2;
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<std::int16_t> block(frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const double v = 0.3 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t)) + noise(rng);
    block[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
  }
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(data));
}

struct Fixture {
  fs::path root = fs::temp_directory_path() / "vorlix_bench_backup";
  std::vector<ba::Member> members;
  double megabytes = 0;
  Fixture() {
    fs::remove_all(root);
    fs::create_directories(root / "src");
    std::mt19937 rng(7);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "slot" + std::to_string(i % 10) + "_" + std::to_string(i / 10) + ".wav";
      write_wav(root / "src" / name, rng);
      members.push_back({"profiles/profile_1_data/" + name, root / "src" / name});
      megabytes += double(fs::file_size(root / "src" / name)) / (1024.0 * 1024.0);
    }
  }
  ~Fixture() { fs::remove_all(root); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void finish(benchmark::State& state) {
  state.counters["MB"] = fixture().megabytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().megabytes * 1024 * 1024));
}

void BM_ExportDeflate6(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto err = ba::write_archive(f.root / "out.vorlix", "{}", f.members, std::nullopt);
    if (err) state.SkipWithError(err->c_str());
  }
  state.counters["archive_MB"] = double(fs::file_size(f.root / "out.vorlix")) / (1024.0 * 1024.0);
  finish(state);
}

void BM_StoreOnlyReference(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    int err = 0;
    zip_t* za = zip_open((f.root / "stored.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& m : f.members) {
      zip_source_t* src = zip_source_file(za, m.source.c_str(), 0, -1);
      const zip_int64_t idx = zip_file_add(za, m.name.c_str(), src, 0);
      zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) state.SkipWithError("store failed");
  }
  finish(state);
}

void BM_PlainCopyReference(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    fs::remove_all(f.root / "copy");
    fs::create_directories(f.root / "copy");
    for (const auto& m : f.members) fs::copy_file(m.source, f.root / "copy" / m.source.filename());
  }
  finish(state);
}

// The archive of the export above, brought back: check, stage and swap into a data folder.
fs::path exported_archive() {
  Fixture& f = fixture();
  const fs::path a = f.root / "import.vorlix";
  if (!fs::exists(a)) ba::write_archive(a, "{}", f.members, std::nullopt);
  return a;
}

void BM_ImportOverwrite(benchmark::State& state) {
  const fs::path a = exported_archive();
  const fs::path app = fixture().root / "app";
  for (auto _ : state) {
    auto r = ba::import_archive(a, app, ba::ImportMode::Overwrite);
    if (std::holds_alternative<std::string>(r)) state.SkipWithError(std::get<std::string>(r).c_str());
  }
  finish(state);
}

// Reference: every member read out of the archive into a file, nothing checked.
void BM_PlainExtractReference(benchmark::State& state) {
  const fs::path a = exported_archive();
  const fs::path out = fixture().root / "plain";
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    int err = 0;
    zip_t* za = zip_open(a.c_str(), ZIP_RDONLY, &err);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
      zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      std::ofstream o(out / std::to_string(i), std::ios::binary);
      for (zip_int64_t n; (n = zip_fread(zf, buf.data(), buf.size())) > 0;) o.write(buf.data(), n);
      zip_fclose(zf);
    }
    zip_close(za);
  }
  finish(state);
}

}  // namespace

BENCHMARK(BM_ImportOverwrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainExtractReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportDeflate6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreOnlyReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainCopyReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
