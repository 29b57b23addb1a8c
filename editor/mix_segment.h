// The remix lab's data layer: a piece of the clip being built (its whole source, the range of
// it that the mix keeps, its effect and volume, a peak summary and its cached rendering), the
// peak reduction that small waveforms draw, and the summary of a slot file kept per file and
// modification time. GUI thread only; nothing here locks.
#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/segment_strip.h"
#include "editor/trim_editor_effects.h"

namespace vorlix::trim_editor {

// Frames of a clip seen in place, without a copy.
struct ClipView {
  std::span<const float> data;  // interleaved
  std::size_t channels = 1;
  bool flat = true;
  std::size_t frames() const { return channels ? data.size() / channels : 0; }
};

// One piece of the mixed clip: audio + the part of it we keep.
class MixSegment {
 public:
  // `audio` is the whole source at `sr`, already in the editor's channel count.
  MixSegment(QString label, std::shared_ptr<const EditorClip<float>> audio, int sr);

  // The kept samples: frames int(start * sr) up to int(end * sr), within the source.
  ClipView clip() const;
  // The kept part of the clip with its effect applied (cached). An effect that throws leaves
  // the cache as it was; the next call tries again.
  const EditorClip<float>& rendered();
  // Seconds of the rendering (rendering first when it is stale).
  double out_length();
  // More than 4 ms cut off at either end.
  bool trimmed() const { return start > 0.004 || end < duration - 0.004; }

  const QString label;
  const std::shared_ptr<const EditorClip<float>> audio;
  const int sr;
  const double duration;
  double start = 0.0;
  double end;
  const std::vector<double> peaks;  // 48 values of the whole source
  std::string effect = "none";
  long long volume = 100;

  // (start and end rounded half-to-even to 4 decimals, effect, volume)
  using RenderKey = std::tuple<double, double, std::string, long long>;
  std::optional<RenderKey> _rkey;
  std::optional<EditorClip<float>> _rarr;

  // The effect renderer (tests put a failing one in its place).
  std::function<EditorClip<float>(const EditorClip<float>&, int, const std::string&)> apply =
      [](const EditorClip<float>& clip, int sr, const std::string& name) { return apply_effect(clip, sr, name); };
};

// A piece as the segment strip reads it.
class MixSegmentPiece final : public StripPiece {
 public:
  explicit MixSegmentPiece(std::shared_ptr<MixSegment> seg) : seg(std::move(seg)) {}
  QString label() const override { return seg->label; }
  std::vector<float> peaks() const override { return {seg->peaks.begin(), seg->peaks.end()}; }
  double duration() const override { return seg->duration; }
  double start() const override { return seg->start; }
  double end() const override { return seg->end; }
  std::string effect() const override { return seg->effect; }
  double out_length() const override { return seg->out_length(); }
  bool trimmed() const override { return seg->trimmed(); }

  const std::shared_ptr<MixSegment> seg;
};

// n normalised peak values (0..1) for drawing small waveforms: the largest absolute sample
// of each frame (across channels), one frame per value when there are fewer than 2 n
// frames, else the maxima of n contiguous bins; divided by the largest value (at least 0.2)
// and clamped. max(n, 1) zeros for an empty clip or n <= 0.
template <class T>
std::vector<double> _peaks_for(const EditorClip<T>& audio, int n);

// The reduction of _peaks_for fed one frame at a time, for sources too long to hold whole.
class PeakBins {
 public:
  // `frames` is the number of frames that will be fed.
  PeakBins(std::size_t frames, int n);
  // The next frame's largest absolute sample.
  void add(double a);
  std::vector<double> result() const;

 private:
  std::size_t edge(std::size_t i) const { return i * frames_ / n_; }
  std::size_t frames_;
  std::size_t n_;
  bool single_;  // one frame per value
  std::size_t pos_ = 0, bin_ = 0, next_edge_ = 0;
  std::vector<double> values_;
  std::vector<double> kept_;  // every frame, when single
};

// Duration + tiny waveform for a slot file.
struct SlotInfo {
  double duration = 0.0;       // frames / the file's own rate
  std::vector<double> peaks;   // 40 values
};

// Duration + tiny waveform for a slot file (cached by path + mtime): the same record for an
// unchanged file; nullptr with the line "[MIX] Could not read <path>: <reason>" on standard
// output when it cannot be read, and nothing cached then.
std::shared_ptr<const SlotInfo> slot_info(const std::filesystem::path& path);

namespace detail {
// The module's store of slot summaries by (path text, modification time in seconds): made on
// first use, kept for the process, never pruned.
std::map<std::pair<std::string, double>, std::shared_ptr<const SlotInfo>>& SLOT_INFO_CACHE();
}  // namespace detail

}  // namespace vorlix::trim_editor
