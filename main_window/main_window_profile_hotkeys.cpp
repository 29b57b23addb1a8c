// The profile hotkeys after their registration: the queue from the hook's thread to the GUI
// timer, the keep-alive that registers everything again when the hook was lost, the overlay's
// toggle key, and the confirmation sound of a switch made by hotkey.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <soxr.h>
#include <sndfile.h>

#include <QTimer>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "engine/hotkeys/hotkey_config.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "overlay/overlay_window.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;
using common::json;

namespace {

// Hook callbacks put profile numbers into a queue guarded by a mutex, and a timer slot drains it,
// so a switch never runs inside the hook's callback. A second slot checks the listener's state and
// the handles held, and when the hook looks lost it removes and registers the hotkeys again. Both
// timers are started by _register_profile_hotkeys. A switch taken from the queue stops playback,
// starts the sound on a worker and then calls switch_profile. Sound files are decoded to mono
// samples at 48 kHz before they go to profile_calls.play_sound.
QString error_text() { return QString::fromStdString(common::current_exception_message()); }

}  // namespace

// Debounces each profile number on its own. A refused press does not renew the stored time: with a
// gap of 0.5, presses of one number at 10.0, 10.3 and 10.6 give accepted, refused, accepted, since
// the third is measured from 10.0.
bool MainWindow::ProfileSwitchQueue::offer(int n, double now, double gap) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto last = last_.find(n);
  if (last != last_.end() && now - last->second < gap) return false;
  last_[n] = now;
  queue_.push_back(n);
  return true;
}

// The lock covers the removal alone and is free again before the caller acts on the number, so a
// slow switch does not block offer() on the hook's thread.
std::optional<int> MainWindow::ProfileSwitchQueue::take() {
  std::lock_guard<std::mutex> lock(mu_);
  if (queue_.empty()) return std::nullopt;
  const int n = queue_.front();
  queue_.erase(queue_.begin());
  return n;
}

// Runs on each tick of profile_switch_timer and empties the queue in order. A number is taken
// before its switch runs, so one that throws is not tried again, while those behind it wait for
// the next tick.
void MainWindow::_check_profile_switch_queue() {
  if (!profile_switch_queue) return;
  // Held while a backup import runs, and done once the window shows the imported data.
  if (import_refusal()) return;
  try {
    while (const std::optional<int> n = profile_switch_queue->take()) _switch_profile_with_audio(*n);
  } catch (...) {
    console_log(QStringLiteral("[HOTKEY ERROR] Queue check failed: ") + error_text());
  }
}

void MainWindow::_hotkey_keepalive() {
  if (!engine_running.load()) return;
  try {
    if (ENGINE_AVAILABLE.load() && profile_calls.hotkey_reload_busy()) return;
    const platform::keyboard_hook::ListenerStatus status = profile_calls.listener_status();
    // Having no handles counts as a loss only if some combination could be registered. When the
    // hook refused every key name, _profile_hotkeys_possible is 0 and an empty list is normal;
    // without that test each tick would register in vain.
    const bool lost = !status.exists || !status.started || !status.thread_alive ||
                      (_profile_hotkey_handlers.empty() && _profile_hotkeys_possible > 0);
    if (!lost) return;
    try {
      console_log(QStringLiteral("[HOTKEYS] Hook lost — re-registering hotkeys"));
      if (ENGINE_AVAILABLE.load()) profile_calls.reload_hotkeys();
      _reregister_profile_hotkeys();
      console_log(QStringLiteral("[HOTKEYS] Hotkeys restored"));
    } catch (...) {
      console_log(QStringLiteral("[HOTKEYS] Re-register failed: ") + error_text());
    }
  } catch (...) {
    console_log(QStringLiteral("[HOTKEYS] Keepalive error: ") + error_text());
  }
}

void MainWindow::_on_hotkey_reset() {
  emit activity_signals->gui_call([this] { _reregister_profile_hotkeys(); });
}

// The order matters: old handles are removed first because _register_profile_hotkeys only clears
// the list, which would leave their hotkeys active with no handle to remove them by. The flag
// changes nothing but the log line.
void MainWindow::_reregister_profile_hotkeys(bool after_engine_stop) {
  try {
    for (const platform::keyboard_hook::Handle& h : _profile_hotkey_handlers) {
      // Each removal has its own try, so one stale handle does not keep the others registered.
      try {
        profile_calls.remove_hotkey(h);
      } catch (...) {
      }
    }
    _profile_hotkey_handlers.clear();
    // Blocks the calling thread for the whole wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(profile_delays.reregister_wait));
    if (ENGINE_AVAILABLE.load() && engine_running.load()) profile_calls.reload_hotkeys();
    _register_profile_hotkeys();
    _reregister_overlay_hotkey();
    console_log(after_engine_stop ? QStringLiteral("[HOTKEYS] Profile hotkeys re-registered after engine stop")
                                  : QStringLiteral("[HOTKEYS] Profile hotkeys re-registered"));
  } catch (...) {
    console_log(QStringLiteral("[HOTKEYS] Failed to re-register: ") + error_text());
  }
}

