#include "engine/audio_decode.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "engine/effects/effects_internal.h"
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

ReaderResult read_sndfile_upto(const std::string& path, std::optional<double> max_seconds) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    throw std::runtime_error("Error opening " + quoted_path(path) + ": " + sf_error_number(sf_error(nullptr)));
  }
  if (info.channels <= 0) throw std::runtime_error(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  ReaderResult out;
  out.channels = info.channels;
  out.rate = info.samplerate;
  const auto over = [&](double frames) { return max_seconds && frames > *max_seconds * info.samplerate; };
  if (over(static_cast<double>(info.frames))) throw TooLongError(too_long_text(*max_seconds));
  // Read in pieces rather than trusting the frame count of the header: a damaged header
  // may promise far more than the file holds.
  const sf_count_t chunk = std::max<sf_count_t>(1, (1 << 18) / info.channels);
  std::vector<float> buf(static_cast<std::size_t>(chunk) * static_cast<std::size_t>(info.channels));
  while (true) {
    sf_count_t got = sf_readf_float(file.get(), buf.data(), chunk);
    if (got <= 0) break;
    out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + got * info.channels);
    if (over(static_cast<double>(out.frames()))) throw TooLongError(too_long_text(*max_seconds));
  }
  int err = sf_error(file.get());
  if (err != SF_ERR_NO_ERROR) throw std::runtime_error(sf_error_number(err));
  return out;
}

ReaderResult read_media_upto(const std::string& path, std::optional<double> max_seconds) {
  platform::MediaAudio audio = platform::read_media_file(path, max_seconds);
  if (audio.too_long) throw TooLongError(too_long_text(*max_seconds));
  ReaderResult out;
  out.channels = audio.channels;
  out.rate = audio.rate;
  out.samples = std::move(audio.samples);
  return out;
}

}  // namespace

ReaderResult _read_sndfile(const std::string& path) { return read_sndfile_upto(path, std::nullopt); }

ReaderResult _read_media_foundation(const std::string& path) { return read_media_upto(path, std::nullopt); }

std::vector<float> decode_audio_with(const std::string& path, int sample_rate, const Reader& sndfile_reader,
                                     const Reader& media_reader) {
  std::vector<const Reader*> readers = {&sndfile_reader, &media_reader};
  const std::string ext = last_extension(path);
  if (std::find(_WINDOWS_FIRST.begin(), _WINDOWS_FIRST.end(), ext) != _WINDOWS_FIRST.end()) {
    std::reverse(readers.begin(), readers.end());
  }
  std::vector<std::string> errors;
  ReaderResult got;
  bool ok = false;
  for (const Reader* reader : readers) {
    try {
      got = (*reader)(path);
    } catch (const TooLongError&) {
      throw;
    } catch (const std::exception& e) {
      errors.emplace_back(e.what());
      continue;
    } catch (...) {
      errors.emplace_back("unknown error");
      continue;
    }
    if (got.frames() == 0) {
      errors.emplace_back("no audio in the file");
      continue;
    }
    ok = true;
    break;
  }
  if (!ok) throw DecodeError(std::string(UNREADABLE_TEXT) + "\n\n" + errors.front());

  const std::size_t frames = got.frames();
  const std::size_t ch = static_cast<std::size_t>(got.channels);
  std::vector<float> mono(frames);
  if (ch == 1) {
    std::copy(got.samples.begin(), got.samples.begin() + static_cast<std::ptrdiff_t>(frames), mono.begin());
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      double sum = 0.0;
      for (std::size_t c = 0; c < ch; ++c) sum += got.samples[i * ch + c];
      mono[i] = static_cast<float>(sum / static_cast<double>(ch));
    }
  }
  got.samples = {};
  if (got.rate != sample_rate) {
    mono = vorlix_engine_embeddable::detail::soxr_oneshot_hq(mono.data(), mono.size(), static_cast<double>(got.rate),
                                                             static_cast<double>(sample_rate));
  }
  // A NaN (a damaged float file) would poison every mix it reaches: it becomes silence.
  for (float& v : mono) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
  return mono;
}

std::vector<float> decode_audio(const std::string& path, int sample_rate, std::optional<std::size_t> max_frames) {
  if (!max_frames) return decode_audio_with(path, sample_rate, _read_sndfile, _read_media_foundation);
  const double max_seconds = static_cast<double>(*max_frames) / sample_rate;
  return decode_audio_with(
      path, sample_rate, [max_seconds](const std::string& p) { return read_sndfile_upto(p, max_seconds); },
      [max_seconds](const std::string& p) { return read_media_upto(p, max_seconds); });
}

void convert_to_wav(const std::string& path, const std::string& out_path, int sample_rate,
                    std::optional<std::size_t> max_frames) {
  std::vector<float> clip = decode_audio(path, sample_rate, max_frames);
  // Written beside the target and renamed over it, so that a failed write (a full disk)
  // never leaves the old recording half replaced.
  const std::filesystem::path target(out_path);
  std::filesystem::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!f) {
    throw std::runtime_error("Error opening " + quoted_path(out_path) + ": " + sf_error_number(sf_error(nullptr)));
  }
  sf_count_t wrote = sf_writef_float(f, clip.data(), static_cast<sf_count_t>(clip.size()));
  std::string err = wrote == static_cast<sf_count_t>(clip.size()) ? std::string() : sf_strerror(f);
  if (sf_close(f) != 0 && err.empty()) err = "could not finish writing the file";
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
