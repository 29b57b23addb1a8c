// Slot store, slot gains and pitch cache.
//
// Files are read, mixed and resampled outside every lock; rb_lock is held only to store or
// copy a slot entry (the capture and pass-through callbacks take the same lock), and
// _pitch_cache_lock only for one map operation.
#include <malloc.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "common/private_files.h"
#include "common/pyformat.h"
#include "engine/effects/effects.h"
#include "engine/effects/effects_internal.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

bool valid_slot(int s) { return s >= 0 && s < 10; }

class SndFile {
 public:
  explicit SndFile(const std::filesystem::path& p) {
    handle_ = sf_open(p.c_str(), SFM_READ, &info_);
    if (!handle_) throw std::runtime_error("Error opening '" + p.string() + "': " + sf_strerror(nullptr));
  }
  ~SndFile() {
    if (handle_) sf_close(handle_);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;
  const SF_INFO& info() const { return info_; }
  SNDFILE* get() { return handle_; }

 private:
  SNDFILE* handle_ = nullptr;
  SF_INFO info_{};
};

// A file longer than a slot may hold is refused on its header, before a sample is read.
void check_slot_size(const std::filesystem::path& p, const SF_INFO& info) {
  if (info.samplerate <= 0 || info.channels <= 0)
    throw std::runtime_error("'" + p.filename().string() + "' has no usable sample rate or channel count");
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  if (seconds > MAX_SLOT_SECONDS || static_cast<double>(info.frames) > MAX_SLOT_FRAMES)
    throw std::runtime_error(common::strprintf("'%s' is too long for a slot (%.0f s; a slot holds at most %.0f s)",
                                               p.filename().string().c_str(), seconds, MAX_SLOT_SECONDS));
}

// Any layout libsndfile reads: mean of the channels, then HQ resampling to 48000 Hz. Read in
// blocks, so that only the mono copy is ever held whole; a stream that yields more than its
// header announced stops at the slot's bound.
Clip read_any_layout(SndFile& f, const std::filesystem::path& p) {
  const SF_INFO& info = f.info();
  check_slot_size(p, info);
  const auto channels = static_cast<std::size_t>(info.channels);
  constexpr std::size_t kBlock = 16384;
  std::vector<float> block(kBlock * channels);
  Clip mono;
  mono.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
  for (;;) {
    const sf_count_t got = sf_readf_float(f.get(), block.data(), static_cast<sf_count_t>(kBlock));
    if (got <= 0) break;
    const auto n = static_cast<std::size_t>(got);
    if (static_cast<double>(mono.size() + n) > MAX_SLOT_FRAMES)
      throw std::runtime_error("'" + p.filename().string() + "' is too long for a slot");
    for (std::size_t i = 0; i < n; ++i) {
      if (channels == 1) {
        mono.push_back(block[i]);
        continue;
      }
      double sum = 0.0;
      for (std::size_t c = 0; c < channels; ++c) sum += block[i * channels + c];
      mono.push_back(static_cast<float>(sum / static_cast<double>(channels)));
    }
  }
  if (info.samplerate != SAMPLE_RATE && !mono.empty()) {
    mono = detail::soxr_oneshot_hq(mono.data(), mono.size(), info.samplerate, SAMPLE_RATE);
  }
  return mono;
}

// The slot recording format (mono 16-bit PCM WAV at 48000 Hz) is read sample by sample,
// each value divided by 32767; anything else as any layout.
Clip read_for_reload(const std::filesystem::path& p) {
  SndFile f(p);
  const SF_INFO& info = f.info();
  check_slot_size(p, info);
  const int type = info.format & SF_FORMAT_TYPEMASK;
  const int sub = info.format & SF_FORMAT_SUBMASK;
  if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && sub == SF_FORMAT_PCM_16 && info.channels == 1 &&
      info.samplerate == SAMPLE_RATE) {
    const auto frames = static_cast<std::size_t>(info.frames > 0 ? info.frames : 0);
    std::vector<short> pcm(frames);
    sf_count_t got = frames ? sf_readf_short(f.get(), pcm.data(), static_cast<sf_count_t>(frames)) : 0;
    if (got < 0) got = 0;
    Clip clip(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<float>(pcm[i] / 32767.0);
    return clip;
  }
  return read_any_layout(f, p);
}

// Who hears of slot files that could not be loaded; never destroyed.
Callback<void(const std::vector<SlotLoadError>&)>& slot_error_callback() {
  static auto* cb = new Callback<void(const std::vector<SlotLoadError>&)>;
  return *cb;
}

void report_slot_errors(const std::vector<SlotLoadError>& errors) {
  if (errors.empty()) return;
  slot_error_callback().call_reporting("[ERROR] Slot error callback failed: ", errors);
}

void store_slot(int s, ClipPtr clip) {
  EngineState& st = state();
  ClipPtr old;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    old = std::exchange(st.slots[static_cast<std::size_t>(s)], std::move(clip));
  }
  // `old` is released here, outside the lock.
}

