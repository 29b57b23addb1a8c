/*
 * Reads audio devices into AudioDevice records, from the live system or from lists set by hand.
 * The live catalogue has two sources: PortAudio, read under the library lock, and the sound
 * server, whose sinks and sources get stream device indices of their own. When no server answers,
 * its lists come back as nullopt rather than an error, and default names come from PortAudio. The
 * table catalogue keeps its state behind one mutex, and a failure text set there makes its device
 * reads throw.
 */
#include "host/audio_devices.h"

#include <algorithm>
#include <stdexcept>

#include "engine/streams/device_resolution.h"
#include "engine/streams/pa_stream.h"
#include "platform/system_audio.h"
#include "platform/system_audio_watch.h"
#include "platform/virtual_cables.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The program's own cables are no microphone and no headphones.
bool is_own_cable(const platform::AudioEndpoint& e) {
  namespace vc = platform::virtual_cables;
  return e.id == vc::SINK_CABLE || e.id == vc::SINK_CABLE_B || e.id == vc::SOURCE_CABLE || e.id == vc::SOURCE_CABLE_B;
}

// The record serves one direction only: a sink with 6 channels gets 0 inputs and 6 outputs. A
// channel count of 0 or less is taken as 2, and the id stands in for an empty description.
AudioDevice server_record(const platform::AudioEndpoint& e, bool input) {
  const int channels = e.channels > 0 ? e.channels : 2;
  AudioDevice d;
  d.index = pa::server_device_index(e.id, input, channels, e.friendly_name);
  d.name = e.friendly_name.empty() ? e.id : e.friendly_name;
  d.host_api_type = paALSA;
  d.max_input_channels = input ? channels : 0;
  d.max_output_channels = input ? 0 : channels;
  d.server_name = e.id;
  return d;
}

class PortAudioDevices final : public AudioDeviceCatalogue {
 public:
  std::vector<AudioDevice> devices() override {
    auto lk = pa::lock_library();
    const int n = Pa_GetDeviceCount();
    if (n < 0) throw pa::Error(Pa_GetErrorText(n), n);
    std::vector<AudioDevice> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      // A missing record fails the whole read; skipping it would leave later devices at positions
      // that differ from their indices.
      if (!info) throw pa::Error("No record for device " + std::to_string(i), paInvalidDevice);
      const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
      // The name is copied under the lock because PortAudio owns the record and frees it on
      // termination. An unknown host API becomes -1, which is not the primary one.
      out.push_back(AudioDevice{i, info->name ? std::string(info->name) : std::string(),
                                api ? static_cast<int>(api->type) : -1, info->maxInputChannels,
                                info->maxOutputChannels});
    }
    return out;
  }

  // Lists and defaults come from one call and are matched by id. A default that is an own cable or
  // a monitor source is skipped with its device, which leaves that default unset.
  std::optional<ServerDevices> server_devices() override {
    platform::DeviceLists lists;
    try {
      lists = platform::system_audio()->device_lists();
    } catch (const platform::SoundServerUnavailable&) {
      return std::nullopt;
    }
    const std::vector<platform::AudioEndpoint>& sinks = lists.playback;
    const std::vector<platform::AudioEndpoint>& sources = lists.capture;
    const std::string& default_sink = lists.default_playback;
    const std::string& default_source = lists.default_capture;
    ServerDevices out;
    for (const auto& e : sinks) {
      if (is_own_cable(e)) continue;
      out.devices.push_back(server_record(e, false));
      if (e.id == default_sink) out.default_output = out.devices.back().index;
    }
    for (const auto& e : sources) {
      if (e.is_loopback || is_own_cable(e)) continue;
      out.devices.push_back(server_record(e, true));
      if (e.id == default_source) out.default_input = out.devices.back().index;
    }
    return out;
  }

  std::optional<ServerDeviceNames> server_device_names() override {
    platform::DeviceLists lists;
    try {
      lists = platform::system_audio()->device_lists();
    } catch (const platform::SoundServerUnavailable&) {
      return std::nullopt;
    }
    ServerDeviceNames out;
    for (const auto& e : lists.playback) out.sinks.push_back(e.id);
    for (const auto& e : lists.capture)
      if (!e.is_loopback) out.sources.push_back(e.id);
    return out;
  }

  std::unique_ptr<platform::DeviceWatch> watch(std::function<void()> on_change) override {
    return platform::system_audio()->watch_devices(std::move(on_change));
  }

  std::optional<int> default_input() override { return read_default(true); }
  std::optional<int> default_output() override { return read_default(false); }

  // When the server answers, the index is not looked at: the name is that of its default device.
  // The library lock is taken only for the fallback, so it is not held while the server is asked.
  std::string default_device_name(int index, bool input) override {
    try {
      auto sys = platform::system_audio();
      return input ? sys->default_capture_device().friendly_name : sys->default_playback_device().friendly_name;
    } catch (const platform::SystemAudioError&) {
      // No sound server: the default device is an ordinary device, its name says what it is.
    }
    auto lk = pa::lock_library();
    const int n = Pa_GetDeviceCount();
    if (n < 0) throw pa::Error(Pa_GetErrorText(n), n);
    const PaDeviceInfo* info = index >= 0 && index < n ? Pa_GetDeviceInfo(index) : nullptr;
    if (!info) throw pa::Error("Invalid device", paInvalidDevice);
    return info->name ? info->name : "";
  }

 private:
  static std::optional<int> read_default(bool input) {
    auto lk = pa::lock_library();
    const int n = Pa_GetDeviceCount();
    if (n < 0) throw pa::Error(Pa_GetErrorText(n), n);
    // A negative value can mean an error as well as no device; the count check above has already
    // thrown if the library is not initialised.
    const PaDeviceIndex d = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    if (d < 0) return std::nullopt;
    return d;
  }
};

}  // namespace

