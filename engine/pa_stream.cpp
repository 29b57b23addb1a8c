/*
 * Runs PortAudio streams behind the Stream interface, with one mutex around the library's state
 * and every control call on a stream. initialize() has to succeed before open_stream(), which
 * returns a stream that is open but not yet running. Each stream remembers the library generation
 * it was opened in, and terminate() moves that number on, so older streams count as closed without
 * their handles being touched. Audio callbacks run outside the mutex.
 */
#include "engine/pa_stream.h"

#include <cstring>

namespace vorlix::pa {

namespace {

struct Library {
  std::mutex mu;
  bool initialized = false;
  // Starts above the 0 that an unopened stream holds, so the two never match.
  std::uint64_t generation = 1;
};

Library& lib() {
  static auto* l = new Library;  // never destroyed: streams may outlive static destruction
  return *l;
}

[[noreturn]] void raise(PaError err, const char* what) {
  throw Error(std::string(what) + ": " + Pa_GetErrorText(err), err);
}

class PortAudioStream final : public Stream {
 public:
  PortAudioStream(Callback cb, int out_channels) : callback_(std::move(cb)), out_channels_(out_channels) {}

  // close() can throw, and an exception leaving a destructor would end the process. It also takes
  // the library mutex, so the last reference must not be dropped by a thread that holds
  // lock_library().
  ~PortAudioStream() override {
    try {
      close();
    } catch (...) {
    }
  }

  void open(const StreamParams& p) {
    auto lk = lock_library();
    Library& l = lib();
    if (!l.initialized) throw Error("PortAudio not initialized", paNotInitialized);
    PaStreamParameters in{}, out{};
    PaStreamParameters* inp = nullptr;
    PaStreamParameters* outp = nullptr;
    if (p.input_channels > 0) {
      in.device = p.input_device ? *p.input_device : Pa_GetDefaultInputDevice();
      if (in.device == paNoDevice || in.device < 0 || in.device >= Pa_GetDeviceCount())
        throw Error("Invalid input device", paInvalidDevice);
      const PaDeviceInfo* info = Pa_GetDeviceInfo(in.device);
      if (!info) throw Error("Invalid input device", paInvalidDevice);
      in.channelCount = p.input_channels;
      in.sampleFormat = paFloat32;
      in.suggestedLatency = p.latency == Latency::High ? info->defaultHighInputLatency : info->defaultLowInputLatency;
      inp = &in;
    }
    if (p.output_channels > 0) {
      out.device = p.output_device ? *p.output_device : Pa_GetDefaultOutputDevice();
      if (out.device == paNoDevice || out.device < 0 || out.device >= Pa_GetDeviceCount())
        throw Error("Invalid output device", paInvalidDevice);
      const PaDeviceInfo* info = Pa_GetDeviceInfo(out.device);
      if (!info) throw Error("Invalid output device", paInvalidDevice);
      out.channelCount = p.output_channels;
      out.sampleFormat = paFloat32;
      out.suggestedLatency =
          p.latency == Latency::High ? info->defaultHighOutputLatency : info->defaultLowOutputLatency;
      outp = &out;
    }
    // PortAudio keeps this raw pointer for its callbacks, so the object must stay at one address
    // until the handle is closed. A null inp or outp makes the stream one-way.
    PaError err = Pa_OpenStream(&handle_, inp, outp, p.sample_rate, p.frames_per_buffer, paNoFlag,
                                &PortAudioStream::trampoline, this);
    if (err != paNoError) {
      handle_ = nullptr;
      raise(err, "Error opening stream");
    }
    generation_ = l.generation;
  }

  void start() override {
    auto lk = lock_library();
    if (!live()) throw Error("Stream is not open", paBadStreamPtr);
    if (Pa_IsStreamActive(handle_) == 1) return;
    PaError err = Pa_StartStream(handle_);
    // A stream whose callback returned paComplete is inactive but not stopped: it ends up here
    // without running again, so call stop() before start() to replay it.
    if (err == paStreamIsNotStopped) return;
    if (err != paNoError) raise(err, "Error starting stream");
  }

  void stop() override {
    auto lk = lock_library();
    if (!live()) return;
    // Waits for the audio callback to finish while holding the mutex, so a callback that calls a
    // locking function here can deadlock.
    PaError err = Pa_StopStream(handle_);
    if (err != paNoError && err != paStreamIsStopped) raise(err, "Error stopping stream");
  }

  void close() override {
    auto lk = lock_library();
    if (!live()) {
      handle_ = nullptr;  // closed by a terminate, or closed before
      return;
    }
    PaStream* h = handle_;
    // Cleared before the call, so a failed close is not tried again on the same handle.
    handle_ = nullptr;
    PaError err = Pa_CloseStream(h);
    if (err != paNoError) raise(err, "Error closing stream");
  }

  bool active() const override {
    auto lk = lock_library();
    return live() && Pa_IsStreamActive(handle_) == 1;
  }

  bool stopped() const override {
    auto lk = lock_library();
    // Not the opposite of active(): after paComplete both are false until stop().
    return !live() || Pa_IsStreamStopped(handle_) == 1;
  }

  bool valid() const override {
    auto lk = lock_library();
    return live();
  }

 private:
  // Caller holds the library mutex.
  bool live() const { return handle_ != nullptr && lib().initialized && generation_ == lib().generation; }

  static int trampoline(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags status, void* user) {
    auto* self = static_cast<PortAudioStream*>(user);
    try {
      return self->callback_(static_cast<const float*>(in), static_cast<float*>(out), frames, time, status);
    } catch (...) {
      // No exception may cross PortAudio's C frames, so the block becomes silence: 128 frames of
      // one channel clear 512 bytes. An input-only stream has no output buffer.
      if (out) std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned long>(self->out_channels_));
      return paContinue;
    }
  }

  const Callback callback_;
  const int out_channels_;
  PaStream* handle_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace

// The mutex is not recursive: a caller holding this lock must not call the other functions here
// that take it.
std::unique_lock<std::mutex> lock_library() { return std::unique_lock<std::mutex>(lib().mu); }

bool initialize() {
  auto lk = lock_library();
  Library& l = lib();
  // Calls are not counted, so a single terminate() ends the library however often this ran.
  if (l.initialized) return true;
  if (Pa_Initialize() != paNoError) return false;
  l.initialized = true;
  return true;
}

bool terminate() {
  auto lk = lock_library();
  Library& l = lib();
  if (!l.initialized) return false;
  l.initialized = false;
  // A stream opened in generation 1 stays dead after a terminate and a new initialize, since the
  // library is then at 2; its old handle, already closed by Pa_Terminate, is never used again.
  ++l.generation;
  return Pa_Terminate() == paNoError;
}

bool initialized() {
  auto lk = lock_library();
  return lib().initialized;
}

std::uint64_t generation() {
  auto lk = lock_library();
  return lib().generation;
}

std::shared_ptr<Stream> open_stream(const StreamParams& params, Callback callback) {
  auto s = std::make_shared<PortAudioStream>(std::move(callback), params.output_channels);
  // If this throws, the stream is destroyed with a null handle and closes nothing.
  s->open(params);
  return s;
}

}  // namespace vorlix::pa
