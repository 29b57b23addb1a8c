// The clip being trimmed as a peak waveform on a dark patterned background, with two trim
// flags the user drags (the kept range) and, when the owner asks, a playhead with a knob.
// During playback the playhead repaints the whole widget about 60 times a second, so the
// layers that do not depend on the flags or the playhead are painted once per size and
// clip into a cached image, and the per-column peaks once per width and clip.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/trim_editor_effects.h"

class QPainter;

namespace vorlix::trim_editor {

class WaveformWidget : public QWidget {
  Q_OBJECT

 signals:
  // A flag was dragged: the new trim start and end in seconds.
  void trim_changed(double trim_start, double trim_end);

 public:
  // A minimum height of `height`; with `fixed` also the maximum (the width is the layout's),
  // otherwise expanding both ways.
  explicit WaveformWidget(QWidget* parent = nullptr, int height = 120, bool fixed = true);

  // Shows a new clip: the whole clip kept, the playhead at 0. Emits nothing.
  void load_audio(SharedClip audio_data, int sample_rate);
  // Both flags, each clamped into the clip (not ordered). Emits nothing.
  void set_trim_range(double start, double end);
  // The playhead, unclamped.
  void set_playback_position(double pos);

  // Paints every layer in order straight onto `p` (a widget-sized device), without the
  // caches: what the widget's own painting must equal.
  void paint_uncached(QPainter& p);

  SharedClip audio;
  double duration = 0.0;
  double trim_start = 0.0;
  double trim_end = 0.0;
  double playback_pos = 0.0;
  bool show_playback_line = false;
  std::optional<std::string> dragging;  // "start", "end" or "playback"
  // The peak cache: its key (width, clip serial) and one (column, peak) per drawn column.
  std::optional<std::pair<int, std::uint64_t>> _col_key;
  std::vector<std::pair<int, double>> _cols;

  QColor waveform_color{57, 255, 20};
  QColor grid_color{40, 40, 40};
  QColor trim_color{57, 255, 20, 60};
  QColor marker_start_color{144, 238, 144};
  QColor marker_end_color{34, 139, 34};
  QColor playback_color{255, 255, 255};

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int x_of(double t) const;
  void update_peaks(int w);
  // Layers that only the size and the colours decide: background to grid.
  void paint_backdrop(QPainter& p, int w, int h);
  // The bars of the loaded clip.
  void paint_bars(QPainter& p, int w, int h);
  // Tint, flags and playhead.
  void paint_marks(QPainter& p, int w, int h);

  std::uint64_t clip_serial_ = 0;  // raised by every load_audio: the clip's identity
  // Two cached images at the widget's size and pixel ratio: the backdrop (background to
  // grid), which a new clip at the same size reuses, and the backdrop with the bars.
  struct ImageKey {
    int w, h;
    qreal dpr;
    std::uint64_t clip;  // 0 for the backdrop
    QRgb colour;         // the grid's, or the bars'
    bool operator==(const ImageKey&) const = default;
  };
  std::optional<ImageKey> backdrop_key_, back_key_;
  QImage backdrop_, back_;
};

}  // namespace vorlix::trim_editor
