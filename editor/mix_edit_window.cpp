// The remix lab's piece editing, as operations of the editor window: select, trim, reset,
// effect, volume, move, reorder, remove and start over. Each decides whether listening stops
// first, what the selection becomes and whether the rows are rebuilt or refreshed in place.
// An index outside the list makes an operation do nothing.
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "editor/mix_rows.h"
#include "editor/trim_editor_dialog.h"
#include "kit/popup_kit.h"

namespace vorlix::trim_editor {

// Fills the callback table that the page's controls go through. Until this has run, the page's
// `call` helper finds empty entries and those controls do nothing. The lambdas hold a bare `this`,
// so the table must not be used after the window is gone.
void TrimEditorDialog::_mix_wire_handlers() {
  MixHandlers& h = _mix_handlers;
  h.preview_lib = [this](const nlohmann::ordered_json& info) { _mix_preview_lib(info); };
  h.toggle_preview = [this] { _mix_toggle_preview(); };
  h.toggle_live = [this] { _mix_toggle_live(); };
  h.start_over = [this] { _mix_start_over(); };
  h.on_select = [this](int i) { _mix_on_select(i); };
  h.remove = [this](int i) { _mix_remove(i); };
  h.toggle_piece = [this](int i) { _mix_toggle_piece(i); };
  h.reset_piece = [this](int i) { _mix_reset_piece(i); };
  h.move = [this](int i, int j) { _mix_move(i, j); };
  h.set_volume = [this](int i, int v) { _mix_set_volume(i, v); };
  h.reorder = [this](int src, int dst) { _mix_reorder(src, dst); };
  h.set_effect = [this](int i, const std::string& key) { _mix_set_effect(i, key); };
  h.on_piece_trim = [this](double a, double b) { _mix_on_piece_trim(a, b); };
}

// Builds the piece a fresh mix starts from: the original audio, brought to the window's channel
// count (at least 1) and narrowed from double to float. Without original audio the piece is made
// from an empty clip.
std::shared_ptr<MixSegment> TrimEditorDialog::_mix_base_piece() const {
  const Clip source = _original_audio_data ? *_original_audio_data : Clip{};
  const Clip matched = match_channels(source, static_cast<std::size_t>(std::max(_channels, 1)));
  EditorClip<float> base{std::vector<float>(matched.data.size()), matched.channels, matched.flat};
  std::transform(matched.data.begin(), matched.data.end(), base.data.begin(),
                 [](double v) { return static_cast<float>(v); });
  return std::make_shared<MixSegment>(QStringLiteral("THIS CLIP"),
                                      std::make_shared<const EditorClip<float>>(std::move(base)), mix_rate());
}

// Also false without a strip, so callers may dereference `strip` once this has returned true.
bool TrimEditorDialog::mix_valid(int i) const {
  return strip && i >= 0 && i < static_cast<int>(strip->segments.size());
}

void TrimEditorDialog::_mix_on_select(int i) {
  if (!strip) return;
  _mix_stop();
  // An index outside the list, such as -1, clears the selection here; playback has stopped and the
  // rows are refreshed in that case too.
  strip->sel = mix_valid(i) ? i : -1;
  strip->refresh();
  if (strip->sel < 0) return;
  // The window is the timer's context object, so the call is dropped if the window is destroyed
  // within the 30 ms.
  QTimer::singleShot(30, this, [this] {
    // The selection as it is when the timer fires, not when it was set.
    if (strip && strip_scroll) strip_scroll->ensureWidgetVisible(strip->row_widget(strip->sel));
  });
}

// Playback is left running during a trim; _mix_on_pos reads the new start and end at its next
// position.
void TrimEditorDialog::_mix_on_piece_trim(double start, double end) {
  const std::shared_ptr<MixSegment> seg = _mix_sel_seg();
  if (!seg) return;
  seg->start = start;
  seg->end = end;
  strip->set_info(*seg);
  _mix_update_summary();
}

void TrimEditorDialog::_mix_reset_piece(std::optional<int> i) {
  if (!strip) return;
  // No index means the selected piece; with nothing selected that is -1, which mix_valid turns
  // away.
  const int idx = i.value_or(strip->sel);
  if (!mix_valid(idx)) return;
  _mix_stop();
  MixSegment& seg = *strip->segments[static_cast<std::size_t>(idx)];
  seg.start = 0.0;
  seg.end = seg.duration;
  seg.effect = "none";
  strip->refresh();
  _mix_update_summary();
}

void TrimEditorDialog::_mix_set_effect(int i, const std::string& key) {
  if (!mix_valid(i)) return;
  strip->segments[static_cast<std::size_t>(i)]->effect = key;
  // Stopping clears the play mode. Without it, a piece that is already playing would make
  // _mix_toggle_piece take the call for a second press and stop, instead of starting again with
  // the new effect.
  _mix_stop();
  _mix_update_summary();
  if (key != "none") _mix_toggle_piece(i);
}

void TrimEditorDialog::_mix_set_volume(int i, double val) {
  // NaN and infinity have no integer value, so they are refused before the cast, which drops the
  // fraction: 79.9 becomes 79.
  if (!mix_valid(i) || !std::isfinite(val)) return;
  strip->segments[static_cast<std::size_t>(i)]->volume = static_cast<long long>(val);
}

void TrimEditorDialog::_mix_move(int i, int j) {
  if (!mix_valid(i) || !mix_valid(j)) return;
  _mix_stop();
  std::swap(strip->segments[static_cast<std::size_t>(i)], strip->segments[static_cast<std::size_t>(j)]);
  // The selection stays with its piece, not with its row: with row 2 selected, swapping rows 2 and
  // 3 selects row 3.
  if (strip->sel == i)
    strip->sel = j;
  else if (strip->sel == j)
    strip->sel = i;
  strip->refresh();
}

void TrimEditorDialog::_mix_reorder(int src, int dst) {
  if (!mix_valid(src)) return;
  const int n = static_cast<int>(strip->segments.size());
  dst = std::max(0, std::min(dst, n));
  // `dst` is a gap between rows, counted before the piece is taken out, so 0 to n are valid. The
  // gaps on either side of the piece leave it where it is: for src 1 these are 1 and 2.
  if (dst == src || dst == src + 1) return;
  _mix_stop();
  auto& segs = strip->segments;
  std::shared_ptr<MixSegment> seg = segs[static_cast<std::size_t>(src)];
  segs.erase(segs.begin() + src);
  // Taking the piece out shifts the later gaps down by one. In A B C D, moving src 0 to gap 3
  // leaves B C D and inserts at 2, giving B C A D.
  segs.insert(segs.begin() + (dst > src ? dst - 1 : dst), std::move(seg));
  strip->sel = -1;
  strip->refresh();
}

void TrimEditorDialog::_mix_remove(int i) {
  if (!mix_valid(i)) return;
  _mix_stop();
  strip->segments.erase(strip->segments.begin() + i);
  strip->sel = -1;
  strip->refresh();
  _mix_update_summary();
}

void TrimEditorDialog::_mix_start_over() {
  if (!strip) return;
  const auto& segs = strip->segments;
  const bool ask = segs.size() > 1 || (!segs.empty() && segs.front() && segs.front()->trimmed());
  if (ask) {
    popup_kit::QuestionArgs args;
    args.yes = QStringLiteral("Start Over");
    args.no = QStringLiteral("Keep Mixing");
    args.accent = QStringLiteral("amber");
    if (!popup_kit::question(this, QStringLiteral("Start Over"),
                             QStringLiteral("Throw away this mix and start again from the original clip?"), args))
      return;
  }
  // Reached only after the question is settled, so choosing to keep the mix also keeps it playing.
  _mix_stop();
  strip->segments = {_mix_base_piece()};
  strip->sel = -1;
  strip->refresh();
  _mix_update_summary();
}

}  // namespace vorlix::trim_editor
