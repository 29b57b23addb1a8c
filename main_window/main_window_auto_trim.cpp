// Silence auto-trim of a fresh capture: the analysis, and the worker that waits for the slot
// file, trims it and puts the result in place only while the file is still the one it read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sndfile.h>

#include "app/config.h"
#include "app/main_script.h"
#include "common/private_files.h"
#include "common/threads.h"
#include "engine/capture/capture.h"
#include "engine/slots/slot_files.h"
#include "engine/slots/slot_write_gate.h"
#include "engine/slots/slots.h"
#include "main_window/auto_trim.h"
#include "main_window/main_window.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

using vorlix_engine_embeddable::SlotFiles;
using vorlix_engine_embeddable::FileStamp;
using vorlix_engine_embeddable::stamp_of;

namespace {

namespace fs = std::filesystem;

// The mean square of mono[pos, pos + n).
double rms(const std::vector<double>& mono, std::size_t pos, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = pos; i < pos + n; ++i) sum += mono[i] * mono[i];
  // The root puts the result on the amplitude scale, where it can be compared with a threshold
  // made by 10^(dB/20). Callers pass n of at least 1, since zero would divide by zero.
  return std::sqrt(sum / static_cast<double>(n));
}

// Frames [from, to) of `audio`, every channel, appended to `out`.
void append_frames(const TrimAudio& audio, std::size_t from, std::size_t to, TrimAudio& out) {
  const auto ch = static_cast<std::size_t>(audio.channels);
  out.samples.insert(out.samples.end(), audio.samples.begin() + static_cast<std::ptrdiff_t>(from * ch),
                     audio.samples.begin() + static_cast<std::ptrdiff_t>(to * ch));
}

}  // namespace

// Mixes the channels down for measuring only and cuts the original samples, so the result keeps
// its channel count. Mode "edges" trims the two ends and returns the whole clip when it is silent;
// other modes join the loud pieces and return nullopt when none is left.
std::optional<TrimAudio> auto_trim_audio(const TrimAudio& audio, int sample_rate, double threshold_db,
                                         const std::string& mode, double max_pause_ms) {
  if (audio.channels < 1) throw std::invalid_argument("a clip needs at least one channel");
  const auto window = static_cast<std::size_t>(static_cast<long long>(sample_rate * 0.01));
  // A zero window would keep the scans below from ever advancing. At 48000 Hz the window is 480
  // frames, or 10 ms.
  if (sample_rate < 100 || window == 0) throw std::invalid_argument("sample rate too low: " + std::to_string(sample_rate));
  const std::size_t length = audio.frames();
  const auto ch = static_cast<std::size_t>(audio.channels);
  std::vector<double> mono(length);
  for (std::size_t f = 0; f < length; ++f) {
    double sum = 0.0;
    for (std::size_t c = 0; c < ch; ++c) sum += audio.samples[f * ch + c];
    mono[f] = ch == 1 ? sum : sum / static_cast<double>(ch);
  }
  // Decibels to linear amplitude: -40 dB gives 0.01 of full scale.
  const double threshold = std::pow(10.0, threshold_db / 20.0);
  TrimAudio out;
  out.channels = audio.channels;

  if (mode == "edges") {
    std::size_t start = 0;
    for (std::size_t i = 0; i + window < length; i += window) {
      if (rms(mono, i, window) > threshold) {
        // One quiet window is kept ahead of the sound so its attack is not cut: a hit at frame
        // 4800 with a window of 480 starts the clip at 4320. At i = 0 the subtraction would wrap,
        // hence the test.
        start = i >= window ? i - window : 0;
        break;
      }
    }
    std::size_t end = length;
    std::size_t last_sound = 0;
    if (length > window) {
      // Walks back from the end in whole windows; the inner test keeps the unsigned index from
      // wrapping below zero.
      for (std::size_t i = length - window; i > 0; i = i > window ? i - window : 0) {
        // The end needs twice the level that the start does, about 6 dB more, so a faint tail does
        // not count as sound.
        const bool loud = rms(mono, i, window) > 2.0 * threshold;
        if (loud) {
          // Zero can mean "none yet" because the loop never visits i = 0.
          if (last_sound == 0) last_sound = i;
        } else if (last_sound > 0) {
          // Covers the loud window itself and one more after it: last_sound 24000 with a window of
          // 480 ends the clip at 24960, or at the clip's end if that comes first.
          end = std::min(length, last_sound + 2 * window);
          break;
        }
      }
    }
    if (start < end) append_frames(audio, start, end, out);
    return out;
  }

  const double pause_ms = std::min(max_pause_ms, 500.0);
  // Written as a negation so that NaN, which fails every comparison, is refused along with
  // negative values before the cast to an unsigned count.
  if (!(pause_ms >= 0.0)) throw std::invalid_argument("negative pause between pieces");
  const auto gap = static_cast<std::size_t>(static_cast<long long>(sample_rate * pause_ms / 1000.0));
  const auto min_segment = static_cast<std::size_t>(static_cast<long long>(sample_rate * 0.1));
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  bool in_sound = false;
  std::size_t seg_start = 0;
  for (std::size_t k = 0; k * window < length; ++k) {
    const std::size_t pos = k * window;
    // The last window may be short; the loop condition guarantees that it holds at least one
    // frame.
    const bool sound = rms(mono, pos, std::min(window, length - pos)) > threshold;
    if (sound && !in_sound) {
      in_sound = true;
      seg_start = pos;
    } else if (!sound && in_sound) {
      in_sound = false;
      if (pos > seg_start) segments.emplace_back(seg_start, pos);
    }
  }
  // Sound that lasts to the end never meets a quiet window, so its piece is closed here.
  if (in_sound) segments.emplace_back(seg_start, length);
  // Pieces under 100 ms are dropped as too short: at 48000 Hz, 4320 frames go and 4800 stay.
  std::erase_if(segments, [&](const auto& s) { return s.second - s.first < min_segment; });
  if (segments.empty()) return std::nullopt;
  // The empty case has already returned, so size() - 1 cannot wrap.
  std::size_t total = gap * (segments.size() - 1);
  for (const auto& [from, to] : segments) total += to - from;
  out.samples.reserve(total * ch);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    append_frames(audio, segments[i].first, segments[i].second, out);
    // The same pause goes between neighbouring pieces whatever the original gap was, and none
    // follows the last piece.
    if (i + 1 < segments.size()) out.samples.insert(out.samples.end(), gap * ch, 0.0);
  }
  return out;
}

