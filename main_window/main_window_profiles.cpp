// Profiles: where their files and folders live, saving and loading the profile file, the
// start-up profile and the clean-up of files a save had to move aside.
#include <fnmatch.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QCheckBox>
#include <QTimer>

#include "common/private_files.h"
#include "common/pyformat.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/wave_slider.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/app_data_dir.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;
using common::json;

namespace {

// Turns the window's sliders and check box into a JSON profile and back into settings with no
// gaps, and registers the hotkeys that switch between profiles 1 to 9. Saving has two stages: a
// plain write with retries, then, if permission is denied, a recovery that may leave the data in a
// "_new" file. get_profile_path prefers that file, so later loads and saves follow it. At start-up
// _load_active_profile picks the number and hands it to switch_profile. Registration fills a
// shared queue through the hook's callbacks and starts the two timers that serve it.
std::string profile_stem(int n) { return "profile_" + std::to_string(n); }

// The settings with their defaults, in the order a profile file holds them.
json default_settings() {
  // The same values stand as fallbacks in profile_values() in main_window_profile_switch.cpp. A
  // default changed in one place only would make a missing setting depend on which path fills it.
  json s = json::object();
  s["record_length"] = 3;
  s["pitch_down"] = 4;
  s["pitch_up"] = 4;
  s["speed_multiplier"] = 1.0;
  s["replay_volume"] = 100;
  s["mic_volume"] = 1.0;
  s["mic_passthrough"] = true;
  return s;
}

int slider_value(const QSlider* s, const char* name) {
  // Throwing makes the whole save fail, so a window without its sliders cannot overwrite a good
  // profile with made-up values.
  if (!s) throw std::runtime_error(std::string("the slider ") + name + " does not exist");
  return s->value();
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// Where active_profile.txt left the profile: nullopt when the file is missing or names no
// profile 1 to 9; throws when it cannot be read or holds no integer.
std::optional<int> saved_active_profile() {
  const std::optional<fs::path> data = platform::app_data_dir();
  if (!data) throw std::runtime_error("the data folder cannot be found");
  const fs::path file = *data / "active_profile.txt";
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  std::string error;
  const std::optional<std::string> bytes = common::read_file(file, &error, common::kMaxValueFileBytes);
  if (!bytes) throw std::runtime_error(error);
  // Surrounding white space is allowed, so "3" followed by a line break reads as 3.
  const std::string_view stripped = common::strip(*bytes);
  const std::optional<long long> n = common::parse_int(stripped);
  if (!n) throw std::runtime_error("not a whole number: '" + std::string(stripped) + "'");
  // A number out of range, such as 12, is treated like a missing file, whereas text such as "abc"
  // has thrown above and gets logged by _load_active_profile.
  if (*n < 1 || *n > 9) return std::nullopt;
  return static_cast<int>(*n);
}

// The profile-switch key as hotkeys.json stores it; "'" without a file, without the member,
// for a value that is no text and for a file that cannot be read.
std::string profile_switch_key() {
  const std::optional<fs::path> data = platform::app_data_dir();
  if (!data) return "'";
  const common::JsonReadResult read = common::read_json_file(*data / "hotkeys.json");
  if (!read.value || !read.value->is_object()) return "'";
  const json& v = *read.value;
  if (!v.contains("profile_switch") || !v["profile_switch"].is_string()) return "'";
  // An empty string is returned as it is, not replaced by the default; _register_profile_hotkeys
  // then registers no combination.
  return v["profile_switch"].get<std::string>();
}

}  // namespace

std::filesystem::path MainWindow::get_profiles_directory() {
  const std::optional<std::filesystem::path> data = platform::app_data_dir();
  if (!data) throw std::runtime_error("the data folder cannot be found");
  return *data / "profiles";
}

std::filesystem::path MainWindow::get_profile_path(int n) {
  const std::filesystem::path dir = get_profiles_directory();
  const std::filesystem::path fallback = dir / (profile_stem(n) + "_new.json");
  std::error_code ec;
  // The "_new" file wins whenever it exists, because store_current_profile creates it when the
  // plain file could be neither replaced nor moved. With profile_3.json and profile_3_new.json
  // both present, the second one is read and written.
  if (std::filesystem::exists(fallback, ec)) return fallback;
  return dir / (profile_stem(n) + ".json");
}

// Follows current_profile, so the result must not be kept across a switch. The folder is created
// on demand, which makes this more than a plain getter.
fs::path MainWindow::get_active_profile_bank_dir() const {
  const fs::path dir = get_profiles_directory() / (profile_stem(current_profile) + "_data");
  common::create_private_folders(dir);
  return dir;
}

fs::path MainWindow::get_favorites_dir() const {
  const fs::path dir = get_profiles_directory() / (profile_stem(current_profile) + "_favorites");
  common::create_private_folders(dir);
  return dir;
}

void MainWindow::_cleanup_locked_profile_backups() {
  try {
    const fs::path dir = get_profiles_directory();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    int removed = 0;
    int skipped = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      // fnmatch returns 0 for a match. The pattern fits the names store_current_profile gives to
      // files it moves aside, such as profile_2_locked_1000.bak; a directory of that name is left
      // alone.
      if (::fnmatch("profile_*_locked_*.bak", name.c_str(), 0) != 0 || e.is_directory(ec)) continue;
      // A true result is an error, so this branch counts files that could not be removed.
      if (profiles::remove_file(e.path()))
        ++skipped;  // most likely still open in another program
      else
        ++removed;
    }
    if (removed > 0) console_log(QStringLiteral("[CLEANUP] Removed %1 locked profile backup(s)").arg(removed));
    if (skipped > 0)
      console_log(QStringLiteral("[CLEANUP] %1 backup(s) still in use (will retry next launch)").arg(skipped));
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] Cleanup failed: %1").arg(text(e.what())));
  }
}

