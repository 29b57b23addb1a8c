// Switching the active profile and applying a loaded profile to the window: the button looks
// at once, the file work on the next turn of the event loop, and the engine told later, on
// workers, by debounced single-shot timers.
#include <algorithm>
#include <cmath>
#include <climits>
#include <exception>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/setting_checks.h"
#include "engine/vorlix_engine_embeddable.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/controls/slider_card.h"
#include "kit/wave_slider.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;
using common::json;
namespace engine = vorlix_engine_embeddable;
namespace hook = platform::keyboard_hook;

namespace {

// One engine value of a profile: its slider (or the pass-through box), how the slider holds
// it, its default and the suffix its card shows.
struct ProfileValue {
  const char* key;
  AudioWaveSlider* MainWindow::*slider;  // null for the pass-through box
  bool tenths;
  json fallback;
  const char* suffix;
};

const std::array<ProfileValue, 7>& profile_values() {
  static const std::array<ProfileValue, 7> rows{{
      {"record_length", &MainWindow::rec_dur_slider, false, 3, " sec"},
      {"pitch_down", &MainWindow::pitch_down_slider, false, 4, " st"},
      {"pitch_up", &MainWindow::pitch_up_slider, false, 4, " st"},
      {"speed_multiplier", &MainWindow::speed_slider, true, 1.0, "x"},
      {"replay_volume", &MainWindow::vol_replay_slider, false, 100, "%"},
      {"mic_volume", &MainWindow::vol_mic_slider, true, 1.0, "x"},
      {"mic_passthrough", nullptr, false, true, ""},
  }};
  return rows;
}

// The slider position of a stored value (ten times the value for a slider of tenths), to
// the nearest whole: the values are held to the slider's steps, and 2.3 * 10 is a hair
// below 23. A value that is no number shows as the default.
int slider_position(const json& value, const ProfileValue& row) {
  const json& v = value.is_number() ? value : row.fallback;
  const double x = std::nearbyint(v.get<double>() * (row.tenths ? 10.0 : 1.0));
  const std::optional<long long> n = common::trunc_to_int(x);
  if (!n) return x > 0 ? INT_MAX : INT_MIN;
  return static_cast<int>(std::clamp<long long>(*n, INT_MIN, INT_MAX));
}

QString error_text() { return QString::fromStdString(common::current_exception_message()); }

}  // namespace

MainWindow::ProfileCalls MainWindow::default_profile_calls() {
  ProfileCalls c;
  c.set_active_profile = [](int n) { engine::set_active_profile(n); };
  c.reload_config = [] { engine::reload_config(); };
  c.set_passthrough_volume = [](double v) { engine::set_passthrough_volume(v); };
  c.reload_hotkeys = [] { return engine::reload_hotkeys(); };
  c.hotkey_reload_busy = [] { return engine::hotkey_reload_in_progress(); };
  c.stop_playback = [] { engine::stop_playback(); };
  c.head_out_idx = [] { return engine::head_out_idx(); };
  c.play_sound = [](std::vector<float> samples, std::optional<int> device) {
    engine::play_one_shot(std::move(samples), 1, engine::SAMPLE_RATE, device);
  };
  c.add_hotkey = [](const std::string& combo, hook::Callback cb) { return hook::add_hotkey(combo, std::move(cb), false); };
  c.remove_hotkey = [](const hook::Handle& h) { hook::remove_hotkey(h); };
  c.listener_status = [] { return hook::listener_status(); };
  c.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  return c;
}

namespace {

// Stops a pending single-shot timer and lets it go.
void drop_timer(QPointer<QTimer>& timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

}  // namespace

void MainWindow::_show_slider_values(const json& settings) {
  auto value_of = [&](const ProfileValue& row) {
    return settings.is_object() && settings.contains(row.key) ? settings[row.key] : row.fallback;
  };
  {
    // Blocked for the widgets' own handlers (label updates, engine pushes, the pass-through
    // switch); unblocked however the block is left.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (const ProfileValue& row : profile_values()) {
      QObject* widget = row.slider ? static_cast<QObject*>(this->*row.slider) : passthrough_checkbox;
      if (widget) blockers.push_back(std::make_unique<QSignalBlocker>(widget));
    }
    for (const ProfileValue& row : profile_values()) {
      if (row.slider) {
        if (this->*row.slider) (this->*row.slider)->setValue(slider_position(value_of(row), row));
      } else if (passthrough_checkbox) {
        passthrough_checkbox->setChecked(common::truthy(value_of(row)));
      }
    }
  }
  try {
    for (const ProfileValue& row : profile_values()) {
      if (!row.slider || !(this->*row.slider)) continue;
      const AudioWaveSlider* slider = this->*row.slider;
      SliderCard* card = card_of(slider);
      if (!card || !card->value_label) continue;
      const QString number = row.tenths ? QString::fromStdString(common::strprintf("%.1f", slider->value() / 10.0))
                                        : QString::number(slider->value());
      card->value_label->setText(number + QString::fromLatin1(row.suffix));
    }
  } catch (...) {
    console_log(QStringLiteral("[ERROR] Failed to update slider labels: ") + error_text());
  }
}

