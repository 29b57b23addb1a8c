// The one owner of the PortAudio library and of every PortAudio stream in the process.
//
// The engine terminates and re-initialises PortAudio at every shutdown, which closes every
// stream that is still open anywhere in the process. A raw PaStream* kept by someone else (a
// preview, the microphone test, a short sound) would then dangle. So every stream is opened
// through open_stream(): the Stream it returns remembers the library generation it was opened
// in, and once the library has been terminated after that, the stream is dead: stop() and
// close() do nothing, start() throws, active() is false.
//
// Locks. The library mutex serialises initialise, terminate, opening, closing and the short
// queries. Starting and stopping a stream can block inside PortAudio for good (PortAudio's
// ALSA host never returns from Pa_StartStream when the device went away between the open and
// the start), so they run outside the library mutex, one at a time per stream (a per-stream
// mutex, waited for at most op_wait()), and are counted as in flight: a terminate waits for
// them at most terminate_wait() and then goes on without them. No caller ever waits on a lock
// held across a blocking PortAudio call without a bound.
//
// Device enumeration and other library queries should run inside lock_library() so that
// they never overlap a terminate.
#pragma once

#include <portaudio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/timed_lock.h"

namespace vorlix::pa {

// A failed PortAudio call; the message is PortAudio's error text.
class Error : public std::runtime_error {
 public:
  Error(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Initialises the library unless it is initialised already; true when it is initialised
// afterwards.
bool initialize();
// The same on a thread of its own: returns as soon as that thread holds the library mutex,
// so every later use of the library (initialize() included) waits for the initialisation,
// while the caller goes on with other work. The library's probing of the sound systems
// takes a large part of a start. Initialises in the caller when no thread can be started.
void initialize_in_background();
// Terminates the library; every stream opened before becomes dead. False when the library was
// not initialised or PortAudio reported a failure (it counts as terminated either way), and
// also when the library stayed busy for terminate_wait() (an open or close holding it, or a
// start or stop still in flight): then nothing is terminated and the library stays initialised.
bool terminate();
bool initialized();
// Bumped at every terminate: a stream opened in an earlier generation is dead.
std::uint64_t generation();
// Holds the library mutex: no initialise, terminate, open, close or query runs meanwhile.
std::unique_lock<vorlix::common::TimedLock> lock_library();

// Bounds of the waits above, in seconds (tests shorten them). op_wait: how long a start, stop
// or close waits for another operation on the same stream before it throws. terminate_wait:
// how long terminate() waits for the library mutex and for starts and stops in flight.
double op_wait();
void set_op_wait(double seconds);
double terminate_wait();
void set_terminate_wait(double seconds);

// How often PortAudio flagged a stream's blocks (the callback's status flags), counted in the
// callback with one relaxed atomic increment per flag set.
struct FlagCounts {
  std::uint64_t input_underflow = 0;
  std::uint64_t input_overflow = 0;
  std::uint64_t output_underflow = 0;
  std::uint64_t output_overflow = 0;
  bool operator==(const FlagCounts&) const = default;
};

// The stream callback: input and output blocks of interleaved 32-bit floats (nullptr for a
// direction the stream does not have), the frame count, PortAudio's time info and status
// flags; returns paContinue, paComplete or paAbort. It runs on PortAudio's audio thread and
// must catch everything itself; should anything escape, the block is silenced and the stream
// goes on.
using Callback = std::function<int(const float* in, float* out, unsigned long frames,
                                   const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status)>;

enum class Latency { Low, High };

struct StreamParams {
  int input_channels = 0;              // 0: no input
  std::optional<int> input_device;     // device index; nullopt: the default input
  int output_channels = 0;             // 0: no output
  std::optional<int> output_device;    // device index; nullopt: the default output
  double sample_rate = 48000.0;
  unsigned long frames_per_buffer = 0;  // 0: PortAudio chooses
  Latency latency = Latency::Low;       // the devices' default low or high latency
  std::optional<Latency> input_latency;  // the input's own, when it differs from `latency`
  // The name the stream's audio thread takes at its first callback (at most 15 characters;
  // empty: the name stays as it is), so that a thread list tells the streams apart.
  std::string thread_name;
  // The stream's own name on the sound server (its application id, "vorlix.<identity>"), so
  // that what a session manager remembers of one stream (the device a user moved it to) is
  // never applied to another of ours; empty: the name all of the program's streams share.
  std::string identity;
  // The stream is never to leave its device: the sound server is asked not to move it. PipeWire's
  // session manager then neither carries it along with a change of the default nor to another
  // device when its own goes, and refuses a move in a mixer; PulseAudio ignores the request, and
  // the stream guard moves the stream back instead. Needs an identity.
  bool stays_on_device = false;
};

// What owners do with a stream. Tests give the engine streams of their own through it.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual void start() = 0;   // throws Error (also when the stream is dead)
  virtual void stop() = 0;    // throws Error; a dead stream: nothing
  virtual void close() = 0;   // throws Error; a dead or closed stream: nothing
  virtual bool active() const = 0;   // started and its callback still running
  virtual bool stopped() const = 0;  // not started, stopped, or dead
  // Opened in the current library generation and not closed.
  virtual bool valid() const = 0;
  // The status flags counted so far (streams that count none report zeros).
  virtual FlagCounts flag_counts() const { return {}; }
  // How many blocks the callback has run so far; nullopt for a stream that does not count
  // them. A stream can stay active while its callback no longer runs (the ALSA host's audio
  // thread can wait for good on a device the sound server took away): only this tells.
  virtual std::optional<std::uint64_t> blocks() const { return std::nullopt; }
};

// What stop_and_close() does with a stream whose stop failed: close it all the same, or leave
// it open, since a stream that may still be running waits inside the library, its lock held,
// when it is closed.
enum class AfterFailedStop { close, leave_open };

// Stops and then closes `s`, swallowing what either throws: for owners that are done with the
// stream whatever state it is in. A null stream: nothing.
void stop_and_close(const std::shared_ptr<Stream>& s, AfterFailedStop after_failed_stop = AfterFailedStop::close) noexcept;

// Opens a stream (not started). Throws Error when the library is not initialised or
// PortAudio refuses the stream. A stream of both directions is PortAudio's one duplex stream,
// which the ALSA host spins on after an underflow: an owner that records and plays opens
// open_two_way() (two_way_stream.h) instead.
std::shared_ptr<Stream> open_stream(const StreamParams& params, Callback callback);

}  // namespace vorlix::pa
