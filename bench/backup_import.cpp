// What a backup import costs in memory, above the program at rest: a 20-MB export of
// recordings and settings (the reference), beside 20-MB archives made to cost as much as
// they can: settings members of many small containers up to what the check holds, volume
// members within their bound, and hundreds of volume members of 4 MB of NUL bytes each
// (1000:1 in the archive). Each import runs in a process of its own, whose peak resident
// memory (VmHWM) less its resident memory at the start is the figure.
//
//   bench_backup_import --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"

namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;

namespace {

constexpr std::uint64_t kArchiveBytes = 20u << 20;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string head = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(head, 0) == 0) return std::stol(line.substr(head.size()));
  return -1;
}

// A WAV of noise (which deflate hardly shrinks) of `bytes` of samples.
std::string noise_wav(std::size_t bytes, std::mt19937& rng) {
  std::string out = "RIFF0000WAVEfmt ";
  auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&out](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  out += "data";
  u32(static_cast<std::uint32_t>(bytes));
  std::uniform_int_distribution<int> d(-3000, 3000);
  for (std::size_t i = 0; i < bytes / 2; ++i) u16(static_cast<std::uint16_t>(d(rng)));
  const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
  out.replace(4, 4, reinterpret_cast<const char*>(&riff), 4);
  return out;
}

struct Member {
  std::string name;
  const std::string* bytes;
};

void write_zip(const fs::path& p, const std::vector<Member>& members) {
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const Member& m : members) {
    const zip_int64_t at =
        zip_file_add(za, m.name.c_str(), zip_source_buffer(za, m.bytes->data(), m.bytes->size(), 0), ZIP_FL_OVERWRITE);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 1);
  }
  zip_close(za);
}

struct Archives {
  fs::path root = fs::temp_directory_path() / ("vorlix_bench_import_" + std::to_string(::getpid()));
  fs::path exported = root / "export.vorlix", held = root / "held.vorlix", volumes = root / "volumes.vorlix";

  Archives() {
    fs::remove_all(root);
    fs::create_directories(root);
    std::mt19937 rng(11);
    // The reference: what an export of recordings and settings holds.
    const std::string settings = "{\"record_length\": 30, \"volume\": 80}";
    std::vector<std::string> wavs;
    for (int i = 0; i < 10; ++i) wavs.push_back(noise_wav(kArchiveBytes / 10, rng));
    std::vector<Member> plain = {{"config.json", &settings}, {"hotkeys.json", &settings}};
    for (int p = 1; p <= 9; ++p) plain.push_back({"profiles/profile_" + std::to_string(p) + ".json", &settings});
    for (int i = 0; i < 10; ++i) plain.push_back({"profiles/profile_1_data/slot" + std::to_string(i) + ".wav", &wavs[i]});
    write_zip(exported, plain);

    // Settings members of empty objects, as many as the check holds at once, every slot's
    // volume at its bound, recordings for the rest of the 20 MB.
    std::string empties = "{\"x\": [{}";
    while (empties.size() < (4u << 20) - 8) empties += ",{}";
    empties += "]}";
    const std::string gain = "  100" + std::string(58, ' ');
    std::vector<Member> costly;
    for (const char* n : {"config.json", "hotkeys.json", "keyboard_layout.json"}) costly.push_back({n, &empties});
    for (int p = 1; p <= 4; ++p) costly.push_back({"profiles/profile_" + std::to_string(p) + ".json", &empties});
    for (int p = 1; p <= 9; ++p)
      for (int k = 0; k < 100; ++k) costly.push_back({"profiles/profile_" + std::to_string(p) + "_data/slot" + std::to_string(k) + "_volume.txt", &gain});
    std::string filler = noise_wav(kArchiveBytes - (1u << 20), rng);
    costly.push_back({"profiles/profile_1_data/slot0.wav", &filler});
    write_zip(held, costly);

    // A thousand volume members of 4 MB of NUL bytes (a slot number may have leading zeros:
    // 1,110 names a profile) and a recording: about 20 MB.
    const std::string nuls(4u << 20, '\0');
    std::vector<Member> hostile;
    for (int k = 0; k < 1000; ++k) {
      const std::string slot = k < 10 ? std::to_string(k) : k < 110 ? "0" + std::to_string(k - 10) : std::to_string(k);
      hostile.push_back({"profiles/profile_1_data/slot" + slot + "_volume.txt", &nuls});
    }
    std::string small_filler = noise_wav(2u << 20, rng);
    hostile.push_back({"profiles/profile_1_data/slot0.wav", &small_filler});
    write_zip(volumes, hostile);
  }
  ~Archives() { fs::remove_all(root); }
};

Archives& archives() {
  static Archives a;
  return a;
}

struct Measured {
  long rest_kb = 0, peak_kb = 0;
  std::string refusal;
};

// One import in a process of its own.
Measured import_in_child(const fs::path& archive) {
  int fds[2];
  if (::pipe(fds) != 0) return {0, 0, "pipe failed"};
  const fs::path app = archive.parent_path() / ("app_" + archive.stem().string());
  fs::remove_all(app);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The free memory the fixture's building left in the heap goes back first (an import
    // that reused it would look cheaper than it is), then the peak starts from here.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rest = status_kb("VmRSS");
    const auto r = ba::import_archive(archive, app, ba::ImportMode::Overwrite);
    const long peak = status_kb("VmHWM");
    std::ostringstream out;
    out << rest << " " << peak << "\n" << (std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "");
    const std::string s = out.str();
    if (::write(fds[1], s.data(), s.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove_all(app);
  Measured m;
  std::istringstream in(got);
  in >> m.rest_kb >> m.peak_kb;
  std::getline(in, m.refusal);
  std::getline(in, m.refusal);
  return m;
}

void run(benchmark::State& state, const fs::path& archive, bool imported) {
  Measured m;
  for (auto _ : state) m = import_in_child(archive);
  if (imported != m.refusal.empty())
    state.SkipWithError((imported ? "refused: " + m.refusal : std::string("imported, not refused")).c_str());
  state.counters["archive_MB"] = double(fs::file_size(archive)) / (1 << 20);
  state.counters["rest_MB"] = double(m.rest_kb) / 1024;
  state.counters["peak_over_rest_MB"] = double(m.peak_kb - m.rest_kb) / 1024;
}

// Reference: the plain import of an export of recordings and settings.
void BM_ImportOfAnExport(benchmark::State& state) { run(state, archives().exported, true); }
// Settings members up to what is held at once, every volume member at its bound.
void BM_ImportOfHeldMembersAtTheirBounds(benchmark::State& state) { run(state, archives().held, true); }
// A thousand volume members of 4 MB of NUL bytes: refused from their headers.
void BM_ImportOfOversizedVolumeMembers(benchmark::State& state) { run(state, archives().volumes, false); }

}  // namespace

BENCHMARK(BM_ImportOfAnExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportOfHeldMembersAtTheirBounds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportOfOversizedVolumeMembers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
