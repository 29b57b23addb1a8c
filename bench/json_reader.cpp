// The bounded reader that every document from outside goes through, on 4-MB documents of
// the shapes that cost a reader with container scans or name searches (a list of empty
// objects, one object of distinct names, nesting as deep as allowed, many small lists) and
// on an ordinary settings-like document, beside the library's plain parse of that ordinary
// document (aim: each shape within 3 times the reference). Then names made to share one
// std::hash value (140,000 in one object, refused at the member cap; and a 4-MB list of
// objects each holding the cap's worth of them, read whole), and a 4-MB hotkeys.json through
// the hotkey loader and a 4-MB profile through the map in force (300,000 entries, refused at
// the cap; and the cap's worth of entries with long names that differ only at their ends).
//
//   bench_json_reader
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "colliding_names.h"
#include "common/json_file.h"
#include "engine/hotkeys/hotkey_config.h"

namespace {

using vorlix::common::json;
using vorlix::common::kMaxJsonDepth;
using vorlix::common::kMaxSettingsFileBytes;

// `part` repeated inside `open` .. `close`, separated by commas, as long as it stays within
// the size a settings file may have.
std::string list_of(const std::function<std::string(int)>& part, const char* open = "[", const char* close = "]") {
  std::string out = open;
  for (int i = 0;; ++i) {
    const std::string next = (i ? "," : "") + part(i);
    if (out.size() + next.size() + 1 > kMaxSettingsFileBytes) break;
    out += next;
  }
  return out + close;
}

// One level short of the limit, so that a list of them nests as deep as allowed.
std::string nearly_deepest() {
  std::string out;
  for (int i = 0; i < kMaxJsonDepth - 2; ++i) out += "{\"a\":";
  return out + "[1]" + std::string(kMaxJsonDepth - 2, '}');
}

const std::string& settings_like() {
  static const std::string text = list_of([](int i) {
    return "{\"profile_num\": " + std::to_string(i % 9 + 1) +
           ", \"name\": \"Profile\", \"replay_volume\": 100, \"pitch_down\": 4, \"playback_speed\": 1.25, "
           "\"mic_passthrough\": true, \"hotkeys\": {\"capture\": \"f9\", \"play_0\": \"ctrl+1\"}, "
           "\"slots\": [0, 1, 2, 3], \"note\": \"Kopfh\\u00f6rer\"}";
  });
  return text;
}

const std::string& shape(int which) {
  static const std::string shapes[] = {
      list_of([](int) { return std::string("{}"); }),
      list_of([](int i) { return "\"k" + std::to_string(i) + "\":0"; }, "{", "}"),
      list_of([](int) { return nearly_deepest(); }),
      list_of([](int) { return std::string("[]"); }),
      settings_like(),
  };
  return shapes[which];
}

void BM_reference_plain_parse_settings_like(benchmark::State& state) {
  const std::string& text = settings_like();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_bounded(benchmark::State& state) {
  const std::string& text = shape(static_cast<int>(state.range(0)));
  // The object of distinct names holds far more than the member cap: read with the cap lifted,
  // as the index's own cost at that size.
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::common::parse_json_bounded(text, kMaxJsonDepth, SIZE_MAX));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const std::vector<std::string>& colliding_names() {
  static const std::vector<std::string> names = vorlix::test_names::names_sharing_one_std_hash(140000);
  return names;
}

const std::string& colliding(int which) {
  static const std::string docs[] = {
      vorlix::test_names::object_of(colliding_names()),
      [] {
        // Objects of the cap's worth of names each, the names of one std::hash throughout.
        const auto& all = colliding_names();
        std::string out = "[";
        for (std::size_t at = 0;; at += vorlix::common::kMaxJsonMembers) {
          if (at + vorlix::common::kMaxJsonMembers > all.size()) at = 0;
          const std::string next = (out.size() > 1 ? "," : "") +
                                   vorlix::test_names::object_of(std::vector<std::string>(
                                       all.begin() + static_cast<std::ptrdiff_t>(at),
                                       all.begin() + static_cast<std::ptrdiff_t>(at + vorlix::common::kMaxJsonMembers)));
          if (out.size() + next.size() + 1 > kMaxSettingsFileBytes) break;
          out += next;
        }
        return out + "]";
      }(),
  };
  return docs[which];
}

void BM_bounded_colliding_names(benchmark::State& state) {
  const std::string& text = colliding(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(vorlix::common::parse_json_bounded(text));
    } catch (const vorlix::common::JsonTooManyMembers&) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A hotkey map of 4 MB: 0, as many short entries as fit; 1, the cap's worth of entries whose
// names are long and differ only at their ends (each name compared whole by a search).
std::string hotkey_map(int which) {
  const std::string head = which == 0 ? "play_" : "play_" + std::string(780, 'x') + "_";
  const std::size_t most = which == 0 ? SIZE_MAX : vorlix::common::kMaxJsonMembers;
  std::string out = "{";
  for (std::size_t i = 0; i < most; ++i) {
    const std::string next = (i ? ",\r\n  \"" : "\r\n  \"") + head + std::to_string(i) + "\": \"ctrl+1\"";
    if (out.size() + next.size() + 3 > kMaxSettingsFileBytes) break;
    out += next;
  }
  return out + "\r\n}";
}

void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void BM_hotkey_loader(benchmark::State& state) {
  const std::filesystem::path dir = vorlix::bench::use_fresh_data_folder("json_reader") / "Vorlix";
  const std::string text = hotkey_map(static_cast<int>(state.range(0)));
  write(dir / "hotkeys.json", text);
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::hotkey_config::load_hotkeys());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(dir.parent_path());
}

void BM_map_in_force(benchmark::State& state) {
  const std::filesystem::path dir = vorlix::bench::use_fresh_data_folder("json_reader") / "Vorlix";
  const std::string text = "{\"hotkeys\": " + hotkey_map(static_cast<int>(state.range(0))) + "}";
  const std::filesystem::path profile = dir / "profiles" / "profile_1.json";
  write(profile, text);
  const json& defaults = vorlix::hotkey_config::DEFAULT_HOTKEYS;
  for (auto _ : state) {
    const vorlix::common::JsonReadResult r = vorlix::common::read_json_file(profile);
    const json own = r.value ? r.value->value("hotkeys", json(nullptr)) : json(nullptr);
    benchmark::DoNotOptimize(vorlix::hotkey_config::map_in_force(own, json("ctrl+p"), defaults));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace

BENCHMARK(BM_reference_plain_parse_settings_like)->Unit(benchmark::kMillisecond);
// 0: empty objects, 1: distinct names, 2: as deep as allowed, 3: small lists, 4: settings-like.
BENCHMARK(BM_bounded)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// 0: 140,000 names of one std::hash in one object, 1: a 4-MB list of objects of such names.
BENCHMARK(BM_bounded_colliding_names)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
// 0: 300,000 short entries, 1: the cap's worth of long names.
BENCHMARK(BM_hotkey_loader)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_map_in_force)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The loader's lines about the refused file go nowhere; the table to the terminal.
int main(int argc, char** argv) { return vorlix::bench::run_benchmarks_quietly(argc, argv); }
