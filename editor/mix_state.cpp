// The remix lab's state: the first piece, the profiles' slot clips in the library, the
// summary line and adding a library clip as a piece.
#include "editor/trim_editor_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "editor/trim_editor_slot_files.h"
#include "kit/popup_kit.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Builds and extends the list of pieces in the strip, and fills the library list with the slot
// clips of one profile. _mix_init seeds the strip with the window's own clip, picks a profile and
// has _mix_select_profile turn each readable slot into a list item carrying a JSON entry.
// _mix_add_clip takes such an entry, loads the recording and converts it to the editor's rate and
// channels before it touches the strip. Both ways of changing the list finish with
// strip->refresh() and _mix_update_summary(), which bring the width and the total in line with it.
template <class T>
EditorClip<float> to_float(const EditorClip<T>& clip) {
  return EditorClip<float>{std::vector<float>(clip.data.begin(), clip.data.end()), clip.channels, clip.flat};
}

// An integer member of a library entry within lo .. hi; throws otherwise.
int entry_int(const json& info, const char* key, int lo, int hi) {
  const auto it = info.find(key);
  // The range is tested as a double, so an integer too large for int is refused before get<int>()
  // narrows it. A value written as 3.0 is refused too, as it is no integer type.
  if (it == info.end() || !it->is_number_integer() || it->get<double>() < lo || it->get<double>() > hi)
    throw std::runtime_error(std::string("the clip has no valid ") + key);
  return it->get<int>();
}

}  // namespace

fs::path TrimEditorDialog::_profile_dir(int p) const {
  // Swaps the last component of bank_dir: beside a folder x/profile_2_data, profile 5 is
  // x/profile_5_data. bank_dir must not end in a separator, or parent_path() would only strip
  // that.
  return bank_dir.parent_path() / ("profile_" + std::to_string(p) + "_data");
}

std::vector<int> TrimEditorDialog::_profile_slots(int p) const {
  std::vector<int> found;
  const fs::path dir = _profile_dir(p);
  for (int k = 0; k <= 9; ++k) {
    std::error_code ec;
    const bool there = fs::exists(SlotFiles(dir, k).recording(), ec);
    // A missing folder or file is no error here and just counts as absent. Any other lookup error
    // drops the slots found so far as well.
    if (ec) return {};
    if (there) found.push_back(k);
  }
  return found;
}

void TrimEditorDialog::_mix_init() {
  const Clip& original = _original_audio_data ? *_original_audio_data : Clip{};
  auto first = std::make_shared<const EditorClip<float>>(
      to_float(match_channels(original, static_cast<std::size_t>(std::max(_channels, 1)))));
  // With no sample rate the piece gets rate 0, which MixSegment turns into a duration and length
  // of 0 instead of dividing by it.
  strip->segments = {std::make_shared<MixSegment>(QStringLiteral("THIS CLIP"), first, sample_rate.value_or(0))};
  strip->sel = -1;
  strip->refresh();
  _mix_update_summary();

  std::optional<int> chosen;
  if (_cur_profile && std::find(_mix_profiles.begin(), _mix_profiles.end(), *_cur_profile) != _mix_profiles.end())
    chosen = _cur_profile;
  else if (!_mix_profiles.empty())
    chosen = _mix_profiles.front();
  if (chosen) {
    // The position in _mix_profiles doubles as the combo row, so the two must keep the same order.
    const auto at = std::find(_mix_profiles.begin(), _mix_profiles.end(), *chosen) - _mix_profiles.begin();
    // setCurrentIndex() signals only when the row changes, so the list is filled by the direct
    // call below, once in either case. The earlier blocking state is put back afterwards.
    const bool blocked = mix_profile_combo->blockSignals(true);
    mix_profile_combo->setCurrentIndex(static_cast<int>(at));
    mix_profile_combo->blockSignals(blocked);
    _mix_select_profile(*chosen);
  } else {
    lib_caption->setText(QStringLiteral("No other clips found"));
  }
  if (_mix_handlers.on_select) _mix_handlers.on_select(-1);
}

