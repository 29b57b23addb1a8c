#include "engine/streams/device_resolution.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/system_audio.h"

namespace vorlix::pa {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<ServerDevice> devices;                  // by index - SERVER_DEVICE_BASE
  std::map<std::pair<std::string, bool>, int> index;  // (name, input) to index
};

Registry& registry() {
  static auto* r = new Registry;  // never destroyed: streams may open during static destruction
  return *r;
}

[[noreturn]] void invalid(bool input) {
  throw Error(input ? "Invalid input device" : "Invalid output device", paInvalidDevice);
}

// Used when PortAudio has no default device to take a server device's latencies from.
constexpr double FALLBACK_LOW_LATENCY = 0.010;
constexpr double FALLBACK_HIGH_LATENCY = 0.100;

double latency_of(const PaDeviceInfo* info, bool input, Latency latency) {
  const bool high = latency == Latency::High;
  if (!info) return high ? FALLBACK_HIGH_LATENCY : FALLBACK_LOW_LATENCY;
  if (input) return high ? info->defaultHighInputLatency : info->defaultLowInputLatency;
  return high ? info->defaultHighOutputLatency : info->defaultLowOutputLatency;
}

// Whether the server has the device. A server that links a stream asking for a missing device
// to its default one (PipeWire's pulse server does, where PulseAudio refuses the stream) would
// let the open succeed and the stream play on another device, so the server is asked first;
// when it cannot be asked, the open decides.
bool server_has(const ServerDevice& d) {
  try {
    auto sys = platform::system_audio();
    const auto list = d.input ? sys->capture_endpoints() : sys->playback_devices();
    return std::any_of(list.begin(), list.end(), [&](const platform::AudioEndpoint& e) { return e.id == d.name; });
  } catch (const platform::SystemAudioError&) {
    return true;
  }
}

// Whether a device of PortAudio's own may be opened now. One that stands for a server device
// (an ALSA PCM of the server's plugin that names it, as the cables' PCMs do) is opened only
// while the server has that device: PipeWire would link the stream to its default device
// instead, and PortAudio's ALSA host, which reports a failed open through one flag that all
// its streams' threads write, can take a failed open for a successful one and fault. A
// recording may name a sink, whose monitor it gets.
bool own_device_there(const PaDeviceInfo& info, bool input) {
  if (!info.name) return true;
  const std::string server = platform::sound_server_device_of_pcm(info.name, input);
  if (server.empty()) return true;
  return server_has(ServerDevice{server, input}) || (input && server_has(ServerDevice{server, false}));
}

}  // namespace

int server_device_index(const std::string& name, bool input, int channels, const std::string& description) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lk(r.mu);
  auto it = r.index.find({name, input});
  if (it != r.index.end()) {
    ServerDevice& d = r.devices[static_cast<std::size_t>(it->second - SERVER_DEVICE_BASE)];
    if (channels > 0) d.channels = channels;
    if (!description.empty()) d.description = description;
    return it->second;
  }
  const int index = SERVER_DEVICE_BASE + static_cast<int>(r.devices.size());
  r.devices.push_back(ServerDevice{name, input, channels, description});
  r.index[{name, input}] = index;
  return index;
}

std::optional<ServerDevice> server_device(int index) {
  if (index < SERVER_DEVICE_BASE) return std::nullopt;
  Registry& r = registry();
  std::lock_guard<std::mutex> lk(r.mu);
  const auto at = static_cast<std::size_t>(index - SERVER_DEVICE_BASE);
  if (at >= r.devices.size()) return std::nullopt;
  return r.devices[at];
}

void resolve_device(std::optional<int> index, bool input, int channels, Latency latency, ResolvedDevice& out) {
  out.params = PaStreamParameters{};
  out.params.channelCount = channels;
  out.params.sampleFormat = paFloat32;
  if (index && *index >= SERVER_DEVICE_BASE) {
    const auto dev = server_device(*index);
    if (!dev || dev->input != input || !server_has(*dev)) invalid(input);
    try {
      out.device_string = platform::sound_server_pcm(dev->name);
    } catch (const platform::SystemAudioError& e) {
      throw Error(e.what(), paInvalidDevice);
    }
    PaAlsa_InitializeStreamInfo(&out.alsa);
    out.alsa.deviceString = out.device_string.c_str();
    out.params.device = paUseHostApiSpecificDeviceSpecification;
    out.params.hostApiSpecificStreamInfo = &out.alsa;
    const PaDeviceIndex def = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = def >= 0 ? Pa_GetDeviceInfo(def) : nullptr;
    out.params.suggestedLatency = latency_of(info, input, latency);
    return;
  }
  const PaDeviceIndex device = index ? *index : (input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice());
  if (device == paNoDevice || device < 0 || device >= Pa_GetDeviceCount()) invalid(input);
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (!info || !own_device_there(*info, input)) invalid(input);
  out.params.device = device;
  out.params.suggestedLatency = latency_of(info, input, latency);
}

DeviceSummary device_summary(int index) {
  if (index >= SERVER_DEVICE_BASE) {
    const auto dev = server_device(index);
    if (!dev) throw Error(Pa_GetErrorText(paInvalidDevice), paInvalidDevice);
    const int channels = dev->channels > 0 ? dev->channels : 2;
    return DeviceSummary{dev->description.empty() ? dev->name : dev->description, dev->input ? channels : 0,
                         dev->input ? 0 : channels};
  }
  auto lk = lock_library();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) throw Error(Pa_GetErrorText(count), count);
  const PaDeviceInfo* info = index >= 0 && index < count ? Pa_GetDeviceInfo(index) : nullptr;
  if (!info) throw Error(Pa_GetErrorText(paInvalidDevice), paInvalidDevice);
  return DeviceSummary{info->name ? info->name : "", info->maxInputChannels, info->maxOutputChannels};
}

}  // namespace vorlix::pa
