// The audio device scan: the virtual cables by name, the microphone and headphones by the
// user's choice, a small score or the system's defaults, and the console report. Then the
// cable status check behind the Home tab's dots and the pass-through setting.
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "common/clock.h"
#include "common/qt_text.h"
#include "common/truthy.h"
#include "engine/audio_method.h"
#include "main_window/controls/device_drop_down.h"
#include "host/audio_devices.h"
#include "main_window/devices/cable_scan.h"
#include "main_window/main_window.h"
#include "platform/system_audio.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {

const QStringList MIC_WORDS{"Microphone", "Mic", "Line In", "USB Audio", "Line Input", "Analog"};
const QStringList MIC_EXCLUDE{"CABLE", "Virtual", "Mapper"};
const QStringList HEAD_WORDS{"Headset", "Headphone", "Earphone", "Speaker", "Output"};
const QStringList HEAD_EXCLUDE{"CABLE", "Virtual", "Mapper", "Digital", "S/PDIF"};
const QStringList MIC_STRONG{"Microphone", "Mic"};
const QStringList HEAD_STRONG{"Headset", "Headphone", "Earphone"};
const QStringList VIRTUAL_MIXERS{"voicemod", "voicemeeter", "sonar", "nvidia broadcast", "krisp"};
const QStringList GAME_CONTROLLERS{"dualsense", "dualshock", "wireless controller", "controller"};
const QStringList HIDDEN_FROM_LIST{"CABLE", "Mapper", "Primary Sound"};
const QStringList DEFAULT_MIC_REFUSED{"CABLE", "Virtual", "Mapper"};
const QStringList DEFAULT_HEAD_REFUSED{"CABLE", "Virtual"};

bool holds_any(const QString& text, const QStringList& words) {
  for (const QString& w : words)
    if (text.contains(w)) return true;
  return false;
}

QString name_of(const AudioDevice& d) { return QString::fromUtf8(d.name.data(), static_cast<qsizetype>(d.name.size())); }
QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool is_cable_input(const AudioDevice& d, const QString& n) {
  return d.has_output() && (n.contains("CABLE Input") || n.contains("VB-Audio Virtual Cable")) && !n.contains("CABLE-");
}
bool is_second_cable_output(const AudioDevice& d, const QString& n) {
  return d.has_input() && (n.contains("CABLE-B Output") || n.contains("VB-Audio Cable B"));
}
bool is_cable_output(const AudioDevice& d, const QString& n) {
  return d.has_input() && n.contains("CABLE Output") && !n.contains("CABLE-") && !n.toLower().contains("ch");
}

// A device's name is the driver's or the server's, or the one saved in the settings file:
// on a console line it is shown with its line breaks and controls as escapes.
QString device_line(const QString& what, int index, const QString& raw) {
  return "[DEVICE] " + what + ": [" + QString::number(index) + "] " + common::visible_text(raw);
}

AudioDeviceCatalogue& catalogue_of(const std::shared_ptr<AudioDeviceCatalogue>& own) {
  return own ? *own : *portaudio_device_catalogue();
}

const QString RED = QStringLiteral("#FF4444");

constexpr int kDeviceRefreshDelayMs = 200;

QString dot_style(bool ok, int px) {
  return "color: " + (ok ? QString(ACCENT_GREEN) : RED) + "; font-size: " + QString::number(px) +
         "px; background: transparent; border: none;";
}

}  // namespace

QString MainWindow::_device_name_clean(const QString& name) {
  static const QRegularExpression numbered(QStringLiteral("\\(\\d+- "));
  QString out = name;
  out.replace(numbered, QStringLiteral("("));
  return out.trimmed();
}

std::optional<int> MainWindow::_best(const std::vector<DeviceCandidate>& cands, const QStringList& strong_words,
                                     std::optional<int> default_idx) {
  std::optional<int> best;
  double best_score = 0;
  for (const auto& [index, name] : cands) {
    double score = holds_any(name, strong_words) ? 2 : 1;
    const QString low = name.toLower();
    if (holds_any(low, VIRTUAL_MIXERS)) score -= 5;
    if (holds_any(low, GAME_CONTROLLERS)) score -= 10;
    if (default_idx && index == *default_idx) score += 0.5;
    if (!best || score > best_score) {
      best = index;
      best_score = score;
    }
  }
  return best;
}

