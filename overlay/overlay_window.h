// The in-game overlay window: a frameless, translucent, always-on-top tool window that never
// takes the keyboard focus, can let every click pass through to the game below, fades when
// nobody has used it for a while, lights up when a clip is captured or played, is dragged and
// snapped to screen edges and corners, and is shown and hidden by its own system-wide hotkey.
//
// Everything runs on the GUI thread except the hotkey's callback, which only hands a toggle
// request over (queued) and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPoint>
#include <QRect>
#include <QString>

#include "overlay/overlay_settings.h"
#include "overlay/overlay_ui.h"

class QAction;
class QMenu;
class QTimer;

namespace vorlix::overlay_ui {

namespace detail {
class ToggleRelay;
}

// What the overlay window uses of the main window, which fills this in when it creates it.
struct OverlayWindowHost {
  vorlix_gui_qt::Config* cfg = nullptr;  // the settings store; required
  // The main window's last capture and playback times (wall-clock seconds), read once at
  // construction so that events from before the overlay existed never flash.
  std::function<std::optional<double>()> last_capture_time;
  std::function<std::optional<double>()> last_playback_time;
  // A fresh state record (every member but `tick`); may throw, the overlay then shows the
  // record that knows nothing.
  std::function<OverlayState()> overlay_state;
  // Opens the overlay settings (the context menu's "Overlay settings...").
  std::function<void()> open_overlay_config;
};

// Where the screens are. Tests hand in their own.
struct ScreenSeam {
  // The available area of the screen that contains `pt`, or none when no screen does.
  std::function<std::optional<QRect>(const QPoint& pt)> area_at;
  // The primary screen's available area, or none when there is no screen at all.
  std::function<std::optional<QRect>()> primary_area;
};
// The screens of the application.
ScreenSeam qt_screens();

struct OverlayClocks {
  std::function<double()> wall;       // seconds since the epoch; empty: the system clock
  std::function<double()> monotonic;  // seconds; empty: the steady clock
};

class OverlayWindow : public OverlayView, public LiveOverlay {
  Q_OBJECT

 public:
  // A hidden, unwanted overlay with its timer stopped and, unless "overlay_hotkey_enabled" is
  // false, its toggle key registered.
  explicit OverlayWindow(OverlayWindowHost parent_gui, ScreenSeam screens = qt_screens(), OverlayClocks clocks = {});
  ~OverlayWindow() override;

  OverlayWindowHost parent_gui;
  bool hotkey_registered = false;
  QString registered_key;  // the hook's key name ("f6"); the main window replaces it
  bool _want_visible = false;
  std::optional<QPoint> _drag_from;
  bool _moved = false;
  double _opacity = 0.0;
  double _last_interact = 0.0;
  std::optional<double> _last_cap;
  std::optional<double> _last_play;
  std::int64_t _tick_n = 0;
  double _last_tick = 0.0;
  QTimer* _timer = nullptr;  // 50 ms; runs while the window is visible or wanted

  // The overlay's own show and hide: they record the wish and let _sync_visibility decide
  // what is on screen (they hide QWidget's, which only _sync_visibility and _apply_flags use).
  void show();
  void hide();
  void _toggle_visibility();
  void _sync_visibility();
  // Re-reads every overlay option from the settings store and applies it.
  void apply_options() override;
  void _apply_flags();
  // Registers or removes the toggle key; failures are printed as "[OVERLAY] Failed to ...".
  void update_hotkey_registration(bool enabled);

  // --- Tick, flashes and idle fade ---
  void _tick();
  OverlayState _read_state();
  double _idle_since() const;
  double _target_opacity() const;

  // --- Placement ---
  // The available area of the screen that contains `pt`, else of the primary screen.
  std::optional<QRect> _screen_for(const QPoint& pt) const;
  void _clamp_to_screen();
  void snap_to_corner(const QString& corner, int margin = 16) override;
  void _save_position();

  // Runs the context menu at a global point and gives the chosen action (null: dismissed).
  // Tests replace it; by default the menu runs modally.
  std::function<QAction*(QMenu*, const QPoint&)> run_menu;
  // Counts native flag changes (tests check that an unchanged lock leaves the window alone).
  int flag_changes = 0;

 signals:
  void toggle_requested();

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  ScreenSeam screens_;
  std::function<double()> wall_;
  std::function<double()> mono_;
  // Carries the hook thread's toggle to the GUI thread; lives as long as the callback holds it.
  std::shared_ptr<detail::ToggleRelay> relay_;
  // The hook's id of the window's own registration: it is removed by that, never by the key's
  // name, which may meanwhile name another window's registration of the same key.
  std::uint64_t hotkey_id_ = 0;
  // The key last refused for a name the hook does not know: told once, not at every try.
  std::string refused_key_told_;
  bool remove_hotkey_quietly();
};

namespace detail {
// A stored position coordinate read as the options' whole numbers are (default 100), kept
// within ±1,000,000 so that window arithmetic never overflows; the screen clamp before the
// first show brings it onto a screen.
int stored_coordinate(const json& v);
}  // namespace detail

}  // namespace vorlix::overlay_ui
