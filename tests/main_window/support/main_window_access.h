// The one way tests reach the main window's own members: its seams (the calls, delays,
// schedulers and dialogs they replace) and the state they check. MainWindow makes this struct
// its friend; each accessor names one member, so where a test would write `w.engine_calls`
// it writes `MainWindowTestAccess::engine_calls(w)`, and `MainWindowTestAccess::_start_engine(w)`
// for `w._start_engine()`. Benchmarks and the screenshot renderer use it in the same way.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QStringList>

#include "main_window/main_window.h"

// A data member (a reference to it), a static one, an operation (called with the given
// arguments), a const one, the window's own one past an override, and a static one.
#define VORLIX_WINDOW_MEMBER(name)                    \
  static auto& name(MainWindow& w) { return w.name; } \
  static const auto& name(const MainWindow& w) { return w.name; }
// Takes no window because the member belongs to the class. The reference reaches the one variable
// that all windows share, so a value a test assigns through `system_tray_available()` stays in
// force for windows built later, until something assigns it again. The `MainWindow::` in front of
// the name is needed: the accessor has the same name as the member, and unqualified the name would
// mean the accessor itself.
#define VORLIX_WINDOW_STATIC_MEMBER(name) \
  static auto& name() { return MainWindow::name; }
// The parameter pack makes each accessor a template that passes its arguments on with their value
// category kept, and `decltype(auto)` hands back references as references instead of copies.
// Overloads and default arguments are still resolved at the inner call, so trailing defaults may
// be left out. Deduction has limits: a braced list has no type to deduce, and a literal 0 arrives
// as an int that no longer converts to a pointer, while `nullptr` still does. A virtual operation
// runs the override of the window passed in.
#define VORLIX_WINDOW_CALL(name) \
  static decltype(auto) name(MainWindow& w, auto&&... args) { return w.name(std::forward<decltype(args)>(args)...); }
// The same forwarding with the window taken as const, so it accepts const and non-const windows
// alike, and the inner call can pick only a const operation. Listing a non-const operation under
// this macro does not compile once the accessor is called; listing a const one under
// VORLIX_WINDOW_CALL would shut out callers that hold a `const MainWindow&`.
#define VORLIX_WINDOW_CONST_CALL(name)                              \
  static decltype(auto) name(const MainWindow& w, auto&&... args) { \
    return w.name(std::forward<decltype(args)>(args)...);           \
  }
// Naming the class in `w.MainWindow::name(...)` turns virtual dispatch off, so the window's own
// body runs even when `w` is a subclass that overrides it. The accessor's name is `base` pasted
// onto the operation's: `_perform_reset` becomes `base_perform_reset`, which can therefore stand
// beside the plain `_perform_reset` accessor. An override that wants the original behaviour has to
// come through here, since the plain accessor would dispatch back to the override and recurse
// without end.
#define VORLIX_WINDOW_BASE_CALL(name)                                 \
  static decltype(auto) base##name(MainWindow& w, auto&&... args) {   \
    return w.MainWindow::name(std::forward<decltype(args)>(args)...); \
  }
// For operations that need no object, so a test can call them before any window exists, as in
// `MainWindowTestAccess::default_profile()`. As with the static member, the `MainWindow::`
// qualifier keeps the accessor from finding its own name and calling itself. If an operation
// listed here stops being static, its entry must move to VORLIX_WINDOW_CALL or
// VORLIX_WINDOW_CONST_CALL, and its callers must then pass a window.
#define VORLIX_WINDOW_STATIC_CALL(name) \
  static decltype(auto) name(auto&&... args) { return MainWindow::name(std::forward<decltype(args)>(args)...); }

