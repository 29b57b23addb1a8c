// Remix pieces, peak summaries and slot file summaries.
#include "editor/mix_segment.h"
#include "common/print_line.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace vorlix::trim_editor {

namespace fs = std::filesystem;

namespace {

// Reduces audio to small normalised peak lists, renders a piece's kept range with effect and gain,
// and summarises slot files. A piece takes the peaks of its whole source once, at construction;
// rendered() cuts the range between start and end and keeps the outcome under a key of the
// settings that shaped it. slot_info() streams a file through PeakBins and stores the record in a
// process-wide map, so an unchanged file is not read again. PeakBins and _peaks_for carry out one
// reduction by two routes, so bin edges and the 0.2 floor have to stay equal in both.
constexpr int kPiecePeaks = 48;
constexpr int kSlotPeaks = 40;

// The frame at `sec`: the integer part of sec * rate, within 0 .. frames.
std::size_t frame_at(double sec, int rate, std::size_t frames) {
  const double f = sec * rate;
  // The negated test also catches NaN, so the cast below sees only values between 0 and `frames`.
  // At rate 48000, 0.5 s gives frame 24000.
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(frames)) return frames;
  return static_cast<std::size_t>(f);
}

// Edges that agree to four decimals share a cache key: 1.23456 and 1.23461 both become 1.2346, so
// so small a move renders nothing new.
double round4(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

template <class T>
double frame_peak(const T* frame, std::size_t channels) {
  double m = 0.0;
  for (std::size_t c = 0; c < channels; ++c) {
    const double a = std::fabs(static_cast<double>(frame[c]));
    if (a > m) m = a;
  }
  return m;
}

}  // namespace

// --- Peaks ---

PeakBins::PeakBins(std::size_t frames, int n)
    : frames_(frames), n_(n > 0 ? static_cast<std::size_t>(n) : 0), single_(frames < 2 * n_) {
  // Leaves before edge(), which divides by n_.
  if (frames_ == 0 || n_ == 0) return;
  values_.assign(n_, 0.0);
  if (single_)
    kept_.reserve(frames_);
  else
    next_edge_ = n_ > 1 ? edge(1) : frames_;
}

void PeakBins::add(double a) {
  if (frames_ == 0 || n_ == 0) return;
  if (single_) {
    // Frames past the announced count are dropped, which keeps the vector within its reserve.
    if (kept_.size() < frames_) kept_.push_back(a);
    return;
  }
  // With 100 frames in 40 bins the edges run 0, 2, 5, 7, so frame 5 opens bin 2. The last bin
  // never closes and takes whatever else is fed.
  while (pos_ >= next_edge_ && bin_ + 1 < n_) {
    ++bin_;
    next_edge_ = bin_ + 1 < n_ ? edge(bin_ + 1) : frames_;
  }
  if (a > values_[bin_]) values_[bin_] = a;
  ++pos_;
}

std::vector<double> PeakBins::result() const {
  if (frames_ == 0 || n_ == 0) return std::vector<double>(std::max<std::size_t>(n_, 1), 0.0);
  std::vector<double> v = values_;
  if (single_)
    for (std::size_t i = 0; i < n_; ++i) {
      // With 10 frames and 40 values each frame serves four neighbouring values. A frame that was
      // announced but never fed counts as 0.
      const std::size_t k = std::min(edge(i), frames_ - 1);
      v[i] = k < kept_.size() ? kept_[k] : 0.0;
    }
  // The floor keeps near silence looking quiet: a loudest peak of 0.05 is drawn at 0.25, not at
  // full height.
  double m = 0.2;
  for (double x : v) m = std::max(m, x);
  for (double& x : v) x = std::clamp(x / m, 0.0, 1.0);
  return v;
}

template <class T>
std::vector<double> _peaks_for(const EditorClip<T>& audio, int n) {
  const std::size_t frames = audio.frames(), ch = audio.channels;
  if (frames == 0 || n <= 0 || frames < 2 * static_cast<std::size_t>(n)) {
    PeakBins bins(frames, n);
    for (std::size_t i = 0; i < frames; ++i) bins.add(frame_peak(audio.data.data() + i * ch, ch));
    return bins.result();
  }
  // Bins are runs of whole frames, so a bin's peak is the largest of its samples, whatever
  // the channel: one straight pass over each run.
  const auto bins = static_cast<std::size_t>(n);
  std::vector<double> v(bins);
  const T* data = audio.data.data();
  double m = 0.2;
  for (std::size_t i = 0; i < bins; ++i) {
    // Multiplying by ch after the division keeps each edge on a whole frame. For 100 stereo frames
    // in 40 bins, bin 1 is frames 2 to 4, samples 4 to 9.
    const std::size_t a = i * frames / bins * ch, b = i + 1 < bins ? (i + 1) * frames / bins * ch : frames * ch;
    T peak = 0;
    for (std::size_t k = a; k < b; ++k) peak = std::max(peak, std::fabs(data[k]));
    v[i] = static_cast<double>(peak);
    m = std::max(m, v[i]);
  }
  for (double& x : v) x = std::clamp(x / m, 0.0, 1.0);
  return v;
}