std::unique_ptr<platform::DeviceWatch> AudioDeviceCatalogue::watch(std::function<void()>) { return nullptr; }

// The pointer is allocated once and never freed, so the catalogue can still be used during static
// destruction.
std::shared_ptr<AudioDeviceCatalogue> portaudio_device_catalogue() {
  static auto* one = new std::shared_ptr<AudioDeviceCatalogue>(std::make_shared<PortAudioDevices>());
  return *one;
}

// default_device_name takes an index as a position in this list, so whatever index the caller
// filled in is overwritten.
void TableAudioDevices::set_devices(std::vector<AudioDevice> list) {
  for (std::size_t i = 0; i < list.size(); ++i) list[i].index = static_cast<int>(i);
  std::lock_guard lk(mu_);
  list_ = std::move(list);
}

void TableAudioDevices::set_defaults(std::optional<int> input, std::optional<int> output) {
  std::lock_guard lk(mu_);
  in_ = input;
  out_ = output;
}

void TableAudioDevices::set_default_names(std::optional<std::string> input, std::optional<std::string> output) {
  std::lock_guard lk(mu_);
  in_name_ = std::move(input);
  out_name_ = std::move(output);
}

void TableAudioDevices::set_server_devices(std::optional<ServerDevices> server) {
  if (server) {
    // Defaults come as positions in the list and leave as the devices' indices.
    auto at = [&](std::optional<int> pos) -> std::optional<int> {
      if (!pos || *pos < 0 || *pos >= static_cast<int>(server->devices.size())) return std::nullopt;
      return server->devices[static_cast<std::size_t>(*pos)].index;
    };
    for (AudioDevice& d : server->devices) {
      if (d.server_name.empty()) d.server_name = d.name;
      // Derived from server_name, so the fallback above has to come first. A device with channels
      // both ways counts as an input, with the larger of its two counts.
      d.index = pa::server_device_index(d.server_name, d.has_input(), std::max(d.max_input_channels, d.max_output_channels),
                                        d.name);
    }
    // Has to follow the loop that assigns the indices: position 1 becomes the index of the second
    // device, and a position outside the list becomes nullopt.
    server->default_input = at(server->default_input);
    server->default_output = at(server->default_output);
  }
  std::lock_guard lk(mu_);
  server_ = std::move(server);
}

// Without a server set this gives nullopt even while a failure text is set.
std::optional<ServerDevices> TableAudioDevices::server_devices() {
  std::lock_guard lk(mu_);
  if (!server_) return std::nullopt;
  throw_if_failing(false);
  return server_;
}

void TableAudioDevices::set_server_device_names(std::optional<ServerDeviceNames> names) {
  std::lock_guard lk(mu_);
  server_names_ = std::move(names);
}

std::optional<ServerDeviceNames> TableAudioDevices::server_device_names() {
  std::lock_guard lk(mu_);
  if (!server_names_) return std::nullopt;
  throw_if_failing(false);
  return server_names_;
}

std::unique_ptr<platform::DeviceWatch> TableAudioDevices::watch(std::function<void()> on_change) {
  std::lock_guard lk(mu_);
  if (!watches_) watches_ = std::make_shared<platform::DeviceWatchList>();
  return watches_->add(std::move(on_change));
}

// The list is notified after mu_ is released, since a handler that reads this catalogue would
// otherwise lock the same mutex again. The copied pointer keeps the list alive meanwhile.
void TableAudioDevices::notify_change() {
  std::shared_ptr<platform::DeviceWatchList> list;
  {
    std::lock_guard lk(mu_);
    list = watches_;
  }
  if (list) list->notify();
}

void TableAudioDevices::set_failure(std::optional<std::string> text) {
  std::lock_guard lk(mu_);
  failure_ = std::move(text);
}

void TableAudioDevices::set_defaults_failure(std::optional<std::string> text) {
  std::lock_guard lk(mu_);
  defaults_failure_ = std::move(text);
}

int TableAudioDevices::list_reads() const {
  std::lock_guard lk(mu_);
  return reads_;
}

// The caller must hold mu_. failure_ wins when both texts are set.
void TableAudioDevices::throw_if_failing(bool defaults) const {
  if (failure_) throw std::runtime_error(*failure_);
  if (defaults && defaults_failure_) throw std::runtime_error(*defaults_failure_);
}

std::vector<AudioDevice> TableAudioDevices::devices() {
  std::lock_guard lk(mu_);
  throw_if_failing(false);
  // Only successful reads are counted, since a set failure has thrown by now.
  ++reads_;
  return list_;
}

std::optional<int> TableAudioDevices::default_input() {
  std::lock_guard lk(mu_);
  throw_if_failing(true);
  return in_;
}

std::optional<int> TableAudioDevices::default_output() {
  std::lock_guard lk(mu_);
  throw_if_failing(true);
  return out_;
}

std::string TableAudioDevices::default_device_name(int index, bool input) {
  std::lock_guard lk(mu_);
  throw_if_failing(true);
  const auto& named = input ? in_name_ : out_name_;
  // A name set by hand wins whatever the index, even one outside the list.
  if (named) return *named;
  if (index < 0 || index >= static_cast<int>(list_.size())) throw std::runtime_error("Invalid device");
  return list_[static_cast<std::size_t>(index)].name;
}

}  // namespace vorlix::vorlix_gui_qt
