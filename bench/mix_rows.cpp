// The remix lab's piece rows: `update` with 16 pieces whose renderings are cached (what runs
// on every 16-ms position report while a mix plays) beside setting 16 label texts; and a
// refresh after a selection, a move and a removal (only the rows that changed are built
// anew) beside building all 16 rows from nothing, which every refresh used to cost.
//
//   bench_mix_rows --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>

#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "editor/mix_rows.h"
#include "tests/editor/support/mix_clips.h"

using namespace vorlix::trim_editor;

namespace {

struct FullRows {
  MixRows rows;
  FullRows() {
    for (int i = 0; i < 16; ++i) {
      auto seg = vorlix::test::tone_piece(QStringLiteral("P3 \u00b7 SLOT %1").arg(i % 10), 2.0);
      seg->start = 0.25;
      seg->effect = i % 2 ? "echo" : "reverse";
      seg->out_length();  // cached, as while a mix plays
      rows.segments.push_back(seg);
    }
    rows.sel = 2;
    rows.resize(560, 2400);
    rows.show();
    rows.refresh();
    QApplication::processEvents();
  }
};

void BM_set_16_label_texts_reference(benchmark::State& state) {
  std::vector<QLabel> labels(16);
  int flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    for (QLabel& l : labels) l.setText(flip ? QStringLiteral("1.75s") : QStringLiteral("1.76s"));
  }
}

void BM_rows_update_16_cached(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) f.rows.update();
}

void BM_rows_refresh_16(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) {
    f.rows.refresh();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The rebuild alone, the old rows deleted outside the timing (as the event loop does later).
void BM_rows_refresh_16_build_only(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) {
    f.rows.refresh();
    state.PauseTiming();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

// A selection that moves from one row to another: two rows change.
void BM_rows_refresh_after_select(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) {
    f.rows.sel = f.rows.sel == 2 ? 9 : 2;
    f.rows.refresh();
    state.PauseTiming();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

// Row 7 moved down by one: two rows change.
void BM_rows_refresh_after_move(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) {
    std::swap(f.rows.segments[7], f.rows.segments[8]);
    f.rows.refresh();
    state.PauseTiming();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

// Row 8 of 16 removed: the rows from its place on change (put back outside the timing).
void BM_rows_refresh_after_remove(benchmark::State& state) {
  FullRows f;
  for (auto _ : state) {
    auto seg = f.rows.segments[8];
    f.rows.segments.erase(f.rows.segments.begin() + 8);
    f.rows.refresh();
    state.PauseTiming();
    f.rows.segments.insert(f.rows.segments.begin() + 8, seg);
    f.rows.refresh();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

// The reference: all 16 rows built from nothing (the list emptied outside the timing).
void BM_rows_build_16_from_nothing_reference(benchmark::State& state) {
  FullRows f;
  const auto segments = f.rows.segments;
  for (auto _ : state) {
    state.PauseTiming();
    f.rows.segments.clear();
    f.rows.refresh();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.rows.segments = segments;
    state.ResumeTiming();
    f.rows.refresh();
  }
}

}  // namespace

BENCHMARK(BM_set_16_label_texts_reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_rows_update_16_cached)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_rows_refresh_16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rows_refresh_16_build_only)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rows_refresh_after_select)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rows_refresh_after_move)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rows_refresh_after_remove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rows_build_16_from_nothing_reference)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