// The devices the microphone and headphone lists are made of: the sound server's when one
// answers (what the desktop's volume control shows), else PortAudio's devices of the primary
// host API. A server whose lists cannot be read counts as none, with a console line.
std::vector<AudioDevice> MainWindow::_user_devices(const std::optional<ServerDevices>& server) {
  if (server) return server->devices;
  std::vector<AudioDevice> out;
  for (const AudioDevice& d : catalogue_of(audio_devices).devices())
    if (d.primary_host_api()) out.push_back(d);
  return out;
}

std::optional<ServerDevices> MainWindow::_server_devices() {
  if (_scan_server_devices) return *_scan_server_devices;
  try {
    return catalogue_of(audio_devices).server_devices();
  } catch (const std::exception& e) {
    console_log("[ERROR] Could not list audio devices: " + error_text(e));
    return std::nullopt;
  }
}

std::vector<MainWindow::DeviceCandidate> MainWindow::_list_audio_devices(bool want_input) {
  std::vector<DeviceCandidate> out;
  try {
    QSet<QString> seen;
    for (const AudioDevice& d : _user_devices(_server_devices())) {
      if (want_input ? !d.has_input() : !d.has_output()) continue;
      const QString raw = name_of(d);
      if (holds_any(raw, HIDDEN_FROM_LIST)) continue;
      const QString clean = _device_name_clean(raw);
      const QString key = clean.toLower();
      if (seen.contains(key)) continue;
      seen.insert(key);
      out.emplace_back(d.index, clean);
    }
  } catch (const std::exception& e) {
    console_log("[ERROR] Could not list audio devices: " + error_text(e));
  }
  return out;
}

std::optional<int> MainWindow::_find_saved_device(const std::string& cfg_key, bool want_input) {
  const common::json value = cfg ? cfg->get(cfg_key, "") : common::json("");
  if (!value.is_string()) throw std::runtime_error("the setting " + cfg_key + " is not text");
  const QString saved = QString::fromStdString(value.get<std::string>());
  if (saved.isEmpty()) return std::nullopt;
  const QString key = saved.toLower();
  const auto devs = _list_audio_devices(want_input);
  for (const auto& [index, clean] : devs)
    if (clean.toLower() == key) return index;
  for (const auto& [index, clean] : devs) {
    const QString low = clean.toLower();
    if (low.startsWith(key) || key.startsWith(low)) return index;
  }
  console_log("[DEVICE] Saved " + QString(want_input ? "microphone" : "headphones") + " '" +
              common::visible_text(saved) + "' not found - using auto-detect");
  return std::nullopt;
}

void MainWindow::_refresh_device_dropdown(bool is_input) {
  DeviceDropDown* dd = is_input ? input_device_dd : output_device_dd;
  if (!dd) return;
  const QString auto_name = is_input ? _auto_mic_name : _auto_head_name;
  QStringList items{auto_name.isEmpty() ? QStringLiteral("Auto (recommended)") : "Auto: " + auto_name};
  for (const auto& entry : _list_audio_devices(is_input)) items << entry.second;
  QString saved;
  if (cfg) {
    const common::json v = cfg->get(is_input ? "input_device_name" : "output_device_name", "");
    if (v.is_string()) saved = QString::fromStdString(v.get<std::string>());
  }
  int current = 0;
  if (!saved.isEmpty()) {
    current = static_cast<int>(items.indexOf(saved, 1));
    if (current < 1) {
      items << _not_connected_entry(saved);
      current = static_cast<int>(items.size()) - 1;
    }
  }
  dd->setItems(items, current);
}

namespace {

// While it lives, the window's list lookups take this reading of the server's devices.
class ReuseReading {
 public:
  ReuseReading(MainWindow& w, const std::optional<ServerDevices>& server) : w_(w) {
    w_._scan_server_devices = std::make_shared<const std::optional<ServerDevices>>(server);
  }
  ~ReuseReading() { w_._scan_server_devices.reset(); }
  ReuseReading(const ReuseReading&) = delete;
  ReuseReading& operator=(const ReuseReading&) = delete;

 private:
  MainWindow& w_;
};

std::optional<QString> name_at(const std::vector<AudioDevice>& devs, std::optional<int> index) {
  if (!index) return std::nullopt;
  for (const AudioDevice& d : devs)
    if (d.index == *index) return name_of(d);
  return std::nullopt;
}

}  // namespace

