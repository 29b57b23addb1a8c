// The trim editor's TRIM page: the waveform with its flags, Play/Pause and Stop, the cut of
// the marked range, Reset Trim, the volume, and the save of the kept range over the slot.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/palette.h"
#include "common/print_line.h"
#include "common/pyformat.h"
#include "editor/trim_editor_dialog.h"

namespace vorlix::trim_editor {

namespace {

using common::print_line;

QString seconds_text(double s) { return QString::number(s, 'f', 2) + QStringLiteral("s"); }

// The frame at `sec`: the integer part of sec * rate, kept within the clip.
std::size_t frame_at(double sec, int rate, std::size_t frames) {
  // The product is tested as a double before the cast, because converting a negative or too large
  // double to an unsigned integer is undefined. For example, 1.5 s at 44100 Hz gives frame 66150,
  // and in a clip of 50000 frames the same time gives 50000, the end.
  const double f = sec * rate;
  // Written as a negated test so that a NaN, which fails every comparison, also gives frame 0.
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(frames)) return frames;
  return static_cast<std::size_t>(f);
}

// Frames [a, b) of the clip, every channel.
Clip frames_of(const Clip& clip, std::size_t a, std::size_t b) {
  Clip out{{}, clip.channels, clip.flat};
  // Samples are interleaved, so frame offsets are multiplied by the channel count. An empty or
  // reversed range gives a clip without samples that keeps its layout. `b` must not pass the last
  // frame; callers get it from frame_at or frames().
  if (b > a) out.data.assign(clip.data.begin() + static_cast<std::ptrdiff_t>(a * clip.channels),
                             clip.data.begin() + static_cast<std::ptrdiff_t>(b * clip.channels));
  return out;
}

}  // namespace