void MainWindow::_reregister_overlay_hotkey() {
  auto* overlay = qobject_cast<overlay_ui::OverlayWindow*>(overlay_window.data());
  if (!overlay) return;
  try {
    const json hotkeys = hotkey_config::load_hotkeys();
    const json key = hotkeys.contains("overlay_toggle") ? hotkeys["overlay_toggle"] : json("f6");
    // The old key's registration goes under the old key before the key is replaced.
    overlay->update_hotkey_registration(false);
    // A value that is not a string is turned into its JSON text, so a stored 5 becomes "5".
    overlay->registered_key = QString::fromStdString(key.is_string() ? key.get<std::string>() : key.dump());
    overlay->update_hotkey_registration(true);
  } catch (...) {
    console_log(QStringLiteral("[OVERLAY] Failed to re-register hotkey: ") + error_text());
  }
}

void MainWindow::_switch_profile_with_audio(int profile_num) {
  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    try {
      // A failure to stop the playback must not prevent the switch.
      profile_calls.stop_playback();
    } catch (...) {
    }
  }
  const QString file = QStringLiteral("profile_%1.mp3").arg(profile_num);
  // Pressing the active profile's key still confirms with the sound, but skips the switch and with
  // it the saving and reloading of the settings.
  if (profile_num == current_profile.load()) {
    console_log(QStringLiteral("[PROFILE] Already on Profile %1").arg(profile_num));
    _play_profile_audio(file, true);
    return;
  }
  // The settings and the engine state are read on the sound's own thread, beside the switch.
  const WorkerGate::Pass pass = profile_gate_.pass();
  common::start_thread("ProfileSound", [this, pass, file] { pass.run([&] { _play_profile_audio(file, true); }); });
  switch_profile(profile_num);
}

namespace {

// The sound as one channel of exactly floor(n * 48000 / rate) samples at 48 kHz; empty when
// the file cannot be read.
std::vector<float> load_profile_sound(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (!sf) return {};
  // The limit counts frames, not seconds: 2,880,000 frames last 60 s at 48 kHz but about 65 s at
  // 44.1 kHz. A longer file is treated as unreadable.
  constexpr sf_count_t kMaxFrames = 48000 * 60;  // a confirmation is a short sound
  std::vector<float> frames;
  if (info.channels >= 1 && info.samplerate >= 1 && info.frames >= 1 && info.frames <= kMaxFrames) {
    frames.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(sf, frames.data(), info.frames);
    // Fewer frames may arrive than the header promises, so the buffer shrinks to what was read.
    frames.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels));
  }
  sf_close(sf);
  const auto channels = static_cast<std::size_t>(std::max(info.channels, 1));
  const std::size_t n = frames.size() / channels;
  if (n == 0) return {};
  std::vector<float> mono(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
    // Channels are averaged, not added, so the mix cannot exceed the loudest channel: 0.5 and 0.1
    // give 0.3.
    mono[i] = static_cast<float>(sum / static_cast<double>(channels));
  }
  if (info.samplerate == 48000) return mono;
  // For example, 1000 samples at 44100 Hz give 1088.4, so 1088.
  const auto target = static_cast<std::size_t>(std::floor(static_cast<double>(n) * 48000.0 / info.samplerate));
  // The spare 64 samples leave the resampler room beyond the target. The buffer starts zeroed, so
  // a short result ends in silence.
  std::vector<float> out(target + 64);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  // soxr_oneshot returns a null pointer on success, so a non-null result means failure.
  if (soxr_oneshot(info.samplerate, 48000.0, 1, mono.data(), n, nullptr, out.data(), out.size(), &done, &io, &q,
                   nullptr))
    return {};
  out.resize(target, 0.0f);  // cut or padded to the exact length
  return out;
}

}  // namespace

std::vector<float> MainWindow::_decode_profile_sound(const fs::path& path) { return load_profile_sound(path); }

void MainWindow::_play_profile_audio(const QString& filename, bool respect_setting) {
  // A setting that was never stored counts as on.
  if (respect_setting && !common::truthy(cfg->get("profile_switch_sound", true))) return;
  std::optional<int> device;
  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    try {
      device = profile_calls.head_out_idx();
    } catch (...) {
      device.reset();
    }
  }
  const fs::path dir = profile_sounds_dir.empty()
                           ? fs::path(resource_path(QStringLiteral("audio/profile_sounds")).toStdString())
                           : profile_sounds_dir;
  const fs::path path = dir / filename.toStdString();
  // The callable is copied so that the thread needs nothing from the window.
  const auto play = profile_calls.play_sound;
  common::start_thread("ProfileAudio", [path, device, play] {
    try {
      std::error_code ec;
      if (!fs::exists(path, ec)) return;
      std::vector<float> samples = load_profile_sound(path);
      if (samples.empty()) return;
      play(std::move(samples), device);
    } catch (...) {
    }
  });
  console_log(QStringLiteral("[PROFILE] Playing confirmation audio: ") + filename);
}

}  // namespace vorlix::vorlix_gui_qt
