// The waveform with trim flags and playhead.
#include "editor/waveform_widget.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/pyformat.h"

namespace vorlix::trim_editor {

namespace {

// The largest absolute sample of every column's own frames; a column without a frame gets no
// entry, and the walk stops at a column that would reach past the last frame. A sample that
// is not finite makes its column full scale.
template <class T>
std::vector<std::pair<int, double>> column_peaks(const EditorClip<T>& clip, int w) {
  std::vector<std::pair<int, double>> cols;
  if (w <= 0) return cols;
  const std::size_t n = clip.frames(), ch = clip.channels;
  const double per_pixel = static_cast<double>(n) / static_cast<double>(w);
  cols.reserve(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    const auto first = static_cast<std::size_t>(x * per_pixel);
    const auto end = static_cast<std::size_t>((x + 1) * per_pixel);
    if (end > n) break;
    if (end <= first) continue;
    const T* p = clip.data.data() + first * ch;
    const T* stop = clip.data.data() + end * ch;
    // Four independent maxima and sums keep the loop fast. The sum of magnitudes stays
    // finite unless a sample is not finite (or huge samples overflow it); only then is the
    // column looked at again, sample by sample.
    T m[4] = {0, 0, 0, 0}, sum[4] = {0, 0, 0, 0};
    for (; p + 4 <= stop; p += 4) {
      for (int k = 0; k < 4; ++k) {
        const T v = std::fabs(p[k]);
        m[k] = v > m[k] ? v : m[k];
        sum[k] += v;
      }
    }
    for (; p < stop; ++p) {
      const T v = std::fabs(*p);
      m[0] = v > m[0] ? v : m[0];
      sum[0] += v;
    }
    T peak = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
    if (!std::isfinite(sum[0] + sum[1] + sum[2] + sum[3])) {
      bool full_scale = false;
      for (const T* q = clip.data.data() + first * ch; q < stop; ++q) full_scale |= !std::isfinite(*q);
      if (full_scale) peak = 1;
    }
    cols.emplace_back(x, static_cast<double>(peak));
  }
  return cols;
}

// `v` within 0 .. hi; a value that is not a number counts as 0.
double clamp_to(double v, double hi) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, hi); }

// The integer part of v, kept within a range that pixel arithmetic cannot overflow.
int int_part(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

}  // namespace

WaveformWidget::WaveformWidget(QWidget* parent, int height, bool fixed) : QWidget(parent) {
  setMinimumHeight(height);
  if (fixed)
    setMaximumHeight(height);
  else
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformWidget::load_audio(SharedClip audio_data, int sample_rate) {
  audio = std::move(audio_data);
  const std::size_t frames = clip_frames(audio);
  duration = sample_rate > 0 ? static_cast<double>(frames) / static_cast<double>(sample_rate) : 0.0;
  trim_start = 0.0;
  trim_end = duration;
  playback_pos = 0.0;
  ++clip_serial_;
  _col_key.reset();
  update();
}

void WaveformWidget::set_trim_range(double start, double end) {
  trim_start = clamp_to(start, duration);
  trim_end = clamp_to(end, duration);
  update();
}

void WaveformWidget::set_playback_position(double pos) {
  playback_pos = pos;
  update();
}

int WaveformWidget::x_of(double t) const { return int_part(t / duration * width()); }

void WaveformWidget::update_peaks(int w) {
  const std::pair<int, std::uint64_t> key{w, clip_serial_};
  if (_col_key == key) return;
  _cols = std::visit(
      [w](const auto& clip) { return clip ? column_peaks(*clip, w) : std::vector<std::pair<int, double>>{}; }, audio);
  _col_key = key;
}

void WaveformWidget::paint_backdrop(QPainter& p, int w, int h) {
  // Background and diamond lattice.
  p.fillRect(QRect(0, 0, w, h), QColor("#0a0a0a"));
  p.setPen(QPen(QColor("#161616"), 1));
  p.setBrush(Qt::NoBrush);
  for (int x = 0; x < w; x += 40) {
    for (int y = -40; y < h + 40; y += 40)
      p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 20, y + 20), QPoint(x, y + 40), QPoint(x - 20, y + 20)}));
  }
  // Centre line and scan lines.
  p.setPen(QPen(QColor("#1a1a1a"), 2));
  p.drawLine(0, h / 2, w, h / 2);
  p.setPen(QPen(QColor("#0f0f0f"), 1));
  for (int y = 0; y < h; y += 4) p.drawLine(0, y, w, y);
  // Green glows at both edges.
  QLinearGradient left(0, 0, 30, 0);
  left.setColorAt(0, QColor(57, 255, 20, 35));
  left.setColorAt(1, QColor(57, 255, 20, 0));
  p.fillRect(QRect(0, 0, 30, h), left);
  QLinearGradient right(w - 30, 0, w, 0);
  right.setColorAt(0, QColor(57, 255, 20, 0));
  right.setColorAt(1, QColor(57, 255, 20, 35));
  p.fillRect(QRect(w - 30, 0, 30, h), right);
  // Grid.
  p.setPen(QPen(grid_color, 1));
  for (int i = 0; i <= 4; ++i) {
    const int y = h * i / 4;
    p.drawLine(0, y, w, y);
  }
}

