// The trim editor's work on 30 s clips at 48 kHz (64-bit, as the editor decodes a slot):
// silence stripping of a stereo clip beside one plain RMS pass over the same samples; the
// buffer that a play cuts and scales beside a memcpy of as many bytes; and the waveform at
// 1400 x 300 showing a mono clip: a repaint during playback (caches warm), a first paint
// (caches cold) and a new clip at the same size, beside a plain min/max reduction of the clip
// to 1400 columns.
//
//   bench_trim_editor --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "editor/audio_player.h"
#include "editor/trim_editor_silence.h"
#include "editor/waveform_widget.h"

using namespace vorlix::trim_editor;

namespace {

constexpr int kRate = 48000;

// The speech-like test clip in both channels (the right one at half level), with 1 s of
// silence at each end so that both ends are cut.
const EditorClip<double>& stereo_clip() {
  static const EditorClip<double> clip = [] {
    const auto mono = vorlix::bench::speech_clip(28);
    std::vector<double> d(2 * (mono.size() + 2 * kRate), 0.0);
    for (std::size_t i = 0; i < mono.size(); ++i) {
      d[2 * (i + kRate)] = mono[i];
      d[2 * (i + kRate) + 1] = 0.5 * mono[i];
    }
    return frames_clip(std::move(d), 2);
  }();
  return clip;
}

void BM_rms_reference(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : c.data) sum += v * v;
    benchmark::DoNotOptimize(std::sqrt(sum / static_cast<double>(c.data.size())));
  }
}

void BM_strip_silence(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) benchmark::DoNotOptimize(_strip_silence(c, kRate));
}

void BM_strip_leading_silence(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) benchmark::DoNotOptimize(_strip_leading_silence(c, kRate));
}

void BM_memcpy_reference(benchmark::State& state) {
  const std::size_t n = stereo_clip().data.size();
  std::vector<float> from(n, 0.25f);
  for (auto _ : state) {
    std::vector<float> to(n);
    std::memcpy(to.data(), from.data(), n * sizeof(float));
    benchmark::DoNotOptimize(to.data());
  }
}

// A whole play: the range cut and scaled into a buffer of its own and handed over.
void BM_play_buffer(benchmark::State& state) {
  AudioPlayer player;
  std::size_t handed = 0;
  player.output = OneShotOutput{[&](std::vector<float> s, int, double, std::optional<int>) { handed = s.size(); },
                                [] {}};
  player.load_audio(std::make_shared<const EditorClip<double>>(stereo_clip()), kRate);
  player.set_volume(150);
  for (auto _ : state) {
    player.play(0.0, player.end_pos);
    benchmark::DoNotOptimize(handed);
  }
  player.stop();
}

std::shared_ptr<const EditorClip<double>> mono_clip() {
  static const auto clip = [] {
    const auto mono = vorlix::bench::speech_clip(30);
    return std::make_shared<const EditorClip<double>>(flat_clip(std::vector<double>(mono.begin(), mono.end())));
  }();
  return clip;
}

constexpr int kWidth = 1400, kHeight = 300;

void BM_minmax_reference(benchmark::State& state) {
  const auto clip = mono_clip();
  const std::vector<double>& d = clip->data;
  std::vector<std::pair<double, double>> cols(kWidth);
  for (auto _ : state) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t a = d.size() * x / kWidth, b = d.size() * (x + 1) / kWidth;
      double lo = d[a], hi = d[a];
      for (std::size_t i = a + 1; i < b; ++i) {
        lo = std::min(lo, d[i]);
        hi = std::max(hi, d[i]);
      }
      cols[x] = {lo, hi};
    }
    benchmark::DoNotOptimize(cols.data());
  }
}

// The waveform during playback: the flags set, the playhead moved before each paint.
struct Waveform {
  WaveformWidget widget{nullptr, kHeight};
  QImage target{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  Waveform() {
    widget.resize(kWidth, kHeight);
    widget.load_audio(mono_clip(), kRate);
    widget.set_trim_range(3.0, 27.0);
    widget.show_playback_line = true;
  }
  void paint() { widget.render(&target, QPoint(), QRegion(), QWidget::RenderFlags()); }
};

void BM_waveform_repaint(benchmark::State& state) {
  Waveform w;
  w.paint();
  double pos = 3.0;
  for (auto _ : state) {
    pos = pos >= 27.0 ? 3.0 : pos + 0.016;
    w.widget.set_playback_position(pos);
    w.paint();
  }
}

// A new widget's first paint: every cache cold.
void BM_waveform_first_paint(benchmark::State& state) {
  for (auto _ : state) {
    Waveform w;
    w.paint();
  }
}

// A new clip in a widget already painted at its size (the trim page's cut and reset): the
// peaks and the bars again over the cached backdrop.
void BM_waveform_new_clip(benchmark::State& state) {
  Waveform w;
  w.paint();
  for (auto _ : state) {
    w.widget.load_audio(mono_clip(), kRate);
    w.paint();
  }
}

}  // namespace

BENCHMARK(BM_minmax_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_waveform_repaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_waveform_first_paint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_waveform_new_clip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rms_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_silence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_leading_silence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memcpy_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_play_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // the widgets, and the player's timer
  return vorlix::bench::run_benchmarks(argc, argv);
}