json MainWindow::default_profile(int profile_num) {
  json p = json::object();
  p["profile_num"] = profile_num;
  // A profile without keys of its own starts with those of the keyboard the user chose: the
  // full map's NumPad keys do nothing on a keyboard without one.
  p["hotkeys"] = hotkey_config::chosen_layout_defaults();
  p["settings"] = default_settings();
  return p;
}

// Returns true once the data is under a name get_profile_path will find, and false after any
// failure, which is logged and not thrown as far as standard exceptions go.
bool MainWindow::store_current_profile() {
  // Both are declared outside the first try because the recovery stage reuses the finished text
  // and the path.
  std::string data;
  fs::path target;
  try {
    json settings = json::object();
    settings["record_length"] = slider_value(rec_dur_slider, "rec_dur_slider");
    settings["pitch_down"] = slider_value(pitch_down_slider, "pitch_down_slider");
    settings["pitch_up"] = slider_value(pitch_up_slider, "pitch_up_slider");
    // These sliders hold tenths: position 23 is stored as 2.3, and slider_position multiplies by
    // ten and rounds to get 23 back.
    settings["speed_multiplier"] = slider_value(speed_slider, "speed_slider") / 10.0;
    settings["replay_volume"] = slider_value(vol_replay_slider, "vol_replay_slider");
    settings["mic_volume"] = slider_value(vol_mic_slider, "vol_mic_slider") / 10.0;
    if (!passthrough_checkbox) throw std::runtime_error("the check box passthrough_checkbox does not exist");
    settings["mic_passthrough"] = passthrough_checkbox->isChecked();
    json profile = json::object();
    profile["profile_num"] = current_profile.load();
    profile["hotkeys"] = hotkey_config::load_hotkeys();
    profile["settings"] = std::move(settings);
    data = common::dump_settings_style(profile);
    target = get_profile_path(current_profile);

    const std::error_code plain = profiles::write_with_retries(target, data);
    if (!plain) {
      _store_write_result(target, std::string());
      return true;
    }
    // Only a permission error goes on to the recovery below. Any other error, such as a full disk,
    // ends in the catch and the save returns false.
    if (!profiles::is_permission_error(plain)) throw std::system_error(plain);
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] Failed to save profile %1: %2").arg(current_profile.load()).arg(text(e.what())));
    // The target is still empty when reading the widgets or the hotkeys failed, and then there is
    // no path to record the error against.
    if (!target.empty()) _store_write_result(target, e.what());
    return false;
  }

  // The file refuses to be replaced: write the data beside it first, then get it into
  // place by replacing, by moving the locked file aside or, failing that, under a new name.
  std::optional<fs::path> temp;
  try {
    std::error_code ec;
    temp = profiles::write_temp_beside(target, data, ec);
    if (!temp) throw std::system_error(ec);
    // The complete data already lies in the temporary file, so from here on only names change and
    // a failure cannot leave a half-written profile.
    ec = profiles::rename_over(profiles::FileStep::replace, *temp, target);
    if (!ec) {
      console_log(QStringLiteral("[PROFILE] Recovered locked file for profile %1").arg(current_profile.load()));
      return true;
    }
    if (!profiles::is_permission_error(ec)) throw std::system_error(ec);
    const std::string stem = target.stem().string();
    // The time in seconds keeps names from different saves apart, and the "_locked_" part lets
    // _cleanup_locked_profile_backups find the file later.
    const fs::path aside =
        target.parent_path() / (stem + "_locked_" + std::to_string(static_cast<long long>(std::time(nullptr))) + ".bak");
    // Success frees the original name for the new data. Otherwise the locked file stays where it
    // is and the data goes to a second name, for example profile_2_new.json instead of
    // profile_2.json.
    if (!profiles::rename_over(profiles::FileStep::move_aside, target, aside)) {
      console_log(QStringLiteral("[PROFILE] Moved locked file to %1").arg(text(aside.filename().string())));
    } else {
      // A replacement file that is itself stuck gets no further name: no reader would
      // look for a profile_<N>_new_new.json.
      if (stem.ends_with("_new")) throw std::system_error(ec);
      target = target.parent_path() / (stem + "_new.json");
      console_log(QStringLiteral("[PROFILE] Using new file: %1").arg(text(target.filename().string())));
    }
    // The name should be free by now. If a file has appeared there in the meantime, the rename
    // fails rather than overwrite it.
    ec = profiles::rename_no_replace(*temp, target);
    if (ec) throw std::system_error(ec);
    console_log(QStringLiteral("[PROFILE] Created new profile file for profile %1").arg(current_profile.load()));
    return true;
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] All recovery attempts failed for profile %1: %2")
                    .arg(current_profile.load())
                    .arg(text(e.what())));
    // The path is looked up again because target may have been changed to a "_new" name that was
    // never created.
    _store_write_result(get_profile_path(current_profile), e.what());
    std::error_code ignored;
    // The temporary file is removed on failure so that repeated failed saves do not pile up in the
    // folder.
    if (temp && fs::exists(*temp, ignored)) profiles::remove_file(*temp);
    return false;
  }
}

