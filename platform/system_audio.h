// The system's audio devices as the sound server sees them: the default playback device,
// the playback devices and capture endpoints, switching the default playback device, and
// a loopback recorder that hears what a playback device plays.
//
// The Linux backend speaks to the sound server through libpulse (PulseAudio, or PipeWire's
// pulse server). A playback device is a sink, its friendly name the sink's description; the
// loopback endpoint of a playback device is the sink's monitor source, whose description
// contains the sink's ("Monitor of Speakers"). Every failure is a SystemAudioError whose
// message says what went wrong.
//
// Tests that must not touch a sound server install a FakeSystemAudio.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix::platform {

class SystemAudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sound server cannot be reached at all (none runs, or it does not answer).
class SoundServerUnavailable : public SystemAudioError {
 public:
  using SystemAudioError::SystemAudioError;
};

struct AudioEndpoint {
  std::string id;             // the sound server's name for it (sink or source name)
  std::string friendly_name;  // the name shown to the user (the description)
  bool is_loopback = false;   // hears what a playback device plays (a monitor source)
  int channels = 0;           // the device's channel count (0: not known)
  // A playback device: the id of its own loopback endpoint, as the server names it (empty:
  // not known).
  std::string monitor{};

  bool operator==(const AudioEndpoint&) const = default;
};

// Records one endpoint. read() blocks until one block is there and returns exactly
// block_frames() frames of channels() interleaved 32-bit floats (full scale 1.0); frames
// the server delivers beyond a block wait for the next read. A loopback recorder keeps
// wall-clock pace while nothing plays: when the server sends nothing for longer than four
// periods (an idle or suspended device), it returns zeros for the whole time that passed.
class LoopbackRecorder {
 public:
  virtual ~LoopbackRecorder() = default;
  virtual std::vector<float> read() = 0;  // throws SystemAudioError
  virtual int channels() const = 0;
  virtual int sample_rate() const = 0;
  virtual int block_frames() const = 0;
  // Stops recording; read() must not be called afterwards. Safe to call twice.
  virtual void close() = 0;
};

// One of this process's streams that the stream guard ended because the sound server moved it
// off a device that went away.
struct StreamDeviceLoss {
  bool playback = true;  // a playback stream; false: a recording stream
  std::string device;    // the server's name of the device it lost (a sink or source name)
  // It never reached that device: the server linked it to another one (`device` is the one it
  // asked for).
  bool misplaced = false;
  // Not ended: the server moved it to `moved_to` while `device` was there (a cable's stream
  // after any move, a pinned device's stream along with a change of the server's default),
  // and the guard moved it back.
  bool moved_back = false;
  std::string moved_to{};
  // Neither ended nor moved, only news worth a closer look at the capture: the server changed a
  // recording stream of ours on `device` in place (PipeWire does when it suspends the device, and
  // may hand the stream only zeros after), or (`playback`, no device) some program began to play.
  bool touched = false;

  bool operator==(const StreamDeviceLoss&) const = default;
};
using StreamDeviceLossHandler = std::function<void(const StreamDeviceLoss&)>;

// Where this process's streams for one device stand, in the sound server's own view.
struct StreamPlacement {
  enum class Kind {
    on_device,  // a stream of ours is linked to the device
    elsewhere,  // a stream of ours asked for the device and is linked to another one
    unknown,    // none of ours was seen on it or asking for it (or the server cannot tell)
  };
  Kind kind = Kind::unknown;
  std::string device;  // elsewhere: the server's name of the device it is linked to

  bool operator==(const StreamPlacement&) const = default;
};

// A watch on the server's devices, from watch_devices(). Destroying it ends the calls: none
// runs any more once the destructor has returned.
class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
};
using DeviceChangeHandler = std::function<void()>;

// The playback devices, the capture endpoints and the default devices' ids (empty: none), read
// together.
struct DeviceLists {
  std::vector<AudioEndpoint> playback;
  std::vector<AudioEndpoint> capture;
  std::string default_playback;
  std::string default_capture;
};

