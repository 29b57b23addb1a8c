#include "app/config.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/main_script.h"
#include "common/print_line.h"
#include "engine/setting_checks.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;
using common::json;

namespace {

using common::print_line;

// Moves a damaged settings file out of the way (as config.json.bad, or config.json.bad.N
// when earlier copies exist) so that the next write cannot replace it.
void keep_damaged_file(const fs::path& file, const std::string& why) {
  std::string error;
  std::optional<fs::path> aside = common::keep_aside_as_bad(file, &error);
  if (!aside) {
    print_line("[CONFIG] " + file.filename().string() + " could not be read (" + why +
               ") and could not be kept aside (" + error + "); starting from the defaults");
    return;
  }
  print_line("[CONFIG] " + file.filename().string() + " could not be read (" + why + "); kept it as " +
             aside->filename().string() + " and starting from the defaults");
}

}  // namespace

const json& Config::defaults() {
  static const json d = [] {
    json j = json::object();
    j["start_with_windows"] = false;
    j["start_minimized"] = false;
    j["start_in_tray"] = false;
    j["close_to_tray"] = false;
    j["start_engine_on_startup"] = false;
    j["remind_when_off"] = true;
    j["reduce_animations"] = false;
    j["mic_passthrough"] = true;
    j["capture_own_audio"] = false;
    j["capture_notification_sound"] = false;
    j["auto_restore_favorites"] = false;
    j["check_updates_automatically"] = true;
    j["recording_duration"] = 3;
    j["playback_speed"] = 10;
    j["pitch_down"] = 4;
    j["pitch_up"] = 4;
    j["replay_volume"] = 100;
    j["mic_passthrough_volume"] = 1;
    j["auto_trim_enabled"] = true;
    j["current_profile"] = 1;
    j["auto_trim_threshold_db"] = -50;
    j["auto_trim_mode"] = "edges";
    j["auto_trim_min_gap_ms"] = 500;
    j["lifetime_engine_uptime"] = 0;
    j["discord_presence_enabled"] = false;
    j["discord_presence_text"] = "Vorlix";
    return j;
  }();
  return d;
}

Config::Config() : file_(CFG_FILE()), data_(load()) {}

json Config::load() {
  common::JsonReadResult r = common::read_json_file(file_);
  if (r.missing) return defaults();
  if (r.value && r.value->is_object()) {
    // What the controls cannot show is held to them here, once per reading, and said.
    for (const std::string& line : vorlix_engine_embeddable::hold_to_rules(*r.value, vorlix_engine_embeddable::settings_rules()))
      print_line(line);
    return std::move(*r.value);
  }
  // The readers all expect an object: anything else is as unusable as broken text.
  keep_damaged_file(file_, r.value ? "its content is not a JSON object" : r.error);
  return defaults();
}

void Config::save() {
  std::lock_guard<std::mutex> write_lock(write_mu_);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(data_mu_);
    text = common::dump_settings_style(data_);
    pending_ = false;
  }
  std::string error;
  const bool written = common::write_file_atomic(file_, text, &error);
  if (watcher_) {
    watcher_(file_, written ? std::string() : error);
    return;
  }
  if (!written) print_line("[CONFIG] Save failed: " + error);
}

void Config::set_write_watcher(WriteWatcher watcher) {
  std::lock_guard<std::mutex> write_lock(write_mu_);
  watcher_ = std::move(watcher);
}

json Config::get(const std::string& k, const json& d) const {
  std::lock_guard<std::mutex> lock(data_mu_);
  auto it = data_.find(k);
  return it == data_.end() ? d : *it;
}

void Config::set(const std::string& k, json v) {
  {
    std::lock_guard<std::mutex> lock(data_mu_);
    data_[k] = std::move(v);
  }
  save();
}

void Config::stage(const std::string& k, json v) {
  std::lock_guard<std::mutex> lock(data_mu_);
  data_[k] = std::move(v);
  pending_ = true;
}

void Config::flush() {
  if (pending()) save();
}

bool Config::pending() const {
  std::lock_guard<std::mutex> lock(data_mu_);
  return pending_;
}

json Config::data() const {
  std::lock_guard<std::mutex> lock(data_mu_);
  return data_;
}

void Config::set_data(json d) {
  if (!d.is_object()) throw std::invalid_argument("the settings must be a JSON object");
  std::lock_guard<std::mutex> lock(data_mu_);
  data_ = std::move(d);
  pending_ = false;
}

void Config::edit_data(const std::function<void(json&)>& edit) {
  std::lock_guard<std::mutex> lock(data_mu_);
  json copy = data_;
  edit(copy);
  if (!copy.is_object()) throw std::invalid_argument("the settings must stay a JSON object");
  data_ = std::move(copy);
}

}  // namespace vorlix::vorlix_gui_qt