// Counts a worker in, unless closing has begun. Each true result must be matched by one leave(),
// or the waits for zero never end.
bool AutoTrimWorkers::enter() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return false;
  ++running_;
  return true;
}

void AutoTrimWorkers::leave() {
  std::lock_guard<std::mutex> lock(mu_);
  --running_;
  // Sleepers and idle waiters share this condition variable, so all are woken and each tests its
  // own predicate.
  cv_.notify_all();
}

// Returns true after the full delay and false as soon as the workers are closed. Wake-ups caused
// by leave() do not shorten the sleep.
bool AutoTrimWorkers::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return closed_; });
}

// Refuses new workers, cuts short those in sleep_for() and blocks until the count is zero. A
// worker must not call it, as it would wait for itself.
void AutoTrimWorkers::close_and_wait() {
  std::unique_lock<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return running_ == 0; });
}

// Unlike close_and_wait(), this leaves the door open: new workers may still enter and sleeping
// ones finish their delay.
void AutoTrimWorkers::wait_idle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return running_ == 0; });
}

namespace {

// Far more than any slot holds; a larger file is refused rather than read into memory.
constexpr sf_count_t kMaxSamples = 100'000'000;

// The whole file as doubles; its sample rate.
int read_clip(const fs::path& file, TrimAudio& audio) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (!sf) throw std::runtime_error(std::string("cannot read ") + file.string() + ": " + sf_strerror(nullptr));
  // Closes the handle on the throwing paths below as well as on return.
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{sf};
  if (info.channels < 1 || info.samplerate < 1) throw std::runtime_error("the file has no channels or no sample rate");
  // Dividing the limit avoids overflow in frames * channels; stereo is allowed 50,000,000 frames.
  // The channel check above keeps the divisor from being zero.
  if (info.frames > kMaxSamples / info.channels) throw std::runtime_error("the file is too long to trim");
  audio.channels = info.channels;
  audio.samples.assign(static_cast<std::size_t>(info.frames * info.channels), 0.0);
  const sf_count_t got = sf_readf_double(sf, audio.samples.data(), info.frames);
  if (got < 0) throw std::runtime_error(sf_strerror(sf));
  // A file may deliver fewer frames than its header states; the unread zeros are cut off so they
  // don't pass for silence.
  audio.samples.resize(static_cast<std::size_t>(got * info.channels));
  return info.samplerate;
}

