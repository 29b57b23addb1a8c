#include "engine/streams/pa_stream.h"
#include "engine/streams/device_resolution.h"
#include "platform/process_start.h"
#include "common/print_line.h"
#include "common/qt_text.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::pa {

namespace {

using Clock = std::chrono::steady_clock;

struct Library {
  vorlix::common::TimedLock mu;
  std::condition_variable_any idle;  // notified whenever a start or stop in flight ends
  bool initialized = false;
  bool terminating = false;  // a terminate waits for the operations in flight
  std::uint64_t generation = 1;
  int in_flight = 0;  // starts and stops running outside the mutex
  std::atomic<double> op_wait{2.0};
  std::atomic<double> terminate_wait{2.0};
};

Library& lib() {
  static auto* l = new Library;  // never destroyed: streams may outlive static destruction
  return *l;
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s > 0 ? s : 0));
}

// ---------------------------------------------------------------------------------------------
// Other sound systems' messages
//
// Initialising PortAudio probes every ALSA device and the JACK server. On a desktop with a
// sound server neither answers for most of them, and both libraries print each refusal to
// standard error ("capture slave is not defined", "Cannot connect to server socket"), burying
// our own lines. While the library is being initialised, their messages are kept instead and
// printed only when the initialisation fails (then they tell why). Outside it, ALSA's
// messages (a stream of ours in trouble) and JACK's are printed as the libraries would, but
// each text only once: a device or a server that is away fails every probe the same way
// ("PulseAudio: Unable to connect"), and a stream stuck on a device that went away repeats
// its failure without end. PortAudio's own messages ("Expression '...' failed in
// 'src/hostapi/alsa/pa_linux_alsa.c'") reach standard error through the C library alone (its
// print hook is not exported), so standard error itself passes through a filter that tells
// each of those lines once too, and the empty line a library message ends with goes with it.
// Everything else on standard error passes unchanged.

struct ProbeMessages {
  std::mutex mu;
  bool probing = false;
  std::vector<std::string> kept;
};

ProbeMessages& probe_messages() {
  static auto* m = new ProbeMessages;
  return *m;
}

constexpr std::size_t kMaxKept = 200;

// The lines of standard error that come from the sound libraries, and which of them were told.
class LibraryLines {
 public:
  static bool from_library(std::string_view line) {
    return line.rfind("ALSA lib ", 0) == 0 || line.rfind("Expression '", 0) == 0 || line.rfind("JACK: ", 0) == 0;
  }
  // `pending` (no line end yet) may still become a library line.
  static bool may_be_library(std::string_view pending) {
    for (std::string_view p : {std::string_view("ALSA lib "), std::string_view("Expression '"), std::string_view("JACK: ")})
      if (pending.size() < p.size() ? p.rfind(pending, 0) == 0 : pending.rfind(p, 0) == 0) return true;
    return false;
  }

  void write(const char* data, std::size_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    while (n > 0) {
      const char* nl = static_cast<const char*>(std::memchr(data, '\n', n));
      const std::size_t take = nl ? static_cast<std::size_t>(nl - data) + 1 : n;
      if (passing_) {
        out(data, take);
        passing_ = !nl;
      } else {
        pending_.append(data, nl ? take - 1 : take);
        if (nl) {
          line(pending_);
          pending_.clear();
        } else if (!may_be_library(pending_) && !pending_.empty()) {
          // Not a library's: out at once, as an unbuffered stream would.
          out(pending_.data(), pending_.size());
          pending_.clear();
          passing_ = true;
        }
      }
      data += take;
      n -= take;
    }
  }

 private:
  static constexpr std::size_t kMostTexts = 256;

  void line(const std::string& text) {
    if (text.empty()) {
      if (!after_library_) out("\n", 1);
      after_library_ = false;
      return;
    }
    after_library_ = from_library(text);
    if (after_library_) {
      if (told_.count(text) || told_.size() >= kMostTexts) return;
      told_.insert(text);
      // A library's line names devices and files: it keeps to the program's line rule too.
      const std::string shown = common::visible_text(text);
      out(shown.data(), shown.size());
      out("\n", 1);
      return;
    }
    out(text.data(), text.size());
    out("\n", 1);
  }