// Loading slots and shifting their pitch allocate and free clips of megabytes on several
// threads at once. The allocator keeps memory freed inside its heaps resident, and once one
// clip-sized block has been freed it serves the next ones from those heaps too; so a reload
// of ten full slots would leave the process holding about twice what the slots need. While
// such work runs it holds a LoadWork; when the last one ends, the allocator's free memory is
// handed back to the system.
class LoadWork {
 public:
  LoadWork() { busy().fetch_add(1); }
  ~LoadWork() {
    if (busy().fetch_sub(1) == 1) ::malloc_trim(0);
  }
  LoadWork(const LoadWork&) = delete;
  LoadWork& operator=(const LoadWork&) = delete;

  static int running() { return busy().load(); }

 private:
  static std::atomic<int>& busy() {
    static std::atomic<int> n{0};
    return n;
  }
};

void start_precompute(int s) {
  auto work = std::make_shared<LoadWork>();
  common::start_thread("PitchCache" + std::to_string(s), [s, work] { _precompute_pitch_cache(s); });
}

}  // namespace

int slot_loads_running() { return LoadWork::running(); }

SlotFiles active_slot_files(int s) {
  std::optional<std::filesystem::path> bank = state().BANK_DIR.load();
  if (!bank) throw std::runtime_error("no profile folder is set");
  return SlotFiles(std::move(*bank), s);
}

void set_slot_error_callback(SlotErrorCallback callback) { slot_error_callback().set(std::move(callback)); }

void load_slots() {
  EngineState& st = state();
  LoadWork work;
  int loaded = 0;
  std::vector<SlotLoadError> errors;
  for (int k = 0; k < 10; ++k) {
    std::filesystem::path p;
    std::error_code ec;
    if (!st.BANK_DIR.load() || !std::filesystem::exists(p = active_slot_files(k).recording(), ec)) {
      store_slot(k, nullptr);
      continue;
    }
    try {
      SndFile f(p);
      store_slot(k, std::make_shared<const Clip>(read_any_layout(f, p)));
      ++loaded;
    } catch (...) {
      const std::string why = common::current_exception_message();
      print_line("Load error slot " + std::to_string(k) + ": " + why);
      store_slot(k, nullptr);
      errors.push_back({k, p, why});
    }
  }
  print_line("Loaded " + std::to_string(loaded) + " slot(s)");
  report_slot_errors(errors);
  _invalidate_pitch_cache(std::nullopt);
  {
    std::map<int, double> old;
    std::lock_guard<std::mutex> lk(st.rb_lock);
    old.swap(st.slot_volumes);
  }
  for (int k = 0; k < 10; ++k) {
    bool has_clip;
    {
      std::lock_guard<std::mutex> lk(st.rb_lock);
      has_clip = st.slots[static_cast<std::size_t>(k)] != nullptr;
    }
    if (has_clip) start_precompute(k);
  }
}

void reload_slot(int s) {
  if (!valid_slot(s)) return;
  LoadWork work;
  std::filesystem::path p;
  try {
    p = active_slot_files(s).recording();
  } catch (...) {
    print_line("[ERROR] Failed to reload slot " + std::to_string(s) + ": " + common::current_exception_message());
    store_slot(s, nullptr);
    _invalidate_pitch_cache(s);
    return;
  }
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) {
    store_slot(s, nullptr);
    _invalidate_pitch_cache(s);
    return;
  }
  try {
    store_slot(s, std::make_shared<const Clip>(read_for_reload(p)));
    _invalidate_pitch_cache(s);
    start_precompute(s);
  } catch (...) {
    const std::string why = common::current_exception_message();
    print_line("[ERROR] Failed to reload slot " + std::to_string(s) + ": " + why);
    store_slot(s, nullptr);
    _invalidate_pitch_cache(s);
    report_slot_errors({{s, p, why}});
  }
}

void set_active_profile(long long n) {
  std::filesystem::path bank = folders().APPDIR / "profiles" / ("profile_" + std::to_string(n) + "_data");
  state().BANK_DIR.store(bank);
  common::create_private_folders(bank);
  load_slots();
  print_line("[ENGINE] Switched to profile " + std::to_string(n) + ", reloaded slots");
}

