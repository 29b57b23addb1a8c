// Capture into a slot and the slot recording file.
//
// The rings are read under rb_lock in short pieces of plain copies into buffers allocated
// beforehand; the microphone mix, the fade, the diagnostic, the file write and the callback
// run without any lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include "common/clock.h"
#include "common/json_file.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/effects/effects.h"
#include "engine/capture/wav_writer.h"
#include "engine/slots/slots.h"
#include "platform/file_attributes.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

// The folder of the capture whose callback runs on this thread (see captured_folder), and
// whether it heard nothing (see captured_silent).
thread_local std::optional<std::filesystem::path> t_captured_folder;
thread_local bool t_captured_silent = false;

// A clip whose loudest sample stays below this holds nothing that was heard.
constexpr float kSilentPeak = 0.005f;

float peak_of(const Clip* data) {
  float peak = 0.0f;
  if (data)
    for (float x : *data) peak = std::max(peak, std::fabs(x));
  return peak;
}

void check_slot(int s) {
  if (s < 0 || s > 9) throw std::out_of_range("slot number out of range: " + std::to_string(s));
}

// int(seconds * SAMPLE_RATE), limited to the ring; nothing for a non-positive length.
std::size_t frames_for(double seconds) {
  const double f = seconds * SAMPLE_RATE;
  if (std::isnan(f)) throw std::invalid_argument("cannot convert float NaN to integer");
  if (std::isinf(f)) throw std::overflow_error("cannot convert float infinity to integer");
  if (f >= static_cast<double>(RING_FRAMES)) return RING_FRAMES;
  if (f < 1.0) return 0;
  return static_cast<std::size_t>(f);
}

// What stands at a slot's recording path.
enum class OnDisk { Nothing, File, Folder };

OnDisk on_disk(int s) {
  try {
    std::error_code ec;
    const auto st = std::filesystem::status(slot_path(s), ec);
    if (std::filesystem::is_directory(st)) return OnDisk::Folder;
    if (std::filesystem::exists(st)) return OnDisk::File;
  } catch (...) {
    // No profile folder: nothing is on disk for the slot.
  }
  return OnDisk::Nothing;
}

std::string folder_in_place(int s) {
  return "a folder named " + SlotFiles::name(s, SlotFiles::kRecordingEnding) + " stands where the recording belongs";
}

// The end of a dropped capture's reason: what the slot holds now (`had_clip`: its clip in
// memory, which the capture left alone).
std::string what_a_dropped_capture_leaves(int s, bool had_clip) {
  const OnDisk disk = on_disk(s);
  if (disk == OnDisk::Folder)
    return had_clip ? "the slot keeps its previous recording until it is loaded again; " + folder_in_place(s)
                    : "the slot stays empty; " + folder_in_place(s);
  if (had_clip || disk == OnDisk::File) return "the slot keeps its previous recording";
  return "the slot stays empty";
}

// The end of the reason when the new clip is the slot's in memory but not on disk: what the
// slot is once it is loaded from its file again (the failed write left the file as it was).
std::string what_an_unwritten_capture_leaves(int s) {
  switch (on_disk(s)) {
    case OnDisk::File:
      return "the file still holds the previous recording";
    case OnDisk::Folder:
      return folder_in_place(s) + ", so the slot is empty once it is loaded again";
    case OnDisk::Nothing:
      break;
  }
  return "no earlier recording is on disk, so the slot is empty once it is loaded again";
}

// Whether slot `s` holds something a capture could replace: a clip in memory or a file at its
// recording's path (a file the store could not load is still the user's). A folder there is
// no recording: the save says what stands in its way.
bool slot_holds_something(int s) {
  {
    std::lock_guard<std::mutex> lk(state().rb_lock);
    if (state().slots[static_cast<std::size_t>(s)]) return true;
  }
  return on_disk(s) == OnDisk::File;
}

Callback<void(int)>& capture_kept_callback() {
  static auto* cb = new Callback<void(int)>;  // never destroyed
  return *cb;
}

}  // namespace

