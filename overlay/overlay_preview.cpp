/*
 * Feeds the settings dialog's demo view from two sides. Options flow in through preview_options(),
 * which adapts a copy of the dialog's set and hands it to the view; the state and the flashes come
 * from preview_tick(), run by a timer. start() sets the time from which the ticks count their
 * cycles, so it comes before the first tick. The backdrop paints itself and lends its width to the
 * scale calculation.
 */
#include "overlay/overlay_preview.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "common/clock.h"
#include "common/pyformat.h"
#include "common/truthy.h"

namespace vorlix::overlay_ui {

OverlayState sample_state() {
  const double now = common::wall_time();
  OverlayState s = empty_state();
  s.running = true;
  s.profile = 3LL;
  s.cap_time = now - 12;
  s.cap_slot = 3;
  s.play_time = now - 4;
  s.play_slot = 5;
  s.play_effect = QStringLiteral("Wobble");
  s.uptime = 3725;
  s.slots_ = {true, true, false, true, false, true, true, false, false, true};
  s.volume = 100;
  s.buffer = 3.0;
  s.tick = static_cast<long long>(now);
  return s;
}

namespace detail {

std::vector<int> Stage::grid_lines(int length) {
  std::vector<int> at;
  for (int x = 0; x < length; x += 28) at.push_back(x);
  return at;
}

void Stage::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0.0, QColor(0x23, 0x2c, 0x3a));
  g.setColorAt(0.55, QColor(0x1a, 0x22, 0x30));
  g.setColorAt(1.0, QColor(0x2b, 0x24, 0x36));
  p.fillPath(path, g);
  // The clip keeps the grid inside the rounded corners and is undone before the outline, whose
  // outer half it would cut off.
  p.save();
  p.setClipPath(path);
  p.setPen(QPen(QColor(255, 255, 255, 9), 1));
  for (int x : grid_lines(w)) p.drawLine(QPointF(x, 0), QPointF(x, h));
  for (int y : grid_lines(h)) p.drawLine(QPointF(0, y), QPointF(w, y));
  p.restore();
  p.setPen(QPen(QColor(0x2a, 0x2e, 0x2a), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setFont(_font(9, true, 1.6));
  p.setPen(QColor(255, 255, 255, 80));
  p.drawText(QRectF(12, 8, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PREVIEW"));
  p.end();
}

// The 12 is the stage's left and right margins of 6 each. On a stage 360 wide, content of 400
// including its padding gives 348 / 400, so 87; 800 gives 43, raised to 45. If no whole number can
// be made, 100 is used.
int preview_fit(int stage_w, int cw) {
  const long long fit = common::trunc_to_int(100.0 * (stage_w - 12) / (cw + 2 * PAD)).value_or(100);
  return static_cast<int>(std::clamp(fit, 45LL, 100LL));
}

}  // namespace detail

SettingsPreview::SettingsPreview(const json& options, detail::Stage* stage, OverlayView* preview, QObject* parent,
                                 std::function<double()> clock)
    : QObject(parent), S_(options), stage_(stage), preview_(preview), clock_(clock ? std::move(clock) : common::monotonic) {}

// The options are set twice: first at scale 100 to measure the content with the new choices, then
// at the scale that this width allows.
void SettingsPreview::preview_options() {
  json o = S_;
  o["scale"] = 100;
  o["locked"] = false;
  preview_->set_options(o);
  const QSize c = preview_->content_size();
  o["scale"] = detail::preview_fit(stage_->width(), c.width());
  preview_->set_options(o);
}

void SettingsPreview::preview_tick() {
  const double el = clock_() - t0_;
  // Built anew on every tick, so the sample times move with the clock and stay 12 and 4 seconds
  // old.
  preview_->set_state(sample_state());
  // At 7.0 s into the demo n is 2 and the phase 0.6, so the capture flash of cycle 2 is due if it
  // has not fired. Remembering the cycle gives one flash per cycle even though many ticks pass the
  // phase test.
  const long long n = static_cast<long long>(std::floor(el / 3.2));
  const double phase = el - n * 3.2;
  auto it = S_.find("flash");
  const bool flash_on = it != S_.end() && common::truthy(*it);
  if (n != fired_n_ && phase >= 0.2 && flash_on) {
    fired_n_ = n;
    preview_->trigger_flash(QStringLiteral("capture"), 3);
  }
  if (flash_on && phase >= 1.7 && fired_p_ != n) {
    fired_p_ = n;
    preview_->trigger_flash(QStringLiteral("playback"), 5);
  }
  // A level of 1 fades out in 16 ticks, 1.6 s.
  for (auto& [kind, level] : preview_->flash)
    if (level > 0) level = std::max(0.0, level - 0.0625);
  preview_->update();
}

// Can be called again: the cycle starts over and the existing timer is reused, so only the first
// call's parent counts.
void SettingsPreview::start(QObject* timer_parent) {
  t0_ = clock_();
  fired_n_ = -1;
  fired_p_.reset();
  if (!timer_) {
    timer_ = new QTimer(timer_parent ? timer_parent : this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { preview_tick(); });
  }
  timer_->start();
}

}  // namespace vorlix::overlay_ui
