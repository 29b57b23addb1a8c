// The live preview of the overlay settings: a made-up state, the dark backdrop that stands in
// for a game screen, and the controller that carries the edited options over to the preview
// view and replays a capture and a playback flash every 3.2 s.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "overlay/overlay_ui.h"

namespace vorlix::overlay_ui {

// A running engine on profile 3 with a capture on slot 3 12 s ago, a "Wobble" playback on
// slot 5 4 s ago, 01:02:05 of uptime and slots 0, 1, 3, 5, 6 and 9 filled (wall clock read once).
OverlayState sample_state();

namespace detail {

// The preview's backdrop: a dark diagonal gradient with a faint 28 px grid and "PREVIEW".
class Stage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // Where the grid's lines stand along a side of `length` pixels: 0, 28, ... below `length`.
  static std::vector<int> grid_lines(int length);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The preview's scale for a content width `cw` on a stage `stage_w` wide: what fits beside the
// stage's margins, within 45 to 100 per cent.
int preview_fit(int stage_w, int cw);

}  // namespace detail

// Owned by the settings dialog, which also owns the option set, the stage and the view.
class SettingsPreview : public QObject {
  Q_OBJECT

 public:
  // `options` is the dialog's edited option set and must outlive this object; `clock` is the
  // monotonic clock in seconds (tests pass their own).
  SettingsPreview(const json& options, detail::Stage* stage, OverlayView* preview, QObject* parent = nullptr,
                  std::function<double()> clock = {});

  // Shows the edited options on the preview at the scale that fits the stage, never locked.
  void preview_options();
  // One demo step: a fresh sample state, the flashes due in this 3.2 s cycle, their decay.
  void preview_tick();
  // Takes the demo's start time and starts the 100 ms demo timer, a child of `timer_parent`
  // (the dialog), or of this controller when none is given.
  void start(QObject* timer_parent);

  QTimer* timer() const { return timer_; }

 private:
  const json& S_;
  detail::Stage* stage_;
  OverlayView* preview_;
  std::function<double()> clock_;
  double t0_ = 0.0;
  long long fired_n_ = -1;            // the cycle whose capture flash has fired
  std::optional<long long> fired_p_;  // the cycle whose playback flash has fired
  QTimer* timer_ = nullptr;
};

}  // namespace vorlix::overlay_ui