// A broken file yields the default profile and a log line, while a missing one yields the defaults
// silently. The file itself is not touched here.
json MainWindow::load_profile_settings(int profile_num) {
  try {
    const fs::path file = get_profile_path(profile_num);
    const common::JsonReadResult read = common::read_json_file(file);
    if (read.missing) return default_profile(profile_num);
    if (!read.value) throw std::runtime_error(read.error);
    json profile = *read.value;
    if (!profile.is_object()) throw std::runtime_error("the profile file does not hold a JSON object");
    // A missing "settings" member is filled with defaults and the profile's other members are
    // kept, but one of the wrong type rejects the whole profile.
    if (!profile.contains("settings")) profile["settings"] = json::object();
    json& settings = profile["settings"];
    if (!settings.is_object()) throw std::runtime_error("\"settings\" is not a JSON object");
    const json defaults = default_settings();
    // Only absent keys are filled. Present values are not checked here;
    // apply_profile_settings_to_ui holds them to the rules.
    for (const auto& [key, value] : defaults.items())
      if (!settings.contains(key)) settings[key] = value;
    return profile;
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] Failed to load profile %1: %2").arg(profile_num).arg(text(e.what())));
    return default_profile(profile_num);
  }
}

int MainWindow::_get_startup_profile() const { return read_active_profile(platform::app_data_dir()); }

void MainWindow::_load_active_profile() {
  // Stays 1 if reading throws, so start-up goes on with the first profile.
  int n = 1;
  try {
    n = saved_active_profile().value_or(1);
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] Failed to load active profile: %1").arg(text(e.what())));
  }
  // The true marks an initial load, so switch_profile does not save the sliders' start values over
  // a stored profile.
  switch_profile(n, true);
}

namespace {

void print_failed_registration(const std::string& key, const std::string& form, const char* reason) {
  common::print_line("[HOTKEY ERROR] Failed to register " + key + "+" + form + ": " + reason);
}

}  // namespace