// Writes `audio` as a 16-bit PCM WAV file beside `slot` and returns its name. The file is on
// disk, flushed, before it is returned; nothing is left behind on failure.
fs::path write_beside(const fs::path& slot, const TrimAudio& audio, int sample_rate, mode_t mode) {
  // Being in the slot's own folder keeps the later rename within one file system.
  const common::NewFile made = common::create_unique_file(slot.parent_path(), "." + slot.filename().string() + ".trim-");
  if (made.fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + slot.string());
  const int fd = made.fd;
  const std::string name = made.path.string();
  std::string error;
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = audio.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // SF_FALSE leaves the descriptor open after sf_close, since fchmod and fsync still need it.
  if (SNDFILE* sf = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE)) {
    // Without clipping, samples beyond full scale would wrap around in the conversion to 16 bits.
    sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(audio.frames());
    if (sf_writef_double(sf, audio.samples.data(), frames) != frames) error = sf_strerror(sf);
    if (sf_close(sf) != 0 && error.empty()) error = "the file could not be completed";
  } else {
    error = sf_strerror(nullptr);
  }
  // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
  if (error.empty() && ::fchmod(fd, mode & 07777) != 0) error = std::strerror(errno);
  if (error.empty() && ::fsync(fd) != 0) error = std::strerror(errno);
  // close stands first in the condition so that it runs even after an earlier error, whose message
  // is kept.
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (!error.empty()) {
    ::unlink(name.c_str());
    throw std::runtime_error("cannot write the trimmed clip: " + error);
  }
  return name;
}

// Flushes the directory entry, so the rename itself survives a crash. This is best effort:
// failures are ignored, as the new file is already in place.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A numeric setting; true and false count as 1 and 0.
double number_setting(const common::json& v, const char* key) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  throw std::invalid_argument(std::string("setting ") + key + " is not a number: " + v.dump());
}

QString two_decimals(double v) { return QString::number(v, 'f', 2); }

}  // namespace

