#include "engine/audio_device_restore.h"

#include <exception>

#include "common/pyformat.h"
#include "common/qt_text.h"
#include "engine/log.h"
#include "platform/registry.h"
#include "platform/system_audio.h"

namespace vorlix::audio_device_restore {

namespace {

namespace reg = platform::registry;
using vorlix_engine_embeddable::print_line;

// A device's name (the system's, or the one kept in the registry) as a log line shows it.
std::string shown(const std::string& name) { return common::visible_text(name); }

std::string lower(const std::string& s) { return common::ascii_lower(s); }

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool names_match(const std::string& wanted, const std::string& friendly) {
  const std::string w = lower(wanted);
  const std::string f = lower(friendly);
  return f.find(w) != std::string::npos || w.find(f) != std::string::npos;
}

}  // namespace

std::optional<std::string> _get_default_playback_device() {
  try {
    return platform::system_audio()->default_playback_device().friendly_name;
  } catch (const std::exception& e) {
    print_line(std::string("[RESTORE] Could not get default device: ") + e.what());
  } catch (...) {
    print_line("[RESTORE] Could not get default device: unknown error");
  }
  return std::nullopt;
}

bool _set_default_playback_device(const std::string& device_name) {
  std::shared_ptr<platform::SystemAudio> audio = platform::system_audio();
  std::vector<platform::AudioEndpoint> devices;
  try {
    devices = audio->playback_devices();
  } catch (const platform::SoundServerUnavailable& e) {
    // No sound server, no other way: nothing outside the program is ever run for this.
    print_line(std::string("[RESTORE] Sound server not available, cannot set the default device: ") + e.what());
    return false;
  } catch (const std::exception& e) {
    print_line(std::string("[RESTORE] Failed to set device: ") + e.what());
    return false;
  } catch (...) {
    print_line("[RESTORE] Failed to set device: unknown error");
    return false;
  }
  // Only playback devices are candidates: a microphone or a monitor is never made the
  // default output.
  const platform::AudioEndpoint* found = nullptr;
  for (const auto& d : devices) {
    if (names_match(device_name, d.friendly_name)) {
      found = &d;
      break;
    }
  }
  if (!found) {
    print_line("[RESTORE] Device '" + shown(device_name) + "' not found in device list");
    return false;
  }
  try {
    audio->set_default_playback_device(found->id);
  } catch (const std::exception& e) {
    print_line(std::string("[RESTORE] Setting the default device through the sound server failed: ") + e.what());
    return false;
  } catch (...) {
    print_line("[RESTORE] Setting the default device through the sound server failed: unknown error");
    return false;
  }
  print_line("[RESTORE] Restored default audio device to: " + shown(found->friendly_name));
  return true;
}

bool save_default_device_for_restore() {
  std::optional<std::string> name = _get_default_playback_device();
  if (!name || name->empty()) {
    print_line("[RESTORE] Could not detect current default device \u2014 skipping save");
    return false;
  }
  const std::string up = upper(*name);
  if (up.find("CABLE") != std::string::npos || up.find("VB-AUDIO") != std::string::npos) {
    print_line("[RESTORE] Default device is already VB-Audio (" + shown(*name) + ") \u2014 skipping save");
    return false;
  }
  try {
    reg::KeyResult key = reg::create_key(_REG_ROOT);
    if (!key) {
      print_line("[RESTORE] Failed to save device to registry: " + key.error);
      return false;
    }
    for (const auto& [value_name, value] :
         {std::pair{_REG_DEVICE, reg::Value::sz(*name)}, std::pair{_REG_PENDING, reg::Value::dword(1)}}) {
      reg::Result r = key->set_value(value_name, value);
      if (!r) {
        print_line("[RESTORE] Failed to save device to registry: " + r.error);
        return false;
      }
    }
  } catch (const std::exception& e) {
    print_line(std::string("[RESTORE] Failed to save device to registry: ") + e.what());
    return false;
  }
  print_line("[RESTORE] Saved default device '" + shown(*name) + "' for restore after reboot");
  return true;
}

bool restore_default_device_if_pending() {
  std::string name;
  try {
    reg::KeyResult key = reg::open_key(_REG_ROOT);
    if (!key) {
      print_line("[RESTORE] Error checking pending restore: " + key.error);
      return false;
    }
    reg::QueryResult pending = key->query_value(_REG_PENDING);
    if (pending.status == reg::Status::ValueMissing) return false;
    if (!pending) {
      print_line("[RESTORE] Error checking pending restore: " + pending.error);
      return false;
    }
    reg::QueryResult saved = key->query_value(_REG_DEVICE);
    if (saved.status == reg::Status::ValueMissing) return false;
    if (!saved) {
      print_line("[RESTORE] Error checking pending restore: " + saved.error);
      return false;
    }
    std::optional<std::uint64_t> flag = pending.value.as_number();
    std::optional<std::string> text = saved.value.as_string();
    if (!flag || *flag != 1 || !text || text->empty()) return false;
    name = *text;
  } catch (const std::exception& e) {
    print_line(std::string("[RESTORE] Error checking pending restore: ") + e.what());
    return false;
  }

  print_line("[RESTORE] Pending audio restore detected \u2014 restoring '" + shown(name) + "'");
  // Disarm first, so that a restore that fails is not tried again at every start.
  try {
    reg::KeyResult key = reg::create_key(_REG_ROOT);
    if (key) key->set_value(_REG_PENDING, reg::Value::dword(0));
  } catch (...) {
  }
  if (_set_default_playback_device(name)) {
    print_line("[RESTORE] Successfully restored default audio device to '" + shown(name) + "'");
  } else {
    print_line("[RESTORE] Could not restore device '" + shown(name) + "' \u2014 may have been renamed or disconnected");
  }
  return true;
}

bool has_pending_restore() {
  try {
    reg::KeyResult key = reg::open_key(_REG_ROOT);
    if (!key) return false;
    reg::QueryResult v = key->query_value(_REG_PENDING);
    if (!v) return false;
    std::optional<std::uint64_t> n = v.value.as_number();
    return n && *n == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace vorlix::audio_device_restore
