// Audio fixtures that tests generate: tones written with libsndfile in any of its formats,
// files converted with the ffmpeg command, and simple measurements of what comes back.
#pragma once

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vorlix::test_audio {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vorlix_audio_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
};

// A sine tone, the same in every channel unless `opposite`, which negates odd channels.
inline std::vector<float> sine(int rate, int channels, double seconds, double freq, double amp,
                               bool opposite = false) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = static_cast<float>(amp * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = (opposite && c % 2) ? -v : v;
  }
  return out;
}

inline void write_sndfile(const fs::path& path, int format, int rate, int channels, const std::vector<float>& data) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size() / channels));
  sf_close(f);
}

// Runs ffmpeg with these arguments (no shell); true when it succeeded.
inline bool run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A WAV tone converted by ffmpeg with the given output arguments (codec, container).
inline fs::path ffmpeg_tone(const TempDir& dir, const std::string& name, int rate, int channels, double seconds,
                            double freq, double amp, const std::vector<std::string>& out_args) {
  fs::path wav = dir / (name + ".src.wav");
  write_sndfile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, sine(rate, channels, seconds, freq, amp));
  fs::path out = dir / name;
  std::vector<std::string> args = {"-i", wav.string()};
  args.insert(args.end(), out_args.begin(), out_args.end());
  args.push_back(out.string());
  if (!run_ffmpeg(args)) throw std::runtime_error("ffmpeg could not make " + name);
  fs::remove(wav);
  return out;
}

// Frequency from the rising zero crossings of every `stride`-th sample.
inline double frequency(const float* x, std::size_t n, std::size_t stride, int rate) {
  long first = -1, last = -1, crossings = 0;
  for (std::size_t i = stride; i < n; i += stride) {
    if (x[i - stride] < 0.0f && x[i] >= 0.0f) {
      if (first < 0) first = static_cast<long>(i / stride);
      last = static_cast<long>(i / stride);
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

inline double rms(const float* x, std::size_t n) {
  if (n == 0) return 0.0;
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(n));
}

inline double rms(const std::vector<float>& x) { return rms(x.data(), x.size()); }

}  // namespace vorlix::test_audio
