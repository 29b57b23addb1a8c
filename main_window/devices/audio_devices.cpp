/*
 * Supplies device lists and default devices from two interchangeable sources. The PortAudio one
 * queries the library afresh under its lock at every call and turns error codes into exceptions.
 * The table one answers from fields guarded by a mutex, and checks its preset failures before
 * giving any answer.
 */
#include "main_window/devices/audio_devices.h"

#include <stdexcept>

#include "engine/streams/pa_stream.h"
#include "platform/system_audio.h"

namespace vorlix::vorlix_gui_qt {

namespace {

class PortAudioDevices final : public AudioDeviceCatalogue {
 public:
  std::vector<AudioDevice> devices() override {
    auto lk = pa::lock_library();
    const int n = Pa_GetDeviceCount();
    // A negative count is a PortAudio error code, so it must be caught before the cast to size_t
    // in reserve turns it into a huge number.
    if (n < 0) throw pa::Error(Pa_GetErrorText(n), n);
    std::vector<AudioDevice> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info) throw pa::Error("No record for device " + std::to_string(i), paInvalidDevice);
      // hostApi is a position in PortAudio's list of host APIs, not a type id, so the type has to
      // be looked up; -1 stands for an unknown one and never equals paALSA.
      const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
      out.push_back(AudioDevice{i, info->name ? std::string(info->name) : std::string(),
                                api ? static_cast<int>(api->type) : -1, info->maxInputChannels,
                                info->maxOutputChannels});
    }
    return out;
  }

  std::optional<int> default_input() override { return read_default(true); }
  std::optional<int> default_output() override { return read_default(false); }

  // Asks the sound server first, and in that case `index` plays no part. Only a SystemAudioError
  // leads to the PortAudio lookup; other exceptions reach the caller.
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
    // The range check covers a stale index too: with 4 devices, 4 and -1 both end in the "Invalid
    // device" error.
    const PaDeviceInfo* info = index >= 0 && index < n ? Pa_GetDeviceInfo(index) : nullptr;
    if (!info) throw pa::Error("Invalid device", paInvalidDevice);
    return info->name ? info->name : "";
  }

 private:
  static std::optional<int> read_default(bool input) {
    auto lk = pa::lock_library();
    const int n = Pa_GetDeviceCount();
    if (n < 0) throw pa::Error(Pa_GetErrorText(n), n);
    const PaDeviceIndex d = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    // PortAudio reports no default device as a negative index. The count check above has already
    // thrown for a library that is not initialised, so that case is not mistaken for a missing
    // default.
    if (d < 0) return std::nullopt;
    return d;
  }
};

}  // namespace

std::shared_ptr<AudioDeviceCatalogue> portaudio_device_catalogue() {
  // The shared pointer is allocated once and never deleted, so the catalogue stays usable while
  // other statics are destroyed at exit.
  static auto* one = new std::shared_ptr<AudioDeviceCatalogue>(std::make_shared<PortAudioDevices>());
  return *one;
}

void TableAudioDevices::set_devices(std::vector<AudioDevice> list) {
  // Indexes given by the caller are overwritten: records numbered 5 and 9 become 0 and 1. The list
  // is still local here, so no lock is needed yet.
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

// The caller must hold mu_; locking it again here would deadlock, as std::mutex is not recursive.
// The general failure takes precedence over the one for defaults.
void TableAudioDevices::throw_if_failing(bool defaults) const {
  if (failure_) throw std::runtime_error(*failure_);
  if (defaults && defaults_failure_) throw std::runtime_error(*defaults_failure_);
}

std::vector<AudioDevice> TableAudioDevices::devices() {
  std::lock_guard lk(mu_);
  throw_if_failing(false);
  // Counted after the failure check, so list_reads() tells successful list reads only; reads of
  // defaults do not count.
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
  // A preset name wins before the index is looked at, so even an index outside the list gets it.
  if (named) return *named;
  if (index < 0 || index >= static_cast<int>(list_.size())) throw std::runtime_error("Invalid device");
  return list_[static_cast<std::size_t>(index)].name;
}

}  // namespace vorlix::vorlix_gui_qt
