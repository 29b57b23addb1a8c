// The logo in the main window's header: a still core (emblem and lettering) over a ring of
// two arrows that can turn. One spin turns the ring two laps that slow to a stop, and just
// before it stops a slanted band of white light sweeps across the lettering.
#pragma once

#include <array>

#include <QPixmap>
#include <QWidget>

class QTimer;

namespace vorlix::vorlix_gui_qt {

class PunchLogo : public QWidget {
  Q_OBJECT
 public:
  // Times are seconds on the animation's own clock, which advances 0.016 at every 16-ms
  // tick: a slow GUI thread stretches the spin rather than shortening it.
  static constexpr double SPIN = 1.8;  // the ring's laps, slowing to a stop
  static constexpr int LAPS = 2;
  static constexpr double SWEEP_AT = 1.45;  // the band starts across the lettering
  static constexpr double SWEEP_LEN = 0.35;
  static constexpr double TOTAL = 1.9;  // back at rest
  // The ring's turning point and the top of the lettering, as fractions of the size.
  static constexpr std::array<double, 2> CENTRE{151.0 / 290.0, 100.0 / 290.0};
  static constexpr double TEXT_TOP = 186.0 / 290.0;

  // `ring` is drawn unscaled at the origin, so it is expected to have the core's size.
  // The widget takes the core's size.
  PunchLogo(const QPixmap& core, const QPixmap& ring, QWidget* parent = nullptr);

  // Plays the animation from its beginning, also when it is already running.
  void spin();
  void punch() { spin(); }
  void _step();

  QPixmap _core;
  QPixmap _ring;
  QPixmap _text;  // the core's pixels from the lettering's top down, transparent above
  double _angle = 0.0;  // of the ring, degrees clockwise
  double _sweep = -1.0;  // the band's way across, 0 to 1; -1 while no band shows
  double _clock = -1.0;  // animation time; -1 while idle
  QTimer* _timer;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt
