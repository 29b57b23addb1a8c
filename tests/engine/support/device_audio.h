// The test environment's virtual devices as the engine's integration tests and the
// benchmarks meet them: the ALSA device of a name, a recorder of an input device, a tone on an
// output device, and the measures of what was recorded. Nothing here needs the test framework.
#pragma once

#include <fcntl.h>
#include <portaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/streams/pa_stream.h"

extern char** environ;

namespace vorlix::test {

inline constexpr double kRate = 48000.0;
inline constexpr double kMicFreq = 300.0, kMicLevel = 0.3;
inline constexpr double kClipFreq = 1000.0, kClipLevel = 0.5;

inline std::optional<int> device(const std::string& name, bool input) {
  auto lk = pa::lock_library();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (!api || api->type != paALSA || name != info->name) continue;
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0) return i;
  }
  return std::nullopt;
}

// Everything an input device delivers.
class Recorder {
 public:
  Recorder(std::optional<int> idx, double seconds) : samples_(static_cast<std::size_t>(seconds * kRate)) {
    if (!idx) throw std::runtime_error("no input device for the recorder");
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = idx;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    stream_ = pa::open_stream(p, [this](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                        PaStreamCallbackFlags) {
      std::size_t at = frames_.load();
      std::size_t k = std::min<std::size_t>(n, samples_.size() - at);
      if (in) std::copy_n(in, k, samples_.begin() + static_cast<std::ptrdiff_t>(at));
      frames_.store(at + k);
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  // On the ALSA input device of that name.
  Recorder(const std::string& name, double seconds) : Recorder(input_named(name), seconds) {}
  ~Recorder() {
    pa::stop_and_close(stream_, pa::AfterFailedStop::leave_open);
  }
  std::size_t frames() const { return frames_.load(); }
  // All of the recording's room; what is below frames() has arrived.
  const std::vector<float>& samples() const { return samples_; }
  pa::FlagCounts flags() const { return stream_->flag_counts(); }
  // Waits until `seconds` more have arrived.
  void wait(double seconds) {
    const std::size_t until = frames() + static_cast<std::size_t>(seconds * kRate);
    for (int i = 0; i < 4000 && frames() < until; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<float> span(std::size_t from, std::size_t to) const {
    to = std::min(to, frames());
    from = std::min(from, to);
    return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.begin() + static_cast<std::ptrdiff_t>(to)};
  }

 private:
  static int input_named(const std::string& name) {
    std::optional<int> idx = device(name, true);
    if (!idx) throw std::runtime_error("no input " + name);
    return *idx;
  }

  std::vector<float> samples_;
  std::atomic<std::size_t> frames_{0};
  std::shared_ptr<pa::Stream> stream_;
};

// A tone of `level` played on an output device for as long as it lives.
class TonePlayer {
 public:
  TonePlayer(std::optional<int> output, double freq, double level = 0.5) {
    if (!output) throw std::runtime_error("no output device for the tone");
    pa::StreamParams p;
    p.output_channels = 1;
    p.output_device = output;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    const double w = 2 * M_PI * freq / kRate;
    stream_ = pa::open_stream(p, [this, w, level](const float*, float* out, unsigned long n,
                                                  const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
      for (unsigned long i = 0; i < n; ++i) out[i] = static_cast<float>(level * std::sin(w * static_cast<double>(at_++)));
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  // On the ALSA output device of that name.
  TonePlayer(const std::string& output, double freq) : TonePlayer(device(output, false), freq) {}
  ~TonePlayer() {
    pa::stop_and_close(stream_, pa::AfterFailedStop::leave_open);
  }

 private:
  std::shared_ptr<pa::Stream> stream_;
  long long at_ = 0;
};

// Amplitude of the `freq` component of x (Goertzel over the whole window).
inline double amplitude(const std::vector<float>& x, double freq) {
  if (x.empty()) return 0.0;
  const double w = 2 * M_PI * freq / kRate;
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(w * i);
    im -= x[i] * std::sin(w * i);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Per 0.1 s window of x, the amplitude at `freq`.
inline std::vector<double> envelope(const std::vector<float>& x, double freq) {
  std::vector<double> out;
  const std::size_t win = 4800;
  for (std::size_t at = 0; at + win <= x.size(); at += win)
    out.push_back(amplitude(std::vector<float>(x.begin() + at, x.begin() + at + win), freq));
  return out;
}

inline double max_of(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}
// Seconds during which the `freq` component is above half of `level`.
inline double seconds_above(const std::vector<float>& x, double freq, double level) {
  auto env = envelope(x, freq);
  return 0.1 * static_cast<double>(std::count_if(env.begin(), env.end(), [&](double a) { return a > level / 2; }));
}

// Frequency from the rising zero crossings of a window holding one tone.
inline double frequency_of(const std::vector<float>& x) {
  double first = -1, last = -1;
  long n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  }
  return n > 1 ? double(n - 1) * kRate / (last - first) : 0.0;
}

// A clip of the clip tone, `seconds` long.
inline std::vector<float> clip_tone(double seconds) {
  std::vector<float> clip(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < clip.size(); ++i)
    clip[i] = static_cast<float>(kClipLevel * std::sin(2 * M_PI * kClipFreq * static_cast<double>(i) / kRate));
  return clip;
}

// The level of the clip tone that reaches the chat (the cable's recording side) while `play`
// plays a clip of it; 0 when it could not play.
inline double clip_tone_on_cable(const std::function<bool()>& play) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 10);
  cable_out.wait(0.5);
  const std::size_t c0 = cable_out.frames();
  if (!play()) return 0.0;
  cable_out.wait(1.5);
  return max_of(envelope(cable_out.span(c0, cable_out.frames()), kClipFreq));
}

// Waits until the microphone's tone arrives steadily on the cable (the feed starts late).
inline bool wait_for_microphone(Recorder& cable_out) {
  for (int i = 0; i < 100; ++i) {
    cable_out.wait(0.1);
    if (cable_out.frames() < 24000) continue;
    auto last = cable_out.span(cable_out.frames() - 24000, cable_out.frames());
    if (std::fabs(amplitude(last, kMicFreq) - kMicLevel) < 0.02) return true;
  }
  return false;
}

// A wav file played into a sink of the environment (the sink named by the environment
// variable `sink_var`) with paplay, ended with the object.
class WavPlayer {
 public:
  // The server's name of a sink, for a player on a sink the environment does not name.
  struct Sink {
    std::string name;
  };
  WavPlayer(const std::filesystem::path& wav, const char* sink_var) : WavPlayer(wav, Sink{std::getenv(sink_var)}) {}
  WavPlayer(const std::filesystem::path& wav, const Sink& sink) {
    std::string dev = "--device=" + sink.name;
    std::string file = wav.string();
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
    if (posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~WavPlayer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = 0;
};

// Standard output and standard error (the program's output) go to a file while one lives, or
// until restore(); lines() reads what was written so far.
class OutputToFile {
 public:
  explicit OutputToFile(const std::filesystem::path& file) : file_(file) {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = ::dup(STDOUT_FILENO);
    err_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  OutputToFile(const OutputToFile&) = delete;
  OutputToFile& operator=(const OutputToFile&) = delete;
  ~OutputToFile() { restore(); }
  void restore() {
    if (out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out_, STDOUT_FILENO);
    ::dup2(err_, STDERR_FILENO);
    ::close(out_);
    ::close(err_);
    out_ = err_ = -1;
  }
  std::vector<std::string> lines() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::ifstream in(file_);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

 private:
  std::filesystem::path file_;
  int out_ = -1, err_ = -1;
};

// The output of a command run by the shell (the pactl lines that change the environment).
inline std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// This process's playback streams on the server, by the server's index of each, as
// `pactl list sink-inputs` tells them: the sink each is on and the application id it carries.
struct OurStream {
  std::string sink, id;
};
inline std::map<std::string, OurStream> our_playback_streams() {
  std::map<std::string, std::string> sink_names;
  std::istringstream sinks(run_output("pactl list short sinks"));
  for (std::string line; std::getline(sinks, line);) {
    std::istringstream fields(line);
    std::string index, name;
    fields >> index >> name;
    sink_names[index] = name;
  }
  const auto quoted = [](const std::string& line) {
    const auto a = line.find('"'), b = line.rfind('"');
    return a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : std::string();
  };
  std::map<std::string, OurStream> out;
  const std::string pid = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
  std::istringstream lines(run_output("pactl list sink-inputs"));
  std::string index;
  OurStream stream;
  bool ours = false;
  const auto close_block = [&] {
    if (!index.empty() && ours) out[index] = stream;
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Sink Input #", 0) == 0) {
      close_block();
      index = line.substr(12);
      stream = {};
      ours = false;
    } else if (const auto at = line.find("Sink: "); at != std::string::npos && line.find_first_not_of('\t') == at) {
      stream.sink = sink_names[line.substr(at + 6)];
    } else if (line.find("application.id = ") != std::string::npos) {
      stream.id = quoted(line);
    } else if (line.find(pid) != std::string::npos) {
      ours = true;
    }
  }
  close_block();
  return out;
}

// This process's playback streams linked to the server's sink `sink`, by their index.
inline std::vector<std::string> our_streams_on(const std::string& sink) {
  std::vector<std::string> out;
  for (const auto& [index, stream] : our_playback_streams())
    if (stream.sink == sink) out.push_back(index);
  return out;
}

// The output of `command` without the white space it ends with (its line break).
inline std::string run_line(const std::string& command) {
  std::string out = run_output(command);
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// The sound server's default sink, by name.
inline std::string default_sink() { return run_line("pactl get-default-sink"); }

// The test environment runs PipeWire's pulse server (not PulseAudio).
inline bool on_pipewire() { return std::string(std::getenv("VORLIX_TESTENV_SERVER")) == "pipewire"; }

// The sound server's default sink, set back to what it was at the start of the scope.
struct DefaultSinkKept {
  std::string sink = default_sink();
  ~DefaultSinkKept() {
    if (!sink.empty() && default_sink() != sink) run_output("pactl set-default-sink " + sink + " 2>&1");
  }
};

// A sink added to the test environment's server for as long as it lives, as a headset plugged
// in: a null sink under `name` and `description` (on PulseAudio with a keep-alive stream like
// the environment's own sinks, without which the first stream on it stalls). It can be made
// the default; at the end of its scope, however that ends, it is removed and the default sink
// of its start is the default again.
class ExtraSink {
 public:
  ExtraSink(std::string name, const std::string& description) : name_(std::move(name)), before_(default_sink()) {
    module_ = module_index(run_line("pactl load-module module-null-sink sink_name=" + name_ +
                                 " rate=48000 format=float32le channels=1"
                                 " \"sink_properties='device.description=\\\"" + description + "\\\"'\""));
    if (const char* silence = std::getenv("VORLIX_TEST_SILENCE_SOURCE"); !module_.empty() && silence && *silence)
      keep_alive_ = module_index(run_line("pactl load-module module-loopback source=" + std::string(silence) + " sink=" +
                                       name_ + " latency_msec=60 source_dont_move=true sink_dont_move=true"
                                       " sink_input_properties=media.name=vorlix-keepalive"));
  }
  ~ExtraSink() {
    remove();
    if (!before_.empty() && default_sink() != before_) run_output("pactl set-default-sink " + before_ + " 2>&1");
  }
  ExtraSink(const ExtraSink&) = delete;
  ExtraSink& operator=(const ExtraSink&) = delete;

  bool loaded() const { return !module_.empty(); }
  const std::string& name() const { return name_; }
  bool make_default() { return std::system(("pactl set-default-sink " + name_).c_str()) == 0; }
  // Takes it away (as the headset pulled out); the server chooses another default.
  void remove() {
    if (!keep_alive_.empty()) run_output("pactl unload-module " + keep_alive_ + " 2>&1");
    if (!module_.empty()) run_output("pactl unload-module " + module_ + " 2>&1");
    keep_alive_.clear();
    module_.clear();
  }

 private:
  // What "pactl load-module" printed, when it is a module's index; "" when it failed.
  static std::string module_index(const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos ? s : std::string();
  }

  std::string name_, before_, module_, keep_alive_;
};

// The module index of the sound server's module whose arguments contain `needle`.
inline std::string module_of(const std::string& needle) {
  std::istringstream lines(run_output("pactl list short modules"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(needle) != std::string::npos) return line.substr(0, line.find('\t'));
  }
  return "";
}

// Takes a sink of the test environment away and puts it back as the environment made it:
// under its own name and description, with its keep-alive stream and, for a cable, the
// microphone source over its monitor (which goes with the sink). It is put back at the end of
// its scope, however that ends, so that a failed check never leaves the next test or benchmark
// without the device.
class SinkAway {
 public:
  SinkAway(std::string sink, std::string description, std::string source = {})
      : sink_(std::move(sink)), description_(std::move(description)), source_(std::move(source)) {
    module_ = module_of("module-null-sink\tsink_name=" + sink_ + " ");
    if (!module_.empty()) run_output("pactl unload-module " + module_);
  }
  ~SinkAway() { bring_back(); }
  SinkAway(const SinkAway&) = delete;
  SinkAway& operator=(const SinkAway&) = delete;

  bool taken() const { return !module_.empty(); }

  void bring_back() {
    if (module_.empty()) return;
    module_.clear();
    run_output("pactl load-module module-null-sink sink_name=" + sink_ +
               " rate=48000 format=float32le channels=1"
               " \"sink_properties='device.description=\\\"" + description_ + "\\\"'\"");
    // The environment's keep-alive stream, where it has one (a loopback from a source that is
    // missing would be linked to the default source, the microphone feed).
    if (const char* silence = std::getenv("VORLIX_TEST_SILENCE_SOURCE"); silence && *silence)
      run_output("pactl load-module module-loopback source=" + std::string(silence) + " sink=" + sink_ +
                 " latency_msec=60 source_dont_move=true sink_dont_move=true sink_input_properties=media.name=vorlix-keepalive");
    if (source_.empty() || module_of("source_name=" + source_ + " ") != "") return;
    std::string output = description_;
    if (const std::size_t at = output.find("Input"); at != std::string::npos) output.replace(at, 5, "Output");
    run_output("pactl load-module module-remap-source source_name=" + source_ + " master=" + sink_ +
               ".monitor rate=48000 format=float32le channels=1"
               " \"source_properties='device.description=\\\"" + output + "\\\"'\"");
  }

 private:
  std::string sink_, description_, source_, module_;
};

}  // namespace vorlix::test