namespace {

// Spans up to this length are copied under rb_lock in one go (about 30 us of memcpy, far
// below the 2.67 ms period of the output callback that writes the microphone ring).
constexpr std::size_t kLockedFrames = 32768;
// The oldest frames of a long span that are copied under the lock at the end (0.5 s), and
// the most frames the writers may append meanwhile.
constexpr std::size_t kMarginFrames = SAMPLE_RATE / 2;
// Longer than this for the copy outside the lock and the span is copied again in one piece.
constexpr double kUnlockedCopyLimitS = 1.0;

}  // namespace

// Writers only ever write at the write position, that is over the oldest frames. A long span
// is therefore copied in three steps: note the write position pos0 under the lock; copy all
// but the oldest kMarginFrames of the span ending at pos0 without the lock (no writer comes
// near those frames unless more than kMarginFrames plus the rest of the ring arrive first);
// under the lock again, add the oldest frames and the ones appended since pos0. The result is
// the span ending at the final write position, exactly as one locked copy at that moment.
// Should a writer have come near the frames read outside the lock after all (this thread
// was held up, or the ring replaced), the span is copied again in one locked piece.
bool copy_newest_frames(bool mic, std::size_t n, float* out) {
  EngineState& st = state();
  std::shared_ptr<std::vector<float>>& ring_ref = mic ? st.mic_ring_buffer : st.ring_buffer;
  std::size_t& pos_ref = mic ? st.mic_write_pos : st.write_pos;
  // Declared before every lock, so that a ring replaced meanwhile is freed after it.
  std::shared_ptr<std::vector<float>> ring;
  std::shared_ptr<std::vector<float>> current;
  std::size_t pos0 = 0;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    if (!ring_ref) return false;
    if (n <= kLockedFrames || n > ring_ref->size()) {
      ring_read(*ring_ref, pos_ref + ring_ref->size() - n, n, out);
      return true;
    }
    ring = ring_ref;
    pos0 = pos_ref;
  }
  const std::size_t len = ring->size();
  const std::size_t first = pos0 + len - n;  // the span's oldest frame
  std::vector<float> tail(kMarginFrames);

  const auto started = std::chrono::steady_clock::now();
  ring_read_unlocked(*ring, first + kMarginFrames, n - kMarginFrames, out + kMarginFrames);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::size_t appended = 0;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    appended = (pos_ref + len - pos0) % len;
    const bool usable = ring_ref == ring && took < kUnlockedCopyLimitS && appended < n &&
                        appended <= kMarginFrames && appended <= len - n + kMarginFrames;
    if (!usable) {
      // The ring was replaced, or the copy was held up: the span in one piece.
      current = ring_ref;
      if (!current) return false;
      ring_read(*current, pos_ref + current->size() - n, n, out);
      return true;
    }
    ring_read(*ring, first + appended, kMarginFrames - appended, out + appended);
    ring_read(*ring, pos0, appended, tail.data());
  }
  if (appended > 0) {
    std::memmove(out, out + appended, (n - appended) * sizeof(float));
    std::memcpy(out + (n - appended), tail.data(), appended * sizeof(float));
  }
  return true;
}

ClipPtr grab_last(double seconds) {
  EngineState& st = state();
  const std::size_t n = frames_for(seconds);
  const bool self_audio = st.capture_self_audio.load();
  auto clip = std::make_shared<Clip>(n);
  if (!copy_newest_frames(false, n, clip->data())) return nullptr;
  if (self_audio) {
    Clip mic(n);
    if (copy_newest_frames(true, n, mic.data())) {
      float* d = clip->data();
      for (std::size_t i = 0; i < n; ++i) d[i] = std::clamp(d[i] + mic[i], -1.0f, 1.0f);
    }
  }
  return clip;
}

std::string capture_diagnostic_line(int s, const Clip* data, const CaptureHealth& h) {
  const float peak = peak_of(data);
  std::string line = "[CAPTURE] slot " + std::to_string(s) + ": peak " + common::strprintf("%.3f", peak);
  if (!h.wasapi) line += h.ago >= 0 ? common::strprintf(", stream %.1fs ago", h.ago) : std::string(", stream silent");

  if (h.dead()) {
    line += " -> STREAM DEAD";
  } else if (peak < kSilentPeak) {
    line += " -> SILENT, nothing heard in last " + common::strprintf("%g", h.play_seconds) + "s";
  } else {
    const float threshold = peak * 0.1f;
    std::size_t lead = 0;
    while (lead < data->size() && !(std::fabs((*data)[lead]) > threshold)) ++lead;
    line += common::strprintf(" -> OK, sound starts %.1fs in", static_cast<double>(lead) / SAMPLE_RATE);
  }
  return line;
}