MainWindow::DevicePicks MainWindow::_pick_devices(const std::vector<AudioDevice>& devs, std::optional<int> default_in,
                                                  std::optional<int> default_out, bool name_defaults) {
  std::vector<DeviceCandidate> mic_cands, head_cands;
  for (const AudioDevice& d : devs) {
    const QString n = name_of(d);
    if (d.has_input() && holds_any(n, MIC_WORDS) && !holds_any(n, MIC_EXCLUDE)) mic_cands.emplace_back(d.index, n);
    if (d.has_output() && holds_any(n, HEAD_WORDS) && !holds_any(n, HEAD_EXCLUDE)) head_cands.emplace_back(d.index, n);
  }
  DevicePicks p;
  p.mic = _best(mic_cands, MIC_STRONG, default_in);
  p.head = _best(head_cands, HEAD_STRONG, default_out);
  // On a sound server most devices carry no telling word ("Built-in Audio Analog Stereo"):
  // then the automatic choice is the server's default device, and Auto says so.
  auto name = [&](std::optional<int> winner, std::optional<int> def, const QStringList& refused) {
    if (auto n = name_at(devs, winner)) return _device_name_clean(*n);
    if (!name_defaults) return QString();
    const auto n = name_at(devs, def);
    return n && !holds_any(*n, refused) ? _device_name_clean(*n) : QString();
  };
  p.mic_name = name(p.mic, default_in, DEFAULT_MIC_REFUSED);
  p.head_name = name(p.head, default_out, DEFAULT_HEAD_REFUSED);
  return p;
}

