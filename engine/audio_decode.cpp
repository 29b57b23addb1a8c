#include "engine/audio_decode.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "common/private_files.h"
#include "platform/media_reader.h"

namespace vorlix::audio_decode {

namespace {

std::string quoted_path(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Extension of the last path component from its last dot, lower case; empty without one.
std::string last_extension(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

std::string too_long_text(double max_seconds) {
  return "the audio is longer than " + std::to_string(static_cast<long long>(max_seconds)) + " s";
}

struct SoxrDeleter {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

// Makes the mono clip from a reader's pieces as they come: each frame the mean of its
// channels, resampled on the way (libsoxr HQ, the quality of a one-pass resampling) to the
// target rate. What it holds is the clip and one piece.
// Where a reader hands the file's audio, piece by piece: `frames` frames of `channels`
// interleaved floats at `rate` Hz.
class Pieces {
 public:
  virtual ~Pieces() = default;
  // The format and the length that the file's header gives, before the first piece.
  virtual void expect(long long /*frames*/, int /*channels*/, long long /*rate*/) {}
  virtual void add(const float* samples, std::size_t frames, int channels, long long rate) = 0;
};

// Every piece kept as it came: a reader's whole result.
class Whole : public Pieces {
 public:
  void expect(long long, int channels, long long rate) override {
    result.channels = channels;
    result.rate = rate;
  }
  void add(const float* samples, std::size_t frames, int channels, long long rate) override {
    result.channels = channels;
    result.rate = rate;
    result.samples.insert(result.samples.end(), samples, samples + frames * static_cast<std::size_t>(channels));
  }
  ReaderResult result;
};

class MonoClip : public Pieces {
 public:
  MonoClip(int target_rate, std::optional<double> max_seconds) : target_(target_rate), max_seconds_(max_seconds) {}

  // Room for `frames` frames of the file at its own rate, at most the limit's worth: a
  // header's promise, so that the clip is not copied as it grows.
  void expect(long long frames, int, long long rate) override {
    if (frames <= 0 || rate <= 0) return;
    // A header may lie: without a limit, no more than about twelve minutes at 48 kHz is set aside.
    const double cap = max_seconds_ ? *max_seconds_ * target_ : static_cast<double>(1 << 25);
    const double at_target = std::min(static_cast<double>(frames) * target_ / static_cast<double>(rate), cap);
    // With a margin for the resampler's rounding, so that the end never doubles the clip.
    clip_.reserve(static_cast<std::size_t>(at_target * 1.001) + 4096);
  }

  void add(const float* samples, std::size_t frames, int channels, long long rate) override {
    if (frames == 0) return;
    if (channels_ == 0) start(channels, rate);
    if (channels != channels_ || rate != rate_) throw std::runtime_error("the audio changed its format part-way");
    frames_in_ += frames;
    if (max_seconds_ && static_cast<double>(frames_in_) > *max_seconds_ * static_cast<double>(rate_)) {
      throw TooLongError(too_long_text(*max_seconds_));
    }
    const auto ch = static_cast<std::size_t>(channels_);
    mono_.resize(frames);
    if (ch == 1) {
      std::copy(samples, samples + frames, mono_.begin());
    } else {
      for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < ch; ++c) sum += samples[i * ch + c];
        mono_[i] = static_cast<float>(sum / static_cast<double>(ch));
      }
    }
    if (!soxr_) {
      clip_.insert(clip_.end(), mono_.begin(), mono_.end());
      return;
    }
    resample(mono_.data(), frames);
  }

  std::size_t frames_in() const { return frames_in_; }

  // The clip, the resampler's last samples taken out, clipped to -1..1.
  std::vector<float> finish() {
    if (soxr_) resample(nullptr, 0);
    // A NaN (a damaged float file) would poison every mix it reaches: it becomes silence.
    for (float& v : clip_) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    return std::move(clip_);
  }

 private:
  void start(int channels, long long rate) {
    check_format(channels, rate);
    channels_ = channels;
    rate_ = rate;
    if (rate_ == target_) return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    soxr_.reset(soxr_create(static_cast<double>(rate_), target_, 1, &err, &io, &q, nullptr));
    if (err || !soxr_) throw std::runtime_error(err ? err : "resampler could not be created");
  }

  // Passes `n` samples through the resampler (none: the end of the input, taken out whole).
  void resample(const float* in, std::size_t n) {
    const double ratio = static_cast<double>(target_) / static_cast<double>(rate_);
    std::size_t used = 0;
    while (true) {
      const std::size_t room = static_cast<std::size_t>(static_cast<double>(n - used) * ratio) + 1024;
      resampled_.resize(room);
      std::size_t idone = 0, odone = 0;
      const soxr_error_t err =
          soxr_process(soxr_.get(), in ? in + used : nullptr, n - used, &idone, resampled_.data(), room, &odone);
      if (err) throw std::runtime_error(err);
      clip_.insert(clip_.end(), resampled_.begin(), resampled_.begin() + static_cast<std::ptrdiff_t>(odone));
      used += idone;
      if (in ? used >= n && odone < room : odone == 0) return;
    }
  }

  const int target_;
  const std::optional<double> max_seconds_;
  int channels_ = 0;
  long long rate_ = 0;
  std::size_t frames_in_ = 0;
  std::unique_ptr<soxr, SoxrDeleter> soxr_;
  std::vector<float> mono_;       // the piece being mixed
  std::vector<float> resampled_;  // and resampled
  std::vector<float> clip_;
};

// A reader that hands the file's audio on piece by piece.
using StreamReader = std::function<void(const std::string& path, Pieces& out)>;

// Frames of one piece read from libsndfile: a quarter of a million samples whatever the
// channel count.
sf_count_t piece_frames(int channels) { return std::max<sf_count_t>(1, (1 << 18) / channels); }

void read_sndfile_stream(const std::string& path, std::optional<double> max_seconds, Pieces& clip) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    throw std::runtime_error("Error opening " + quoted_path(path) + ": " + sf_error_number(sf_error(nullptr)));
  }
  if (info.channels <= 0) throw std::runtime_error(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  check_format(info.channels, info.samplerate);
  if (max_seconds && static_cast<double>(info.frames) > *max_seconds * info.samplerate) {
    throw TooLongError(too_long_text(*max_seconds));
  }
  clip.expect(info.frames, info.channels, info.samplerate);
  // Read in pieces rather than trusting the frame count of the header: a damaged header
  // may promise far more than the file holds.
  const sf_count_t chunk = piece_frames(info.channels);
  std::vector<float> buf(static_cast<std::size_t>(chunk) * static_cast<std::size_t>(info.channels));
  while (true) {
    sf_count_t got = sf_readf_float(file.get(), buf.data(), chunk);
    if (got <= 0) break;
    clip.add(buf.data(), static_cast<std::size_t>(got), info.channels, info.samplerate);
  }
  int err = sf_error(file.get());
  if (err != SF_ERR_NO_ERROR) throw std::runtime_error(sf_error_number(err));
}

void read_media_stream(const std::string& path, std::optional<double> max_seconds, Pieces& clip) {
  const platform::MediaStreamEnd end = platform::read_media_stream(
      path, max_seconds,
      [&clip](const float* samples, std::size_t frames, int channels, int rate) {
        clip.add(samples, frames, channels, rate);
      });
  if (end.too_long) throw TooLongError(too_long_text(*max_seconds));
}

// A reader that gives its whole result at once, as one piece.
StreamReader whole(const Reader& reader) {
  return [&reader](const std::string& path, Pieces& clip) {
    const ReaderResult got = reader(path);
    if (got.channels > 0) clip.add(got.samples.data(), got.frames(), got.channels, got.rate);
  };
}

// The readers in their order for `path`, the first that gives audio making the clip.
std::vector<float> decode_streams(const std::string& path, int sample_rate, std::optional<double> max_seconds,
                                  const StreamReader& sndfile_reader, const StreamReader& media_reader) {
  std::vector<const StreamReader*> readers = {&sndfile_reader, &media_reader};
  const std::string ext = last_extension(path);
  if (std::find(_WINDOWS_FIRST.begin(), _WINDOWS_FIRST.end(), ext) != _WINDOWS_FIRST.end()) {
    std::reverse(readers.begin(), readers.end());
  }
  std::vector<std::string> errors;
  for (const StreamReader* reader : readers) {
    MonoClip clip(sample_rate, max_seconds);
    try {
      (*reader)(path, clip);
    } catch (const TooLongError&) {
      throw;
    } catch (const FormatRefused&) {
      throw;
    } catch (const std::exception& e) {
      errors.emplace_back(e.what());
      continue;
    } catch (...) {
      errors.emplace_back("unknown error");
      continue;
    }
    if (clip.frames_in() == 0) {
      errors.emplace_back("no audio in the file");
      continue;
    }
    return clip.finish();
  }
  throw DecodeError(std::string(UNREADABLE_TEXT) + "\n\n" + errors.front());
}

}  // namespace

void check_format(long long channels, long long rate) {
  const std::string lead = std::string(UNREADABLE_TEXT) + "\n\n";
  if (channels < 1 || channels > MAX_CHANNELS) {
    throw FormatRefused(lead + "This file has " + std::to_string(channels) + " channels; at most " +
                        std::to_string(MAX_CHANNELS) + " can be loaded.");
  }
  if (rate < MIN_RATE || rate > MAX_RATE) {
    throw FormatRefused(lead + "This file's sample rate is " + std::to_string(rate) + " Hz; only " +
                        std::to_string(MIN_RATE) + " to " + std::to_string(MAX_RATE) + " Hz can be loaded.");
  }
}

ReaderResult _read_sndfile(const std::string& path) {
  Whole whole;
  read_sndfile_stream(path, std::nullopt, whole);
  return std::move(whole.result);
}

ReaderResult _read_media_foundation(const std::string& path) {
  Whole whole;
  read_media_stream(path, std::nullopt, whole);
  return std::move(whole.result);
}

std::vector<float> decode_audio_with(const std::string& path, int sample_rate, const Reader& sndfile_reader,
                                     const Reader& media_reader) {
  return decode_streams(path, sample_rate, std::nullopt, whole(sndfile_reader), whole(media_reader));
}

std::vector<float> decode_audio(const std::string& path, int sample_rate, std::optional<std::size_t> max_frames) {
  std::optional<double> max_seconds;
  if (max_frames) max_seconds = static_cast<double>(*max_frames) / sample_rate;
  return decode_streams(
      path, sample_rate, max_seconds,
      [max_seconds](const std::string& p, Pieces& out) { read_sndfile_stream(p, max_seconds, out); },
      [max_seconds](const std::string& p, Pieces& out) { read_media_stream(p, max_seconds, out); });
}

void convert_to_wav(const std::string& path, const std::string& out_path, int sample_rate,
                    std::optional<std::size_t> max_frames) {
  std::vector<float> clip = decode_audio(path, sample_rate, max_frames);
  // Written beside the target and renamed over it, so that a failed write (a full disk)
  // never leaves the old recording half replaced. The file beside it is made new under a
  // name nothing had, never through a link; it is the user's only, or has the mode of the
  // recording it replaces.
  const std::filesystem::path target(out_path);
  const common::NewFile made = common::create_unique_file(
      target.has_parent_path() ? target.parent_path() : std::filesystem::path("."), target.filename().string() + ".tmp");
  if (made.fd < 0) throw std::runtime_error("Error opening " + quoted_path(out_path) + ": " + std::strerror(errno));
  const std::filesystem::path& tmp = made.path;
  const auto cannot_open = [&](const std::string& why) {
    ::close(made.fd);
    ::unlink(tmp.c_str());
    return std::runtime_error("Error opening " + quoted_path(out_path) + ": " + why);
  };
  if (!common::keep_mode_of(target, made.fd)) throw cannot_open(std::strerror(errno));
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open_fd(made.fd, SFM_WRITE, &info, SF_FALSE);
  if (!f) throw cannot_open(sf_error_number(sf_error(nullptr)));
  sf_count_t wrote = sf_writef_float(f, clip.data(), static_cast<sf_count_t>(clip.size()));
  std::string err = wrote == static_cast<sf_count_t>(clip.size()) ? std::string() : sf_strerror(f);
  if (sf_close(f) != 0 && err.empty()) err = "could not finish writing the file";
  if (::close(made.fd) != 0 && err.empty()) err = std::strerror(errno);
  std::error_code ec;
  if (err.empty()) {
    std::filesystem::rename(tmp, target, ec);
    if (ec) err = ec.message();
  }
  if (!err.empty()) {
    std::filesystem::remove(tmp, ec);
    throw std::runtime_error("Error writing " + quoted_path(out_path) + ": " + err);
  }
}

}  // namespace vorlix::audio_decode