void TrimEditorDialog::_mix_select_profile(int p) {
  source_list->clear();
  const fs::path dir = _profile_dir(p);
  for (int s : _profile_slots(p)) {
    const fs::path path = SlotFiles(dir, s).recording();
    const auto info = slot_info(path);
    // An unreadable recording is left out, so the caption counts listed clips, not occupied slots.
    if (!info) continue;
    json entry = json::object();
    entry["profile"] = p;
    entry["slot"] = s;
    entry["path"] = path.string();
    entry["duration"] = std::nearbyint(info->duration * 1000.0) / 1000.0;
    QVariantList peaks;
    for (double v : info->peaks) peaks << v;
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(236, 52));
    item->setData(ENTRY_ROLE, QVariant::fromValue(entry));
    item->setData(PEAKS_ROLE, peaks);
    source_list->addItem(item);
  }
  const int n = source_list->count();
  lib_caption->setText(QStringLiteral("%1 clip%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
}

std::shared_ptr<MixSegment> TrimEditorDialog::_mix_sel_seg() const {
  const int i = strip ? strip->sel : -1;
  // Handing out a shared pointer keeps the piece alive for the caller even if it leaves the strip
  // meanwhile.
  if (i >= 0 && i < static_cast<int>(strip->segments.size())) return strip->segments[static_cast<std::size_t>(i)];
  return nullptr;
}

void TrimEditorDialog::_mix_update_summary() {
  const std::size_t n = strip->segments.size();
  double total = 0.0;
  // Asking for the length renders each stale piece, so this can be the slow step after an edit,
  // and an effect that throws passes through to the caller.
  for (const auto& seg : strip->segments) total += seg->out_length();
  if (n == 0)
    mix_summary->setText(QStringLiteral("empty"));
  else
    mix_summary->setText(QStringLiteral("%1 piece%2  \u00b7  %3s total")
                             .arg(n)
                             .arg(n == 1 ? QString() : QStringLiteral("s"))
                             .arg(QString::number(total, 'f', 2)));
  strip->update();
}

void TrimEditorDialog::_mix_add_clip(const json& info, std::optional<int> idx) {
  if (strip->segments.size() >= static_cast<std::size_t>(MAX_SEGMENTS)) {
    popup_kit::warning(this, QStringLiteral("Remix Lab"),
                       QStringLiteral("A clip can have up to %1 pieces.").arg(MAX_SEGMENTS));
    return;
  }
  int profile = 0, slot = 0;
  std::shared_ptr<const EditorClip<float>> audio;
  try {
    profile = entry_int(info, "profile", 1, 9);
    slot = entry_int(info, "slot", 0, 9);
    const int rate = sample_rate.value_or(0);
    int file_rate = 0;
    // The file is found from the two checked numbers alone; the entry's own path member is not
    // read.
    const EditorClip<double> read = read_sound_file(SlotFiles(_profile_dir(profile), slot).recording(), file_rate);
    EditorClip<float> samples = to_float(resample_audio(to_float(read), file_rate, rate));
    samples = match_channels(samples, static_cast<std::size_t>(std::max(_channels, 1)));
    samples = _strip_leading_silence(samples, rate);
    // Tested after the strip, so a clip that has no frames left by then is refused too.
    if (samples.frames() == 0) throw std::runtime_error("clip is empty");
    audio = std::make_shared<const EditorClip<float>>(std::move(samples));
  } catch (const std::exception& e) {
    popup_kit::critical(this, QStringLiteral("Remix Lab"),
                        QStringLiteral("Could not load that clip:\n\n") + QString::fromUtf8(e.what()));
    return;
  }
  auto seg = std::make_shared<MixSegment>(QStringLiteral("P%1 \u00b7 SLOT %2").arg(profile).arg(slot), audio,
                                          sample_rate.value_or(0));
  // Playback stops only once the clip has loaded; a failed load leaves the running mix and the
  // strip as they were.
  _mix_stop();
  const int n = static_cast<int>(strip->segments.size());
  // With 3 pieces an index of 7 becomes 3, which appends.
  const int at = idx ? std::clamp(*idx, 0, n) : n;
  strip->segments.insert(strip->segments.begin() + at, std::move(seg));
  // Pieces from `at` onward have moved up by one, so the old index could name a different piece.
  strip->sel = -1;
  strip->refresh();
  _mix_update_summary();
  // `this` as context cancels the call if the dialog is destroyed first.
  QTimer::singleShot(30, this, [this, at] {
    // The rows' new size first, so that the scroll goes to where the row now is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    strip_scroll->ensureWidgetVisible(strip->row_widget(at), 0, 0);
  });
}

}  // namespace vorlix::trim_editor
