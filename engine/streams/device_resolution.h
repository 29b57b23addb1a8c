// Which device a stream opens. A stream device index is either PortAudio's own device index
// or the index of a sound-server device: a sink (playback) or source (recording) of the sound
// server, known by its server name and opened through PortAudio's ALSA host by an ALSA device
// string over the server's plugin (never through a card's hw or plugin name, which the server
// holds). Server-device indices start at SERVER_DEVICE_BASE, far above any PortAudio device
// list, and stay the same for the life of the process, across PortAudio restarts and device
// rescans, while PortAudio's own indices can change at every restart.
#pragma once

#include <portaudio.h>
#include <pa_linux_alsa.h>

#include <optional>
#include <string>

#include "engine/streams/pa_stream.h"

namespace vorlix::pa {

inline constexpr int SERVER_DEVICE_BASE = 1000;

struct ServerDevice {
  std::string name;   // the sink or source name on the sound server
  bool input = false; // a source (recording); false: a sink
  int channels = 0;   // as the server reported it at the last registration (0: not known)
  std::string description;  // the name the user sees, from the last registration
};

// The stream device index of the server's source (`input`) or sink called `name`; the same
// name and direction always give the same index. `channels` and `description`, when given,
// update the device's record.
int server_device_index(const std::string& name, bool input, int channels = 0, const std::string& description = {});
// The server device behind a stream device index; nullopt for PortAudio's own indices and for
// server-device indices never handed out.
std::optional<ServerDevice> server_device(int index);

// One side of a stream as PortAudio opens it. For a server device, `params` points at `alsa`,
// which points at `device_string`: keep the object where it is until the open has returned.
struct ResolvedDevice {
  PaStreamParameters params{};
  PaAlsaStreamInfo alsa{};
  std::string device_string;
  ResolvedDevice() = default;
  ResolvedDevice(const ResolvedDevice&) = delete;
  ResolvedDevice& operator=(const ResolvedDevice&) = delete;
};

// Fills `out` for a stream's input (`input`) or output with `channels` 32-bit float channels
// on device `index` (nullopt: PortAudio's default device), with the device's default low or
// high latency. A server device takes the latencies of PortAudio's default device of that
// direction, which is the same server plugin. Throws Error ("Invalid input device" /
// "Invalid output device") for an index that names no device, also for a server device the
// server does not have now, and for a device of PortAudio's own whose ALSA PCM stands for such
// a device (asked through the system-audio layer; when the server cannot be asked, the open
// decides). The caller holds the library mutex.
void resolve_device(std::optional<int> index, bool input, int channels, Latency latency, ResolvedDevice& out);

// The name and channel counts of a stream device, as PortAudio describes its own devices;
// a server device by its description (its server name when it has none) and channel count. Throws Error for an
// index that names no device. Takes the library mutex.
struct DeviceSummary {
  std::string name;
  int max_input_channels = 0;
  int max_output_channels = 0;
};
DeviceSummary device_summary(int index);

}  // namespace vorlix::pa