class SystemAudio {
 public:
  virtual ~SystemAudio() = default;
  // The default playback device.
  virtual AudioEndpoint default_playback_device() = 0;
  // The default recording device; backends without one throw SystemAudioError.
  virtual AudioEndpoint default_capture_device();
  // Playback devices in the server's order.
  virtual std::vector<AudioEndpoint> playback_devices() = 0;
  // Capture endpoints, the loopback endpoints of the playback devices among them, in the
  // server's order.
  virtual std::vector<AudioEndpoint> capture_endpoints() = 0;
  // All of the above in one reading (the sound server: one connection). A missing default
  // device leaves its id empty; a failure to read the lists throws as they do.
  virtual DeviceLists device_lists();
  // Makes the playback device with this id the default.
  virtual void set_default_playback_device(const std::string& id) = 0;
  // Opens a recorder on a capture endpoint (normally a loopback endpoint).
  virtual std::unique_ptr<LoopbackRecorder> open_loopback_recorder(const AudioEndpoint& endpoint,
                                                                   int sample_rate, int channels,
                                                                   int block_frames) = 0;
  // Keeps this process's playback and recording streams on the devices they were opened on.
  // When a device goes away the sound server moves its streams to its default device; the
  // guard ends each of ours there at once instead (its owner sees the stream fail, as where
  // streams are not moved) and reports it to `handler` on the guard's own thread. A stream
  // on a cable that is moved anywhere else while the cable is there is moved back at once
  // (ended, when the move back fails); so is a stream on a pinned device (pin_stream_devices)
  // that the server moves to its new default device as its default changes. Any other move
  // made while the device is still there (the user's, in the desktop's mixer) stays. One move
  // is undone once and reported once, however many events the server sends for it; a stream
  // moved away three times within a moment is ended instead. A recording stream of ours that
  // the server changes in place, and any new playback stream on the server, are reported as
  // `touched` (news only). The first
  // call starts the guard, which then runs for the life of the process (connecting again when
  // the server restarts, at most once a second after the first 5 s without a server); later
  // calls only replace the handler. Throws nothing.
  virtual void guard_stream_devices(StreamDeviceLossHandler handler) = 0;
  // The devices (server names of sinks and sources) that the user's settings name for our
  // streams; replaces the earlier list. Throws nothing.
  virtual void pin_stream_devices(std::vector<std::string> devices);
  // The server's indices of this process's playback (`playback`) or recording streams now;
  // empty where the backend cannot tell. Throws SystemAudioError when the server cannot be
  // asked.
  virtual std::vector<std::uint32_t> own_streams(bool playback);
  // Where this process's playback (`playback`) or recording streams for the device named
  // `device` (its server name) are linked now. A server can link a stream to another device
  // than the one it asked for (PipeWire's pulse server links a stream for a device that is not
  // linkable yet to its default one): a stream of ours that names `device` as its target and
  // sits elsewhere is reported as such. Streams not linked yet are waited for at most
  // `wait_s`. Streams whose indices are in `older` (from own_streams before a new one was
  // opened) are left out, so that the new stream itself is judged. Backends that cannot tell
  // answer unknown. Throws SystemAudioError when the server cannot be asked.
  virtual StreamPlacement stream_placement(bool playback, const std::string& device, double wait_s,
                                           const std::vector<std::uint32_t>& older = {});
  // Calls `on_change` whenever a playback or recording device comes, goes or is renamed, or
  // the default device changes (also when the server comes back after a restart with other
  // devices). It runs on the watch's own thread and must only hand the news on; several
  // changes close together may give one call. Backends without events never call it.
  // Throws nothing.
  virtual std::unique_ptr<DeviceWatch> watch_devices(DeviceChangeHandler on_change);
  // Whether the playback device `device` (a sink's server name, or that of its loopback endpoint;
  // empty: the default playback device) is running with a stream of another program on it
  // (one a client opened, not one of this process and not one of the server's own modules).
  // Backends that cannot tell answer false. Throws SystemAudioError when the server cannot be
  // asked.
  virtual bool plays_other_streams(const std::string& device);
};

// The ALSA device string that opens the sound server's sink or source `name` (its server name,
// not its description) through the server's ALSA plugin, for PortAudio's ALSA host
// (PaAlsaStreamInfo). The PCM it names takes the device as its parameter; this call defines
// it in the process's ALSA configuration, which ALSA drops whenever it reloads its files (as
// PortAudio's terminate makes it do), so call it right before every open, under the lock that
// serialises the process's opens. Throws SystemAudioError for a name that cannot be passed
// (empty, or holding quotes, backslashes or control characters) or when ALSA's configuration
// cannot be read.
std::string sound_server_pcm(const std::string& name);