  static void out(const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(STDERR_FILENO, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  std::mutex mu_;
  std::string pending_;
  bool passing_ = false;        // the current line is not a library's and is being written out
  bool after_library_ = false;  // the last line was a library's
  std::set<std::string> told_;
};

LibraryLines& library_lines() {
  static auto* l = new LibraryLines;  // never destroyed: standard error outlives static destruction
  return *l;
}

ssize_t write_filtered(void*, const char* data, std::size_t n) {
  library_lines().write(data, n);
  return static_cast<ssize_t>(n);
}

// Standard error through the filter, from before main on (no other thread writes to it yet).
bool filter_standard_error() {
  cookie_io_functions_t io{};
  io.write = write_filtered;
  FILE* filtered = ::fopencookie(nullptr, "w", io);
  if (!filtered) return false;
  std::setvbuf(filtered, nullptr, _IONBF, 0);
  stderr = filtered;
  return true;
}

[[maybe_unused]] const bool g_standard_error_filtered = filter_standard_error();

// The ALSA plugin names every stream of a program alike and takes no properties of its own; the
// one way to give a stream an id on the server is libpulse's PULSE_PROP, read when the plugin
// connects for the stream, which PortAudio's open does. So while a stream with an identity
// opens (under the library's lock, which every open holds), the variable holds the user's own
// value and the stream's id; at all other times the user's value alone.
// The variable exists from before main on, before any thread runs: glibc then replaces an
// existing variable's value in place (one pointer, keeping every value it was given), so a
// thread reading the environment meanwhile sees the old value or the new one, never a moved
// array or a freed string.
// What a program that we start inherits is the user's value alone (platform::user_environment).
const std::string& users_pulse_properties() {
  static const std::string* users = [] {
    // never destroyed: read until the last open
    auto* value = new std::string(platform::users_pulse_properties().value_or(""));
    ::setenv("PULSE_PROP", value->c_str(), 1);
    return value;
  }();
  return *users;
}

[[maybe_unused]] const std::string& g_users_pulse_properties = users_pulse_properties();

// PortAudio's JACK host would otherwise start a JACK server of its own to probe it. Set before
// main as PULSE_PROP is: a variable added to the environment later makes glibc move its array,
// and the threads running by then (the library's start in the background, Qt's) read it.
[[maybe_unused]] const bool g_jack_server_not_started = ::setenv("JACK_NO_START_SERVER", "1", 0) == 0;

// The stream's id, and its request to stay on its device, in PULSE_PROP for as long as it lives;
// the caller holds the library lock.
class IdentityWhileOpening {
 public:
  IdentityWhileOpening(const std::string& identity, bool stays) : named_(!identity.empty()) {
    if (!named_) return;
    // A program started meanwhile through the desktop must not inherit the stream's id.
    environment_ = std::unique_lock<std::mutex>(platform::pulse_prop_lock());
    const std::string& users = users_pulse_properties();
    // Later keys win: the stream's id over one the user's value might hold.
    std::string value = users + (users.empty() ? "" : " ") + "application.id='vorlix." + identity + "'";
    if (stays) value += " node.dont-reconnect='true'";
    ::setenv("PULSE_PROP", value.c_str(), 1);
  }
  ~IdentityWhileOpening() {
    if (named_) ::setenv("PULSE_PROP", users_pulse_properties().c_str(), 1);
  }
  IdentityWhileOpening(const IdentityWhileOpening&) = delete;
  IdentityWhileOpening& operator=(const IdentityWhileOpening&) = delete;

 private:
  bool named_;
  std::unique_lock<std::mutex> environment_;  // released after the user's value is back
};

void emit_message(std::string line) {
  ProbeMessages& m = probe_messages();
  {
    std::lock_guard<std::mutex> lk(m.mu);
    if (m.probing) {
      if (m.kept.size() < kMaxKept) m.kept.push_back(std::move(line));
      return;
    }
  }
  common::print_error_line(line);
}

extern "C" void alsa_message(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string out = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                    (function ? function : "?") + ") " + text;
  if (err) out += std::string(": ") + snd_strerror(err);
  emit_message(std::move(out));
}

extern "C" void jack_message(const char* text) { emit_message(std::string("JACK: ") + (text ? text : "")); }

// JACK is there only when PortAudio was built with it; its setters are looked up, not linked.
void route_jack_messages() {
  using Setter = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    if (auto set = reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, name))) set(jack_message);
  }
}

void install_message_handlers() {
  static const bool once = [] {
    snd_lib_error_set_handler(alsa_message);
    route_jack_messages();
    return true;
  }();
  (void)once;
}

void set_probing(bool probing) {
  std::lock_guard<std::mutex> lk(probe_messages().mu);
  probe_messages().probing = probing;
}