namespace vorlix::vorlix_gui_qt {

// Holds no state of its own: the functions are static and act on the window given to them. A data
// accessor yields a reference, so it can be assigned through, as window_for_import does with
// `console(*w) = new QPlainTextEdit(...)`; for a const window the second overload gives a
// read-only one, which console_text relies on. Friendship is tied to this name and namespace, so
// renaming or moving the struct means changing the friend declaration too. It covers MainWindow's
// members only, not private ones a test subclass adds. Entries take no semicolon, since the macros
// expand to complete function definitions.
struct MainWindowTestAccess {
  // Start-up and close
  VORLIX_WINDOW_MEMBER(_background_cache)
  VORLIX_WINDOW_CALL(_create_background_cache)
  VORLIX_WINDOW_MEMBER(_glass_cache)
  VORLIX_WINDOW_CALL(_register_profile_hotkeys)
  VORLIX_WINDOW_MEMBER(_titlebar_styled)
  VORLIX_WINDOW_CALL(_update_state_titles)
  VORLIX_WINDOW_MEMBER(discord_presence)
  VORLIX_WINDOW_STATIC_CALL(glass_steps)
  VORLIX_WINDOW_MEMBER(logo_widget)
  VORLIX_WINDOW_MEMBER(request_quit)
  VORLIX_WINDOW_MEMBER(startup_scheduler)
  // Engine
  VORLIX_WINDOW_CALL(_apply_auto_trim)
  VORLIX_WINDOW_CALL(_auto_start_engine)
  VORLIX_WINDOW_MEMBER(_auto_trim_before_commit)
  VORLIX_WINDOW_MEMBER(_cable_output_warning_active)
  VORLIX_WINDOW_STATIC_CALL(_check_cable_b_listen)
  VORLIX_WINDOW_CALL(_check_default_output_warning)
  VORLIX_WINDOW_CALL(_check_stream_health)
  VORLIX_WINDOW_STATIC_CALL(_defaults_restored_dialog)
  VORLIX_WINDOW_CALL(_dismiss_engine_hint)
  VORLIX_WINDOW_MEMBER(_engine_hint_widget)
  VORLIX_WINDOW_CALL(_get_current_output)
  VORLIX_WINDOW_CONST_CALL(_off_reminder_wanted)
  VORLIX_WINDOW_CALL(_on_capture)
  VORLIX_WINDOW_CALL(_on_capture_kept)
  VORLIX_WINDOW_CALL(_on_capture_error)
  VORLIX_WINDOW_CALL(_on_local_playback)
  VORLIX_WINDOW_CALL(_on_pause_resume)
  VORLIX_WINDOW_CALL(_on_playback)
  VORLIX_WINDOW_CALL(_on_save_favorite_hotkey)
  VORLIX_WINDOW_CALL(_on_slot_errors)
  VORLIX_WINDOW_CALL(_on_stop_playback)
  VORLIX_WINDOW_CALL(_play_notification_sound)
  VORLIX_WINDOW_MEMBER(_post_engine_start_callback)
  VORLIX_WINDOW_CALL(_refresh_engine_button_state)
  VORLIX_WINDOW_CALL(_register_engine_callbacks)
  VORLIX_WINDOW_CALL(_reset_defaults)
  VORLIX_WINDOW_STATIC_CALL(_reset_position)
  VORLIX_WINDOW_CALL(_restart_engine)
  VORLIX_WINDOW_CALL(_set_engine_toggle)
  VORLIX_WINDOW_CALL(_show_base_cable_dialog)
  VORLIX_WINDOW_CALL(_show_both_missing_dialog)
  VORLIX_WINDOW_CALL(_show_engine_status)
  VORLIX_WINDOW_CALL(_start_auto_trim)
  VORLIX_WINDOW_CALL(_start_engine)
  VORLIX_WINDOW_CALL(_stop_engine)
  VORLIX_WINDOW_STATIC_CALL(_suppress_cable_b_warning)
  VORLIX_WINDOW_CALL(_toggle_engine)
  VORLIX_WINDOW_CALL(_update_engine_config)
  VORLIX_WINDOW_MEMBER(audio_method_picker)
  VORLIX_WINDOW_MEMBER(auto_trim_timings)
  VORLIX_WINDOW_MEMBER(engine_calls)
  VORLIX_WINDOW_MEMBER(engine_delays)
  VORLIX_WINDOW_MEMBER(engine_start_time)
  VORLIX_WINDOW_CONST_CALL(last_capture_time)
  VORLIX_WINDOW_CONST_CALL(last_events)
  VORLIX_WINDOW_MEMBER(save_current_profile)
  VORLIX_WINDOW_CALL(set_last_capture)
  VORLIX_WINDOW_CALL(set_last_playback)
  VORLIX_WINDOW_MEMBER(status_label)
  VORLIX_WINDOW_MEMBER(stream_health_source)
  // Audio devices, the virtual cables and the capture method
  // Spelled out: its tests hand it braced lists.
  static std::optional<int> _best(const std::vector<MainWindow::DeviceCandidate>& cands,
                                  const QStringList& strong_words, std::optional<int> default_idx) {
    // With the parameter types written out, `{...}` at the call can initialise the vector, the
    // word list or the optional, which the deduced `auto&&` parameters of the macros cannot do.
    // The price is that this signature has to follow the member's by hand when that changes.
    // Without `MainWindow::` the line would call this same function again and never return.
    return MainWindow::_best(cands, strong_words, default_idx);
  }
  // A static operation like `_best`, but back in the macro's form: its arguments are forwarded as
  // they come, so a braced list will not do here, and no window is needed.
  VORLIX_WINDOW_STATIC_CALL(_device_name_clean)
  VORLIX_WINDOW_MEMBER(_devices_scanned_at)
  VORLIX_WINDOW_CALL(_open_audio_method_dialog)
  VORLIX_WINDOW_CALL(_rescan_devices)
  VORLIX_WINDOW_CALL(_scan_vb_status)
  VORLIX_WINDOW_MEMBER(ab_ok)
  VORLIX_WINDOW_MEMBER(audio_devices)
  VORLIX_WINDOW_MEMBER(base_ok)
  VORLIX_WINDOW_MEMBER(cable_output_idx)
  VORLIX_WINDOW_MEMBER(capture_idx)
  VORLIX_WINDOW_MEMBER(cb_passthrough)
  VORLIX_WINDOW_MEMBER(dot_ab)
  VORLIX_WINDOW_MEMBER(dot_base)
  VORLIX_WINDOW_MEMBER(driver_setup_dialog)
  VORLIX_WINDOW_MEMBER(input_device_dd)
  VORLIX_WINDOW_MEMBER(method_picker_dialog)
  VORLIX_WINDOW_MEMBER(mic_idx)
  VORLIX_WINDOW_MEMBER(output_device_dd)
  VORLIX_WINDOW_MEMBER(routing_dialog)
  VORLIX_WINDOW_MEMBER(vb_ab_lbl)
  VORLIX_WINDOW_MEMBER(vb_base_lbl)
  VORLIX_WINDOW_MEMBER(vmic_idx)
  // Tabs and the Home tab
  VORLIX_WINDOW_MEMBER(_ab_row_widget)
  VORLIX_WINDOW_CALL(_check_fav_changes)
  VORLIX_WINDOW_CONST_CALL(_console_info_seen)
  VORLIX_WINDOW_CALL(_create_middle_column)
  VORLIX_WINDOW_CALL(_create_settings_tab)
  VORLIX_WINDOW_MEMBER(tray_watch_ms)
  VORLIX_WINDOW_CALL(_follow_tray)
  VORLIX_WINDOW_STATIC_CALL(_create_stat_row)
  VORLIX_WINDOW_CALL(_favorite_options)
  VORLIX_WINDOW_MEMBER(_mic_vol_warning_triggered)
  VORLIX_WINDOW_CALL(_on_fav_slot_clicked)
  VORLIX_WINDOW_CALL(_on_profile_button_right_click)
  VORLIX_WINDOW_CALL(_open_upload_with_blur)
  VORLIX_WINDOW_CALL(_perform_reset)
  VORLIX_WINDOW_CALL(_reset_clear_chooser)
  VORLIX_WINDOW_CALL(_restore_all_favorites)
  VORLIX_WINDOW_CALL(_save_all_favorites)
  VORLIX_WINDOW_CALL(_show_console_info_dialog)
  VORLIX_WINDOW_CALL(_show_favorite_options)
  VORLIX_WINDOW_CALL(_open_trim_editor)
  VORLIX_WINDOW_CALL(_open_overlay_config)
  VORLIX_WINDOW_MEMBER(_hidden_to_tray)
  VORLIX_WINDOW_CALL(_show_upload_custom_audio_dialog)
  VORLIX_WINDOW_CALL(_start_fav_monitor)
  VORLIX_WINDOW_CALL(_switch_tab)
  VORLIX_WINDOW_CALL(_toggle_auto_trim)
  VORLIX_WINDOW_CALL(_unsave_all_favorites)
  VORLIX_WINDOW_CALL(_update_auto_trim_button)
  VORLIX_WINDOW_CALL(_update_fav_buttons)
  VORLIX_WINDOW_MEMBER(_upload_dialog)
  VORLIX_WINDOW_MEMBER(activity_live_badge)
  VORLIX_WINDOW_MEMBER(auto_trim_btn)
  VORLIX_WINDOW_MEMBER(blocking_wait)
  VORLIX_WINDOW_STATIC_CALL(count_total_favorites)
  VORLIX_WINDOW_STATIC_CALL(count_total_recordings)
  VORLIX_WINDOW_MEMBER(current_uptime_label)
  VORLIX_WINDOW_CALL(delete_favorite)
  VORLIX_WINDOW_MEMBER(disk_usage_label)
  VORLIX_WINDOW_MEMBER(fav_monitor_timer)
  VORLIX_WINDOW_MEMBER(fav_slot_buttons)
  VORLIX_WINDOW_STATIC_CALL(get_disk_usage_mb)
  VORLIX_WINDOW_MEMBER(hotkeys_content)
  VORLIX_WINDOW_MEMBER(lifetime_engine_uptime)
  VORLIX_WINDOW_MEMBER(lifetime_played)
  VORLIX_WINDOW_MEMBER(lifetime_played_label)
  VORLIX_WINDOW_MEMBER(lifetime_recorded)
  VORLIX_WINDOW_MEMBER(lifetime_recorded_label)
  VORLIX_WINDOW_MEMBER(lifetime_uptime_label)
  VORLIX_WINDOW_CALL(load_lifetime_stats)
  VORLIX_WINDOW_MEMBER(profile_right_click)
  VORLIX_WINDOW_MEMBER(reload_engine_slots)
  VORLIX_WINDOW_CALL(restore_favorite)
  VORLIX_WINDOW_CALL(save_favorite)
  VORLIX_WINDOW_CALL(save_lifetime_stats)
  VORLIX_WINDOW_MEMBER(selected_fav_slot)
  VORLIX_WINDOW_MEMBER(session_clips_played)
  VORLIX_WINDOW_MEMBER(session_clips_recorded)
  VORLIX_WINDOW_MEMBER(session_played_label)
  VORLIX_WINDOW_MEMBER(session_recorded_label)
  VORLIX_WINDOW_MEMBER(session_start_lifetime)
  VORLIX_WINDOW_CONST_CALL(slot_exists)
  VORLIX_WINDOW_MEMBER(stats_timer)
  VORLIX_WINDOW_MEMBER(tab_buttons)
  VORLIX_WINDOW_MEMBER(tab_stack)
  VORLIX_WINDOW_MEMBER(total_favorites_label)
  VORLIX_WINDOW_MEMBER(total_recordings_label)
  VORLIX_WINDOW_MEMBER(tour_activity_panel)
  VORLIX_WINDOW_MEMBER(tour_audio_method_btn)
  VORLIX_WINDOW_MEMBER(tour_engine_panel)
  VORLIX_WINDOW_MEMBER(tour_fav_panel)
  VORLIX_WINDOW_MEMBER(tour_hotkeys_panel)
  VORLIX_WINDOW_MEMBER(tour_profiles_panel)
  VORLIX_WINDOW_MEMBER(tour_storage_panel)
  VORLIX_WINDOW_MEMBER(tour_sys_panel)
  VORLIX_WINDOW_MEMBER(tour_tabs)
  VORLIX_WINDOW_MEMBER(tour_trim_panel)
  VORLIX_WINDOW_CALL(update_storage_stats)
  VORLIX_WINDOW_MEMBER(uptime_timer)
  VORLIX_WINDOW_MEMBER(widget_registry)
  // Profiles
  VORLIX_WINDOW_CALL(_check_profile_switch_queue)
  VORLIX_WINDOW_MEMBER(profile_switch_queue)
  VORLIX_WINDOW_CALL(_refresh_from_data_folder)
  VORLIX_WINDOW_CALL(_cleanup_locked_profile_backups)
  VORLIX_WINDOW_CALL(_complete_profile_switch)
  VORLIX_WINDOW_STATIC_CALL(_decode_profile_sound)
  VORLIX_WINDOW_CONST_CALL(_get_startup_profile)
  VORLIX_WINDOW_CALL(_hotkey_keepalive)
  VORLIX_WINDOW_CALL(_load_active_profile)
  VORLIX_WINDOW_CALL(_on_hotkey_reset)
  VORLIX_WINDOW_MEMBER(_pending_config_timer)
  VORLIX_WINDOW_MEMBER(_pending_engine_switch_timer)
  VORLIX_WINDOW_MEMBER(_pending_hotkey_timer)
  VORLIX_WINDOW_CALL(_play_profile_audio)
  VORLIX_WINDOW_MEMBER(_profile_hotkey_handlers)
  VORLIX_WINDOW_MEMBER(_profile_switch_request)
  VORLIX_WINDOW_CALL(_reregister_profile_hotkeys)
  VORLIX_WINDOW_CALL(apply_profile_settings_to_ui)
  VORLIX_WINDOW_STATIC_CALL(default_profile)
  VORLIX_WINDOW_CONST_CALL(get_active_profile_bank_dir)
  VORLIX_WINDOW_CONST_CALL(get_favorites_dir)
  VORLIX_WINDOW_STATIC_CALL(get_profile_path)
  VORLIX_WINDOW_CALL(load_profile_settings)
  VORLIX_WINDOW_MEMBER(profile_buttons)
  VORLIX_WINDOW_MEMBER(profile_calls)
  VORLIX_WINDOW_MEMBER(profile_delays)
  VORLIX_WINDOW_MEMBER(profile_sounds_dir)
  VORLIX_WINDOW_STATIC_CALL(read_active_profile)
  VORLIX_WINDOW_CALL(store_current_profile)
  VORLIX_WINDOW_CALL(switch_profile)
  // Settings page
  VORLIX_WINDOW_CALL(_blur_settings_behind_dropdown)
  VORLIX_WINDOW_CALL(_on_device_choice)
  VORLIX_WINDOW_MEMBER(_settings_blur_overlay)
  VORLIX_WINDOW_MEMBER(_settings_device_card)
  VORLIX_WINDOW_MEMBER(_settings_tab_widget)
  VORLIX_WINDOW_CALL(_unblur_settings)
  VORLIX_WINDOW_MEMBER(cb_auto_update)
  VORLIX_WINDOW_MEMBER(cb_capture_notification)
  VORLIX_WINDOW_MEMBER(cb_capture_own)
  VORLIX_WINDOW_MEMBER(cb_close_tray)
  VORLIX_WINDOW_MEMBER(cb_discord_presence)
  VORLIX_WINDOW_MEMBER(cb_overlay_enabled)
  VORLIX_WINDOW_MEMBER(cb_profile_switch_sound)
  VORLIX_WINDOW_MEMBER(cb_reduce_anim)
  VORLIX_WINDOW_MEMBER(cb_remind_off)
  VORLIX_WINDOW_MEMBER(cb_start_engine)
  VORLIX_WINDOW_MEMBER(cb_start_minimized)
  VORLIX_WINDOW_MEMBER(cb_start_tray)
  VORLIX_WINDOW_MEMBER(cb_start_windows)
  VORLIX_WINDOW_MEMBER(passthrough_checkbox)
  VORLIX_WINDOW_MEMBER(tour_settings_capture)
  VORLIX_WINDOW_MEMBER(tour_settings_devices)
  VORLIX_WINDOW_MEMBER(tour_settings_engine)
  VORLIX_WINDOW_MEMBER(tour_settings_misc)
  VORLIX_WINDOW_MEMBER(tour_settings_startup)
  // Tray and the engine-off reminder
  VORLIX_WINDOW_MEMBER(_off_toast_shown)
  VORLIX_WINDOW_MEMBER(_off_watch)
  VORLIX_WINDOW_CALL(_quit_from_tray)
  VORLIX_WINDOW_CALL(_recreate_tray_menu)
  VORLIX_WINDOW_CALL(_restart_engine_from_tray)
  VORLIX_WINDOW_CALL(_show_from_tray)
  VORLIX_WINDOW_CALL(_show_off_toast)
  VORLIX_WINDOW_CALL(_start_engine_from_tray)
  VORLIX_WINDOW_CALL(_stop_engine_from_tray)
  VORLIX_WINDOW_CALL(_sync_off_hotkey_watch)
  VORLIX_WINDOW_CALL(_tray_activated)
  VORLIX_WINDOW_CALL(_update_tray_menu)
  VORLIX_WINDOW_MEMBER(off_icon_hide_delay)
  VORLIX_WINDOW_STATIC_MEMBER(system_tray_available)
  VORLIX_WINDOW_MEMBER(tray_menu)
  VORLIX_WINDOW_MEMBER(tray_message_hook)
  // Console, activity feed, logging and the menu bar
  VORLIX_WINDOW_CALL(_apply_storage_stats)
  VORLIX_WINDOW_CALL(_clear_console)
  VORLIX_WINDOW_MEMBER(_console_autoscroll)
  VORLIX_WINDOW_MEMBER(_console_line_count)
  VORLIX_WINDOW_STATIC_CALL(_console_tag_color)
  VORLIX_WINDOW_CALL(_export_profiles)
  VORLIX_WINDOW_CALL(_handle_update_signal)
  VORLIX_WINDOW_CALL(_import_profiles)
  VORLIX_WINDOW_MEMBER(_log_cleanup_done)
  VORLIX_WINDOW_CALL(_open_audio_setup)
  VORLIX_WINDOW_CALL(_open_auto_trim_settings)
  VORLIX_WINDOW_CALL(_open_discord)
  VORLIX_WINDOW_CALL(_open_discord_presence_settings)
  VORLIX_WINDOW_CALL(_open_hotkey_editor)
  VORLIX_WINDOW_CALL(_open_rap_settings)
  VORLIX_WINDOW_CALL(_open_wobble_settings)
  VORLIX_WINDOW_CALL(_save_favorite_from_hotkey)
  VORLIX_WINDOW_CALL(_show_reset_clear_dialog)
  VORLIX_WINDOW_CALL(_update_uptime)
  VORLIX_WINDOW_CALL(_view_eula)
  VORLIX_WINDOW_CALL(_view_privacy_policy)
  VORLIX_WINDOW_CONST_CALL(_wall_now)
  VORLIX_WINDOW_MEMBER(_window_seen)
  VORLIX_WINDOW_CALL(_write_console_line)
  VORLIX_WINDOW_MEMBER(activity_log)
  VORLIX_WINDOW_MEMBER(activity_signals)
  VORLIX_WINDOW_MEMBER(console)
  VORLIX_WINDOW_MEMBER(console_autoscroll_switch)
  VORLIX_WINDOW_MEMBER(console_line_count_lbl)
  VORLIX_WINDOW_CALL(log)
  VORLIX_WINDOW_MEMBER(wall_clock)
  // Feature windows, the hotkey panel and the in-game overlay
  VORLIX_WINDOW_STATIC_CALL(_is_dialog_open)
  VORLIX_WINDOW_CALL(_overlay_state)
  VORLIX_WINDOW_CALL(_show_all_hotkeys_dialog)
  VORLIX_WINDOW_CALL(_show_auto_trim_info)
  VORLIX_WINDOW_CALL(_update_hotkeys_display)
  VORLIX_WINDOW_MEMBER(discord_invite_url)
  VORLIX_WINDOW_MEMBER(feature_dialogs)
  VORLIX_WINDOW_MEMBER(hotkey_chain_scheduler)
  VORLIX_WINDOW_MEMBER(hotkeys_layout)
  VORLIX_WINDOW_MEMBER(overlay_window)
  // Update checks and the microphone test
  VORLIX_WINDOW_CALL(_check_for_updates_manual)
  VORLIX_WINDOW_CALL(_check_for_updates_on_startup)
  VORLIX_WINDOW_MEMBER(_pending_update_info)
  VORLIX_WINDOW_CALL(_test_microphone)
  VORLIX_WINDOW_MEMBER(pending_update_mutex_)
  VORLIX_WINDOW_MEMBER(update_manifest_url)
  // Shut-down order
  VORLIX_WINDOW_MEMBER(_favorites_dialog)
  VORLIX_WINDOW_MEMBER(auto_trim_workers)

