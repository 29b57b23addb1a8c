// The overlay window: construction, the wanted-visibility model, the window flags, the
// re-application of options, the toggle hotkey, and the 50 ms tick with its flashes and
// idle fade.
#include "overlay/overlay_window.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>

#include "app/config.h"
#include "common/clock.h"
#include "common/print_line.h"
#include "common/truthy.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/popup_kit.h"
#include "platform/keyboard_hook.h"

namespace vorlix::overlay_ui {

namespace hook = platform::keyboard_hook;

namespace detail {

// Lives on the GUI thread; the hook's thread only emits its signal, which reaches the window
// queued. Held by the hotkey callback, so a late key press never touches a destroyed window.
class ToggleRelay : public QObject {
  Q_OBJECT

 signals:
  void fire();
};

int stored_coordinate(const json& v) {
  const long long n = to_whole(v).value_or(100);
  return static_cast<int>(std::clamp(n, -1'000'000LL, 1'000'000LL));
}
}  // namespace detail

namespace {
// A time that counts as set: present and not zero.
bool is_set(const std::optional<double>& t) { return t && *t != 0.0; }
}  // namespace

OverlayWindow::OverlayWindow(OverlayWindowHost host, ScreenSeam screens, OverlayClocks clocks)
    : OverlayView(nullptr),
      parent_gui(std::move(host)),
      screens_(std::move(screens)),
      wall_(clocks.wall ? std::move(clocks.wall) : common::wall_time),
      mono_(clocks.monotonic ? std::move(clocks.monotonic) : common::monotonic),
      relay_(new detail::ToggleRelay, [](detail::ToggleRelay* r) { r->deleteLater(); }) {
  if (!parent_gui.cfg) throw std::invalid_argument("the overlay window needs a settings store");
  vorlix_gui_qt::Config& cfg = *parent_gui.cfg;
  _last_interact = wall_();
  if (parent_gui.last_capture_time) _last_cap = parent_gui.last_capture_time();
  if (parent_gui.last_playback_time) _last_play = parent_gui.last_playback_time();
  _last_tick = mono_();
  opts = load_style(cfg);
  _apply_flags();
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setWindowTitle(QStringLiteral("Vorlix Overlay"));
  state = _read_state();
  fit_to_content();
  // A position from an old or hand-edited file may be anything: read as a whole number, then
  // pulled onto a screen before the first show.
  move(detail::stored_coordinate(cfg.get("overlay_x", 100)), detail::stored_coordinate(cfg.get("overlay_y", 100)));
  _opacity = _target_opacity();
  setWindowOpacity(_opacity);
  _timer = new QTimer(this);
  _timer->setInterval(50);
  connect(_timer, &QTimer::timeout, this, [this] { _tick(); });
  connect(this, &OverlayWindow::toggle_requested, this, &OverlayWindow::_toggle_visibility);
  connect(relay_.get(), &detail::ToggleRelay::fire, this, &OverlayWindow::toggle_requested, Qt::QueuedConnection);
  const json keys = hotkey_config::load_hotkeys();
  auto it = keys.find("overlay_toggle");
  registered_key = it != keys.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                        : QStringLiteral("f6");
  if (common::truthy(cfg.get("overlay_hotkey_enabled", true))) update_hotkey_registration(true);
}

OverlayWindow::~OverlayWindow() {
  // A window destroyed without being closed still takes its key out of the hook.
  if (hotkey_registered) remove_hotkey_quietly();
}

// --- Wanted visibility ---

void OverlayWindow::show() {
  _want_visible = true;
  _sync_visibility();
  if (!_timer->isActive()) _timer->start();
}

void OverlayWindow::hide() {
  _want_visible = false;
  _sync_visibility();
  if (!isVisible()) _timer->stop();
}

void OverlayWindow::_toggle_visibility() {
  if (_want_visible)
    hide();
  else
    show();
}

void OverlayWindow::_sync_visibility() {
  const bool should = _want_visible && !(opt_bool("hide_when_stopped") && !state.running);
  if (should && !isVisible()) {
    _clamp_to_screen();
    QWidget::show();
  } else if (!should && isVisible()) {
    QWidget::hide();
  }
}

void OverlayWindow::showEvent(QShowEvent* e) {
  OverlayView::showEvent(e);
  _last_interact = wall_();
  _last_tick = mono_();
  _timer->start();
}

void OverlayWindow::hideEvent(QHideEvent* e) {
  if (!_want_visible) _timer->stop();
  OverlayView::hideEvent(e);
}

void OverlayWindow::closeEvent(QCloseEvent* e) {
  if (hotkey_registered && remove_hotkey_quietly()) hotkey_registered = false;
  e->accept();
}

// --- Options and flags ---

void OverlayWindow::apply_options() {
  const bool was_locked = opt_bool("locked");
  opts = load_style(*parent_gui.cfg);
  if (opt_bool("locked") != was_locked) _apply_flags();
  fit_to_content();
  _clamp_to_screen();
  _last_interact = wall_();
  _sync_visibility();
  update();
}

void OverlayWindow::_apply_flags() {
  Qt::WindowFlags flags =
      Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus;
  if (opt_bool("locked")) flags |= Qt::WindowTransparentForInput;
  const bool was = isVisible();
  ++flag_changes;
  QWidget::setWindowFlags(flags);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (was) QWidget::show();
}

// --- Toggle hotkey ---

void OverlayWindow::update_hotkey_registration(bool enabled) {
  const std::string key = registered_key.toStdString();
  if (enabled && !hotkey_registered) {
    try {
      hotkey_id_ = hook::add_hotkey(
                       key,
                       [relay = relay_] { emit relay->fire(); },
                       true)
                       .id();
      hotkey_registered = true;
      refused_key_told_.clear();
    } catch (const hook::KeyNameError& e) {
      if (key != refused_key_told_)
        common::print_line("[OVERLAY] Failed to register " + key + " hotkey: " + e.what());
      refused_key_told_ = key;
    } catch (const std::exception& e) {
      common::print_line("[OVERLAY] Failed to register " + key + " hotkey: " + e.what());
    }
  } else if (!enabled && hotkey_registered) {
    try {
      hook::remove_hotkey(hook::Handle(hotkey_id_));
      hotkey_registered = false;
    } catch (const std::exception& e) {
      common::print_line("[OVERLAY] Failed to unregister " + key + " hotkey: " + e.what());
    }
  }
}

bool OverlayWindow::remove_hotkey_quietly() {
  try {
    hook::remove_hotkey(hook::Handle(hotkey_id_));
    return true;
  } catch (...) {
    return false;
  }
}

// --- Tick ---

OverlayState OverlayWindow::_read_state() {
  OverlayState st;
  try {
    if (!parent_gui.overlay_state) throw std::runtime_error("no state");
    st = parent_gui.overlay_state();
  } catch (...) {
    st = empty_state();
  }
  st.tick = static_cast<long long>(std::trunc(wall_()));
  return st;
}

double OverlayWindow::_idle_since() const {
  auto t = [](const std::optional<double>& v) { return v.value_or(0.0); };
  return std::max({_last_interact, t(state.cap_time), t(state.play_time)});
}

double OverlayWindow::_target_opacity() const {
  const double base = opt_int("opacity") / 100.0;
  if (opt_bool("idle_fade") && wall_() - _idle_since() > opt_int("idle_seconds")) return base * opt_int("idle_opacity") / 100.0;
  return base;
}

void OverlayWindow::_tick() {
  const double now = mono_();
  const double dt = std::min(0.25, now - _last_tick);
  _last_tick = now;
  bool repaint = false;

  const bool animate = opt_bool("flash") && !popup_kit::REDUCE_MOTION;
  for (auto& [kind, level] : flash) {
    if (level <= 0) continue;
    level = animate ? std::max(0.0, level - dt / 1.6) : 0.0;
    repaint = true;
  }

  ++_tick_n;
  if (_tick_n % 6 == 0) {
    OverlayState st = _read_state();
    if (opt_bool("flash")) {
      if (st.cap_time != _last_cap && is_set(st.cap_time)) trigger_flash(QStringLiteral("capture"), st.cap_slot);
      if (st.play_time != _last_play && is_set(st.play_time)) trigger_flash(QStringLiteral("playback"), st.play_slot);
    }
    _last_cap = st.cap_time;
    _last_play = st.play_time;
    if (!(st == state)) {
      set_state(st);
      repaint = false;
    }
    if (opt_bool("hide_when_stopped"))
      _sync_visibility();
    else if (!isVisible() && _want_visible)
      _sync_visibility();
  }

  const double target = _target_opacity();
  if (std::abs(target - _opacity) > 0.004) {
    const double step = dt / 0.35;
    _opacity += std::clamp(target - _opacity, -step, step);
    setWindowOpacity(std::clamp(_opacity, 0.0, 1.0));
  }

  if (repaint || (state.running && opt_bool("glow") && !popup_kit::REDUCE_MOTION)) update();
}

}  // namespace vorlix::overlay_ui

#include "overlay_window.moc"