// The messages kept while probing, which are cleared.
std::vector<std::string> take_kept_messages() {
  std::lock_guard<std::mutex> lk(probe_messages().mu);
  return std::exchange(probe_messages().kept, {});
}

[[noreturn]] void raise(PaError err, const char* what) {
  throw Error(std::string(what) + ": " + Pa_GetErrorText(err), err);
}

class PortAudioStream final : public Stream {
 public:
  PortAudioStream(Callback cb, int out_channels, std::string thread_name)
      : callback_(std::move(cb)), out_channels_(out_channels), thread_name_(thread_name.substr(0, 15)) {}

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
    open_locked(p);
    generation_ = l.generation;
  }

 private:
  // Caller holds the library mutex.
  void open_locked(const StreamParams& p) {
    ResolvedDevice in, out;
    PaStreamParameters* inp = nullptr;
    PaStreamParameters* outp = nullptr;
    if (p.input_channels > 0) {
      resolve_device(p.input_device, true, p.input_channels, p.input_latency.value_or(p.latency), in);
      inp = &in.params;
    }
    if (p.output_channels > 0) {
      resolve_device(p.output_device, false, p.output_channels, p.latency, out);
      outp = &out.params;
    }
    PaError err;
    {
      const IdentityWhileOpening named(p.identity, p.stays_on_device);
      err = Pa_OpenStream(&handle_, inp, outp, p.sample_rate, p.frames_per_buffer, paNoFlag,
                          &PortAudioStream::trampoline, this);
    }
    if (err != paNoError) {
      handle_ = nullptr;
      raise(err, "Error opening stream");
    }
  }

 public:
  void start() override {
    auto op = lock_operation();
    PaStream* h = begin_in_flight(true);
    if (!h) return;  // running already
    named_.store(false, std::memory_order_relaxed);
    PaError err = Pa_StartStream(h);
    end_in_flight();
    if (err == paStreamIsNotStopped) return;
    if (err != paNoError) raise(err, "Error starting stream");
  }

  void stop() override {
    auto op = lock_operation();
    PaStream* h = begin_in_flight(false);
    if (!h) return;  // dead: nothing to stop
    PaError err = Pa_StopStream(h);
    end_in_flight();
    if (err != paNoError && err != paStreamIsStopped) raise(err, "Error stopping stream");
  }

  void close() override {
    auto op = lock_operation();
    auto lk = lock_library();
    if (!live()) {
      handle_ = nullptr;  // closed by a terminate, or closed before
      return;
    }
    PaStream* h = handle_;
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
    return !live() || Pa_IsStreamStopped(handle_) == 1;
  }

  bool valid() const override {
    auto lk = lock_library();
    return live();
  }

  FlagCounts flag_counts() const override {
    FlagCounts c;
    c.input_underflow = input_underflow_.load(std::memory_order_relaxed);
    c.input_overflow = input_overflow_.load(std::memory_order_relaxed);
    c.output_underflow = output_underflow_.load(std::memory_order_relaxed);
    c.output_overflow = output_overflow_.load(std::memory_order_relaxed);
    return c;
  }

  std::optional<std::uint64_t> blocks() const override { return blocks_.load(std::memory_order_relaxed); }

 private:
  // One start, stop or close of this stream at a time; another waits at most op_wait().
  std::unique_lock<vorlix::common::TimedLock> lock_operation() {
    std::unique_lock<vorlix::common::TimedLock> op(op_mu_, std::defer_lock);
    if (!op.try_lock_for(seconds(op_wait())))
      throw Error("Stream is busy: another start or stop has not returned", paInternalError);
    return op;
  }

  // Under the library mutex: the handle to start (nullptr when it runs already) or to stop
  // (nullptr when the stream is dead), counted as in flight. Throws for a start of a dead
  // stream and while a terminate is waiting.
  PaStream* begin_in_flight(bool starting) {
    auto lk = lock_library();
    Library& l = lib();
    if (!live()) {
      if (starting) throw Error("Stream is not open", paBadStreamPtr);
      return nullptr;
    }
    if (l.terminating) throw Error("PortAudio is being terminated", paNotInitialized);
    if (starting && Pa_IsStreamActive(handle_) == 1) return nullptr;
    ++l.in_flight;
    return handle_;
  }

  static void end_in_flight() {
    {
      auto lk = lock_library();
      --lib().in_flight;
    }
    lib().idle.notify_all();
  }

  void count_flags(PaStreamCallbackFlags status) {
    if (status & paInputUnderflow) input_underflow_.fetch_add(1, std::memory_order_relaxed);
    if (status & paInputOverflow) input_overflow_.fetch_add(1, std::memory_order_relaxed);
    if (status & paOutputUnderflow) output_underflow_.fetch_add(1, std::memory_order_relaxed);
    if (status & paOutputOverflow) output_overflow_.fetch_add(1, std::memory_order_relaxed);
  }

  // Caller holds the library mutex.
  bool live() const { return handle_ != nullptr && lib().initialized && generation_ == lib().generation; }

  static int trampoline(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags status, void* user) {
    auto* self = static_cast<PortAudioStream*>(user);
    if (!self->named_.load(std::memory_order_relaxed) && !self->named_.exchange(true, std::memory_order_relaxed)) {
      if (!self->thread_name_.empty()) ::pthread_setname_np(::pthread_self(), self->thread_name_.c_str());
    }
    self->blocks_.fetch_add(1, std::memory_order_relaxed);
    if (status) self->count_flags(status);
    try {
      return self->callback_(static_cast<const float*>(in), static_cast<float*>(out), frames, time, status);
    } catch (...) {
      if (out) std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned long>(self->out_channels_));
      return paContinue;
    }
  }

  const Callback callback_;
  const int out_channels_;
  const std::string thread_name_;  // cut to the 15 characters a thread name holds
  std::atomic<bool> named_{false};  // cleared at each start: every start runs a new thread
  PaStream* handle_ = nullptr;  // under the library mutex
  std::uint64_t generation_ = 0;
  vorlix::common::TimedLock op_mu_;
  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::uint64_t> input_underflow_{0}, input_overflow_{0}, output_underflow_{0}, output_overflow_{0};
};

}  // namespace

