// Adding a library clip to the remix lab on the GUI thread: a 30 s stereo 44.1 kHz slot file
// read, converted to the 48 kHz mono editor's layout, stripped of its leading silence and
// put in as a row, beside decoding the same file alone.
//
//   bench_mix_add_clip --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/bench_support.h"
#include "editor/trim_editor_dialog.h"

using namespace vorlix::trim_editor;
namespace fs = std::filesystem;

namespace {

// Fills an interleaved buffer and writes it as 16-bit PCM WAV. Integer division `i / channels`
// gives the frame index, so in stereo samples 6 and 7 both belong to frame 3 and carry the same
// value.
void write_tone(const fs::path& p, double seconds, int channels, int rate) {
  std::vector<double> data(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = 0.5 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i / channels) / rate);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) std::abort();
  // The count is in frames, not samples: 30 s of stereo at 44100 Hz is 2646000 samples, passed as
  // 1323000.
  sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
}

// `tmp` is declared first and so destroyed last: the folder outlives the dialog that was opened on
// it.
struct Lab {
  QTemporaryDir tmp;
  fs::path bank;
  std::unique_ptr<TrimEditorDialog> w;
  Lab() {
    ::setenv("APPDATA", tmp.path().toLocal8Bit().constData(), 1);
    bank = fs::path(tmp.path().toStdString()) / "profile_1_data";
    fs::create_directories(bank);
    // Both slot files are written before the dialog is built on their folder.
    write_tone(bank / "slot0.wav", 2.0, 1, 48000);
    write_tone(bank / "slot1.wav", 30.0, 2, 44100);
    w = std::make_unique<TrimEditorDialog>(0, QString::fromStdString(bank.string()));
  }
};

void BM_decode_30s_stereo_reference(benchmark::State& state) {
  Lab lab;
  for (auto _ : state) {
    int rate = 0;
    benchmark::DoNotOptimize(read_sound_file(lab.bank / "slot1.wav", rate));
  }
}

void BM_mix_add_clip_30s_stereo(benchmark::State& state) {
  Lab lab;
  // Matches the `profile_1_data` folder and the `slot1.wav` that Lab wrote, the file the reference
  // decodes.
  const nlohmann::ordered_json entry{{"profile", 1}, {"slot", 1}};
  for (auto _ : state) {
    lab.w->_mix_add_clip(entry);
    state.PauseTiming();
    // Taken off untimed, so the list does not grow from one iteration to the next.
    lab.w->strip->segments.pop_back();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

}  // namespace

// Wall time also counts waiting on the file, which CPU time would leave out.
BENCHMARK(BM_decode_30s_stereo_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_mix_add_clip_30s_stereo)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed; a value already set
  // is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