// The sound server's device that an ALSA PCM of the system's configuration stands for: one of
// the server's ALSA plugin that names its device (as the cables' PCMs do), reached directly or
// through the capture (`capture`) or playback side of an asym PCM or the slave of a plug; empty
// for every other PCM (a card's, the plugin's default device, a name not defined). Reads ALSA's
// configuration: call it under the lock that serialises the process's opens.
std::string sound_server_device_of_pcm(const std::string& pcm, bool capture);

// The process's system-audio backend: the sound server, unless a test installed another.
std::shared_ptr<SystemAudio> system_audio();

// Installs a backend for tests; nullptr restores the sound server.
void set_system_audio_for_tests(std::shared_ptr<SystemAudio> backend);

// The sound-server backend itself (each call connects afresh; `timeout_s` bounds the wait
// for the server on every query).
std::shared_ptr<SystemAudio> make_pulse_system_audio(double timeout_s = 5.0);

class DeviceWatchList;

// A test double with lists set by hand. Thread-safe.
class FakeSystemAudio : public SystemAudio {
 public:
  // What a fake recorder returns for each read: a block of frames x channels samples,
  // or throws to report a read error. Unset: zeros, paced at the block's duration.
  using BlockSource = std::function<std::vector<float>(int block_frames, int channels)>;

  void set_playback_devices(std::vector<AudioEndpoint> devices);
  void set_capture_endpoints(std::vector<AudioEndpoint> endpoints);
  void set_default_id(std::string id);
  std::string default_id() const;
  // Every query and open throws SystemAudioError with this text while it is set (as
  // SoundServerUnavailable when `unreachable`).
  void set_failure(std::optional<std::string> text, bool unreachable = false);
  void set_block_source(BlockSource source);
  // Every open of a recorder throws SystemAudioError with this text while it is set (the
  // lists still answer).
  void set_open_failure(std::optional<std::string> text);
  // Endpoint ids of the recorders opened so far, oldest first.
  std::vector<std::string> opened() const;
  // Opens of a recorder tried so far, failed ones included.
  int open_attempts() const;
  // Whether guard_stream_devices was called; report_loss hands a loss to its handler.
  bool guarding() const;
  void report_loss(const StreamDeviceLoss& loss);

  AudioEndpoint default_playback_device() override;
  std::vector<AudioEndpoint> playback_devices() override;
  std::vector<AudioEndpoint> capture_endpoints() override;
  void set_default_playback_device(const std::string& id) override;
  std::unique_ptr<LoopbackRecorder> open_loopback_recorder(const AudioEndpoint& endpoint,
                                                           int sample_rate, int channels,
                                                           int block_frames) override;
  void guard_stream_devices(StreamDeviceLossHandler handler) override;
  std::unique_ptr<DeviceWatch> watch_devices(DeviceChangeHandler on_change) override;
  // Calls every live watch's handler, as a device change on the server would.
  void notify_device_change();
  // What stream_placement answers (for any device) from now on.
  void set_placement(StreamPlacement placement);
  StreamPlacement stream_placement(bool playback, const std::string& device, double wait_s,
                                   const std::vector<std::uint32_t>& older = {}) override;
  // What plays_other_streams answers from now on.
  void set_plays_other_streams(bool plays);
  bool plays_other_streams(const std::string& device) override;
  int watch_count() const;
  // The devices last pinned.
  std::vector<std::string> pinned() const;
  void pin_stream_devices(std::vector<std::string> devices) override;

 private:
  void throw_if_failing() const;
  mutable std::mutex mu_;
  std::vector<AudioEndpoint> playback_;
  std::vector<AudioEndpoint> capture_;
  std::string default_id_;
  std::optional<std::string> failure_;
  std::optional<std::string> open_failure_;
  bool unreachable_ = false;
  BlockSource source_;
  std::vector<std::string> opened_;
  int open_attempts_ = 0;
  StreamDeviceLossHandler loss_handler_;
  bool guarding_ = false;
  std::shared_ptr<DeviceWatchList> watches_;
  StreamPlacement placement_;
  std::vector<std::string> pinned_;
  bool plays_ = false;
};

}  // namespace vorlix::platform