std::unique_lock<vorlix::common::TimedLock> lock_library() {
  return std::unique_lock<vorlix::common::TimedLock>(lib().mu);
}

double op_wait() { return lib().op_wait.load(); }
void set_op_wait(double seconds) { lib().op_wait.store(seconds); }
double terminate_wait() { return lib().terminate_wait.load(); }
void set_terminate_wait(double seconds) { lib().terminate_wait.store(seconds); }

namespace {

// initialize() with the library mutex held.
bool initialize_held() {
  Library& l = lib();
  if (l.initialized) return true;
  install_message_handlers();
  set_probing(true);
  const PaError err = Pa_Initialize();
  set_probing(false);
  std::vector<std::string> kept = take_kept_messages();
  if (err != paNoError) {
    for (const std::string& line : kept) common::print_error_line(line);
    common::print_error_line(std::string("PortAudio could not be initialised: ") + Pa_GetErrorText(err));
    return false;
  }
  l.initialized = true;
  return true;
}

}  // namespace

bool initialize() {
  auto lk = lock_library();
  return initialize_held();
}

void initialize_in_background() {
  // The handlers are set on the calling thread, before the library's start reads them.
  install_message_handlers();
  std::promise<void> held;
  std::future<void> holding = held.get_future();
  try {
    std::thread([held = std::move(held)]() mutable {
      auto lk = lock_library();
      held.set_value();
      initialize_held();
    }).detach();
  } catch (const std::system_error&) {
    initialize();
    return;
  }
  holding.wait();
}

bool terminate() {
  Library& l = lib();
  const auto deadline = Clock::now() + seconds(terminate_wait());
  std::unique_lock<vorlix::common::TimedLock> lk(l.mu, std::defer_lock);
  // An open or close that does not return keeps the library as it is.
  if (!lk.try_lock_until(deadline)) return false;
  if (!l.initialized) return false;
  l.terminating = true;
  const bool quiet = l.idle.wait_until(lk, deadline, [&] { return l.in_flight == 0; });
  l.terminating = false;
  // A start or stop that never returns is still inside PortAudio with its stream: terminating
  // would close that stream under it (or wait on it for good). The library stays initialised,
  // and its streams stay valid, until a later terminate finds it quiet.
  if (!quiet) return false;
  l.initialized = false;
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
  auto s = std::make_shared<PortAudioStream>(std::move(callback), params.output_channels, params.thread_name);
  s->open(params);
  return s;
}

void stop_and_close(const std::shared_ptr<Stream>& s, AfterFailedStop after_failed_stop) noexcept {
  if (!s) return;
  bool stopped = false;
  try {
    s->stop();
    stopped = true;
  } catch (...) {
  }
  if (!stopped && after_failed_stop == AfterFailedStop::leave_open) return;
  try {
    s->close();
  } catch (...) {
  }
}

}  // namespace vorlix::pa
