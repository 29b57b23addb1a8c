// The audio engine: one engine per process, held in module state. The main window loads it
// once, then for each engine run reads the settings (load_record_length), starts it
// (init_engine), registers its callbacks, and stops it (shutdown_engine). The engine never
// touches the user interface.
//
// This header holds the operations of the engine frame; each other area of the engine keeps
// its public operations in its own header, included at the end of this one.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/threads.h"
#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// Loading the engine failed: no data folder can be derived, a folder cannot be created, or
// the crash log cannot be opened.
class EngineLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads the engine once per process: initialises PortAudio, derives and creates the data
// folder and its logs folder, opens engine_crash.log (and points the fatal-fault report at
// it), installs the handler that writes an error escaping any background thread to the crash
// log, and registers shutdown_engine to run at process exit. Later calls do nothing. Every
// operation below loads the engine first when needed. Throws EngineLoadError.
void load_engine();

// What a start achieved.
struct StartResult {
  enum class Outcome {
    DualStream,   // capture, microphone pass-through and headphones run
    CaptureOnly,  // capture and headphones run, no pass-through (pass-through off or unavailable)
    Failed,       // the engine does not run; `message` says why
  };
  Outcome outcome = Outcome::Failed;
  std::string message;  // empty unless Failed
  bool running() const { return outcome != Outcome::Failed; }
};

// Starts the engine on the given PortAudio devices (the capture device defaults to the
// microphone). Whatever a failed start created stays until shutdown_engine. An error in the
// capture-only start, or one that escapes a step, is thrown to the caller after what ran so
// far (the engine then does not run either). Called on an engine that runs, it shuts the
// earlier run down first.
StartResult init_engine(std::optional<int> vmic_idx, std::optional<int> head_idx, std::optional<int> mic_idx,
                        std::optional<int> capture_idx = std::nullopt);

// Stops the engine: hotkeys, monitors, the loopback thread, the streams, the one-shot
// playback, and re-initialises PortAudio. Safe at any time, any number of times.
void shutdown_engine();

// Waits until `stop_flag` is set (or a console interrupt arrives), then shuts the engine down.
void main_with_stop_flag(common::Event& stop_flag);

// Engine callbacks: each setter replaces the stored callable; an empty function removes it.
// They run on the engine's or keyboard hook's threads and must hand user-interface work to
// the GUI thread themselves.
using SlotCallback = std::function<void(int slot)>;
using PlaybackCallback = std::function<void(int slot, const std::string& effect)>;
using LocalPlaybackCallback = std::function<void(int slot, const std::string& label)>;
using StopPlaybackCallback = std::function<void()>;
using PauseResumeCallback =
    std::function<void(std::optional<int> slot, const std::string& state, const std::string& effect)>;
using LogCallback = std::function<void(const std::string& line)>;
using ProfileSwitchCallback = std::function<void(int profile)>;

void set_capture_callback(SlotCallback callback);
void set_playback_callback(PlaybackCallback callback);
void set_local_playback_callback(LocalPlaybackCallback callback);
void set_stop_playback_callback(StopPlaybackCallback callback);
void set_pause_resume_callback(PauseResumeCallback callback);
void set_log_callback(LogCallback callback);
void set_save_favorite_callback(SlotCallback callback);
void set_profile_switch_callback(ProfileSwitchCallback callback);

bool get_capture_notification();
void set_capture_notification(bool enabled);
bool get_capture_self_audio();
void set_capture_self_audio(bool enabled);
double get_passthrough_volume();

// What the stream health monitor found at its last check: the cable's stream (the chat's
// microphone) or the capture stream dead and not yet back; `microphone_away`: the cable's
// stream runs (or is meant to) without the microphone's, whose device is missing or cannot be
// opened, so the chat hears the clips but not the user. All false while the engine is off
// and with the pass-through off. Cheap to read from any thread.
struct StreamHealth {
  bool cable_down = false;
  bool capture_down = false;
  bool microphone_away = false;
  bool operator==(const StreamHealth&) const = default;
};
StreamHealth stream_health();
// Stores `volume` limited to 0.0 ... 2.0 (not a number: 2.0) as the live pass-through gain.
void set_passthrough_volume(double volume);
// The pass-through turned on while the engine runs: a run that has no stream to the cable
// (started with the pass-through off, or its cable away) gets one built by the stream monitor.
void turn_passthrough_on();

// The headphone device of the latest start (init_engine's head_idx); nullopt before the
// first start. Stopping the engine keeps it. Any thread may read it.
std::optional<int> head_out_idx();

// Reads the engine's settings from config.json, the capture method and active_profile.txt,
// and creates the active profile's slot folder. Only a failure to create that folder is
// thrown.
void load_record_length();
// The same reading while the engine runs (the slot folder is created first).
void reload_config();

}  // namespace vorlix::vorlix_engine_embeddable

// Public operations of the other engine areas.
#include "engine/capture/capture.h"
#include "engine/slots/slots.h"
#include "engine/playback/playback.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/effects/effects.h"
#include "engine/effects/fx_play.h"
#include "engine/beatloom/beatloom.h"
#include "engine/audio_decode.h"
#include "engine/audio_device_restore.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/audio_method.h"
