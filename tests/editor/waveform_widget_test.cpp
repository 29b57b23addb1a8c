// The waveform with trim flags: what a load sets, which handle a press grabs, drags and what
// they emit, the peak cache, a few painted pixels, and the cached painting against the plain
// layer order.
#include "editor/waveform_widget.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "support/widget_events.h"

using namespace vorlix::trim_editor;
using vorlix::test::has_pixel;
using vorlix::test::move_to;
using vorlix::test::painted;
using vorlix::test::press;
using vorlix::test::release;

namespace {

// A mono clip of `frames` frames at `level`.
SharedClip constant(std::size_t frames, double level) {
  return std::make_shared<const EditorClip<double>>(flat_clip(std::vector<double>(frames, level)));
}

// 2 s at 1000 Hz in a widget of `w` x `h` pixels.
struct Wave {
  WaveformWidget widget;
  explicit Wave(int w = 400, int h = 120) : widget(nullptr, h) {
    widget.resize(w, h);
    widget.load_audio(constant(2000, 0.5), 1000);
  }
};

}  // namespace

TEST(Waveform, ConstructionSizesAndFields) {
  WaveformWidget fixed(nullptr, 90);
  EXPECT_EQ(fixed.minimumHeight(), 90);
  EXPECT_EQ(fixed.maximumHeight(), 90);
  WaveformWidget growing(nullptr, 200, false);
  EXPECT_EQ(growing.minimumHeight(), 200);
  EXPECT_EQ(growing.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(growing.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_FALSE(fixed.hasMouseTracking());
  EXPECT_FALSE(has_clip(fixed.audio));
  EXPECT_EQ(fixed.duration, 0.0);
  EXPECT_FALSE(fixed.show_playback_line);
  EXPECT_FALSE(fixed.dragging);
}

TEST(Waveform, NothingIsPaintedWithoutAClipAndALoadKeepsTheWholeClip) {
  WaveformWidget w;
  w.resize(200, 120);
  QImage img(200, 120, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::magenta);
  w.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_TRUE(img == [] {
    QImage m(200, 120, QImage::Format_ARGB32_Premultiplied);
    m.fill(Qt::magenta);
    return m;
  }());
  // A press without a clip starts no drag.
  press(w, QPoint(0, 5));
  EXPECT_FALSE(w.dragging);

  QSignalSpy changed(&w, &WaveformWidget::trim_changed);
  w.playback_pos = 3.0;
  w.trim_start = 1.0;
  w.load_audio(constant(1500, 0.1), 1000);
  EXPECT_DOUBLE_EQ(w.duration, 1.5);
  EXPECT_EQ(w.trim_start, 0.0);
  EXPECT_EQ(w.trim_end, 1.5);
  EXPECT_EQ(w.playback_pos, 0.0);
  EXPECT_EQ(changed.count(), 0);
  // Both flags drawn at the ends: the start pennant at the left, the end pennant at the right.
  const QImage shown = painted(w);
  EXPECT_EQ(shown.pixelColor(3, 10), w.marker_start_color);
  EXPECT_EQ(shown.pixelColor(196, 10), w.marker_end_color);
}

TEST(Waveform, SetTrimRangeClampsWithoutOrderingOrSignal) {
  Wave t;
  QSignalSpy changed(&t.widget, &WaveformWidget::trim_changed);
  t.widget.set_trim_range(-1.0, 5.0);
  EXPECT_EQ(t.widget.trim_start, 0.0);
  EXPECT_EQ(t.widget.trim_end, 2.0);
  t.widget.set_trim_range(1.5, 0.5);
  EXPECT_EQ(t.widget.trim_start, 1.5);
  EXPECT_EQ(t.widget.trim_end, 0.5);
  t.widget.set_playback_position(-3.0);
  EXPECT_EQ(t.widget.playback_pos, -3.0);
  EXPECT_EQ(changed.count(), 0);
}

TEST(Waveform, PressTable) {
  struct Row {
    const char* name;
    int height;
    double start, end;
    bool show_playhead;
    double playhead;
    QPoint at;
    Qt::MouseButton button;
    const char* grabs;  // nullptr: nothing
  };
  // 2 s in 400 px: 0.5 s is x = 100.
  const Row rows[] = {
      {"start flag", 120, 0.5, 2.0, false, 0, {110, 10}, Qt::LeftButton, "start"},
      {"below the pennants", 120, 0.5, 2.0, false, 0, {110, 35}, Qt::LeftButton, nullptr},
      {"15 px off", 120, 0.5, 2.0, false, 0, {115, 10}, Qt::LeftButton, nullptr},
      {"end flag", 120, 0.5, 2.0, false, 0, {390, 29}, Qt::LeftButton, "end"},
      {"both flags near: start", 120, 0.5, 0.55, false, 0, {105, 5}, Qt::LeftButton, "start"},
      {"right button", 120, 0.5, 2.0, false, 0, {110, 10}, Qt::RightButton, nullptr},
      {"knob within 10 px", 120, 0.0, 2.0, true, 1.0, {206, 68}, Qt::LeftButton, "playback"},
      {"knob 11 px off", 120, 0.0, 2.0, true, 1.0, {211, 60}, Qt::LeftButton, nullptr},
      {"knob hidden", 120, 0.0, 2.0, false, 1.0, {200, 60}, Qt::LeftButton, nullptr},
      {"knob before the flag", 40, 0.5, 2.0, true, 0.5, {100, 20}, Qt::LeftButton, "playback"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Wave t(400, r.height);
    t.widget.set_trim_range(r.start, r.end);
    t.widget.show_playback_line = r.show_playhead;
    t.widget.set_playback_position(r.playhead);
    press(t.widget, r.at, r.button);
    if (r.grabs) {
      ASSERT_TRUE(t.widget.dragging);
      EXPECT_EQ(*t.widget.dragging, r.grabs);
    } else {
      EXPECT_FALSE(t.widget.dragging);
    }
    release(t.widget, r.at, Qt::MiddleButton);  // any button ends the drag
    EXPECT_FALSE(t.widget.dragging);
  }
  // A clip of no frames: no drag.
  WaveformWidget empty;
  empty.resize(400, 120);
  empty.load_audio(constant(0, 0), 1000);
  press(empty, QPoint(0, 5));
  EXPECT_FALSE(empty.dragging);
}

TEST(Waveform, DragsClampRoundAndNeverCrossTheOtherFlag) {
  Wave t(300);  // 2 s in 300 px: 1 px is 6.67 ms
  QSignalSpy changed(&t.widget, &WaveformWidget::trim_changed);
  t.widget.set_trim_range(0.5, 1.0);  // x 75 and 150
  press(t.widget, QPoint(75, 5));
  move_to(t.widget, QPoint(1, 5));
  EXPECT_EQ(t.widget.trim_start, 0.007);  // the nearest millisecond
  move_to(t.widget, QPoint(-50, 5));
  EXPECT_EQ(t.widget.trim_start, 0.0);
  move_to(t.widget, QPoint(120, 5));
  EXPECT_EQ(t.widget.trim_start, 0.8);
  move_to(t.widget, QPoint(150, 5));  // onto the end flag: refused
  move_to(t.widget, QPoint(200, 5));  // past it: refused
  EXPECT_EQ(t.widget.trim_start, 0.8);
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed.at(2).at(0).toDouble(), 0.8);
  EXPECT_EQ(changed.at(2).at(1).toDouble(), 1.0);
  release(t.widget, QPoint(200, 5));
  EXPECT_EQ(changed.count(), 3);
  // The end flag beyond the right edge gives the duration; onto the start flag is refused.
  press(t.widget, QPoint(150, 5));
  move_to(t.widget, QPoint(900, 5));
  EXPECT_EQ(t.widget.trim_end, 2.0);
  move_to(t.widget, QPoint(120, 5));
  EXPECT_EQ(t.widget.trim_end, 2.0);
  EXPECT_EQ(changed.count(), 4);
  release(t.widget, QPoint(120, 5));
  move_to(t.widget, QPoint(10, 5));  // no drag: nothing
  EXPECT_EQ(t.widget.trim_end, 2.0);
  // The playhead's drag moves only the drawn playhead.
  t.widget.show_playback_line = true;
  press(t.widget, QPoint(0, 60));
  move_to(t.widget, QPoint(150, 200));
  EXPECT_EQ(t.widget.playback_pos, 1.0);
  EXPECT_EQ(changed.count(), 4);
}

TEST(Waveform, PeaksPerColumnAndTheirCache) {
  // 100 frames in 400 columns: only every fourth column holds a frame.
  WaveformWidget w(nullptr, 40, false);
  w.resize(400, 120);
  std::vector<double> d(100);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = (i % 2 ? -1.0 : 1.0) * static_cast<double>(i) / 100.0;
  d[50] = std::numeric_limits<double>::quiet_NaN();
  d[60] = -std::numeric_limits<double>::infinity();
  w.load_audio(std::make_shared<const EditorClip<double>>(flat_clip(d)), 100);
  painted(w);
  ASSERT_EQ(w._cols.size(), 100u);
  for (std::size_t k = 0; k < 100; ++k) {
    EXPECT_EQ(w._cols[k].first, static_cast<int>(4 * k + 3));
    EXPECT_DOUBLE_EQ(w._cols[k].second, k == 50 || k == 60 ? 1.0 : static_cast<double>(k) / 100.0);
  }
  // A height change only rescales: same key, same columns.
  const auto key = w._col_key;
  w.resize(400, 60);
  painted(w);
  EXPECT_EQ(w.height(), 60);
  EXPECT_EQ(w._col_key, key);
  // A width change recomputes: one column of the whole clip at 1 px (stereo: every channel).
  w.load_audio(std::make_shared<const EditorClip<float>>(frames_clip<float>({0.1f, -0.7f, 0.2f, 0.3f}, 2)), 100);
  w.resize(1, 60);
  painted(w);
  ASSERT_EQ(w._cols.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(w._cols[0].second), 0.7f);
  EXPECT_EQ(w._col_key->first, 1);
  w.resize(0, 60);
  painted(w);  // nothing to paint, no failure
}

TEST(Waveform, PaintedTintFlagsBarsAndKnob) {
  Wave t;  // 0.5 full scale: bars 27 px above and below the centre 60
  t.widget.set_trim_range(0.5, 1.5);  // x 100 and 300
  t.widget.show_playback_line = true;
  t.widget.set_playback_position(1.0);  // x 200
  const QImage img = painted(t.widget);
  Wave whole;
  const QImage untinted = painted(whole.widget);
  // The tint lies over what is outside the range, not inside it.
  EXPECT_GT(qGreen(img.pixel(50, 100)), qGreen(untinted.pixel(50, 100)) + 15);
  EXPECT_GT(qGreen(img.pixel(350, 100)), qGreen(untinted.pixel(350, 100)) + 15);
  EXPECT_EQ(img.pixel(250, 100), untinted.pixel(250, 100));
  // The start pennant points right, the end pennant left.
  EXPECT_EQ(img.pixelColor(110, 10), t.widget.marker_start_color);
  EXPECT_NE(img.pixelColor(90, 10), t.widget.marker_start_color);
  EXPECT_EQ(img.pixelColor(290, 10), t.widget.marker_end_color);
  EXPECT_NE(img.pixelColor(310, 10), t.widget.marker_end_color);
  // The knob: white inside radius 8 of (200, 60), not beyond.
  EXPECT_EQ(img.pixelColor(205, 60), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(200, 54), QColor(255, 255, 255));
  EXPECT_NE(img.pixelColor(212, 60), QColor(255, 255, 255));
  // The bars reach 27 px from the centre and no further.
  EXPECT_GT(qGreen(img.pixel(250, 60 - 25)), 150);
  EXPECT_LT(qGreen(img.pixel(250, 60 - 30)), 60);
  // A height change rescales the bars.
  WaveformWidget growing(nullptr, 40, false);
  growing.load_audio(constant(2000, 0.5), 1000);
  growing.resize(400, 60);  // bars 13 px
  const QImage low = painted(growing);
  EXPECT_GT(qGreen(low.pixel(250, 30 - 11)), 150);
  EXPECT_LT(qGreen(low.pixel(250, 30 - 16)), 60);
}

TEST(Waveform, CachedPaintingEqualsTheLayerOrder) {
  std::vector<double> d;
  for (int i = 0; i < 48000 * 3; ++i) {
    const double s = std::sin(i * 0.01) * std::sin(i * 0.00005);
    d.insert(d.end(), {0.9 * s, -0.4 * s});
  }
  WaveformWidget w(nullptr, 300);
  w.resize(1400, 300);
  w.load_audio(std::make_shared<const EditorClip<double>>(frames_clip(std::move(d), 2)), 48000);
  w.set_trim_range(0.4, 2.3);
  w.show_playback_line = true;
  auto direct = [&w] {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    w.paint_uncached(p);
    return img;
  };
  for (double pos : {0.0, 1.234, 2.9}) {  // the cache warm after the first
    SCOPED_TRACE(pos);
    w.set_playback_position(pos);
    EXPECT_TRUE(painted(w) == direct());
  }
  // A new clip over the kept backdrop, then a new width.
  w.load_audio(constant(48000, 0.3), 48000);
  w.set_trim_range(0.2, 0.7);
  EXPECT_TRUE(painted(w) == direct());
  w.resize(900, 300);
  EXPECT_TRUE(painted(w) == direct());
}
