// The listen guide's animation: a GIF played by QMovie (each frame decoded once, then drawn at
// the animation's own rate) in a black picture area inside a pulsing green frame. A load that is not playing 700 ms later is tried again, four loads
// in all, and then gives way to a short notice.
#pragma once

#include <QLabel>
#include <QMovie>
#include <QPaintEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace vorlix::cable_b_listen_dialog::detail {

class GlowVideoWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MAX_TRIES = 4;
  static constexpr int CHECK_DELAY_MS = 700;
  static constexpr int PULSE_MS = 40;
  static constexpr int RING_PAINT_STEP = 18;  // the change of the outer ring's alpha that is painted

  // `video_path` names the animation by its ".mp4" name: the GIF of the same name is played.
  // `check_delay_ms` is the wait between a load and its check.
  GlowVideoWidget(const QString& video_path, int vid_w, int vid_h, QWidget* parent = nullptr,
                  int check_delay_ms = CHECK_DELAY_MS);

  const int _pad = 8;
  const int _vid_w;
  const int _vid_h;
  QLabel* const _label;
  const QString _gif_path;
  QMovie* _movie = nullptr;  // the latest load's movie; null before the first load
  int _tries = 0;
  int _glow_alpha = 80;  // alpha of the outermost ring
  int _glow_dir = 1;
  int _painted_alpha = -1000;  // _glow_alpha at the last paint
  QTimer* _glow_timer = nullptr;

  // The pen alpha of ring `i` (8: the outermost, 1: next to the picture) at `glow_alpha`.
  static int ring_alpha(int glow_alpha, int i);

  void _load_gif();
  void _check_gif();
  void _pulse();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const int _check_delay_ms;
};

}  // namespace vorlix::cable_b_listen_dialog::detail
