// Importing a file into a slot blocks the window, so it has to be quick (aim: under 1.5 s
// for a 3-minute 44.1 kHz stereo MP3, decoded, resampled and written) beside the decode
// alone; and one paint of the upload dialog's drop zone at 412 x 160 in each look (aim:
// under 1 ms, it repaints on every hover change), once its looks are kept and the first
// time at a size, beside filling the same rectangle.
//
//   bench_upload
#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>

#include "bench/bench_support.h"
#include "engine/audio_decode.h"
#include "main_window/home/drop_zone.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using vorlix::vorlix_gui_qt::DropZone;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

fs::path song() {
  static const fs::path p = [] {
    const fs::path out = MainWindow::get_profiles_directory().parent_path() / "song.mp3";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
    const std::size_t frames = 180 * 44100;
    std::vector<float> buf(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
      buf[2 * i] = buf[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
    sf_writef_float(f, buf.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    return out;
  }();
  return p;
}

void BM_import_mp3_into_slot(benchmark::State& state) {
  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  const QString file = QString::fromStdString(song().string());
  const fs::path slot = MainWindow::get_profiles_directory() / "profile_1_data" / "slot0.wav";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove(slot, ec);  // no overwrite question
    state.ResumeTiming();
    w._upload_audio_file_from_path(file, 1, 0, nullptr);
  }
  if (!fs::exists(slot)) state.SkipWithError("the import failed");
}

void BM_reference_decode_only(benchmark::State& state) {
  const std::string file = song().string();
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::audio_decode::decode_audio(file, 48000));
}

void BM_drop_zone_paint(benchmark::State& state) {
  DropZone zone;
  zone.resize(412, 160);
  zone._hover = state.range(0) >= 1;
  zone._active = state.range(0) == 2;
  QImage img(412, 160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    zone.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetLabel(state.range(0) == 0 ? "idle" : state.range(0) == 1 ? "hover" : "drag-over");
}

// The first paint of a look at a size (nothing kept yet): the width changes every time.
void BM_drop_zone_first_paint(benchmark::State& state) {
  DropZone zone;
  zone._hover = state.range(0) >= 1;
  zone._active = state.range(0) == 2;
  QImage img(413, 160, QImage::Format_ARGB32_Premultiplied);
  int flip = 0;
  for (auto _ : state) {
    zone.resize(412 + (flip ^= 1), 160);
    QPainter p(&img);
    zone.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetLabel(state.range(0) == 0 ? "idle" : state.range(0) == 1 ? "hover" : "drag-over");
}

void BM_reference_render_empty_widget(benchmark::State& state) {
  QWidget plain;
  plain.resize(412, 160);
  QImage img(412, 160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    plain.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(img.constBits());
  }
}

void BM_reference_fill_rect(benchmark::State& state) {
  QImage img(412, 160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 412, 160), QColor(14, 14, 14));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}

}  // namespace

BENCHMARK(BM_import_mp3_into_slot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_reference_decode_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_drop_zone_paint)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_drop_zone_first_paint)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_render_empty_widget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_fill_rect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("upload");
  QApplication app(argc, argv);
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}