void MainWindow::_init_devices() {
  _devices_scanned_at = common::monotonic();
  vmic_idx.reset();
  head_idx.reset();
  mic_idx.reset();
  capture_idx.reset();
  cable_output_idx.reset();
  _watch_audio_devices();
  try {
    AudioDeviceCatalogue& cat = catalogue_of(audio_devices);
    const std::vector<AudioDevice> list = cat.devices();
    const std::optional<ServerDevices> server = _server_devices();
    // Every list lookup of this scan (the saved names, the drop-downs) reuses this reading.
    const ReuseReading reuse(*this, server);
    console_log("[DEVICE] Scanning audio devices...");

    // The cables by their ALSA names; the microphone and the headphones among the devices
    // the user knows (the sound server's, when one answers).
    const std::vector<AudioDevice> users = _user_devices(server);
    auto raw_of = [&](int index) {
      if (auto n = name_at(list, index)) return *n;
      return name_at(users, index).value_or(QString());
    };
    // A cable's ALSA names are defined by our own configuration whether or not the server has
    // the cable: a cable PortAudio names counts only while the server holds it too. Where no
    // server answers, the names decide.
    std::pair<bool, bool> on_server{true, true};
    bool named = false;
    for (const AudioDevice& d : list) {
      const QString n = name_of(d);
      named = named || (d.primary_host_api() &&
                        (is_cable_input(d, n) || is_second_cable_output(d, n) || is_cable_output(d, n)));
    }
    if (named) {
      try {
        if (const auto names = cat.server_device_names()) on_server = cables_on_server(*names);
      } catch (const std::exception& e) {
        console_log("[ERROR] Could not list audio devices: " + error_text(e));
      }
    }
    for (const AudioDevice& d : list) {
      if (!d.primary_host_api()) continue;
      const QString n = name_of(d);
      if (!on_server.first && (is_cable_input(d, n) || is_cable_output(d, n))) continue;
      if (!on_server.second && is_second_cable_output(d, n)) continue;
      if (!vmic_idx && is_cable_input(d, n)) {
        vmic_idx = d.index;
        console_log(device_line("VB-Cable Input", d.index, n));
      }
      if (!capture_idx && is_second_cable_output(d, n)) {
        capture_idx = d.index;
        console_log(device_line("CABLE-B Output", d.index, n));
      }
      if (!cable_output_idx && is_cable_output(d, n)) {
        cable_output_idx = d.index;
        console_log(device_line("CABLE Output (capture)", d.index, n));
      }
    }

    std::optional<int> default_in, default_out;
    if (server) {
      default_in = server->default_input;
      default_out = server->default_output;
    } else {
      try {
        default_in = cat.default_input();
        default_out = cat.default_output();
      } catch (const std::exception&) {
        default_in.reset();
        default_out.reset();
      }
    }

    // The status rows and the checks that follow this scan see the cables as the server has them.
    if (!on_server.first || !on_server.second) {
      base_ok = base_ok && on_server.first;
      ab_ok = ab_ok && on_server.second;
      _show_cable_rows(audio_method::is_ab());
    }

    const DevicePicks picks = _pick_devices(users, default_in, default_out, server.has_value());
    _auto_mic_name = picks.mic_name;
    _auto_head_name = picks.head_name;

    if (input_device_dd) {
      _refresh_device_dropdown(true);
      _refresh_device_dropdown(false);
    }

    // The user's choice by name wins; otherwise the automatic winner.
    auto choose = [&](const std::string& key, bool input, std::optional<int>& field, std::optional<int> winner,
                      const QString& what) {
      if (const auto saved = _find_saved_device(key, input)) {
        field = saved;
        console_log(device_line(what + " (chosen in Settings)", *saved, raw_of(*saved)));
        return;
      }
      field = winner;
      if (field) console_log(device_line(what, *field, raw_of(*field)));
    };
    choose("input_device_name", true, mic_idx, picks.mic, QStringLiteral("Microphone"));
    choose("output_device_name", false, head_idx, picks.head, QStringLiteral("Headphones"));

    // The system's default devices, unless they are a cable (or, for the microphone, the
    // mapper); a failure here only means there is no fallback.
    auto fallback = [&](bool input, std::optional<int>& field, const QStringList& refused, const QString& what) {
      if (field) return;
      try {
        std::optional<int> d;
        QString raw;
        if (server) {
          d = input ? server->default_input : server->default_output;
          raw = name_at(users, d).value_or(QString());
        } else {
          d = input ? cat.default_input() : cat.default_output();
          if (!d || *d < 0) return;
          const std::string name = cat.default_device_name(*d, input);
          raw = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
        if (!d || *d < 0) return;
        if (holds_any(raw, refused)) return;
        field = *d;
        console_log(device_line(what, *d, raw));
      } catch (const std::exception&) {
      }
    };
    fallback(true, mic_idx, DEFAULT_MIC_REFUSED, QStringLiteral("Microphone (fallback default)"));
    fallback(false, head_idx, DEFAULT_HEAD_REFUSED, QStringLiteral("Headphones (fallback default)"));

    // Only what the chosen method uses is missing: Quick Start records the output device's
    // monitor and never the second cable.
    QStringList missing;
    if (!mic_idx) missing << QStringLiteral("Microphone");
    if (!vmic_idx) missing << QStringLiteral("VB-Audio Virtual Cable");
    if (!capture_idx && audio_method::is_ab()) missing << QStringLiteral("VB-Audio Cable-B");
    if (!head_idx) missing << QStringLiteral("Headset/Speakers");
    if (!missing.isEmpty()) {
      console_log("[ERROR] Missing devices: " + missing.join(", "));
      console_log(QStringLiteral("[DEBUG] Available audio devices:"));
      auto dump = [&](const AudioDevice& d) {
        console_log("  [" + QString::number(d.index) + "] " + common::visible_text(name_of(d)) + " - IN:" +
                    QString::number(d.max_input_channels) + " OUT:" + QString::number(d.max_output_channels));
      };
      for (const AudioDevice& d : list)
        if (d.primary_host_api()) dump(d);
      if (server)
        for (const AudioDevice& d : server->devices) dump(d);
      return;
    }
    console_log(QStringLiteral("[DEVICE] All required devices found"));
    console_log("[DEVICE] Final: Mic=" + QString::number(*mic_idx) + ", Capture=" +
                (capture_idx ? QString::number(*capture_idx) : QStringLiteral("None")) +
                ", VB-Cable=" + QString::number(*vmic_idx) + ", Head=" + QString::number(*head_idx));
  } catch (const std::exception& e) {
    console_log("[ERROR] Device scan failed: " + error_text(e));
  }
}

void MainWindow::_watch_audio_devices() {
  if (_device_watch) return;
  try {
    // The watch calls on its own thread: it only posts to the window, which the watch's
    // destruction (with the window) stops before the window is gone.
    _device_watch = catalogue_of(audio_devices).watch([this] {
      QMetaObject::invokeMethod(this, [this] { _audio_devices_changed_soon(); }, Qt::QueuedConnection);
    });
  } catch (const std::exception& e) {
    console_log("[ERROR] Could not watch the audio devices: " + error_text(e));
  }
}

void MainWindow::_audio_devices_changed_soon() {
  // A device that comes brings a sink, its monitor and a source in one burst: one refresh.
  if (_device_refresh_pending) return;
  _device_refresh_pending = true;
  QTimer::singleShot(kDeviceRefreshDelayMs, this, [this] {
    _device_refresh_pending = false;
    _on_audio_devices_changed();
  });
}

void MainWindow::_on_audio_devices_changed() {
  _check_cables_on_server();
  try {
    const auto server = _server_devices();
    if (server) {
      const DevicePicks picks = _pick_devices(server->devices, server->default_input, server->default_output, true);
      _auto_mic_name = picks.mic_name;
      _auto_head_name = picks.head_name;
    }
    const ReuseReading reuse(*this, server);  // both drop-downs from this one reading
    _refresh_device_dropdown(true);
    _refresh_device_dropdown(false);
  } catch (const std::exception& e) {
    console_log("[ERROR] Could not list audio devices: " + error_text(e));
  }
  emit _audio_devices_changed();
}

std::pair<bool, bool> _scan_vb_devices(AudioDeviceCatalogue* catalogue) {
  if (!AUDIO_IO_AVAILABLE.load()) return {false, false};
  static const QStringList base_names{"VB-AUDIO VIRTUAL CABLE", "CABLE INPUT (VB-AUDIO VIRTUAL CABLE)",
                                      "CABLE OUTPUT (VB-AUDIO VIRTUAL CABLE)", "VB-AUDIO CABLE A"};
  static const QStringList ab_names{"VB-AUDIO CABLE-A",         "VB-AUDIO CABLE-B", "CABLE-A INPUT (VB-AUDIO CABLE-A)",
                                    "CABLE-B INPUT (VB-AUDIO CABLE-B)", "CABLE-A OUTPUT",   "CABLE-B OUTPUT"};
  try {
    AudioDeviceCatalogue& cat = catalogue ? *catalogue : *portaudio_device_catalogue();
    QStringList upper;
    for (const AudioDevice& d : cat.devices()) upper << name_of(d).toUpper();
    const QString all = upper.join(QStringLiteral(" | "));
    return {holds_any(all, base_names), holds_any(all, ab_names)};
  } catch (const std::exception& e) {
    common::print_line(std::string("Audio device scan failed: ") + e.what());
    return {false, false};
  }
}

void MainWindow::_show_cable_rows(bool is_ab) {
  if (dot_base) dot_base->setStyleSheet(dot_style(base_ok, 14));
  if (vb_base_lbl) vb_base_lbl->setStyleSheet(dot_style(base_ok, 11));
  if (dot_ab) {
    dot_ab->setVisible(is_ab);
    dot_ab->setStyleSheet(dot_style(ab_ok, 14));
  }
  if (vb_ab_lbl) {
    vb_ab_lbl->setVisible(is_ab);
    vb_ab_lbl->setStyleSheet(dot_style(ab_ok, 11));
  }
}

void MainWindow::_scan_vb_status() {
  _vb_names_found = _scan_vb_devices(audio_devices.get());
  base_ok = _vb_names_found.first;
  ab_ok = _vb_names_found.second;
  const bool is_ab = audio_method::is_ab();
  _show_cable_rows(is_ab);
  // The box follows without its signals: no pass-through volume change, no console line and
  // no profile save. In the loopback method the pass-through is turned on for a first start
  // and when the user switches to it, but a choice to keep it off is never overridden.
  const bool method_switched = _vb_scan_was_ab && *_vb_scan_was_ab != is_ab;
  _vb_scan_was_ab = is_ab;
  // PortAudio keeps a cable's name after its sink has gone: the sound server has the last word.
  _check_cables_on_server();
  if (!cb_passthrough || !cfg) return;
  auto set_box = [this](bool on) {
    const bool was = cb_passthrough->blockSignals(true);
    cb_passthrough->setChecked(on);
    cb_passthrough->blockSignals(was);
  };
  const common::json stored = cfg->data().value("mic_passthrough", common::json());
  if (is_ab) {
    // Without the second cable the box shows the pass-through off, but the setting stays as
    // the user left it: a cable that is only missing for now (a setup about to make it) must
    // not turn the user's microphone off for good. With the cable the box shows the setting.
    set_box(ab_ok && (stored.is_null() || common::truthy(stored)));
    return;
  }
  if (stored.is_null() || method_switched) {
    set_box(true);
    cfg->set("mic_passthrough", true);
  } else {
    set_box(common::truthy(stored));
  }
}

}  // namespace vorlix::vorlix_gui_qt
