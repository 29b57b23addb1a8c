// The audio device list as the device scan and the cable check read it: one record per
// PortAudio device (its global index, name, host API type and channel counts) and the
// default devices. The PortAudio backend reads the live library; the table backend holds a
// list set by hand, for tests and benchmarks.
#pragma once

#include <portaudio.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::vorlix_gui_qt {

struct AudioDevice {
  int index = 0;            // PortAudio's global device index
  std::string name;         // as the system reports it; may be empty or not UTF-8
  int host_api_type = paALSA;  // PaHostApiTypeId of the device's host API
  int max_input_channels = 0;
  int max_output_channels = 0;

  // The host API the program opens its endpoints on (ALSA on Linux).
  bool primary_host_api() const { return host_api_type == paALSA; }
  bool has_input() const { return max_input_channels > 0; }
  bool has_output() const { return max_output_channels > 0; }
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

  std::vector<AudioDevice> devices() override;
  std::optional<int> default_input() override;
  std::optional<int> default_output() override;
  std::string default_device_name(int index, bool input) override;

 private:
  void throw_if_failing(bool defaults) const;
  mutable std::mutex mu_;
  std::vector<AudioDevice> list_;
  std::optional<int> in_, out_;
  std::optional<std::string> in_name_, out_name_;
  std::optional<std::string> failure_, defaults_failure_;
  int reads_ = 0;
};

}  // namespace vorlix::vorlix_gui_qt
