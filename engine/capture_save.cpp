// Capture into a slot and the slot recording file.
//
// The rings are read under rb_lock with plain copies into buffers allocated beforehand; the
// microphone mix, the fade, the diagnostic, the file write and the callback run without any
// lock.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <system_error>

#include "common/clock.h"
#include "common/json_file.h"
#include "common/pyformat.h"
#include "engine/capture.h"
#include "engine/capture_internal.h"
#include "engine/effects.h"
#include "engine/wav_writer.h"
#include "platform/file_attributes.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

void check_slot(int s) {
  if (s < 0 || s > 9) throw std::out_of_range("slot number out of range: " + std::to_string(s));
}

// int(seconds * SAMPLE_RATE), limited to the ring; nothing for a non-positive length.
std::size_t frames_for(double seconds) {
  const double f = seconds * SAMPLE_RATE;
  if (std::isnan(f)) throw std::invalid_argument("cannot convert float NaN to integer");
  if (f >= static_cast<double>(RING_FRAMES)) return RING_FRAMES;
  if (f < 1.0) return 0;
  return static_cast<std::size_t>(f);
}

}  // namespace

ClipPtr grab_last(double seconds) {
  EngineState& st = state();
  std::size_t n = frames_for(seconds);
  const bool self_audio = st.capture_self_audio.load();
  auto clip = std::make_shared<Clip>(n);
  Clip mic(self_audio ? n : 0);
  bool mixed = false;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    if (!st.ring_buffer) return nullptr;  // the buffers are freed after the lock
    ring_copy_newest(*st.ring_buffer, st.write_pos, n, clip->data());
    if (self_audio && st.mic_ring_buffer) {
      ring_copy_newest(*st.mic_ring_buffer, st.mic_write_pos, n, mic.data());
      mixed = true;
    }
  }
  if (mixed) {
    float* d = clip->data();
    for (std::size_t i = 0; i < n; ++i) d[i] = std::clamp(d[i] + mic[i], -1.0f, 1.0f);
  }
  return clip;
}

std::string capture_diagnostic_line(int s, const Clip* data, const CaptureHealth& h) {
  float peak = 0.0f;
  if (data) {
    for (float x : *data) peak = std::max(peak, std::fabs(x));
  }
  std::string line = "[CAPTURE] slot " + std::to_string(s) + ": peak " + common::strprintf("%.3f", peak);
  if (!h.wasapi) line += h.ago >= 0 ? common::strprintf(", stream %.1fs ago", h.ago) : std::string(", stream silent");

  if (!h.wasapi && (h.ago < 0 || h.ago > 2.0)) {
    line += " -> STREAM DEAD";
  } else if (h.wasapi && !h.loopback_alive) {
    line += " -> STREAM DEAD";
  } else if (peak < 0.005f) {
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

  try {
    CaptureHealth h;
    h.wasapi = st.use_wasapi_loopback.load();
    const double last = st._cb_last_time.load();
    h.ago = last != 0.0 ? common::monotonic() - last : -1.0;
    ThreadPtr loopback = st._loopback_thread.load();
    h.loopback_alive = loopback && loopback->is_alive();
    h.play_seconds = play_seconds;
    _elog(capture_diagnostic_line(s, data.get(), h));
  } catch (...) {
    // The diagnostic never stands in the way of the capture.
  }

  ClipPtr previous;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    previous = std::exchange(st.slots[static_cast<std::size_t>(s)], data);
  }
  previous.reset();  // the old clip is freed outside the lock

  const SaveResult saved = save_slot_to_disk(s);
  _invalidate_pitch_cache(s);
  std::map<int, double>::node_type gain;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    gain = st.slot_volumes.extract(s);
  }

  if (saved == SaveResult::Failed) {
    // Reporting this as a saved capture would let the automatic trim reload the old file
    // over the new clip; the new clip stays in memory until the slot is reloaded.
    _elog("[ERROR] Capture of slot " + std::to_string(s) + " kept in memory only: slot" + std::to_string(s) +
          ".wav could not be written");
    return;
  }
  print_line("Captured slot " + std::to_string(s));
  st.capture_callback.call_reporting("[ERROR] Capture callback failed: ", s);
}

std::filesystem::path slot_path(int s) {
  std::optional<std::filesystem::path> bank = state().BANK_DIR.load();
  if (!bank) throw std::runtime_error("no profile folder is set");
  return *bank / ("slot" + std::to_string(s) + ".wav");
}

SaveResult save_slot_to_disk(int s) {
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
    if (!common::write_file_atomic(p, bytes, &error)) throw std::runtime_error(error);
    print_line("Saved slot " + std::to_string(s));
    return SaveResult::Saved;
  } catch (...) {
    print_line("Save error: " + common::current_exception_message());
    return SaveResult::Failed;
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
