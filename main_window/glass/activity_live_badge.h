// The activity monitor's status tag: "LIVE" with a breathing green square light while the
// engine runs, "IDLE" with a steady grey light otherwise. It polls a callable for the state;
// the callable runs on the GUI thread every 250 ms and must be cheap. The poll and the breath
// stop while the badge cannot be seen and go on from where they stood when it can.
#pragma once

#include <functional>

#include <QTimer>
#include <QWidget>

namespace vorlix::vorlix_gui_qt {

class SeenWatch;

class ActivityLiveBadge : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityLiveBadge(std::function<bool()> is_running, QWidget* parent = nullptr);

  void _poll();
  void _tick();

  // Alpha of the live light at breathing phase `phase` (0 to 1).
  static int _light_alpha(double phase);

  bool state() const { return _state; }
  double phase() const { return _phase; }
  const QTimer& poll_timer() const { return _timer; }
  const QTimer& breath_timer() const { return _anim; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The callable's answer; one that throws leaves the state as it was.
  bool read_state(bool fallback) const;
  void _seen_changed(bool seen);

  std::function<bool()> _is_running;
  bool _state = false;
  double _phase = 0.0;
  QTimer _timer;
  QTimer _anim;
  SeenWatch* _seen;
};

}  // namespace vorlix::vorlix_gui_qt