void WaveformWidget::paint_bars(QPainter& p, int w, int h) {
  // Symmetric about the centre; 1.0 reaches 90 % of the half height.
  update_peaks(w);
  p.setPen(QPen(waveform_color, 1));
  const double centre = h / 2.0, scale = h / 2.0 * 0.9;
  for (const auto& [x, peak] : _cols) {
    const int offset = int_part(peak * scale);
    p.drawLine(x, int_part(centre - offset), x, int_part(centre + offset));
  }
}

void WaveformWidget::paint_marks(QPainter& p, int w, int h) {
  const int start_x = x_of(trim_start), end_x = x_of(trim_end);
  // What lies outside the kept range.
  p.fillRect(QRect(0, 0, start_x, h), trim_color);
  p.fillRect(QRect(end_x, 0, w - end_x, h), trim_color);
  // Start flag with its pennant pointing right, end flag with its pennant pointing left.
  p.setPen(QPen(marker_start_color, 2));
  p.drawLine(start_x, 0, start_x, h);
  p.setBrush(marker_start_color);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygon({QPoint(start_x, 0), QPoint(start_x, 20), QPoint(start_x + 15, 10)}));
  p.setPen(QPen(marker_end_color, 2));
  p.drawLine(end_x, 0, end_x, h);
  p.setBrush(marker_end_color);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygon({QPoint(end_x, 0), QPoint(end_x, 20), QPoint(end_x - 15, 10)}));
  if (show_playback_line) {
    const int play_x = x_of(playback_pos);
    const QPen pen(playback_color, 2);
    p.setPen(pen);
    p.drawLine(play_x, 0, play_x, h);
    p.setBrush(playback_color);
    p.drawEllipse(QPoint(play_x, h / 2), 8, 8);
  }
}

void WaveformWidget::paint_uncached(QPainter& p) {
  if (!has_clip(audio)) return;
  p.setRenderHint(QPainter::Antialiasing);
  paint_backdrop(p, width(), height());
  paint_bars(p, width(), height());
  if (duration > 0) paint_marks(p, width(), height());
}

void WaveformWidget::paintEvent(QPaintEvent*) {
  if (!has_clip(audio)) return;
  const int w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  const qreal dpr = devicePixelRatioF();
  auto repaint_into = [&](QImage& img, const QImage* from, auto layers) {
    img = from ? from->copy() : QImage(QSize(w, h) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    (this->*layers)(ip, w, h);
  };
  const ImageKey backdrop_key{w, h, dpr, 0, grid_color.rgba()};
  if (backdrop_key_ != backdrop_key) {
    repaint_into(backdrop_, nullptr, &WaveformWidget::paint_backdrop);
    backdrop_key_ = backdrop_key;
    back_key_.reset();
  }
  const ImageKey key{w, h, dpr, clip_serial_, waveform_color.rgba()};
  if (back_key_ != key) {
    repaint_into(back_, &backdrop_, &WaveformWidget::paint_bars);
    back_key_ = key;
  }
  QPainter p(this);
  p.drawImage(0, 0, back_);
  p.setRenderHint(QPainter::Antialiasing);
  if (duration > 0) paint_marks(p, w, h);
}

void WaveformWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  if (duration <= 0) return;
  if (show_playback_line && std::hypot(pos.x() - x_of(playback_pos), pos.y() - height() / 2) <= 10) {
    dragging = "playback";
  } else if (std::abs(pos.x() - x_of(trim_start)) < 15 && pos.y() < 30) {
    dragging = "start";
  } else if (std::abs(pos.x() - x_of(trim_end)) < 15 && pos.y() < 30) {
    dragging = "end";
  }
}

void WaveformWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging || width() <= 0) return;
  const int x = event->position().toPoint().x();
  // The nearest millisecond, within the clip: beyond an edge gives exactly 0 or the duration.
  const double t = clamp_to(common::round_half_even(static_cast<double>(x) / width() * duration, 3), duration);
  if (*dragging == "playback") {
    playback_pos = t;
    update();
  } else if (*dragging == "start") {
    if (t < trim_end) {
      trim_start = t;
      emit trim_changed(trim_start, trim_end);
      update();
    }
  } else if (*dragging == "end") {
    if (t > trim_start) {
      trim_end = t;
      emit trim_changed(trim_start, trim_end);
      update();
    }
  }
}

void WaveformWidget::mouseReleaseEvent(QMouseEvent*) { dragging.reset(); }

}  // namespace vorlix::trim_editor
