// The audio device lists as the device scan and the cable check read them: one record per
// PortAudio device (its global index, name, host API type and channel counts) and the
// default devices; and the sound server's own devices, the ones the user's volume control
// shows (sinks and sources by their descriptions, as stream devices of their own). The
// PortAudio backend reads the live library and the sound server; the table backend holds
// lists set by hand, for tests and benchmarks.
#pragma once

#include <portaudio.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::platform {
class DeviceWatch;
class DeviceWatchList;
}

namespace vorlix::vorlix_gui_qt {

struct AudioDevice {
  int index = 0;            // PortAudio's global device index
  std::string name;         // as the system reports it; may be empty or not UTF-8
  int host_api_type = paALSA;  // PaHostApiTypeId of the device's host API
  int max_input_channels = 0;
  int max_output_channels = 0;
  std::string server_name{};  // a sound-server device: its sink or source name; else empty

  // The host API the program opens its endpoints on (ALSA on Linux).
  bool primary_host_api() const { return host_api_type == paALSA; }
  bool has_input() const { return max_input_channels > 0; }
  bool has_output() const { return max_output_channels > 0; }
};

// The sound server's devices: its sinks (output) and sources (input) in the server's order,
// monitors and the program's own cables left out, each named by its description, with a
// stream device index of its own (engine/streams/device_resolution.h); and which of them are
// the server's default devices.
struct ServerDevices {
  std::vector<AudioDevice> devices;
  std::optional<int> default_input, default_output;
};

struct ServerDeviceNames {
  std::vector<std::string> sinks, sources;
};

class AudioDeviceCatalogue {
 public:
  virtual ~AudioDeviceCatalogue() = default;
  // Every device in index order. Throws std::runtime_error when the list cannot be read.
  virtual std::vector<AudioDevice> devices() = 0;
  // The default devices, nothing when there is none. Throw when they cannot be read.
  virtual std::optional<int> default_input() = 0;
  virtual std::optional<int> default_output() = 0;
  // The name that tells what the default device at `index` is. PortAudio's default devices
  // on Linux are the sound server's "default" PCM, whose own name says nothing; this is the
  // description of the server's default source or sink then. Throws on failure.
  virtual std::string default_device_name(int index, bool input) = 0;
  // The sound server's devices; nullopt when no sound server answers (the device lists are
  // PortAudio's then). Throws std::runtime_error when a server answers but the lists cannot
  // be read.
  virtual std::optional<ServerDevices> server_devices() { return std::nullopt; }
  // The server's own names of its sinks and sources (not their descriptions), the program's
  // cables among them, monitors left out; nullopt when no sound server answers. Throws
  // std::runtime_error when a server answers but its lists cannot be read.
  virtual std::optional<ServerDeviceNames> server_device_names() { return std::nullopt; }
  // Calls `on_change` (on some other thread) when the server's devices or defaults change;
  // destroying the watch ends the calls. Null when there is nothing to watch.
  virtual std::unique_ptr<platform::DeviceWatch> watch(std::function<void()> on_change);
};

// The live PortAudio library; every read holds the library lock, so it never overlaps the
// engine's re-initialisation.
std::shared_ptr<AudioDeviceCatalogue> portaudio_device_catalogue();

// A list set by hand. Thread-safe.
class TableAudioDevices : public AudioDeviceCatalogue {
 public:
  // Devices get their index from their position.
  void set_devices(std::vector<AudioDevice> list);
  void set_defaults(std::optional<int> input, std::optional<int> output);
  // The default device names; unset, the device's own name is used.
  void set_default_names(std::optional<std::string> input, std::optional<std::string> output);
  // Every read throws std::runtime_error with this text while it is set.
  void set_failure(std::optional<std::string> text);
  // Only the default devices fail to read while set.
  void set_defaults_failure(std::optional<std::string> text);
  int list_reads() const;
  // The sound server's devices (nullopt: no server, the default). Each device gets a
  // stream device index of the server's kind for its server name (its name when none is
  // given); the defaults are given as positions in the list.
  void set_server_devices(std::optional<ServerDevices> server);
  // What server_device_names() gives (nullopt: no server, the default).
  void set_server_device_names(std::optional<ServerDeviceNames> names);
  // Calls the handlers of the live watches, as a change on the server would.
  void notify_change();

  std::vector<AudioDevice> devices() override;
  std::optional<int> default_input() override;
  std::optional<int> default_output() override;
  std::string default_device_name(int index, bool input) override;
  std::optional<ServerDevices> server_devices() override;
  std::optional<ServerDeviceNames> server_device_names() override;
  std::unique_ptr<platform::DeviceWatch> watch(std::function<void()> on_change) override;

 private:
  void throw_if_failing(bool defaults) const;
  mutable std::mutex mu_;
  std::vector<AudioDevice> list_;
  std::optional<int> in_, out_;
  std::optional<std::string> in_name_, out_name_;
  std::optional<std::string> failure_, defaults_failure_;
  int reads_ = 0;
  std::optional<ServerDevices> server_;
  std::optional<ServerDeviceNames> server_names_;
  std::shared_ptr<platform::DeviceWatchList> watches_;
};

}  // namespace vorlix::vorlix_gui_qt