// Remembers the last message as one string of key, forms and reasons, so that repeated
// registrations with the same outcome print nothing. An outcome without refusals clears the
// memory, and a later refusal is told again.
void MainWindow::_tell_refused_profile_keys(const std::vector<std::pair<std::string, std::string>>& refused) {
  std::string told;
  if (!refused.empty()) {
    told = _profile_switch_key;
    for (const auto& [form, reason] : refused) told += '\n' + form + '\n' + reason;
  }
  if (told == _profile_key_refusals_told) return;
  _profile_key_refusals_told = told;
  if (refused.empty()) return;
  // Some combinations remain usable here, so each refused one is named; when none is, a single
  // line stands for all of them.
  if (_profile_hotkeys_possible > 0) {
    for (const auto& [form, reason] : refused) print_failed_registration(_profile_switch_key, form, reason.c_str());
    return;
  }
  // The key itself: one line for all of its combinations.
  common::print_line("[HOTKEY ERROR] Profile switch key not usable, none of its " + std::to_string(refused.size()) +
                     " hotkeys registered: " + refused.front().second);
}

void MainWindow::_register_profile_hotkeys() {
  try {
    // The queue outlives a new registration, so waiting numbers and debounce times are kept.
    if (!profile_switch_queue) profile_switch_queue = std::make_shared<ProfileSwitchQueue>();
    _profile_switch_key = profile_switch_key();
    // This drops the handles without removing their hotkeys, so a caller that registers again must
    // remove them first, as _reregister_profile_hotkeys does.
    _profile_hotkey_handlers.clear();
    // The handler runs on the hook's thread and captures copies instead of the window. The shared
    // pointer keeps the queue alive as long as a callback holds it.
    const std::shared_ptr<ProfileSwitchQueue> queue = profile_switch_queue;
    const std::function<double()> now = profile_calls.now;
    const double gap = profile_delays.press_debounce;
    // The combinations refused for a key name the hook does not know, with the reason: a
    // rebuild of the hook would be refused the same way, so they are told once per key.
    std::vector<std::pair<std::string, std::string>> refused;
    std::size_t possible = 0;
    for (int n = 1; n <= 9; ++n) {
      // Both forms of a digit share one handler and so one debounce record.
      auto handler = [queue, now, gap, n] {
        // Standard exceptions are stopped here so that they do not escape into the hook's thread.
        try {
          queue->offer(n, now(), gap);
        } catch (const std::exception& e) {
          common::print_line(std::string("[HOTKEY ERROR] Handler failed: ") + e.what());
        }
      };
      // Nine digits in two forms make up to 18 combinations, for example "'+3" and "'+num 3" for
      // profile 3.
      for (const std::string& form : {std::to_string(n), "num " + std::to_string(n)}) {
        if (_profile_switch_key.empty()) continue;
        try {
          _profile_hotkey_handlers.push_back(profile_calls.add_hotkey(_profile_switch_key + "+" + form, handler));
          ++possible;
        } catch (const platform::keyboard_hook::KeyNameError& e) {
          refused.emplace_back(form, e.what());
        } catch (const std::exception& e) {
          // Unlike a refused key name, this failure may pass, so it counts as possible. If no
          // handle at all was obtained, the keep-alive then sees a loss and tries again.
          ++possible;
          print_failed_registration(_profile_switch_key, form, e.what());
        }
      }
    }
    // Must be set before the next call, which reads it to choose between single lines and one
    // summary.
    _profile_hotkeys_possible = possible;
    _tell_refused_profile_keys(refused);
    // A running timer is kept, so registering again does not add a second one draining the same
    // queue.
    if (!profile_switch_timer || !profile_switch_timer->isActive()) {
      profile_switch_timer = new QTimer(this);
      connect(profile_switch_timer, &QTimer::timeout, this, [this] { _check_profile_switch_queue(); });
      profile_switch_timer->start(profile_delays.queue_tick);
    }
    // Created once and then left running, since _hotkey_keepalive itself leads back into this
    // method.
    if (!hotkey_keepalive_timer) {
      hotkey_keepalive_timer = new QTimer(this);
      connect(hotkey_keepalive_timer, &QTimer::timeout, this, [this] { _hotkey_keepalive(); });
      hotkey_keepalive_timer->start(profile_delays.keepalive);
    }
    console_log(QStringLiteral("[HOTKEYS] Profile switch hotkeys registered"));
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[HOTKEYS] Failed to register profile hotkeys: ") + text(e.what()));
    common::print_error_line(e.what());
  }
}

}  // namespace vorlix::vorlix_gui_qt