double load_slot_volume(int s) {
  try {
    return static_cast<double>(active_slot_files(s).gain_percent()) / 100.0;
  } catch (...) {
    return 1.0;
  }
}

namespace {

// Stores K's gain in the cache. The map node is made before rb_lock is taken and a node left
// over is freed after it is released: the lock is held for the map operation alone.
void store_slot_volume(int s, double gain) {
  EngineState& st = state();
  std::map<int, double> fresh{{s, gain}};
  auto node = fresh.extract(fresh.begin());
  std::map<int, double>::insert_return_type result;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    result = st.slot_volumes.insert(std::move(node));
    if (!result.inserted) result.position->second = gain;
  }
}

}  // namespace

double get_slot_volume(int s) {
  EngineState& st = state();
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    auto it = st.slot_volumes.find(s);
    if (it != st.slot_volumes.end()) return it->second;
  }
  const double gain = load_slot_volume(s);
  store_slot_volume(s, gain);
  return gain;
}

void reload_slot_volume(int s) {
  const double gain = load_slot_volume(s);
  store_slot_volume(s, gain);
  const double percent = common::round_half_even(gain * 100.0);
  print_line("[VOLUME] Slot " + std::to_string(s) + " volume reloaded: " +
             std::to_string(static_cast<long long>(percent)) + "%");
}

// The clip is never changed in place, so only the reference is taken under rb_lock; the copy
// of several megabytes is made outside it.
std::optional<Clip> get_slot_copy(int s) {
  ClipPtr clip = get_slot_shared(s);
  if (!clip) return std::nullopt;
  return Clip(*clip);
}

std::array<bool, 10> slots_held() {
  EngineState& st = state();
  std::array<bool, 10> held{};
  std::lock_guard<std::mutex> lk(st.rb_lock);
  for (std::size_t i = 0; i < held.size(); ++i) held[i] = st.slots[i] != nullptr;
  return held;
}

ClipPtr get_slot_shared(int s) {
  if (!valid_slot(s)) return nullptr;
  EngineState& st = state();
  std::lock_guard<std::mutex> lk(st.rb_lock);
  return st.slots[static_cast<std::size_t>(s)];
}

void _precompute_pitch_cache(int s) {
  if (!valid_slot(s)) return;
  EngineState& st = state();
  // The generation first: an invalidation after this point refuses every store.
  const std::uint64_t generation = st._pitch_gen[static_cast<std::size_t>(s)].load();
  ClipPtr clip;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    clip = st.slots[static_cast<std::size_t>(s)];
  }
  precompute_pitch_for(s, clip, generation);
}

void precompute_pitch_for(int s, const ClipPtr& clip, std::uint64_t generation) {
  if (!valid_slot(s) || !clip || clip->empty()) return;
  EngineState& st = state();
  for (long long semis : {-st.pitch_down.load(), st.pitch_up.load()}) {
    if (semis == 0) continue;
    const int shift = static_cast<int>(std::clamp<long long>(semis, -1000, 1000));
    ClipPtr shifted = resample_pitch(clip, shift);
    std::lock_guard<std::mutex> lk(st._pitch_cache_lock);
    if (st._pitch_gen[static_cast<std::size_t>(s)].load() != generation) return;
    st._pitch_cache[{s, semis}] = std::move(shifted);
  }
}

void _invalidate_pitch_cache(std::optional<int> slot) {
  EngineState& st = state();
  std::map<std::pair<int, long long>, ClipPtr> gone;
  std::lock_guard<std::mutex> lk(st._pitch_cache_lock);
  if (!slot) {
    for (auto& g : st._pitch_gen) g.fetch_add(1);
    gone.swap(st._pitch_cache);
    return;
  }
  if (valid_slot(*slot)) st._pitch_gen[static_cast<std::size_t>(*slot)].fetch_add(1);
  for (auto it = st._pitch_cache.begin(); it != st._pitch_cache.end();) {
    if (it->first.first == *slot) {
      gone.insert(st._pitch_cache.extract(it++));
    } else {
      ++it;
    }
  }
}

ClipPtr pitch_cache_lookup(int s, long long semitones) {
  EngineState& st = state();
  std::lock_guard<std::mutex> lk(st._pitch_cache_lock);
  auto it = st._pitch_cache.find({s, semitones});
  return it == st._pitch_cache.end() ? nullptr : it->second;
}

}  // namespace vorlix::vorlix_engine_embeddable