QWidget* TrimEditorDialog::_build_trim_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(15);

  waveform = new WaveformWidget(nullptr, 150, false);
  // Needs audio_data and sample_rate to be set before the page is built.
  waveform->load_audio(audio_data, *sample_rate);
  connect(waveform, &WaveformWidget::trim_changed, this, &TrimEditorDialog::_on_trim_changed);
  layout->addWidget(waveform, 1);

  // The buttons are made without a parent; the layout they are added to gives them one.
  auto button = [this](const QString& text, int w, void (TrimEditorDialog::*handler)()) {
    auto* b = new QPushButton(text);
    b->setFixedSize(w, 40);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  auto* controls = new QHBoxLayout;
  play_btn = button(QStringLiteral("Play"), 120, &TrimEditorDialog::_play);
  stop_btn = button(QStringLiteral("Stop"), 120, &TrimEditorDialog::_stop);
  controls->addWidget(play_btn);
  controls->addWidget(stop_btn);
  controls->addWidget(button(QStringLiteral("Reset Trim"), 120, &TrimEditorDialog::_reset_trim));
  controls->addWidget(button(QStringLiteral("Remove Segment"), 150, &TrimEditorDialog::_remove_segment));
  controls->addStretch();
  // The clip's length shows from the start, before the first position report.
  time_label = new QLabel(seconds_text(0.0) + QStringLiteral(" / ") + seconds_text(duration));
  time_label->setStyleSheet(
      QStringLiteral("font-size: 14px; color: %1;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  controls->addWidget(time_label);
  layout->addLayout(controls);

  auto* trim_row = new QHBoxLayout;
  trim_start_label = new QLabel(QStringLiteral("Start: 0.00s"));
  trim_start_label->setStyleSheet(QStringLiteral("color: #90EE90;"));
  trim_end_label = new QLabel(QStringLiteral("End: 0.00s"));
  trim_end_label->setStyleSheet(QStringLiteral("color: #228B22;"));
  trim_row->addWidget(trim_start_label);
  trim_row->addWidget(trim_end_label);
  trim_row->addStretch();
  layout->addLayout(trim_row);
  return page;
}

void TrimEditorDialog::_play() {
  // A player that cannot open the output throws: the button keeps its text, nothing is shown.
  try {
    // Asked before `playing`, so a paused player resumes instead of starting again at the start
    // flag.
    if (player->paused) {
      player->resume();
      play_btn->setText(QStringLiteral("Pause"));
    } else if (player->playing) {
      player->pause();
      play_btn->setText(QStringLiteral("Play"));
    } else {
      _mix_stop();
      waveform->show_playback_line = true;
      // A fresh start plays between the flags as they stand now, wherever the playhead was left.
      player->play(waveform->trim_start, waveform->trim_end);
      play_btn->setText(QStringLiteral("Pause"));
    }
  } catch (const std::exception& e) {
    print_line(std::string("[TRIM] Playback failed: ") + e.what());
  }
}

void TrimEditorDialog::_stop() {
  player->stop();
  // Without this, the next _play would try to resume instead of starting afresh.
  player->paused = false;
  waveform->set_playback_position(waveform->trim_start);
  play_btn->setText(QStringLiteral("Play"));
}

void TrimEditorDialog::_on_playback_position(double pos) {
  waveform->set_playback_position(pos);
  time_label->setText(seconds_text(pos) + QStringLiteral(" / ") + seconds_text(duration));
}

// Leaves the button, the pause flag and the playhead as _stop does, so the next Play begins at the
// start flag.
void TrimEditorDialog::_on_playback_finished() {
  play_btn->setText(QStringLiteral("Play"));
  player->paused = false;
  waveform->set_playback_position(waveform->trim_start);
}

// The arguments can be ignored because the widget stores the new flags before it emits the signal.
void TrimEditorDialog::_on_trim_changed(double, double) { _update_trim_labels(); }

// The widget emits nothing when its flags are set from code, so whoever calls set_clip or
// set_trim_range must call this afterwards.
void TrimEditorDialog::_update_trim_labels() {
  trim_start_label->setText(QStringLiteral("Start: ") + seconds_text(waveform->trim_start));
  trim_end_label->setText(QStringLiteral("End: ") + seconds_text(waveform->trim_end));
}

void TrimEditorDialog::_on_volume_changed(int value) {
  // Kept for the save, which writes it to the slot's volume file; the samples are not scaled here.
  volume = value;
  volume_label->setText(QStringLiteral("%1%").arg(value));
  player->set_volume(value);
  mix_player->set_volume(value);
}

// The one place where the clip is swapped, keeping dialog, player and waveform on the same audio.
// Loading it into the waveform also puts the flags back at the clip's ends. The cast avoids
// integer division: 66150 frames at 44100 Hz last 1.5 s.
void TrimEditorDialog::set_clip(ClipPtr clip) {
  audio_data = std::move(clip);
  duration = static_cast<double>(audio_data->frames()) / *sample_rate;
  player->load_audio(audio_data, *sample_rate);
  waveform->load_audio(audio_data, *sample_rate);
}

void TrimEditorDialog::_reset_trim() {
  // A copy of the original clip, so removed segments come back too, not only the flags.
  set_clip(std::make_shared<const Clip>(*_original_audio_data));
  waveform->set_trim_range(0.0, duration);
  _update_trim_labels();
}

// Joins what lies before the flags to what lies after them. At 1000 Hz, flags at 2 s and 5 s in a
// 10 s clip keep frames 0 to 2000 and 5000 to 10000, leaving 7 s. The result is built aside, so
// declining the question changes nothing, and no file is touched until a save.
void TrimEditorDialog::_remove_segment() {
  const std::size_t n = audio_data->frames();
  std::size_t a = frame_at(waveform->trim_start, *sample_rate, n);
  std::size_t b = frame_at(waveform->trim_end, *sample_rate, n);
  // set_trim_range does not order the flags. With a > b the two kept parts would overlap and
  // repeat audio instead of removing it.
  if (a > b) std::swap(a, b);
  Clip candidate = frames_of(*audio_data, 0, a);
  const Clip tail = frames_of(*audio_data, b, n);
  candidate.data.insert(candidate.data.end(), tail.data.begin(), tail.data.end());
  if (candidate.frames() == 0) {
    popup_kit::warning(this, QStringLiteral("Cannot Remove"), QStringLiteral("This would remove the entire clip."));
    return;
  }
  popup_kit::QuestionArgs ask;
  ask.yes = QStringLiteral("Remove");
  ask.no = QStringLiteral("Keep");
  ask.accent = QStringLiteral("amber");
  if (!popup_kit::question(this, QStringLiteral("Remove Segment"),
                           QStringLiteral("Remove the selected segment from the clip?"), ask))
    return;
  set_clip(std::make_shared<const Clip>(std::move(candidate)));
  _update_trim_labels();
}

void TrimEditorDialog::_save_clicked() {
  // The check is optional; when set, a returned text blocks both kinds of save.
  if (save_refused)
    if (const std::optional<QString> why = save_refused()) {
      popup_kit::warning(this, QStringLiteral("Not Saved"), *why);
      return;
    }
  if (stack->currentIndex() == 1)
    _save_mix();
  else
    _save();
}

// False means the user kept the newer recording; a failed write throws, and _save reports it.
// Silence is stripped after the cut, so only the kept range is examined, and audio_data itself
// stays unchanged.
bool TrimEditorDialog::_write_kept_range() {
  const std::size_t n = audio_data->frames();
  const std::size_t a = frame_at(waveform->trim_start, *sample_rate, n);
  const std::size_t b = frame_at(waveform->trim_end, *sample_rate, n);
  const Clip kept = _strip_silence(frames_of(*audio_data, a, b), *sample_rate);
  // On success loaded_recording becomes the recording just written, so a later save is compared
  // with that one.
  return save_slot_unless_kept(bank_dir, slot_number, kept, *sample_rate, volume, loaded_recording,
                               [this](const vorlix_engine_embeddable::RecordingVersion& seen) {
                                 return _replace_newer(QStringLiteral("Slot %1").arg(slot_number), seen);
                               });
}

bool TrimEditorDialog::_replace_newer(const QString& where, const vorlix_engine_embeddable::RecordingVersion& seen) {
  return popup_kit::replace_newer_recording(this, where, !seen.stamp);
}

void TrimEditorDialog::_take_up_saved_slot(int profile, int slot) {
  // Only the profile currently loaded is refreshed; with none loaded there is nothing to do.
  if (!_cur_profile || profile != *_cur_profile) return;
  // The files are already written by now, so a failed reload must not look like a failed save.
  try {
    mix_engine.reload_slot(slot);
    mix_engine.reload_slot_volume(slot);
  } catch (...) {
    // The engine reads the files when it next loads this profile.
  }
}

void TrimEditorDialog::_save() {
  try {
    // Kept the newer recording: the dialog stays open with the edits intact.
    if (!_write_kept_range()) return;
  } catch (const std::exception& e) {
    popup_kit::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (_cur_profile) _take_up_saved_slot(*_cur_profile, slot_number);
  popup_kit::success(this, QStringLiteral("Changes Saved"), QStringLiteral("Your changes were saved to the clip."));
  accept();
}

// Moves the start flag to the first frame whose channel mean is louder than 2 % of the clip's
// peak; a peak of 0.5 gives a threshold of 0.01. The search covers the whole clip, so the flag can
// also move earlier.
void TrimEditorDialog::_snap_start_to_audio() {
  try {
    const Clip& clip = *audio_data;
    const std::size_t n = clip.frames(), ch = clip.channels;
    std::vector<double> mono(n);
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0.0;
      for (std::size_t c = 0; c < ch; ++c) sum += clip.data[i * ch + c];
      mono[i] = sum / static_cast<double>(ch);
    }
    double peak = 0.0;
    // With `peak` as the first argument, std::max keeps it when the sample is NaN, so such a
    // sample cannot spoil the threshold.
    for (double v : mono) peak = std::max(peak, std::fabs(v));
    const double threshold = 0.02 * peak;
    // The comparison is strict, so a silent clip, with peak and threshold both 0, finds no frame
    // and leaves the flags alone.
    const auto first = std::find_if(mono.begin(), mono.end(), [&](double v) { return std::fabs(v) > threshold; });
    if (first == mono.end()) return;
    const auto frame = static_cast<long long>(first - mono.begin());
    const double t = static_cast<double>(frame) / *sample_rate;
    waveform->set_trim_range(t, waveform->trim_end);
    _update_trim_labels();
    print_line(common::strprintf("[TRIM] Snapped start to %.3fs (frame %lld)", t, frame));
  } catch (const std::exception& e) {
    print_line(std::string("Snap error: ") + e.what());
  }
}

}  // namespace vorlix::trim_editor