// The template's body lives here, so another sample type needs its own line.
template std::vector<double> _peaks_for(const EditorClip<float>&, int);
template std::vector<double> _peaks_for(const EditorClip<double>&, int);

// --- Pieces ---

MixSegment::MixSegment(QString label_text, std::shared_ptr<const EditorClip<float>> source, int rate)
    : label(std::move(label_text)),
      audio(source ? std::move(source) : std::make_shared<const EditorClip<float>>()),
      sr(rate),
      duration(rate > 0 ? static_cast<double>(audio->frames()) / rate : 0.0),
      end(duration),
      peaks(_peaks_for(*audio, kPiecePeaks)) {}

ClipView MixSegment::clip() const {
  const std::size_t n = audio->frames();
  const std::size_t a = frame_at(start, sr, n);
  // An end before the start gives an empty view instead of a negative length.
  const std::size_t b = std::max(a, frame_at(end, sr, n));
  return ClipView{std::span<const float>(audio->data).subspan(a * audio->channels, (b - a) * audio->channels),
                  audio->channels, audio->flat};
}

const EditorClip<float>& MixSegment::rendered() {
  // `apply` is no part of the key: after a rendering, a replaced function takes effect only once
  // one of these four values changes.
  RenderKey key{round4(start), round4(end), effect, volume};
  if (!_rkey || *_rkey != key || !_rarr) {
    const ClipView kept = clip();
    const EditorClip<float> samples{{kept.data.begin(), kept.data.end()}, kept.channels, kept.flat};
    EditorClip<float> out = apply(samples, sr, effect);
    // Volume 150 gives gain 1.5; nothing is clamped here, so samples may pass 1.0.
    const float gain = static_cast<float>(static_cast<double>(volume) / 100.0);
    for (float& s : out.data) s *= gain;
    _rarr = std::move(out);
    _rkey = std::move(key);
  }
  return *_rarr;
}

double MixSegment::out_length() {
  return sr > 0 ? static_cast<double>(rendered().frames()) / sr : 0.0;
}

// --- Slot summaries ---

namespace detail {
std::map<std::pair<std::string, double>, std::shared_ptr<const SlotInfo>>& SLOT_INFO_CACHE() {
  // Never deleted, so no destructor at exit can take the map from a late caller.
  static auto* cache = new std::map<std::pair<std::string, double>, std::shared_ptr<const SlotInfo>>();
  return *cache;
}
}  // namespace detail

namespace {

// One pass over the file feeding `bins`; the number of frames read.
std::size_t feed(SNDFILE* f, int channels, PeakBins& bins) {
  constexpr sf_count_t kBlock = 65536;
  const auto ch = static_cast<std::size_t>(channels);
  std::vector<double> block(static_cast<std::size_t>(kBlock) * ch);
  std::size_t frames = 0;
  for (;;) {
    const sf_count_t n = sf_readf_double(f, block.data(), kBlock);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i) bins.add(frame_peak(block.data() + static_cast<std::size_t>(i) * ch, ch));
    frames += static_cast<std::size_t>(n);
  }
  return frames;
}

// The summary read straight from the file, block by block, so that a long recording is
// never held whole. A file that holds fewer frames than its header says is read twice.
SlotInfo summarise(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // Without a handle, libsndfile reports the error of the failed open through a null argument.
  if (!f) throw std::runtime_error(sf_strerror(nullptr));
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};
  if (info.samplerate <= 0 || info.channels <= 0) throw std::runtime_error("the file has no sample rate");
  const auto announced = static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0));
  PeakBins bins(announced, kSlotPeaks);
  std::size_t frames = feed(f, info.channels, bins);
  std::vector<double> peaks = bins.result();
  // Bin edges depend on the frame count, so peaks binned for a wrong count would be misplaced:
  // half the announced frames would fill only the left half.
  if (frames != announced) {
    if (sf_seek(f, 0, SEEK_SET) < 0) throw std::runtime_error(sf_strerror(f));
    PeakBins again(frames, kSlotPeaks);
    frames = feed(f, info.channels, again);
    peaks = again.result();
  }
  return SlotInfo{static_cast<double>(frames) / info.samplerate, std::move(peaks)};
}

}  // namespace

std::shared_ptr<const SlotInfo> slot_info(const fs::path& path) {
  try {
    // Throws for a missing file, which ends in the handler below like a failed read.
    const auto mtime = fs::last_write_time(path);
    const double seconds = std::chrono::duration<double>(mtime.time_since_epoch()).count();
    std::pair<std::string, double> key{path.string(), seconds};
    auto& cache = detail::SLOT_INFO_CACHE();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto record = std::make_shared<const SlotInfo>(summarise(path));
    cache.emplace(std::move(key), record);
    return record;
  } catch (const std::exception& e) {
    common::print_line("[MIX] Could not read " + path.string() + ": " + e.what());
  }
  return nullptr;
}

}  // namespace vorlix::trim_editor
