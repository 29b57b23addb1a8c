// The driver setup's reconnect on Linux, in place of the restart that activates a cable
// driver elsewhere: the engine stopped, PortAudio started afresh so that it reads the new
// ALSA names, the devices rescanned and the engine started again if it ran. The engine's
// start and stop and the device rescan belong to the main window; it hands them in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual_cables.h"

namespace vorlix::vb_audio_setup_dialog {

struct EngineControl {
  std::function<bool()> running;
  std::function<void()> stop;
  std::function<void()> rescan;
  // Starts the engine; gives the reason when it did not start.
  std::function<std::optional<std::string>()> start;
};

// The names of every device PortAudio lists now; throws when the list cannot be read.
std::vector<std::string> portaudio_device_names();

// A reconnect through the process's PortAudio library and these engine controls. Without
// `running` the engine module is shut down before the library restarts and not started again.
std::shared_ptr<platform::virtual_cables::AudioReconnect> make_portaudio_reconnect(EngineControl engine);

}  // namespace vorlix::vb_audio_setup_dialog
