// The strip both effect dialogs show for their live preview: a flat line with a hint while
// idle, sixty green bars travelling as a wave while a preview plays. It shows no audio: the
// bars come from a running phase alone.
#pragma once

#include <QTimer>
#include <QWidget>

namespace vorlix::wobble_settings_qt {

// Where the bars stand in a strip `width` px wide: the pitch from bar to bar and the width
// of one bar (one pixel of it is left as a gap).
struct BarLayout {
  int spacing;
  int bar_w;
};
BarLayout bar_layout(int width);

// Bar i (0 ... 59) at `phase`: half its height above the middle line, and its alpha.
struct Bar {
  int half_h;
  int alpha;
};
Bar bar_at(int i, double phase, int mid);

class WaveformWidget : public QWidget {
 public:
  explicit WaveformWidget(QWidget* parent = nullptr);

  // true: the animation runs (restarted if it ran; the phase is kept; the bars show from the
  // first tick). false: stopped, phase back to 0, the idle view at once.
  void set_playing(bool playing);

  bool _playing = false;
  double _phase = 0.0;
  QTimer* _anim_timer;

  void _tick();

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::wobble_settings_qt