  // Nested types of the window's own that tests build or name.
  using EngineStatus = MainWindow::EngineStatus;
  using ProfileSwitchQueue = MainWindow::ProfileSwitchQueue;

  // Operations as member pointers, for tables of cases.
  static constexpr auto _show_both_missing_dialog_ptr = &MainWindow::_show_both_missing_dialog;
  // Access is checked where a member is named, which is here inside the friend. A test can then
  // store the pointer and call through it, `(w.*ptr)(...)`, without being a friend itself. The
  // accessor of the same operation cannot fill this role in a table, because it is a template and
  // has no single address.
  static constexpr auto _show_base_cable_dialog_ptr = &MainWindow::_show_base_cable_dialog;
  // `auto` takes the exact member pointer type, return type and parameters included. Pointers can
  // share one array only while their types agree, so changing the signature of one operation can
  // break a table that lists it with others.
  static constexpr auto _open_wobble_settings_ptr = &MainWindow::_open_wobble_settings;
  // `&MainWindow::name` with `auto` needs the name to mean one function. Adding an overload of the
  // operation makes the line ambiguous, and the pointer's type then has to be spelled out.
  static constexpr auto _open_rap_settings_ptr = &MainWindow::_open_rap_settings;
  // Default arguments are not part of a pointer's type: a call through the pointer must pass every
  // parameter, where the accessor of the same name lets trailing defaults be left out.
  static constexpr auto _open_auto_trim_settings_ptr = &MainWindow::_open_auto_trim_settings;
  // Unlike the `base` accessors below, a pointer to a virtual member still dispatches on the
  // object, so calling through it on a test subclass runs that subclass's override. Being `static
  // constexpr`, these pointers are implicitly inline, so several test sources can include the
  // header without a separate definition.
  static constexpr auto _open_discord_presence_settings_ptr = &MainWindow::_open_discord_presence_settings;

  // The window's own operation past a test window's override of it.
  VORLIX_WINDOW_BASE_CALL(_perform_reset)
  VORLIX_WINDOW_BASE_CALL(_on_start_windows_changed)
  VORLIX_WINDOW_CALL(_on_passthrough_changed)
  VORLIX_WINDOW_BASE_CALL(_switch_profile_with_audio)
};

}  // namespace vorlix::vorlix_gui_qt

#undef VORLIX_WINDOW_MEMBER
#undef VORLIX_WINDOW_STATIC_MEMBER
#undef VORLIX_WINDOW_CALL
#undef VORLIX_WINDOW_CONST_CALL
#undef VORLIX_WINDOW_BASE_CALL
#undef VORLIX_WINDOW_STATIC_CALL