void capture_and_save(int s) {
  check_slot(s);
  EngineState& st = state();
  const double play_seconds = st.play_seconds.load();
  ClipPtr data = apply_fade(grab_last(play_seconds));

  CaptureHealth h;
  h.wasapi = st.use_wasapi_loopback.load();
  const double last = st._cb_last_time.load();
  h.ago = last != 0.0 ? common::monotonic() - last : -1.0;
  ThreadPtr loopback = st._loopback_thread.load();
  h.loopback_alive = loopback && loopback->is_alive();
  h.play_seconds = play_seconds;
  try {
    _elog(capture_diagnostic_line(s, data.get(), h));
  } catch (...) {
    // The diagnostic never stands in the way of the capture.
  }
  if (!data || h.dead()) {
    // A dead source left nothing worth keeping in the ring: saving it would put silence over
    // the user's clip. The slot and its file stay as they are, and the capture is not
    // reported as saved.
    bool had_clip = false;
    {
      std::lock_guard<std::mutex> lk(st.rb_lock);
      had_clip = st.slots[static_cast<std::size_t>(s)] != nullptr;
    }
    report_capture_error(s, "the capture stream is not running; " + what_a_dropped_capture_leaves(s, had_clip), false);
    return;
  }

  // A capture that heard nothing (nothing played, or a recorder that hears nothing: exact
  // zeros) never takes the place of what the slot holds: the slot, its gain and its backup
  // stay as they were, and the window is told. An empty slot takes it, reported as silent. A
  // quiet capture (a whisper, a far sound) is still what the user asked for: it is saved,
  // and told as silent when it stays below the silence mark.
  const float peak = peak_of(data.get());
  const bool silent = peak < kSilentPeak;
  if (peak == 0.0f && slot_holds_something(s)) {
    print_line("Capture of slot " + std::to_string(s) + " heard nothing; the clip was kept");
    capture_kept_callback().call_reporting("[ERROR] Capture callback failed: ", s);
    return;
  }

  ClipPtr previous;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    previous = std::exchange(st.slots[static_cast<std::size_t>(s)], data);
  }
  previous.reset();  // the old clip is freed outside the lock

  std::filesystem::path written;
  std::string save_error;
  const SaveResult saved = save_slot_to_disk(s, &written, &save_error);
  _invalidate_pitch_cache(s);
  std::map<int, double>::node_type gain;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    gain = st.slot_volumes.extract(s);
  }

  if (saved == SaveResult::Failed) {
    // Reporting this as a saved capture would let the automatic trim reload the old file
    // over the new clip; the new clip stays in memory until the slot is reloaded.
    report_capture_error(s,
                         SlotFiles::name(s, SlotFiles::kRecordingEnding) + " could not be written (" + save_error +
                             "); " + what_an_unwritten_capture_leaves(s),
                         true);
    return;
  }
  print_line("Captured slot " + std::to_string(s));
  {
    // The folder and the verdict are told to the callback on this thread and forgotten
    // however it returns.
    struct Reporting {
      Reporting(std::filesystem::path folder, bool silent) {
        t_captured_folder = std::move(folder);
        t_captured_silent = silent;
      }
      ~Reporting() {
        t_captured_folder.reset();
        t_captured_silent = false;
      }
    } reporting(written.parent_path(), silent);
    st.capture_callback.call_reporting("[ERROR] Capture callback failed: ", s);
  }
}

std::optional<std::filesystem::path> captured_folder() { return t_captured_folder; }

bool captured_silent() { return t_captured_silent; }

