// The program's one main window: a fixed 1400 x 1000 dark window with the header logo, the
// tab area, the menu bar and the tray icon. It holds the settings store, the hand-off signals
// from other threads, the engine's state as the window sees it, the counters and the last
// capture and playback. Its operations are spread over one main_window_<area>.cpp per area.
//
// Everything runs on the GUI thread except where a member says otherwise: the counters and
// the last events are written by engine and keyboard-hook threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include "app/tour_host.h"
#include "editor/favorites_dialog_options.h"
#include "host/audio_setup_host.h"
#include "host/engine_switch_host.h"
#include "host/gui_tour_window.h"
#include "main_window/auto_trim.h"
#include "engine/slots/slot_files.h"
#include "main_window/engine_control.h"
#include "kit/glass_paint.h"
#include "main_window/main_window_pages_fwd.h"
#include "main_window/worker_gate.h"
#include "overlay/overlay_state.h"
#include "platform/keyboard_hook.h"

class QAbstractButton;
class QBoxLayout;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;

namespace vorlix::discord_presence {
class DiscordPresenceManager;
}

namespace vorlix::platform {
class DeviceWatch;
}

namespace vorlix::common {
class ThreadHandle;
}

namespace vorlix::backup_archive {
struct ImportResult;
}

namespace vorlix::vorlix_gui_qt {

class ActivityFeed;
class ActivityLiveBadge;
class ActivitySignals;
class AnimatedProfileButton;
class AudioDeviceCatalogue;
struct AudioDevice;
struct ServerDevices;
class Config;
class DeviceDropDown;
class EngineToggleSwitch;
class GlassDialog;
class SeenWatch;
class UploadCustomAudioDialog;
class SliderCard;
class PunchLogo;
class SlantedTabButton;

// The last capture and the last playback, as one consistent picture. Times are wall-clock
// seconds since the Unix epoch.
struct LastEvents {
  std::optional<double> capture_time;
  std::optional<int> capture_slot;
  bool capture_silent = false;  // the last capture heard nothing
  bool capture_kept = false;    // ... and so left the slot's clip in place
  std::optional<double> playback_time;
  std::optional<int> playback_slot;
  // Empty for a plain play. UTF-8 text rather than a QString: a copy shares no buffer, so
  // snapshots taken on other threads never touch a buffer the writer frees.
  std::string playback_effect;
};

class MainWindow : public QMainWindow, public GlassBackdrop, public TourHost, public host::AudioSetupHost,
                   public host::EngineSwitchHost, public host::GuiTourWindow {
  Q_OBJECT
  // Tests reach the window's own members through this one fixture (tests/main_window/support).
  friend struct MainWindowTestAccess;

 public:
  // What the setup pages, the tour and the engine-start hint reach of the window
  // (host/; main_window_hosts.cpp).
  QWidget* setup_window() override;
  Config& settings_store() override;
  void scan_audio_devices() override;
  std::vector<std::pair<int, QString>> audio_device_list(bool input) override;
  QString auto_device_name(bool input) const override;
  QMetaObject::Connection on_audio_devices_changed(QObject* context, std::function<void()> on_change) override;
  void log_line(const QString& line) override;
  void show_saved_devices() override;
  void show_audio_method() override;
  QWidget* engine_switch() const override;
  QWidget* engine_switch_label() const override;
  void hold_gui_tour(QWidget* overlay) override;
  void quit_on_next_close() override;
  void show_engine_start_hint() override { _show_engine_start_hint(); }
  bool routing_devices_there() const override;
  QString engine_start_missing() const override;

 signals:
  // Emitted by the engine-off key watch on the keyboard hook's thread.
  void _off_pressed();
  // The sound server's devices changed and the device drop-downs show it (GUI thread).
  void _audio_devices_changed();

 public:
  MainWindow();
  ~MainWindow() override;

  // What the guided tour asks of a window (TourHost's operations, answered from the
  // registry and the tab bar).
  std::optional<QPointer<QWidget>> tour_target(const QString& name) const override;
  bool has_tab_switch() const override { return true; }
  void switch_tab(int index) override { _switch_tab(index); }
  std::vector<QWidget*> tour_tab_buttons() const override;
  // What a glass dialog asks of the window behind it (GlassBackdrop's operations).
  void _ensure_background_cache() override;
  const QPixmap* glass_pixmap() const override;

  // ===== Shared state: what the program's start, helper functions of the window's own files and
  // the tests read of the window (the other windows reach it only through host/'s interfaces) =====
 public:
  // The settings store: one for the life of the window. The overlay, its settings dialog and
  // the presence dialog keep references to it, so a reset or an import reloads it in place
  // (cfg->set_data(cfg->load())) and never replaces it.
  const std::unique_ptr<Config> cfg;
  // Read by the trim workers on their own threads.
  std::atomic<bool> engine_running{false};
  std::vector<QPointer<QWidget>> open_dialogs;
  // The open windows that hold a copy of the user's data read when they opened (the editors
  // and settings dialogs), each under the name its closing line gives it: when the data
  // folder changes as a whole they are closed, never left to save the old copy over it.
  struct DataCopyWindow {
    QPointer<QWidget> window;
    QString name;
  };
  std::vector<DataCopyWindow> _data_copy_windows;
  void _hold_data_copy(QWidget* window, const QString& name);
  // Read by the engine callbacks on the engine's threads.
  std::atomic<int> current_profile{1};

  // Widgets and values that later parts of the window create and that other windows read;
  // each stays null (or false) until its builder has run, and every reader tests for it.
  EngineToggleSwitch* engine_toggle_btn = nullptr;
  QLabel* _engine_toggle_label = nullptr;
  QAbstractButton* _audio_method_btn = nullptr;
  QPointer<QWidget> _gui_tour;
  std::optional<int> head_idx;
  bool _force_quit = false;
  QString _auto_mic_name;
  QString _auto_head_name;
  using DeviceCandidate = std::pair<int, QString>;
  void _init_devices();
  std::vector<DeviceCandidate> _list_audio_devices(bool want_input);
  void _refresh_device_dropdown(bool is_input);

  // Builds the engine-start hint for a window; the guided tour provides it. While it is
  // empty no hint is shown.
  static inline std::function<QWidget*(MainWindow*)> engine_start_hint_factory;
  // A technical line: to the console view (coloured by `color`, else by its tag), to standard
  // output and to the day's log file, each as "[HH:MM:SS] message".
  void console_log(const QString& message, const std::optional<QString>& color = std::nullopt);

  // ===== Start-up and close: the builders, the deferred start-up, the window's own events =====
 public:
  // --- Start-up work that program start schedules after the first show ---
  void _post_init();
  void _check_audio_device_restore();
  void _create_overlay();
  // Tells (once) how the start settled an import that the last run did not live to finish;
  // with `damaged` set, that its journal could not be used and was kept as `journal_kept`.
  void _report_import_recovery(bool completed, const std::filesystem::path& trouble, const std::string& damaged = {},
                               const std::filesystem::path& journal_kept = {});
  // At quit, once a backup import that still ran has ended: the lifetime totals this session
  // kept while it ran are saved, on top of whatever it wrote to the statistics.
  void _settle_held_lifetime_stats();
 private:
  // The Discord presence; none until the presence module exists.
  std::shared_ptr<discord_presence::DiscordPresenceManager> discord_presence;

  // --- Builders, called once by the constructor in this order ---
  void _create_header(QVBoxLayout* parent_layout);
  void _create_tabs(QVBoxLayout* root_layout);
  void _create_menu();
  void _create_system_tray();
  void _update_state_titles(std::optional<bool> on = std::nullopt);
  void _start_off_hotkey_watch();
  void _register_profile_hotkeys();
  // The layered header logo; null when the header shows a still picture or the text logo.
  PunchLogo* logo_widget = nullptr;

  // The window's painted background and the glass copy the dialogs blur.
  void _create_background_cache();
  QPixmap _background_cache;  // null until the first paint
  QPixmap _glass_cache;
  bool _titlebar_styled = false;

  // Runs fn once after ms on the GUI thread; tests replace it to record the schedule.
  std::function<void(int ms, std::function<void()> fn)> startup_scheduler;
  // Ends the event loop; tests replace it.
  static void _quit_application();
  std::function<void()> request_quit = &MainWindow::_quit_application;
  // The sizes the backdrop passes through on its way to the blurred glass copy of a w x h
  // window: a twelfth, a third, then the whole size, each at least 1 x 1.
  static std::array<QSize, 3> glass_steps(int w, int h);
 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Asks the window manager for a dark title bar; swallows every failure.
  virtual void _style_native_titlebar();

  // ===== Engine: the switch, start and stop, stream checks, settings push, callbacks, auto-trim =====
 public:
  void _show_engine_start_hint();
  // Public only for the helper functions in the window's own source files:
  // the Home tab's six engine slider cards; null until the Home tab is built.
  SliderCard* rec_dur_card = nullptr;
  SliderCard* play_speed_card = nullptr;
  SliderCard* pitch_down_card = nullptr;
  SliderCard* pitch_up_card = nullptr;
  SliderCard* replay_vol_card = nullptr;
  SliderCard* mic_vol_card = nullptr;
 private:
  std::optional<double> engine_start_time;

  // --- Engine switch state and the engine-start hint ---
  void _set_engine_toggle(bool on, bool animate = true);
  void _refresh_engine_button_state();
  bool _off_reminder_wanted() const;
  void _dismiss_engine_hint();
  // Empties by itself once the hint destroys itself after the user confirmed it.
  QPointer<QWidget> _engine_hint_widget;

  // --- Engine start, stop, toggle and restart (GUI thread) ---
  // The Home tab's engine status text; null until the Home tab is built.
  QLabel* status_label = nullptr;
  enum class EngineStatus { Starting, Running, Stopped };
  void _show_engine_status(EngineStatus status);
  // While the engine runs, a one-second look at what the stream monitor found: the status
  // pill and the activity feed say when the chat's microphone feed (the cable) or the
  // recording is down, or the microphone away, and when it is back, and a user who only has
  // the tray gets the notice.
  // Tests replace the source.
  std::function<vorlix_engine_embeddable::StreamHealth()> stream_health_source =
      vorlix_engine_embeddable::stream_health;
  void _watch_streams(bool on);
  void _check_stream_health();
  QTimer* _stream_watch = nullptr;
  vorlix_engine_embeddable::StreamHealth _shown_health;
  bool _mic_away_told = false;  // the feed said the microphone is away and not yet that it is back
  void _start_engine();
  // Virtual so that widget tests can count the calls.
  virtual void _toggle_engine();
  void _complete_start_toggle();
  void _complete_stop_toggle();
  void _stop_engine();
  void _restart_engine();
  // The presses of the engine's keys held while the import's end restarts the engine: they
  // are done, in the order pressed, once the restart's start has ended with the engine
  // running (on a thread of their own, as the keys' own handlers run), or told in the feed.
  bool _presses_held_for_restart = false;
  void _run_presses_held_for_restart();
  std::shared_ptr<common::ThreadHandle> _held_presses_thread;
  void _auto_start_engine();
  void _punch_logo();
  // Registers the window's operations as the engine's callbacks.
  void _register_engine_callbacks();
  // An action to run once, shortly after the next successful start.
  std::function<void()> _post_engine_start_callback;
  // The engine operations the start and stop call; tests replace single ones.
  EngineCalls engine_calls;
  EngineDelays engine_delays;
  // The capture-method picker of a first start: true when the user confirmed a method.
  static bool _pick_audio_method(QWidget* parent);
  std::function<bool(QWidget*)> audio_method_picker = &MainWindow::_pick_audio_method;
  // Opens the program's own cable setup (the cables are made here, never downloaded).
  void _open_vb();
  // The driver dialogs and the cable setup of the virtual-cable work.
  void _show_both_missing_dialog();
  void _show_base_cable_dialog();
  // `start_after`: the engine was stopped for the setup (a method switch) and the setup's
  // reconnect starts it again, as when it had run through the setup.
  void _run_vb_audio_setup(bool start_after = false);
  // In the "ab" method with a driver missing: the dialog for what is missing (both, the base
  // cable, or only the second cable's setup).
  void _show_ab_drivers_missing();
  // The second cable's "Listen" how-to, shown after starts in the "ab" method until confirmed.
  static bool _check_cable_b_listen();
  static void _suppress_cable_b_warning();
  void _show_cable_b_listen_warning();
  // Warns while the default playback device is the virtual cable; "Check Again" restarts the
  // engine once another device is the default.
  void _check_default_output_warning();
  // While the engine runs: the warning above, once the engine finds that the default output
  // has turned a cable (the recorder then stays where it is).
  void _warn_if_output_became_cable();
  // The default playback device's name: the sound server's, else PortAudio's; empty when
  // neither can be read.
  QString _get_current_output();
  // True while a check runs (its warning's modal loop included): further checks return.
  bool _cable_output_warning_active = false;

  // --- Engine settings push and slider reset (GUI thread) ---
  // Writes the setting at once; 500 ms after the last change the running engine re-reads it.
  virtual void _update_engine_config(const std::string& key, const nlohmann::ordered_json& value);
  void _apply_config_changes(const std::string& key, const nlohmann::ordered_json& value);
  // The pending push; the most recent one after it has fired.
  QPointer<QTimer> _config_update_timer;
  // Rewrites the active profile's file from the sliders (store_current_profile); tests
  // may replace it.
  std::function<void()> save_current_profile = [this] { store_current_profile(); };
  // The six sliders glide to their defaults in 600 ms; the defaults are written and shown.
  virtual void _reset_defaults();
  // A slider's position at `step` of 36 of the glide from `start` to `target`.
  static int _reset_position(int start, int target, int step);
  static GlassDialog* _defaults_restored_dialog(QWidget* parent);
  void _reset_step(const std::shared_ptr<void>& glide);
  void _show_defaults_restored();

  // --- Engine callbacks: called on the engine's and the keyboard hook's threads ---
  void _on_capture(int slot_num);
  // A capture that heard nothing over a slot's clip, which stays: the feed, the console and
  // the overlay say so. Any thread.
  void _on_capture_kept(int slot_num);
  void _on_playback(int slot_num, const std::string& effect);
  // A capture that was not saved, and slot files that could not be loaded: a feed line each
  // and a notice (for a slot file, once per file and reason in a run). Any thread.
  void _on_capture_error(int slot_num, const std::string& why, bool kept_in_memory);
  void _on_slot_errors(const std::vector<std::pair<int, std::string>>& slot_file_why);
  void _on_local_playback(int slot_num, const std::string& effect);
  void _on_stop_playback();
  void _on_pause_resume(std::optional<int> slot_num, const std::string& state, const std::string& effect);
  void _on_save_favorite_hotkey(int slot);
  // Plays the capture notification sound once on the default output; never throws.
  void _play_notification_sound();
  // The last capture and playback: safe from any thread, each read sees one whole picture.
  LastEvents last_events() const;
  std::optional<double> last_capture_time() const { return last_events().capture_time; }
  std::optional<double> last_playback_time() const { return last_events().playback_time; }
  void set_last_capture(double time, int slot, bool silent = false, bool kept = false);
  void set_last_playback(double time, int slot, const QString& effect);
  mutable std::mutex last_events_mutex_;
  LastEvents last_events_;
  // "Profile {p}, Slot {s}" of the activity lines.
  QString _profile_slot(std::optional<int> slot) const;

  // --- Silence auto-trim (worker threads) ---
  // Trims slot<slot_number>.wav in `bank_dir` and has the running engine reload it.
  void _apply_auto_trim(int slot_number, const std::filesystem::path& bank_dir);
  // Starts _apply_auto_trim on a worker of its own and returns at once.
  void _start_auto_trim(int slot_number, const std::filesystem::path& bank_dir);
  AutoTrimTimings auto_trim_timings;
  // Tests: runs on the worker after the trimmed clip is written beside the slot and before
  // it replaces the slot.
  std::function<void(int slot)> _auto_trim_before_commit;
  // One lock per slot around the rewrite of that slot's recording by the auto-trim.
  std::array<std::mutex, 10> auto_trim_locks;

  // ===== Audio devices, the virtual cables and the capture method =====
 public:
  // Public only for the helper functions in the window's own source files:
  // the server's devices as the running scan read them (its list lookups reuse that reading)
  // and the driver dialogs' "Close", which rejects `dlg`.
  std::shared_ptr<const std::optional<ServerDevices>> _scan_server_devices;
  QAbstractButton* _make_cancel_btn(GlassDialog* dlg, bool primary = false);
 private:
  // --- Audio devices and virtual cables (GUI thread) ---
  // Where the device list comes from; null means the PortAudio library.
  std::shared_ptr<AudioDeviceCatalogue> audio_devices;
  // Monotonic seconds at the start of the last device scan.
  std::optional<double> _devices_scanned_at;
  // PortAudio device indices chosen by the last scan (head_idx above, too).
  std::optional<int> vmic_idx;
  std::optional<int> mic_idx;
  std::optional<int> capture_idx;
  std::optional<int> cable_output_idx;
  // A device name without the number the system writes after its opening parenthesis
  // ("(2- " becomes "("), trimmed; defined with the device discovery.
  static QString _device_name_clean(const QString& name);
  // The Home tab's cable status row and the Settings tab's device widgets; null until built.
  QLabel* dot_base = nullptr;
  QLabel* vb_base_lbl = nullptr;
  QLabel* dot_ab = nullptr;
  QLabel* vb_ab_lbl = nullptr;
  QAbstractButton* cb_passthrough = nullptr;
  DeviceDropDown* input_device_dd = nullptr;
  DeviceDropDown* output_device_dd = nullptr;
  // The capture method ("ab" true) at the previous cable status scan of this run.
  std::optional<bool> _vb_scan_was_ab;
  bool base_ok = false;
  bool ab_ok = false;
  // What the last status scan found by PortAudio's names (virtual cable, two-cable pack).
  std::pair<bool, bool> _vb_names_found{false, false};
  // Colours the cable rows by base_ok and ab_ok; the second row shows with `is_ab`.
  void _show_cable_rows(bool is_ab);
  // The rows follow the sound server (main_window_cable_watch.cpp): after every status scan
  // and device event the server's device names are read on a worker, and a cable counts as
  // present while both PortAudio's names (of the last scan) and the server know it. Only
  // the newest reading is shown.
  void _check_cables_on_server();
  void _show_server_cables(std::uint64_t reading, std::pair<bool, bool> on_server);
  std::uint64_t _cable_readings = 0;
  // The index of the best-scoring candidate; ties go to the earlier one.
  static std::optional<int> _best(const std::vector<DeviceCandidate>& cands, const QStringList& strong_words,
                                  std::optional<int> default_idx);
  std::optional<int> _find_saved_device(const std::string& cfg_key, bool want_input);
  void _scan_vb_status();
  // The automatic microphone and headphones among `devs` and the names the Auto entries
  // show; with `name_defaults`, Auto names the default device when no device wins.
  struct DevicePicks {
    std::optional<int> mic, head;
    QString mic_name, head_name;
  };
  static DevicePicks _pick_devices(const std::vector<AudioDevice>& devs, std::optional<int> default_in,
                                   std::optional<int> default_out, bool name_defaults);
  std::optional<ServerDevices> _server_devices();
  std::vector<AudioDevice> _user_devices(const std::optional<ServerDevices>& server);
  // The lists follow the sound server: a device that comes or goes, or a new default device,
  // refreshes the Auto names and the drop-downs (started by the first scan).
  void _watch_audio_devices();
  void _audio_devices_changed_soon();
  void _on_audio_devices_changed();
  std::shared_ptr<platform::DeviceWatch> _device_watch;
  bool _device_refresh_pending = false;

  // --- Driver dialogs and the capture-method switch ---
  // A non-modal "Audio Drivers" glass dialog of this window and its body layout.
  std::pair<GlassDialog*, QVBoxLayout*> _make_driver_dialog(const QString& title, const QString& subtitle = QString(),
                                                           const QString& accent = QStringLiteral("green"),
                                                           const QString& icon = QString());
  // A primary button that closes the report `dlg` and opens the cable setup.
  QAbstractButton* _make_setup_btn(GlassDialog* dlg, const QString& label);
  // The three modal dialogs the switch and the rescan run; empty means the real one. Tests
  // put stand-ins here.
  std::function<std::pair<bool, std::string>(QWidget* parent, const std::string& current)> method_picker_dialog;
  std::function<void(QWidget* parent)> routing_dialog;
  std::function<void(const std::filesystem::path& appdir, QWidget* parent)> driver_setup_dialog;
  void _show_routing();
  // The capture-method picker over the window, and a fresh device and cable scan.
  virtual void _open_audio_method_dialog();
  // The capture-method button's text: the chosen method by the name the method chooser gives it.
  static QString _audio_method_button_text();
  virtual void _rescan_devices();
  // The pending engine restart after a device pick; absent until the first such pick.
  QPointer<QTimer> _device_restart_timer;

  // ===== Tabs and the Home tab: its columns, favorites, custom audio and statistics =====
 public:
  // --- Custom audio upload and deleting a profile's recordings ---
  // Imports a file into slot `slot_num` (0 to 9) of profile `profile_num` (1 to 9): a WAV
  // file is copied as it is once the engine's reader has read it, anything else is converted
  // to mono 16-bit 48 kHz. The dropped-file form is given the path, the browsing form asks
  // for it. Both ask before a recording is replaced, report the result and close
  // `parent_dialog` after a success. They run on the GUI thread and block it until done.
  void _upload_audio_file_from_path(const QString& audio_file, int profile_num, int slot_num,
                                    QWidget* parent_dialog);
  void _upload_audio_file(int profile_num, int slot_num, QWidget* parent_dialog);
  // Public only for the helper functions in the window's own source files:
  // the middle column's six sliders (the Home tab's middle column, below) and whether a
  // slot of the active profile (0 to 9) has a favorite.
  AudioWaveSlider* rec_dur_slider = nullptr;
  AudioWaveSlider* speed_slider = nullptr;
  AudioWaveSlider* pitch_down_slider = nullptr;
  AudioWaveSlider* pitch_up_slider = nullptr;
  AudioWaveSlider* vol_replay_slider = nullptr;
  AudioWaveSlider* vol_mic_slider = nullptr;
  bool favorite_exists(int slot) const;
 private:
  // Shows the page of `index` (0 Home, 1 Settings, 2 Console) and marks its tab button; every
  // visit of the Console tab offers its explanation unless it counts as seen. The guided
  // tour brings tabs to the front through this too.
  void _switch_tab(int index);
  QWidget* _create_home_tab();
  QWidget* _create_middle_column();
  QWidget* _create_settings_tab();
  // Whether the Console explanation counts as seen: "Console_Info" = 1 in the registry, or,
  // only when that value cannot be read, the setting `console_info_shown`.
  bool _console_info_seen() const;
  QStackedWidget* tab_stack = nullptr;
  QWidget* tour_tabs = nullptr;
  std::vector<SlantedTabButton*> tab_buttons;
  // The widgets the guided tour spotlights, by name (each also carries it as object name).
  WidgetRegistry widget_registry;

  // --- Home tab outer columns ---
  // The left column's status pill and second cable row, and the right column's hotkey rows
  // holder and engine badge; null until the Home tab is built.
  QWidget* status_badge = nullptr;
  QWidget* _ab_row_widget = nullptr;
  QWidget* hotkeys_content = nullptr;
  ActivityLiveBadge* activity_live_badge = nullptr;
  // The columns' panels and the capture-method button as the guided tour finds them.
  Panel* tour_sys_panel = nullptr;
  QAbstractButton* tour_audio_method_btn = nullptr;
  Panel* tour_storage_panel = nullptr;
  Panel* tour_profiles_panel = nullptr;
  Panel* tour_hotkeys_panel = nullptr;
  Panel* tour_activity_panel = nullptr;
  // A profile button's right click, given the button's number: the profile's actions menu;
  // tests replace it.
  std::function<void(int)> profile_right_click = [this](int n) { _on_profile_button_right_click(n); };
  // "View All Hotkeys": the all-hotkeys dialog over a blurred backdrop that goes however the
  // dialog ends.
  void _open_hotkeys_with_blur();

  // The Home tab's middle column (its six slider cards stand with the settings push above).
  Panel* tour_engine_panel = nullptr;
  Panel* tour_fav_panel = nullptr;
  Panel* tour_trim_panel = nullptr;
  std::map<int, SlotBtn*> fav_slot_buttons;
  std::optional<int> selected_fav_slot;
  AutoTrimButton* auto_trim_btn = nullptr;
  // True while the high microphone-volume warning has been shown for the current stretch of
  // values above 2.0; not saved.
  bool _mic_vol_warning_triggered = false;
  // The change handlers of the two tenths sliders (v is ten times the value).
  void update_play_speed(int v);
  void update_mic_vol(int v);
  // The two utility buttons: the call runs over a blurred backdrop that goes however it ends.
  void _open_mic_test_with_blur();
  void _open_upload_with_blur();
  // Pages, columns and operations of other parts of the window that the tabs and the middle
  // column connect; each does nothing (or gives an empty widget) until its part lands.
  QWidget* _create_left_column();
  QWidget* _create_right_column();
  QWidget* _create_console_tab();
  virtual void _show_console_info_dialog();
  virtual void _show_upload_custom_audio_dialog();
  virtual void _on_fav_slot_clicked(int slot);
  virtual void _open_trim_editor(int slot);
  virtual void _update_fav_buttons();
  virtual void _start_fav_monitor();
  virtual void _restore_all_favorites();
  virtual void _save_all_favorites();
  virtual void _unsave_all_favorites();
  virtual void _update_auto_trim_button();
  virtual void _toggle_auto_trim();

  // A profile button's context menu: deletes that profile's recordings and gain files
  // after a question, leaving its favorites.
  void _on_profile_button_right_click(int profile_num);
  // The running engine's reload of its ten slots; tests replace it.
  std::function<void()> reload_engine_slots = [] { vorlix_engine_embeddable::load_slots(); };
  // The upload dialog built last; empty once that dialog has been destroyed.
  QPointer<UploadCustomAudioDialog> _upload_dialog;

  // --- Favorites storage, favorites actions and monitor, reset and clear ---
  // Copies the slot's recording over its favorite; true when the favorite was written.
  virtual bool save_favorite(int slot, bool show_dialog = true);
  // Copies `source` over `destination` (data, modification time, mode; then made writable
  // for its owner) through a temporary file renamed into place, so a failed copy leaves the
  // old destination whole. True on success; the last attempt's error is thrown.
  bool safe_file_copy(const std::filesystem::path& source, const std::filesystem::path& destination,
                      int max_retries = 3);
  // Blocking pauses on the GUI thread (between the copy's attempts, around the reset's
  // engine stop and start), in seconds; tests replace it.
  std::function<void(double seconds)> blocking_wait;
  void _blocking_pause(double seconds);
  // The reset chooser, built and not shown (_show_reset_clear_dialog runs it modally).
  std::unique_ptr<GlassDialog> _reset_clear_chooser();
  // The reset behind the reset chooser: the chosen file work with the engine stopped, then
  // the store, the controls and the engine brought back in line, and a summary notice.
  virtual void _perform_reset(bool reset_settings, bool reset_hotkeys, bool reset_profiles, bool delete_recordings,
                              bool delete_favorites);
  // The headphone output for the favorites previews: the engine's while it runs, else none.
  // Reads atomics only, so any thread may call it.
  std::optional<int> _headphone_device() const;
  // What the favorites dialog of `slot` is given, its callables bound to the slot.
  favorites_dialog::FavoritesDialogOptions _favorite_options(int slot);
  void _check_fav_changes();
  QTimer* fav_monitor_timer = nullptr;
  // Whether each slot's favorite existed at the monitor's last look; none before its start.
  std::optional<std::map<int, bool>> _last_fav_state;
  // Favorites of the active profile (slot 0 to 9).
  bool slot_exists(int slot) const;
  // With `seen` (what the window showed of the slot), through the slot write gate: a
  // recording that came in since is replaced only when the user says so, and then kept as
  // the slot's backup. False when the user kept it.
  virtual bool restore_favorite(int slot, bool show_dialog = true,
                                const std::optional<vorlix_engine_embeddable::RecordingVersion>& seen = std::nullopt);
  virtual bool delete_favorite(int slot, bool show_dialog = true);
  virtual void _show_favorite_options(int slot);
  void _unsave_favorite_confirmed(int slot);

  // --- Statistics, storage and uptime ---
  // One caption and its value label in a row of `parent_layout`; returns the value label.
  static QLabel* _create_stat_row(QBoxLayout* parent_layout, const QString& caption, const QString& value);
  // Blocking file-system work for a worker thread; any failure gives 0.
  static int count_total_recordings();
  static int count_total_favorites();
  static double get_disk_usage_mb();
  // Starts one statistics pass on a worker; its results come back through storage_stats_ready.
  void update_storage_stats();
  void load_lifetime_stats();
  // Any thread: writes the three lifetime values as one consistent snapshot.
  void save_lifetime_stats();
  // While a backup import runs, which may bring statistics of its own, the saves wait; at its
  // end the counts made meanwhile are saved, added to the imported ones when `replaced`.
  void _hold_lifetime_stats();
  void _release_lifetime_stats(bool replaced);
  std::atomic<bool> _lifetime_stats_held{false};
  struct LifetimeAtHold {
    long long recorded = 0;
    long long played = 0;
    double uptime = 0.0;
  };
  std::optional<LifetimeAtHold> _lifetime_at_hold;
  // The Home tab's statistics values; null until it is built.
  QLabel* current_uptime_label = nullptr;
  QLabel* disk_usage_label = nullptr;
  QLabel* total_recordings_label = nullptr;
  QLabel* total_favorites_label = nullptr;
  QLabel* session_recorded_label = nullptr;
  QLabel* session_played_label = nullptr;
  QLabel* lifetime_uptime_label = nullptr;
  QLabel* lifetime_recorded_label = nullptr;
  QLabel* lifetime_played_label = nullptr;
  // Written by the engine callbacks on other threads.
  std::atomic<long long> session_clips_recorded{0};
  std::atomic<long long> session_clips_played{0};
  std::atomic<long long> lifetime_recorded{0};
  std::atomic<long long> lifetime_played{0};
  // Read by the statistics save on whichever thread counts a capture or a playback.
  std::atomic<double> lifetime_engine_uptime{0.0};
  double session_start_lifetime = 0.0;
  QTimer* uptime_timer = nullptr;
  QTimer* stats_timer = nullptr;
  // Saves from the keyboard hook's thread and the GUI thread one at a time, so an older
  // snapshot of the counts never lands after a newer one.
  std::mutex lifetime_stats_mutex_;

  // ===== Profiles: the profile store, switching, profile hotkeys and switch sounds =====
 public:
  // Public only for the helper functions in the window's own source files: the profiles
  // folder in the data folder; not created. Throws when there is no data folder.
  static std::filesystem::path get_profiles_directory();
 private:
  std::map<int, AnimatedProfileButton*> profile_buttons;
  // The active profile saved in `data_dir`/active_profile.txt: its number when the file
  // holds 1 to 9 (surrounding white space allowed), else 1 (no folder, no file, anything else).
  static int read_active_profile(const std::optional<std::filesystem::path>& data_dir);
  // Profile `n`'s file: profile_<n>_new.json when the store fell back to it, else
  // profile_<n>.json. Creates nothing; throws like get_profiles_directory.
  static std::filesystem::path get_profile_path(int n);

  // --- Profile store ---
  // profiles/profile_<current_profile>_data, created with its parents when missing.
  std::filesystem::path get_active_profile_bank_dir() const;
  // profiles/profile_<current_profile>_favorites, created in the same way.
  std::filesystem::path get_favorites_dir() const;
  // Deletes the files a save moved aside ("profile_*_locked_*.bak"); never throws.
  void _cleanup_locked_profile_backups();
  // Writes the active profile from the sliders, the pass-through box and the hotkey map;
  // a locked file is retried, replaced, moved aside or replaced by profile_<N>_new.json.
  // True when the data reached a profile file; never throws.
  bool store_current_profile();
  // Profile `profile_num` as stored, every missing setting filled with its default; the
  // default profile when there is no file or it cannot be read. Never throws.
  nlohmann::ordered_json load_profile_settings(int profile_num);
  // The default profile object: the chosen keyboard layout's default hotkeys and the default
  // settings.
  static nlohmann::ordered_json default_profile(int profile_num);
  // The profile named in active_profile.txt, 1 when it names none; silent.
  int _get_startup_profile() const;
  // Makes the saved active profile the current one once the window is up.
  void _load_active_profile();

  // --- Profile switching, profile hotkeys and profile switch sounds ---
  // The engine and keyboard-hook operations these call; tests replace single ones.
  // Makes `profile_num` (1 to 9) the active profile.
  virtual void switch_profile(int profile_num, bool is_initial_load = false);
  // `after_engine_stop`: the re-registration that follows an engine stop, and says so.
  void _reregister_profile_hotkeys(bool after_engine_stop = false);
  struct ProfileCalls {
    std::function<void(int)> set_active_profile;
    std::function<void()> reload_config;
    std::function<void(double)> set_passthrough_volume;
    std::function<bool()> reload_hotkeys;
    // True while the engine reloads its hotkeys; never waits.
    std::function<bool()> hotkey_reload_busy;
    std::function<void()> stop_playback;
    std::function<std::optional<int>()> head_out_idx;
    // Plays a mono 48 kHz sound on the one-shot player (nullopt: the default output).
    std::function<void(std::vector<float>, std::optional<int>)> play_sound;
    std::function<platform::keyboard_hook::Handle(const std::string&, platform::keyboard_hook::Callback)> add_hotkey;
    std::function<void(const platform::keyboard_hook::Handle&)> remove_hotkey;
    std::function<platform::keyboard_hook::ListenerStatus()> listener_status;
    // Monotonic seconds, behind the hotkey presses' debounce.
    std::function<double()> now;
  };
  static ProfileCalls default_profile_calls();
  ProfileCalls profile_calls = default_profile_calls();
  // Milliseconds (the debounce in seconds); tests shorten them.
  struct ProfileDelays {
    int engine_switch = 900;
    int config_push = 900;
    int hotkey_reload = 1000;
    int panel_refresh = 20;
    int overlay_after_reload = 50;
    int reregister_wait = 100;
    int queue_tick = 50;
    int keepalive = 2000;
    double press_debounce = 0.5;
  };
  ProfileDelays profile_delays;
  // The sound folder; empty: the program's audio/profile_sounds.
  std::filesystem::path profile_sounds_dir;
  // Sliders, pass-through box, settings store and hotkey map from a loaded profile record.
  void apply_profile_settings_to_ui(const nlohmann::ordered_json& profile_data);
  // The second half of switch_profile; does nothing when `request` is no longer the newest.
  void _complete_profile_switch(int profile_num, bool is_initial_load, std::uint64_t request);
  // The profile buttons showing `profile_num` as the active one (its border animated when
  // `animate`), the pending engine pushes of an earlier switch dropped.
  void _mark_profile_buttons(int profile_num, bool animate);
  // Profile `profile_num` loaded from its file into the window at once (nothing saved first).
  virtual void _load_profile_now(int profile_num);
  // The sliders (and the pass-through switch) showing `settings`, held to their steps;
  // their handlers not run, nothing stored.
  void _show_slider_values(const nlohmann::ordered_json& settings);
  QPointer<QTimer> _pending_engine_switch_timer;
  QPointer<QTimer> _pending_config_timer;
  QPointer<QTimer> _pending_hotkey_timer;
  std::uint64_t _profile_switch_request = 0;
  // Profile numbers from the hotkey handlers (the hook's thread) to the GUI timer, with the
  // per-number debounce of the presses.
  class ProfileSwitchQueue {
   public:
    // Queues n unless it was accepted less than `gap` seconds before `now`.
    bool offer(int n, double now, double gap);
    std::optional<int> take();

   private:
    std::mutex mu_;
    std::vector<int> queue_;
    std::map<int, double> last_;
  };
  std::shared_ptr<ProfileSwitchQueue> profile_switch_queue;
  std::vector<platform::keyboard_hook::Handle> _profile_hotkey_handlers;
  std::string _profile_switch_key;  // as last read by the registration
  // How many of the key's combinations the hook could hold: those registered and those
  // refused for a reason other than a key name it does not know. With none, empty handlers
  // are no lost hook: a rebuild would be refused the same way.
  std::size_t _profile_hotkeys_possible = 0;
  // The key and the refusals of its names last told, so that an unusable key is told once.
  std::string _profile_key_refusals_told;
  // Tells the combinations refused for their key names (form and reason), unless the same
  // key's same refusals were told last.
  void _tell_refused_profile_keys(const std::vector<std::pair<std::string, std::string>>& refused);
  QTimer* profile_switch_timer = nullptr;
  QTimer* hotkey_keepalive_timer = nullptr;
  void _check_profile_switch_queue();
  // The engine's hotkey-reset callback (its health monitor's thread, or any other): hands the
  // re-registration to the GUI thread and returns.
  void _on_hotkey_reset();
  void _hotkey_keepalive();
  // The hotkey path of a switch: playback stopped, the confirmation sound, the switch.
  virtual void _switch_profile_with_audio(int profile_num);
  void _play_profile_audio(const QString& filename, bool respect_setting = false);
  // A sound file as the confirmation plays it: mono, floor(n * 48000 / rate) samples at
  // 48 kHz; empty when it cannot be read.
  static std::vector<float> _decode_profile_sound(const std::filesystem::path& path);
  // reload_config through the seam; a failure is logged and thrown on.
  void _reload_engine_config();

  // ===== Settings page: the preference switches and their handlers =====
 private:
  // The Settings page: the preference switches not declared above, the page, its device card
  // and its tour anchors.
  QCheckBox* cb_start_windows = nullptr;
  QCheckBox* cb_start_minimized = nullptr;
  QCheckBox* cb_start_tray = nullptr;
  QCheckBox* cb_close_tray = nullptr;
  QCheckBox* cb_start_engine = nullptr;
  QCheckBox* cb_remind_off = nullptr;
  QCheckBox* cb_capture_own = nullptr;
  QCheckBox* cb_capture_notification = nullptr;
  QCheckBox* cb_profile_switch_sound = nullptr;
  QCheckBox* cb_auto_update = nullptr;
  QCheckBox* cb_discord_presence = nullptr;
  QCheckBox* cb_reduce_anim = nullptr;
  QCheckBox* passthrough_checkbox = nullptr;  // the same box as cb_passthrough
  QAbstractButton* cb_overlay_enabled = nullptr;
  SettingsBG* _settings_tab_widget = nullptr;
  Panel* _settings_device_card = nullptr;
  Panel* tour_settings_devices = nullptr;
  Panel* tour_settings_startup = nullptr;
  Panel* tour_settings_engine = nullptr;
  Panel* tour_settings_capture = nullptr;
  Panel* tour_settings_misc = nullptr;
  // Handlers of the preference rows (given the new check state) and of the device choice;
  // they do nothing until the preference handlers land.
  virtual void _on_start_windows_changed(int state);
  virtual void _on_start_minimized_changed(int state);
  virtual void _on_start_tray_changed(int state);
  virtual void _on_close_tray_changed(int state);
  virtual void _on_start_engine_changed(int state);
  virtual void _on_remind_off_changed(int state);
  virtual void _on_passthrough_changed(int state);
  virtual void _on_capture_own_changed(int state);
  virtual void _on_capture_notification_changed(int state);
  virtual void _on_profile_switch_sound_changed(int state);
  virtual void _on_overlay_enabled_changed(int state);
  virtual void _on_discord_presence_changed(int state);
  // The overlay window and the chat presence as the store says ("overlay_enabled",
  // "discord_presence_enabled" and its text), storing nothing: the switches' handlers and a
  // renewed store share them.
  void _follow_overlay_setting();
  void _follow_presence_setting();
  virtual void _on_reduce_anim_changed(int state);
  virtual void _on_device_choice(bool is_input, int index, const QString& text);
  virtual void _blur_settings_behind_dropdown();
  virtual void _unblur_settings();
  void _on_discord_presence_text_changed(const QString& text);
  // After the "Start at login" box was set quietly: the autostart entry (with the start
  // minimised flag) and the two rows that depend on it follow the box. An entry that cannot
  // be changed is logged and the box shows it as it is; false then.
  bool _sync_start_at_login();
  // How the Settings drop-downs list a saved device that is not connected now.
  static QString _not_connected_entry(const QString& saved);

  // ===== Stores the user's changes are written to =====
 public:
  // The outcome of a write of a store (the settings, a profile) that holds a
  // change the user made: `why` is the writer's reason, "" after a write that went through.
  // A failure (which the writer logs with its reason) is told by the notice "Settings Not
  // Saved" once per file and reason, until a write of that file goes through again. Any
  // thread.
  void _store_write_result(const std::filesystem::path& file, const std::string& why);

 private:
  std::mutex _store_failures_mu;
  std::vector<std::string> _store_failures_told;  // "<file>\n<why>", under the mutex
  // The Settings page's still, blurred picture while a device list is open.
  QPointer<QLabel> _settings_blur_overlay;

  // ===== Tray and the engine-off reminder =====
 public:
  QSystemTrayIcon* tray_icon = nullptr;
  // The tray icon exists and the desktop has a tray to show it in: only then may the window
  // go to the tray, at a close or at the start.
  bool _tray_usable() const;
  // The window into the tray: its icon shown, the window hidden (a close to the tray, a
  // start in it). Such a window is shown again once no icon is there to bring it back.
  void _hide_to_tray();
 private:
  // Whether the desktop shows tray icons at all (many do not by default); empty: Qt's
  // answer. Tests stand in for a tray host with it.
  static inline std::function<bool()> system_tray_available;
  static bool _desktop_has_tray();
  // The Settings rows whose texts say what the tray rows do on this desktop, and how often
  // they look again whether the desktop shows a tray (a tray may start or stop at any time).
  struct TrayRowText {
    QPointer<QLabel> label;
    QString with_tray, without_tray;
  };
  struct TrayRows {
    TrayRowText start, close;
    std::optional<bool> shown_with_tray;  // what the labels say now; none before the first look
  } _tray_rows;
  int tray_watch_ms = 2000;
  void _refresh_tray_rows();
  // A window hidden to the tray (the icon shown, the window not) is shown again when the
  // desktop's tray goes away, so the program never runs with neither a window nor an icon.
  // Followed by the same light poll as the rows.
  std::optional<bool> _tray_seen;
  void _follow_tray();
  // The one rule behind every change of the tray: a window hidden to the tray whose icon is
  // gone (hidden, or its tray went away) is shown again. `_hidden_to_tray` is set when the
  // window goes to the tray and cleared when it is shown from there.
  bool _hidden_to_tray = false;
  void _keep_window_or_tray();
  // The icon as the tray settings want it (shown for "start in tray", hidden when neither
  // setting wants it), then the rule.
  void _follow_tray_settings();

  // --- Tray (GUI thread) ---
  // Deletes a replaced menu once control has returned to the event loop, so a menu whose own
  // entry replaced it is never deleted under its feet.
  struct LaterDeleter {
    void operator()(QObject* o) const;
  };
  // The tray icon's current context menu; the window keeps it alive.
  std::unique_ptr<QMenu, LaterDeleter> tray_menu;
  // A new menu for the engine state becomes the icon's context menu.
  void _recreate_tray_menu();
  // Rebuilds the menu while the icon is visible.
  void _update_tray_menu();
  void _tray_activated(QSystemTrayIcon::ActivationReason reason);
  void _show_from_tray();
  void _start_engine_from_tray();
  void _restart_engine_from_tray();
  void _stop_engine_from_tray();
  void _quit_from_tray();
  // A balloon of the tray icon; `icon` none means the information icon. Goes to
  // tray_message_hook instead when that is set (tests: no tray host there).
  void _show_tray_message(const QString& title, const QString& text, const std::optional<QIcon>& icon, int ms);
  std::function<void(const QString&, const QString&, const std::optional<QIcon>&, int)> tray_message_hook;

  // --- Engine-off reminder (GUI thread) ---
  void _sync_off_hotkey_watch();
  void _show_off_toast();
  std::vector<platform::keyboard_hook::Handle> _off_watch;
  bool _off_toast_shown = false;
  QTimer* _off_timer = nullptr;
  // Milliseconds after the balloon before an icon that was hidden is hidden again.
  int off_icon_hide_delay = 7000;

  // ===== Console, activity feed, logging and the menu bar =====
 private:
  // Console tag to text colour; a tag outside the table has no colour of its own.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> _CONSOLE_TAG_COLORS{{
      {"ERROR", "#FF5D5D"},
      {"WARNING", "#FFB347"},
      {"SETTINGS", "#8FA8B8"},
      {"HOTKEYS", "#8FD9A0"},
      {"PROFILE", "#8FD9A0"},
      {"DEVICE", "#8FD9A0"},
      {"CLEANUP", "#8FD9A0"},
      {"STOP", "#FFB347"},
      {"PAUSE", "#FFB347"},
      {"RESUME", vorlix_gui_qt::ACCENT_GREEN},
      {"PLAY", vorlix_gui_qt::ACCENT_GREEN},
      {"CAPTURE", vorlix_gui_qt::ACCENT_GREEN},
      {"CONSOLE", "#777777"},
  }};
  // The colour of the message's tag: the text between a "[" at the very start and the first
  // "]" after it, when it is one or more upper-case letters and stands in the table.
  static std::optional<QString> _console_tag_color(const QString& message);

  // --- Receivers of the hand-off signals and of the uptime timer ---
  void _save_favorite_from_hotkey(int slot);
  void _append_activity_log(const QString& line);
  void _write_console_line(const QString& message, const std::optional<QString>& color = std::nullopt);
  void _handle_update_signal(const QString& msg);
  void _apply_storage_stats(double megabytes, int recordings, int favorites);
  void _update_uptime();
  // The uptime and storage figures only feed the window: their timers stop while it cannot be
  // seen (hidden, minimised, in the tray) and the figures are brought up to date when it can.
  void _window_seen_changed(bool seen);
  SeenWatch* _window_seen = nullptr;
  ActivitySignals* activity_signals = nullptr;  // child of the window, created on the GUI thread

  // --- Console and activity logging: both entry points may be called from any thread ---
  // A user-facing line: "[HH:MM] message" to the activity feed, the bare message to the
  // console view. Never to the log file or standard output.
  void log(const QString& message);
  // The views the Console and Home tabs put in place (GUI thread) while the window is built,
  // before other threads log; null until then.
  QPlainTextEdit* console = nullptr;
  bool _console_autoscroll = true;
  int _console_line_count = 0;
  QLabel* console_line_count_lbl = nullptr;
  ActivityFeed* activity_log = nullptr;
  // Set once the day's log file has taken its first line and the old files have been swept.
  std::atomic<bool> _log_cleanup_done{false};
  // Wall-clock seconds since the Unix epoch, behind every stamp, the log file's date and the
  // uptime; null means the system clock. Tests replace it before any thread logs.
  std::function<double()> wall_clock;
  double _wall_now() const;

  // --- Console tab and menu bar ---
  // The Console page's switch of automatic scrolling; the view, the counter and the flag stand
  // with the logging members.
  EngineToggleSwitch* console_autoscroll_switch = nullptr;
  // The switch never moves by its own click: this flips the flag and moves it.
  void _toggle_console_autoscroll();
  void _copy_console_to_clipboard();
  // Asks for a file and writes the view's text there; the chosen file is replaced only once
  // the whole text has been written beside it.
  void _save_console_to_file();
  // Writes `text` to `path` through a temporary file beside it; the error text on failure.
  static std::optional<QString> _write_console_file(const QString& path, const QString& text);
  void _clear_console();
  // Menu entries that open dialogs of their own.
  virtual void _show_changelog();
  virtual void _show_about();
  virtual void _show_quick_setup();
  virtual void _replay_gui_tour();
  virtual void _view_third_party_notice();
  virtual void _show_credits();
  // Menu entries whose work lands with other parts of the window; empty until then.
  virtual void _import_profiles();
  // The window brought back in line with a data folder that changed as a whole (a backup
  // import, a reset): the settings store, the active profile, the statistics (the running
  // session's base too, when `stats_replaced`) and every view that shows them.
  void _refresh_from_data_folder(bool stats_replaced);
  // What the main window shows beyond the Settings switches, brought in line with the store
  // that replaced `before`: the Auto-Trim button, the device boxes, the overlay and the chat
  // presence, on or off as the settings now say.
  void _show_settings_in_force(const nlohmann::ordered_json& before);
  // Closes every window held by _hold_data_copy that is still open (one with a question of
  // its own over it once that has gone), each with a console line that says why; gives the
  // sentence that tells the user (empty when none was open).
  QString _close_windows_with_old_copies();
  // That sentence from the last import's end, for its notice.
  QString _closed_windows_notice;
  // The import's notice (and its console line) once the window has been renewed.
  void _tell_import_done(const backup_archive::ImportResult& result, bool overwrite, bool restarted);
  // Favorite saves pressed by hotkey while a backup import ran, done after its refresh.
  std::vector<int> _held_favorite_saves;
  // The key presses held while a backup import ran (favorite saves, profile switches), done
  // once it has ended, on the data as it left it.
  void _run_held_key_presses();
  // While a backup import runs (from the user's OK to the window's refresh after it), an
  // action that writes the data folder or the window's settings is refused: true, after a
  // notice that says so (one at a time: a refusal while it is open only raises it).
  bool _refused_while_importing();
  // The same for a change of the whole data folder while a backup export reads it.
  bool _refused_while_exporting();
  // The settings switches and the sliders shown as the settings store holds them, their
  // handlers not run.
  void _show_stored_settings();
  virtual void _show_reset_clear_dialog();
  virtual void _open_hotkey_editor();
  virtual void _open_overlay_config();
  virtual void _open_auto_trim_settings();
  virtual void _open_wobble_settings();
  virtual void _open_rap_settings();
  virtual void _open_discord_presence_settings();
  virtual void _view_eula();
  virtual void _view_privacy_policy();
  virtual void _open_audio_setup();
  virtual void _open_discord();
  // --- Backup ---
  // File menu "Export All Profiles...": the whole setup into one ".vorlix" archive.
  void _export_profiles();

  // ===== Feature windows, the hotkey panel and the in-game overlay =====
 private:
  // --- Hotkey panel, feature launchers and the overlay ---
  // After the hotkey editor finished: with result 1 the panel, the profile file, the engine's
  // hotkeys (50 ms, while it runs) and the profile and overlay hotkeys (100, 150 ms) follow.
  void _on_hotkey_editor_closed(int result);
  // Explains auto-trim after it was switched on; modal, returns when it has closed.
  virtual void _show_auto_trim_info();
  // After the auto-trim settings dialog: a save (1) re-reads the settings file into the store.
  void _on_auto_trim_settings_closed(int result);
  // What the in-game overlay shows, built afresh; a stored replay volume that is not a
  // number throws.
  overlay_ui::OverlayState _overlay_state();
  // Runs fn once after ms on the GUI thread for the steps after a hotkey-editor save;
  // empty: a single-shot timer on this window. Tests replace it to record the steps.
  std::function<void(int ms, std::function<void()> fn)> hotkey_chain_scheduler;
  // Builders of the windows that the launchers open (parent: this window); an empty member
  // builds the real one. Tests put stand-ins here.
  struct FeatureDialogs {
    std::function<QDialog*()> hotkey_editor;
    std::function<QDialog*()> discord_presence;
    std::function<QDialog*()> wobble_settings;
    std::function<QDialog*()> rap_settings;
    std::function<QDialog*()> auto_trim_settings;
    // The modal steps: the agreement viewers (given the data folder) and the device page.
    std::function<void(const std::filesystem::path& appdir)> eula;
    std::function<void(const std::filesystem::path& appdir)> privacy_policy;
    std::function<void()> devices;
  } feature_dialogs;
  // Where the community invite is read; empty: the built-in address. Tests point it at a
  // local server.
  QString discord_invite_url;
  // A visible top-level dialog titled exactly `title` is activated and raised: true; else false.
  static bool _is_dialog_open(const QString& title);
  // The Home tab's right column builds this layout; _update_hotkeys_display refills it.
  QVBoxLayout* hotkeys_layout = nullptr;
  virtual void _update_hotkeys_display();
  virtual void _show_all_hotkeys_dialog();
  void _reregister_overlay_hotkey();
  QPointer<QWidget> overlay_window;

  // ===== Update checks and the microphone test =====
 private:
  // --- Update checks and microphone-test launch ---
  // Where the update checks read the manifest; empty: the build's address (tests point it
  // at a local server).
  QString update_manifest_url;
  void _check_for_updates_on_startup();
  virtual void _check_for_updates_manual();
  void _show_update_dialog_startup();
  void _show_update_dialog_manual();
  void _show_no_update_dialog();
  void _show_update_failed_dialog();
  virtual void _test_microphone();
  // The manifest of the last check that found a newer version; workers write it under the
  // lock before they send their message.
  std::mutex pending_update_mutex_;
  nlohmann::ordered_json _pending_update_info;

  // ===== Shut-down order: declared last, so they go first =====
 private:
  // The favorites dialog last opened. Deleted with the window's members (before the members
  // declared above it), so its preview threads never read a window member that has gone.
  struct DeletedWithMembers {
    QPointer<QWidget> widget;
    ~DeletedWithMembers() { delete widget.data(); }
  };
  DeletedWithMembers _favorites_dialog;
  // Closed when the window goes: a profile worker still running then hands nothing back.
  WorkerGate profile_gate_;
  // Closed when the window goes: an update worker still running then emits nothing.
  WorkerGate update_gate_;
  // Closed when the window goes: a statistics worker still running then emits nothing.
  WorkerGate stats_gate_;
  // Closed when the window goes: a cable check still running then hands nothing back.
  WorkerGate cable_gate_;
  // Declared last, so they are destroyed first: the window's destruction shuts out the
  // engine's callbacks and waits until every trim worker has ended, while everything they
  // use still exists.
  EngineCallbackLink engine_callbacks_link;
  AutoTrimWorkers auto_trim_workers;
};

}  // namespace vorlix::vorlix_gui_qt