void MainWindow::apply_profile_settings_to_ui(const json& profile_data) {
  if (!profile_data.is_object() || !profile_data.contains("settings") || !profile_data["settings"].is_object())
    throw std::runtime_error("the profile holds no \"settings\" map");
  json settings = profile_data["settings"];
  // A hand-edited or imported profile: its values are held to what the sliders and the
  // switch offer before they reach them, the store and so the engine.
  for (const std::string& line : engine::hold_to_rules(settings, engine::settings_rules()))
    console_log(QString::fromStdString(line));
  auto value_of = [&](const ProfileValue& row) { return settings.contains(row.key) ? settings[row.key] : row.fallback; };

  for (const ProfileValue& row : profile_values()) {
    if (row.slider && !(this->*row.slider))
      throw std::runtime_error(std::string("the slider for ") + row.key + " does not exist");
  }
  if (!passthrough_checkbox) throw std::runtime_error("the check box passthrough_checkbox does not exist");
  _show_slider_values(settings);
  // One write: no reader of config.json ever sees half a profile.
  cfg->edit_data([&](json& data) {
    for (const ProfileValue& row : profile_values()) data[row.key] = value_of(row);
  });
  cfg->save();

  const bool engine_on = ENGINE_AVAILABLE.load() && engine_running.load();
  if (engine_on) {
    drop_timer(_pending_config_timer);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, snapshot = settings] {
      const ProfileCalls calls = profile_calls;
      common::start_thread("ProfileConfig", [calls, snapshot] {
        try {
          calls.reload_config();
          if (snapshot.contains("mic_passthrough") && common::truthy(snapshot["mic_passthrough"])) {
            const json v = snapshot.contains("mic_volume") ? snapshot["mic_volume"] : json(1.0);
            calls.set_passthrough_volume(v.is_number() ? v.get<double>() : 1.0);
          } else {
            calls.set_passthrough_volume(0.0);
          }
        } catch (...) {
        }
      });
    });
    _pending_config_timer = timer;
    timer->start(profile_delays.config_push);
  }

  // An older file or an import may bind one key to two actions: said, not guessed at.
  const auto say_double_bindings = [this](const json& map) {
    for (const std::string& line : hotkey_editor_qt::double_binding_lines(map)) console_log(QString::fromStdString(line));
  };
  const json own = profile_data.contains("hotkeys") ? profile_data["hotkeys"] : json(nullptr);
  if (!own.is_null() && !own.is_object()) {
    console_log(QStringLiteral("[HOTKEYS] The profile's hotkeys are not a map: left as they are"));
    return;
  }
  // The profile's map in force: its own keys over the chosen layout's defaults (a profile
  // without keys of its own has the defaults), with the profile-switch key that every
  // profile shares, so that the same key switches back from here.
  const json in_force = hotkey_config::load_hotkeys();
  const json wanted = hotkey_config::map_in_force(own, in_force.value("profile_switch", json(nullptr)));
  bool changed = false;
  const common::MemberIndex in_force_by_name(in_force);
  for (const auto& [action, key] : wanted.items()) {
    const json* was = in_force_by_name.find(action);
    json current = was ? *was : json(nullptr);
    try {
      current = hotkey_config::normalize_hotkey_value(current);  // the defaults come as stored
    } catch (...) {
    }
    if (current != key) changed = true;
  }
  hotkey_config::save_hotkeys(wanted);
  say_double_bindings(wanted);
  QTimer::singleShot(profile_delays.panel_refresh, this, [this] {
    try {
      _update_hotkeys_display();
    } catch (...) {
      console_log(QStringLiteral("[ERROR] Hotkey panel refresh failed: ") + error_text());
    }
  });
  if (!changed || !engine_on) return;
  drop_timer(_pending_hotkey_timer);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this] {
    const ProfileCalls calls = profile_calls;
    const WorkerGate::Pass pass = profile_gate_.pass();
    const int overlay_delay = profile_delays.overlay_after_reload;
    ActivitySignals* signals_ = activity_signals;
    common::start_thread("HotkeyReloadBg", [this, calls, pass, overlay_delay, signals_] {
      const auto reload = common::start_thread("HotkeyReload", [calls] {
        try {
          calls.reload_hotkeys();
        } catch (...) {
        }
      });
      reload->join();
      pass.run([&] {
        emit signals_->gui_call([this, overlay_delay] {
          _reregister_profile_hotkeys();
          QTimer::singleShot(overlay_delay, this, [this] { _reregister_overlay_hotkey(); });
        });
      });
    });
  });
  _pending_hotkey_timer = timer;
  timer->start(profile_delays.hotkey_reload);
}

