// The bounded reader that every document from outside goes through, on 4-MB documents of
// the shapes that cost a reader with container scans or name searches (a list of empty
// objects, one object of distinct names, nesting as deep as allowed, many small lists) and
// on an ordinary settings-like document, beside the library's plain parse of that ordinary
// document (aim: each shape within 3 times the reference).
//
//   bench_json_reader
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "common/json_file.h"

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
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::common::parse_json_bounded(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_reference_plain_parse_settings_like)->Unit(benchmark::kMillisecond);
// 0: empty objects, 1: distinct names, 2: as deep as allowed, 3: small lists, 4: settings-like.
BENCHMARK(BM_bounded)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