bool write_slot_backup(const std::filesystem::path& recording, const std::filesystem::path& backup,
                       std::string* error) {
  // Copied in pieces through a file of its own beside the copy: a slot file may be as large
  // as an upload brings in, and it is never held whole.
  std::filesystem::path tmp;
  std::string why;
  bool made = false;
  auto failed = [&](const std::string& what, int e) {
    why = what + ": " + std::strerror(e);
    return false;
  };
  auto copy = [&]() -> bool {
    const int in = ::open(recording.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return failed("cannot read " + recording.string(), errno);
    struct Closer {
      int fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } in_closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0) return failed("cannot read " + recording.string(), errno);
    if (!S_ISREG(st.st_mode)) return failed("cannot read " + recording.string(), EINVAL);
    const common::NewFile file = common::create_unique_file(backup.parent_path(), backup.filename().string() + ".tmp");
    if (file.fd < 0) return failed("cannot write " + backup.string(), errno);
    const int out = file.fd;
    tmp = file.path;
    made = true;
    Closer out_closer{out};
    // The copy it replaces keeps its permissions.
    if (!common::keep_mode_of(backup, out)) return failed("cannot write " + backup.string(), errno);
    std::array<char, 1 << 16> buf{};
    for (;;) {
      const ssize_t got = ::read(in, buf.data(), buf.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return failed("cannot read " + recording.string(), errno);
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(got - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return failed("cannot write " + backup.string(), w < 0 ? errno : ENOSPC);
        done += w;
      }
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (::futimens(out, times) != 0) return failed("cannot set the time of " + backup.string(), errno);
    if (::fsync(out) != 0 && errno != EINVAL) return failed("cannot write " + backup.string(), errno);
    out_closer.fd = -1;
    if (::close(out) != 0) return failed("cannot write " + backup.string(), errno);
    if (::rename(tmp.c_str(), backup.c_str()) != 0) return failed("cannot replace " + backup.string(), errno);
    // The rename on the disk as well.
    const int folder = ::open(backup.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  };
  if (copy()) return true;
  if (made) ::unlink(tmp.c_str());
  if (error) *error = why;
  return false;
}

namespace {
Callback<void(int, const std::string&, bool)>& capture_error_callback() {
  static auto* cb = new Callback<void(int, const std::string&, bool)>;  // never destroyed
  return *cb;
}
}  // namespace

void set_capture_error_callback(CaptureErrorCallback callback) { capture_error_callback().set(std::move(callback)); }

void set_capture_kept_callback(CaptureKeptCallback callback) { capture_kept_callback().set(std::move(callback)); }

void report_capture_error(int s, const std::string& why, bool kept_in_memory) {
  try {
    _elog("[ERROR] Capture of slot " + std::to_string(s) + (kept_in_memory ? " kept in memory only: " : " not saved: ") +
          why);
    capture_error_callback().call_reporting("[ERROR] Capture error callback failed: ", s, why, kept_in_memory);
  } catch (...) {
  }
}

std::mutex& slot_file_lock(int s) {
  check_slot(s);
  // Never destroyed: a writer thread still running at exit may hold one.
  static auto* locks = new std::array<std::mutex, 10>;
  return (*locks)[static_cast<std::size_t>(s)];
}

std::filesystem::path slot_path(int s) {
  return active_slot_files(s).recording();
}

SaveResult save_slot_to_disk(int s, std::filesystem::path* written_to, std::string* error_out) {
  check_slot(s);
  EngineState& st = state();
  ClipPtr clip;  // never changed in place, so the pointer is as good as a copy
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    clip = st.slots[static_cast<std::size_t>(s)];
  }
  if (!clip) return SaveResult::NothingToSave;
  try {
    const std::filesystem::path p = slot_path(s);
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) platform::set_file_attributes_normal(p);
    const std::string bytes = slot_wav_bytes(clip->data(), clip->size(), SAMPLE_RATE);
    std::string error;
    // Written beside the old file and renamed over it: a full disk leaves the old recording.
    bool written = false;
    std::string gain_error;
    {
      std::lock_guard<std::mutex> file_lock(slot_file_lock(s));
      written = common::write_file_atomic(p, bytes, &error);
      // A capture brings no gain of its own: the one left beside the clip it replaced goes.
      if (written) {
        try {
          SlotFiles(p.parent_path(), s).set_gain_of_new_recording(std::nullopt);
        } catch (...) {
          gain_error = common::current_exception_message();
        }
      }
    }
    if (!written) throw std::runtime_error(error);
    if (!gain_error.empty()) print_line("Save error: " + gain_error);
    if (written_to) *written_to = p;
    print_line("Saved slot " + std::to_string(s));
    return SaveResult::Saved;
  } catch (...) {
    const std::string why = common::current_exception_message();
    print_line("Save error: " + why);
    if (error_out) *error_out = why;
    return SaveResult::Failed;
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