void MainWindow::_apply_auto_trim(int slot_number, const std::filesystem::path& bank_dir) {
  const QString slot = QString::number(slot_number);
  // Must come before the lock, because the number indexes the array of locks.
  if (slot_number < 0 || slot_number > 9) {
    console_log(QStringLiteral("[AUTO-TRIM] Error: no such slot: ") + slot);
    return;
  }
  // Held through the waiting too: two jobs for one slot run in turn, while other slots go on in
  // parallel.
  std::lock_guard<std::mutex> slot_lock(auto_trim_locks[static_cast<std::size_t>(slot_number)]);
  try {
    const fs::path file = SlotFiles(bank_dir, slot_number).recording();
    bool found = false;
    for (int check = 0; check < auto_trim_timings.checks; ++check) {
      std::error_code ec;
      // With the error code, a failed lookup counts as "not there yet" and is retried instead of
      // throwing.
      if (fs::exists(file, ec)) {
        if (!auto_trim_workers.sleep_for(auto_trim_timings.found_delay)) return;
        found = true;
        break;
      }
      if (!auto_trim_workers.sleep_for(auto_trim_timings.retry_delay)) return;
    }
    if (!found) {
      console_log(QStringLiteral("[AUTO-TRIM] File not found: ") + QString::fromStdString(file.string()));
      return;
    }
    // Taken before the reading: a write during it reads as a newer recording.
    const vorlix_engine_embeddable::RecordingVersion read = vorlix_engine_embeddable::recording_version(file);
    const std::optional<FileStamp>& before = read.stamp;
    if (!before) throw std::system_error(errno, std::generic_category(), "cannot inspect " + file.string());

    TrimAudio audio;
    const int rate = read_clip(file, audio);
    const double threshold = number_setting(cfg->get("auto_trim_threshold_db", -50), "auto_trim_threshold_db");
    const common::json mode_value = cfg->get("auto_trim_mode", "edges");
    const std::string mode = mode_value.is_string() ? mode_value.get<std::string>() : std::string("all");
    const double pause = number_setting(cfg->get("auto_trim_min_gap_ms", 500), "auto_trim_min_gap_ms");

    const std::optional<TrimAudio> trimmed = auto_trim_audio(audio, rate, threshold, mode, pause);
    if (!trimmed) {
      console_log(QStringLiteral("[AUTO-TRIM] Slot %1: no sound detected, left unchanged").arg(slot));
      return;
    }
    // The fixed pauses can make the result longer than the input, for instance when a 20 ms gap
    // becomes 500 ms; such a result is dropped.
    if (trimmed->frames() >= audio.frames()) {
      console_log(QStringLiteral("[AUTO-TRIM] Slot %1: nothing to trim").arg(slot));
      return;
    }
    if (stamp_of(file) != before) return;  // written again meanwhile: the newer content stays

    // The result goes beside the slot first; it replaces the slot through the slot write gate,
    // only while the slot still holds the recording that was read (never one that came in
    // since, nor one that was removed: nothing is asked, the newer state stays).
    const fs::path temp = write_beside(file, *trimmed, rate, before->mode);
    if (_auto_trim_before_commit) _auto_trim_before_commit(slot_number);
    bool replaced = false;
    vorlix_engine_embeddable::write_slot_if_seen(SlotFiles(bank_dir, slot_number), read, [&] {
      std::error_code ec;
      // Renaming onto a missing name would succeed and bring a removed recording back.
      if (!fs::exists(file, ec)) return;
      fs::rename(temp, file, ec);
      if (ec) {
        fs::remove(temp, ec);
        throw std::runtime_error("cannot replace " + file.string() + ": " + ec.message());
      }
      replaced = true;
    });
    // Reached when the gate did not run the callback or the file was gone; the temporary file is
    // then of no use.
    if (!replaced) {
      std::error_code ec;
      fs::remove(temp, ec);
      return;
    }
    sync_folder(bank_dir);
    console_log(QStringLiteral("[AUTO-TRIM] Slot %1: %2s -> %3s")
                    .arg(slot, two_decimals(static_cast<double>(audio.frames()) / rate),
                         two_decimals(static_cast<double>(trimmed->frames()) / rate)));

    if (ENGINE_AVAILABLE.load() && engine_running.load()) {
      try {
        vorlix_engine_embeddable::reload_slot(slot_number);
      } catch (const std::exception& e) {
        // Caught separately because the trimmed file is already in place; only the reload failed.
        console_log(QStringLiteral("[AUTO-TRIM] Failed to reload slot: ") + QString::fromUtf8(e.what()));
      }
    }
  } catch (...) {
    const std::string message = common::current_exception_message();
    console_log(QStringLiteral("[AUTO-TRIM] Error: ") + QString::fromStdString(message));
    common::print_error_line("[AUTO-TRIM] " + common::current_exception_type_name() + ": " + message);
  }
}

void MainWindow::_start_auto_trim(int slot_number, const std::filesystem::path& bank_dir) {
  // Entered before the thread exists, so close_and_wait() also waits for a job that has not begun
  // to run.
  if (!auto_trim_workers.enter()) return;
  try {
    // bank_dir is copied, since the caller's reference may end before the thread does.
    common::start_thread("auto_trim", [this, slot_number, bank_dir] {
      struct Leave {
        AutoTrimWorkers& w;
        ~Leave() { w.leave(); }
      } leave{auto_trim_workers};
      _apply_auto_trim(slot_number, bank_dir);
    });
  } catch (...) {
    // No thread started, so no Leave object will give the count back.
    auto_trim_workers.leave();
    throw;
  }
}

}  // namespace vorlix::vorlix_gui_qt
