#include "app/config.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/main_script.h"
#include "common/print_line.h"
#include "engine/setting_checks.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;
namespace data_folder = common::data_folder;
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

Config::Config() : file_(CFG_FILE()) { reload(); }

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

std::optional<std::string> Config::refusal() const {
  WriteGate gate;
  {
    std::lock_guard<std::mutex> lock(gate_mu_);
    gate = gate_;
  }
  if (gate)
    if (std::optional<std::string> why = gate()) return why;
  if (data_folder::changing()) return std::string(data_folder::kBeingReplaced);
  if (!data_folder::current(read_at())) return std::string("the settings were read before the data folder was replaced");
  return std::nullopt;
}

void Config::tell_refusal(const std::string& why, const std::vector<std::string>& keys) const {
  print_line("[CONFIG] Change not saved: " + why);
  RefusalWatcher watcher;
  {
    std::lock_guard<std::mutex> lock(gate_mu_);
    watcher = refusal_;
  }
  if (watcher) watcher(why, keys);
}

void Config::write_text(const std::string& text) {
  std::string error;
  const bool written = common::write_file_atomic(file_, text, &error);
  if (watcher_) {
    watcher_(file_, written ? std::string() : error);
    return;
  }
  if (!written) print_line("[CONFIG] Save failed: " + error);
}

bool Config::save() {
  if (const std::optional<std::string> why = refusal()) {
    tell_refusal(*why);
    return false;
  }
  // Held until the file is written: a change of the whole folder that begins meanwhile
  // waits for it, and one that began since the check refuses it.
  const data_folder::WriteLease lease(read_at());
  if (!lease.ok()) {
    tell_refusal(data_folder::kBeingReplaced);
    return false;
  }
  std::lock_guard<std::mutex> write_lock(write_mu_);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(data_mu_);
    text = common::dump_settings_style(data_);
    pending_ = false;
  }
  write_text(text);
  return true;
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

bool Config::set(const std::string& k, json v) {
  if (const std::optional<std::string> why = refusal()) {
    tell_refusal(*why, {k});
    return false;
  }
  // The value goes in only under the lease that its write holds too, so that a change that
  // begins between the two never finds it in the dictionary but not in the file.
  const data_folder::WriteLease lease(read_at());
  if (!lease.ok()) {
    tell_refusal(data_folder::kBeingReplaced, {k});
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(data_mu_);
    data_[k] = std::move(v);
  }
  return save();
}

bool Config::stage(const std::string& k, json v) {
  if (const std::optional<std::string> why = refusal()) {
    tell_refusal(*why, {k});
    return false;
  }
  std::lock_guard<std::mutex> lock(data_mu_);
  data_[k] = std::move(v);
  pending_ = true;
  return true;
}

bool Config::flush() {
  return !pending() || save();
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
  const data_folder::Generation now = data_folder::generation();
  std::lock_guard<std::mutex> lock(data_mu_);
  data_ = std::move(d);
  read_at_ = now;
  pending_ = false;
}

void Config::reload() {
  const data_folder::Generation now = data_folder::generation();
  json d = load();
  std::lock_guard<std::mutex> lock(data_mu_);
  data_ = std::move(d);
  read_at_ = now;
  pending_ = false;
}

bool Config::edit_data(const std::function<void(json&)>& edit) {
  if (const std::optional<std::string> why = refusal()) {
    // The refused edit is made on a copy only, to name the settings it would have changed.
    std::vector<std::string> keys;
    {
      std::lock_guard<std::mutex> lock(data_mu_);
      json copy = data_;
      edit(copy);
      if (copy.is_object())
        for (const auto& [k, v] : copy.items())
          if (auto it = data_.find(k); it == data_.end() || *it != v) keys.push_back(k);
    }
    tell_refusal(*why, keys);
    return false;
  }
  std::lock_guard<std::mutex> lock(data_mu_);
  json copy = data_;
  edit(copy);
  if (!copy.is_object()) throw std::invalid_argument("the settings must stay a JSON object");
  data_ = std::move(copy);
  pending_ = true;  // until the save the caller makes next (or a flush)
  return true;
}

data_folder::Generation Config::read_at() const {
  std::lock_guard<std::mutex> lock(data_mu_);
  return read_at_;
}

void Config::set_write_gate(WriteGate gate) {
  std::lock_guard<std::mutex> lock(gate_mu_);
  gate_ = std::move(gate);
}

void Config::set_refusal_watcher(RefusalWatcher watcher) {
  std::lock_guard<std::mutex> lock(gate_mu_);
  refusal_ = std::move(watcher);
}

}  // namespace vorlix::vorlix_gui_qt