void MainWindow::_mark_profile_buttons(int profile_num, bool animate) {
  drop_timer(_pending_engine_switch_timer);
  drop_timer(_pending_config_timer);
  drop_timer(_pending_hotkey_timer);
  for (const auto& [n, button] : profile_buttons)
    if (button) button->stop_border_animation();
  for (const auto& [n, button] : profile_buttons) {
    if (!button) continue;
    if (n == profile_num) {
      button->setStyleSheet(_glass_btn_qss(QStringLiteral("active")));
      if (animate) button->start_border_animation();
    } else {
      button->setStyleSheet(_glass_btn_qss(QStringLiteral("idle")));
    }
  }
}

void MainWindow::_load_profile_now(int profile_num) {
  _mark_profile_buttons(profile_num, false);
  // Supersedes any switch still waiting for its turn of the event loop.
  _complete_profile_switch(profile_num, true, ++_profile_switch_request);
}

void MainWindow::switch_profile(int profile_num, bool is_initial_load) {
  // The import's refresh loads the imported profile itself; a switch meanwhile would save
  // the old values over it.
  if (!is_initial_load && _refused_while_importing()) return;
  _mark_profile_buttons(profile_num, !is_initial_load);
  // Each request has its number: one started while this one processes events below
  // supersedes it, and only the newest completes.
  const std::uint64_t request = ++_profile_switch_request;
  QApplication::processEvents();
  QTimer::singleShot(0, this, [this, profile_num, is_initial_load, request] {
    try {
      _complete_profile_switch(profile_num, is_initial_load, request);
    } catch (...) {
      common::print_error_line("[ERROR] Profile switch to " + std::to_string(profile_num) +
                               " failed: " + common::current_exception_message());
    }
  });
}

void MainWindow::_complete_profile_switch(int profile_num, bool is_initial_load, std::uint64_t request) {
  if (request != _profile_switch_request) return;
  const fs::path dir = get_profiles_directory();
  common::create_private_folders(dir / ("profile_" + std::to_string(profile_num) + "_data"));
  common::create_private_folders(dir / ("profile_" + std::to_string(profile_num) + "_favorites"));

  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    drop_timer(_pending_engine_switch_timer);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, profile_num] {
      const ProfileCalls calls = profile_calls;
      common::start_thread("ProfileSwitch", [calls, profile_num] {
        try {
          calls.set_active_profile(profile_num);
        } catch (...) {
        }
      });
    });
    _pending_engine_switch_timer = timer;
    timer->start(profile_delays.engine_switch);
  }

  if (!is_initial_load && save_current_profile) save_current_profile();

  const std::optional<fs::path> data = platform::app_data_dir();
  if (!data) throw std::runtime_error("the data folder cannot be found");
  std::string error;
  if (!common::write_file_atomic(*data / "active_profile.txt", std::to_string(profile_num), &error))
    throw std::runtime_error(error);
  current_profile = profile_num;

  apply_profile_settings_to_ui(load_profile_settings(profile_num));

  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QDialog*>(w) || w->windowTitle() != QStringLiteral("Custom Audio")) continue;
    // The upload dialog offers the refresh as an invokable method; any failure is its own.
    try {
      QMetaObject::invokeMethod(w, "update_profile_combo", Qt::DirectConnection);
    } catch (...) {
    }
  }

  log((is_initial_load ? QStringLiteral("Loaded Profile ") : QStringLiteral("Switched to Profile ")) +
      QString::number(profile_num));
  _update_fav_buttons();
}

}  // namespace vorlix::vorlix_gui_qt
