// The remix lab's listening, as operations of the editor window: the whole mix, one piece or
// one library clip on the headphones through the lab's own player, the position that follows
// them, and Play in Chat through the running engine.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>

#include "common/print_line.h"
#include "editor/mix_listen.h"
#include "editor/mix_rows.h"
#include "editor/source_list.h"
#include "editor/trim_editor_dialog.h"
#include "kit/popup_kit.h"

namespace vorlix::trim_editor {

namespace fs = std::filesystem;

namespace {

using common::print_line;

// Turns a caught exception into text for a log line or message box by throwing it again and
// catching it by type. The pointer must not be null; callers pass std::current_exception() from
// inside a catch block.
std::string error_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

// A library clip as the file holds it, at its own rate and channel count.
EditorClip<float> read_library_clip(const fs::path& path, int& rate) {
  const EditorClip<double> d = read_sound_file(path, rate);
  EditorClip<float> f{std::vector<float>(d.data.size()), d.channels, d.flat};
  for (std::size_t i = 0; i < d.data.size(); ++i) f.data[i] = static_cast<float>(d.data[i]);
  return f;
}

}  // namespace


std::optional<EditorClip<float>> TrimEditorDialog::_assemble_mix() {
  if (!strip) return std::nullopt;
  std::vector<const EditorClip<float>*> renderings;
  renderings.reserve(strip->segments.size());
  // Only pointers to the pieces' renderings are collected, so no audio is copied here. A null
  // piece keeps its place as nullptr, because assemble_mix goes by list position when it decides
  // which ends to fade.
  for (const auto& seg : strip->segments) renderings.push_back(seg ? &seg->rendered() : nullptr);
  return assemble_mix(renderings, mix_rate());
}

void TrimEditorDialog::_mix_toggle_preview() {
  try {
    // Play in Chat is cut off on every press, even when the press then only stops the preview or
    // finds nothing to play.
    _mix_live_stop();
    if (_mix_mode == "mix") {
      _mix_stop();
      return;
    }
    std::optional<EditorClip<float>> mix = _assemble_mix();
    // Checked before anything local is stopped, so an empty mix leaves the current headphone
    // playback alone.
    if (!mix || mix->frames() == 0) return;
    _stop_trim_tab_playback();
    _mix_stop();
    _mix_bounds.clear();
    double t = 0.0;
    for (const auto& seg : strip->segments) {
      // The bounds are running end times with one entry per row, null pieces included, so an index
      // into them is also a row index. Pieces of 2.0, 1.5 and 3.0 s give 2.0, 3.5 and 6.5; at 2.4
      // s mix_bound_index returns 1.
      t += seg ? seg->out_length() : 0.0;
      _mix_bounds.push_back(t);
    }
    // Taken before the next statement moves the mix away.
    const double total = static_cast<double>(mix->frames()) / mix_rate();
    mix_player->load_audio(std::make_shared<const EditorClip<float>>(std::move(*mix)), mix_rate());
    // Set ahead of play() so that _mix_on_pos can already place the first position; if play()
    // throws, _mix_stop clears it again.
    _mix_mode = "mix";
    mix_player->play(0.0, total);
    if (preview_mix_btn) preview_mix_btn->setText(QStringLiteral("Stop"));
  } catch (...) {
    // Neither the headphones nor the default output took the mix.
    print_line("[MIX] preview failed: " + error_text(std::current_exception()));
    _mix_stop();
  }
}

void TrimEditorDialog::_mix_toggle_piece(std::optional<int> i) {
  try {
    if (!strip) return;
    const int idx = i.value_or(strip->sel);
    if (idx < 0 || idx >= static_cast<int>(strip->segments.size())) return;
    // A second press on the piece that is playing stops it; a press on another piece falls through
    // and switches to that one.
    if (_mix_mode == "piece" && _piece_idx == idx) {
      _mix_stop();
      return;
    }
    const std::shared_ptr<MixSegment> seg = strip->segments[static_cast<std::size_t>(idx)];
    if (!seg) return;
    const EditorClip<float>& rendered = seg->rendered();
    if (rendered.frames() == 0) return;
    _stop_trim_tab_playback();
    _mix_stop();
    const double total = static_cast<double>(rendered.frames()) / seg->sr;
    // The player keeps its own copy: the piece's cache is replaced when the piece changes.
    mix_player->load_audio(std::make_shared<const EditorClip<float>>(rendered), seg->sr);
    _mix_mode = "piece";
    _piece_idx = idx;
    // The length is fixed at the start, so _mix_on_pos keeps measuring against the audio that was
    // loaded even if the piece is trimmed meanwhile.
    _piece_playing = {seg, total};
    if (strip->sel == idx && strip->edit_wave) {
      strip->edit_wave->show_playback_line = true;
      // A reversed piece is heard from the end of its kept range, so its line starts there and
      // runs backwards.
      strip->edit_wave->set_playback_position(seg->effect == "reverse" ? seg->end : seg->start);
    }
    mix_player->play(0.0, total);
    // Has to follow _mix_stop, which sets the playing row to -1.
    strip->set_piece_playing(idx);
  } catch (...) {
    print_line("[MIX] preview failed: " + error_text(std::current_exception()));
    _mix_stop();
  }
}

void TrimEditorDialog::_mix_preview_lib(const nlohmann::ordered_json& info) {
  const auto refuse = [this](const std::string& why) {
    popup_kit::critical(this, QStringLiteral("Remix Lab"),
                        QStringLiteral("Could not play that clip:\n\n") + QString::fromStdString(why));
  };
  fs::path path;
  EditorClip<float> clip;
  int rate = 0;
  try {
    path = fs::path(info.at("path").get<std::string>());
    if (_mix_mode == "lib" && _mix_lib_path == path) {
      _mix_stop();
      return;
    }
    // The file is read before anything is stopped, so a clip that cannot be read brings up the
    // message and leaves the current playback running.
    clip = read_library_clip(path, rate);
  } catch (...) {
    refuse(error_text(std::current_exception()));
    return;
  }
  _stop_trim_tab_playback();
  _mix_stop();
  const double total = static_cast<double>(clip.frames()) / rate;
  mix_player->load_audio(std::make_shared<const EditorClip<float>>(std::move(clip)), rate);
  _mix_mode = "lib";
  _mix_lib_path = path;
  try {
    mix_player->play(0.0, total);
  } catch (...) {
    // A layout or rate that no output takes (8 channels at 192 kHz on a stereo device).
    const std::string why = error_text(std::current_exception());
    _mix_stop();
    refuse(why);
    return;
  }
  // The library row is marked only once play() has succeeded.
  if (source_list) source_list->set_playing(QString::fromStdString(path.string()));
}

void TrimEditorDialog::_mix_on_pos(double pos) {
  if (_mix_mode == "piece") {
    const auto& [seg, total] = _piece_playing;
    if (!seg || !strip) return;
    // Progress is a fraction of the rendered length, so it fits the kept range even when an effect
    // changes how long the piece sounds. With 1.0 to 3.0 s kept and 2 s rendered, 0.5 s gives
    // 0.25: the line stands at 1.5, or at 2.5 when reversed.
    const double frac = total > 0.0 ? std::clamp(pos / total, 0.0, 1.0) : 0.0;
    const double span = seg->end - seg->start;
    if (strip->sel == _piece_idx && strip->edit_wave)
      strip->edit_wave->set_playback_position(seg->effect == "reverse" ? seg->end - frac * span
                                                                       : seg->start + frac * span);
  } else if (_mix_mode == "mix") {
    if (strip) {
      strip->set_playing(mix_bound_index(_mix_bounds, pos));
      strip->update();
    }
    if (mix_summary) mix_summary->setText(mix_position_text(pos, _mix_bounds));
  }
}

// Ends whichever headphone playback is active and puts its controls back; each start runs it
// first. A player that throws does not keep the mode from being cleared. Play in Chat is separate
// and goes on until _mix_live_stop.
void TrimEditorDialog::_mix_stop() {
  try {
    if (mix_player) mix_player->stop();
  } catch (...) {
  }
  _mix_mode.reset();
  _mix_lib_path.reset();
  if (source_list) source_list->set_playing(QString());
  if (!strip) return;
  strip->set_playing(-1);
  strip->update();
  strip->set_piece_playing(-1);
  if (preview_mix_btn) preview_mix_btn->setText(QStringLiteral("Play Clip"));
  if (strip->edit_wave) {
    strip->edit_wave->show_playback_line = false;
    strip->edit_wave->update();
  }
  _mix_update_summary();
}

void TrimEditorDialog::_mix_toggle_live() {
  if (_mix_live) {
    _mix_live_stop();
    return;
  }
  std::optional<EditorClip<float>> mix;
  try {
    mix = _assemble_mix();
  } catch (...) {
    print_line("[MIX] live play failed: " + error_text(std::current_exception()));
    return;
  }
  if (!mix || mix->frames() == 0) return;
  bool ok = false;
  try {
    // The window's volume is a percentage and the engine takes a factor: 80 becomes 0.8.
    ok = mix_engine.play_clip_live(mix->data, static_cast<int>(mix->channels), mix_rate(),
                                   static_cast<double>(volume) / 100.0);
  } catch (...) {
    print_line("[MIX] live play failed: " + error_text(std::current_exception()));
    ok = false;
  }
  if (!ok) {
    popup_kit::warning(this, QStringLiteral("Engine Not Running"),
                       QStringLiteral("Start the Vorlix engine first, then press Play in Chat again."));
    return;
  }
  _stop_trim_tab_playback();
  // Headphone playback ends only after the engine has accepted the clip, so a refused start leaves
  // it running.
  _mix_stop();
  _mix_live = true;
  if (live_mix_btn) live_mix_btn->setText(QStringLiteral("Stop"));
  // Each start gets its own number because an earlier timer cannot be called back. If a 10 s mix
  // is stopped after 1 s and started again, the first timer fires during the second play, finds
  // another token and leaves the button alone.
  const std::uint64_t token = ++_mix_live_starts;
  _mix_live_token = token;
  QTimer::singleShot(live_reset_ms(mix->frames(), mix_rate()), this, [this, token] {
    // Only the latest start, still counted as sounding, resets the button; the engine is
    // not told: the clip has ended by itself.
    if (_mix_live_token != token || !_mix_live) return;
    _mix_live = false;
    if (live_mix_btn) live_mix_btn->setText(QStringLiteral("Play in Chat"));
  });
}

void TrimEditorDialog::_mix_live_stop() {
  if (!_mix_live) return;
  // Cleared before the engine is called, and exceptions are swallowed, so the button returns to
  // its idle text even if the engine fails.
  _mix_live = false;
  try {
    if (mix_engine.stop_clip_live) mix_engine.stop_clip_live();
  } catch (...) {
  }
  if (live_mix_btn) live_mix_btn->setText(QStringLiteral("Play in Chat"));
}

}  // namespace vorlix::trim_editor
