// The trim editor window: one slot's recording, decoded once at its own rate with its leading
// silence stripped, behind a two-page switch (TRIM: waveform, play, cut, reset, save over
// the slot file; REMIX LAB: a clip assembled from pieces of any slot), with a volume slider
// for both pages and a Save/Cancel row. Every way the window ends stops all sound it started.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/mix_listen.h"
#include "editor/mix_rows.h"
#include "editor/mix_segment.h"
#include "editor/source_list.h"
#include "editor/trim_editor.h"
#include "kit/popup_kit.h"
#include "kit/wave_slider.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QCloseEvent;

namespace vorlix::trim_editor {

// The editor's clip as decoded: 64-bit samples, flat for a mono file.
using Clip = EditorClip<double>;
using ClipPtr = std::shared_ptr<const Clip>;

// The profile number of a data folder named "profile_<digits>_data" (the whole name), else
// nullopt.
std::optional<int> profile_of_bank_dir(const std::filesystem::path& bank_dir);

class TrimEditorDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  // Why the window refuses a save now (a backup import runs; the editor stays open with its
  // changes); nothing while a save may go ahead. Empty: every save may.
  std::function<std::optional<QString>()> save_refused;
  // `head_idx` is the main window's headphone device, read once here: both players play on
  // it (nullopt: the default output). When the slot cannot be loaded, the error notice is
  // shown over `parent`, the window ends as Rejected and `load_failed` is true: its opener
  // drops it without showing it.
  TrimEditorDialog(int slot_number, const QString& bank_dir, QWidget* parent = nullptr,
                   std::optional<int> head_idx = std::nullopt);
  ~TrimEditorDialog() override;

  // Decodes `file_path` and strips its leading silence; (nullptr, nullopt) on any failure.
  std::pair<ClipPtr, std::optional<int>> _load_audio();
  void _setup_ui();
  void _set_tab(int idx);
  void _apply_styles();
  void _stop_trim_tab_playback();

  // --- Trim page ---
  QWidget* _build_trim_page();
  void _play();
  void _stop();
  void _reset_trim();
  void _remove_segment();
  void _on_trim_changed(double start, double end);
  void _update_trim_labels();
  void _on_playback_position(double pos);
  void _on_playback_finished();
  void _on_volume_changed(int value);
  void _save_clicked();
  void _save();
  // The file steps of a save: the flag range stripped of its silent ends, the backup, the
  // recording, the volume file. Throws SaveError at the first step that fails. False when
  // the slot holds a newer recording than the one opened and the user kept it: nothing
  // was written.
  bool _write_kept_range();
  // Asks whether a newer recording in `where` ("Slot 3", "Profile 2, Slot 3") is to be
  // replaced by the edit, in the words of what the window had seen there; true for Replace.
  bool _replace_newer(const QString& where, const vorlix_engine_embeddable::RecordingVersion& seen);
  // After a save into slot `slot` of profile `profile`: the engine takes up the recording and
  // its volume at once when the slot lies in this editor's profile, so a play hotkey pressed
  // while the save's notice is still open plays what the file now holds.
  void _take_up_saved_slot(int profile, int slot);
  void _snap_start_to_audio();

  // --- Remix lab: the page, its state, the clip library and adding pieces ---
  // The page of the remix tab, built once: the clip library on the left, the pieces on the
  // right, every control wired. It holds no content until _mix_init.
  QWidget* _build_mix_page();
  // The edited clip as the first piece, the library on the editor's own profile (else the
  // lowest one with clips), no piece selected.
  void _mix_init();
  void _mix_stop();
  void _mix_live_stop();
  void _mix_on_pos(double pos);
  // The first-use tour, unless one is visible; `force` starts it also after it was shown
  // once. Its end writes the flag.
  void _mix_start_tour(bool force = false);
  std::filesystem::path _mix_tour_flag() const;
  // Writes "shown" to the flag file, its folders made; a failure is printed and swallowed.
  void _mix_mark_tour_seen();
  // The tour's hook before its trim step: opens the first piece, when there is one.
  void _mix_select_first_piece(QWidget* dlg = nullptr);
  void _save_mix();
  // Profile p's data folder, beside the edited slot's folder.
  std::filesystem::path _profile_dir(int p) const;
  // The slots 0 to 9 whose recording file exists in profile p's folder; none on any error.
  std::vector<int> _profile_slots(int p) const;
  // The library shows profile p's readable slot clips; the caption counts them.
  void _mix_select_profile(int p);
  // The selected piece, nullptr for none.
  std::shared_ptr<MixSegment> _mix_sel_seg() const;
  // "empty", or "3 pieces  ·  7.25s total"; then the rows refresh in place.
  void _mix_update_summary();
  // Adds the slot clip that a library entry names ("profile" and "slot" only; its file is
  // found in that profile's folder) at `idx` (clamped; appended without one), converted to
  // the editor's rate and channels with its leading silence gone. A full list or a clip that
  // cannot be loaded is refused with a notice and changes nothing.
  void _mix_add_clip(const nlohmann::ordered_json& info, std::optional<int> idx = std::nullopt);

  // Where the page's controls lead for the listening and editing operations: each is
  // called when set, so a control whose operation is not there does nothing.
  struct MixHandlers {
    std::function<void(const nlohmann::ordered_json&)> preview_lib;
    std::function<void()> toggle_preview, toggle_live, start_over;
    std::function<void(int)> on_select, remove, toggle_piece, reset_piece;
    std::function<void(int, int)> move, set_volume, reorder;
    std::function<void(int, const std::string&)> set_effect;
    std::function<void(double, double)> on_piece_trim;
  };
  MixHandlers _mix_handlers;

  std::vector<int> _mix_profiles;
  QFrame* mix_add_page = nullptr;
  QComboBox* mix_profile_combo = nullptr;
  QLabel* lib_caption = nullptr;
  SourceList* source_list = nullptr;
  QLabel* mix_summary = nullptr;
  QPushButton* mix_help_btn = nullptr;
  QWidget* mix_listen_box = nullptr;
  QPushButton* preview_mix_btn = nullptr;
  QPushButton* live_mix_btn = nullptr;
  MixRows* strip = nullptr;
  QScrollArea* strip_scroll = nullptr;

  // Stops both players and a clip the remix lab plays into the chat.
  void stop_all_sound();

  // --- Remix lab listening and editing ---
  // Points the page's controls (_mix_handlers) at the operations below; before the page is
  // built, so the lab's first state already selects through them.
  void _mix_wire_handlers();
  // The pieces joined into the mix (nullopt when no piece has frames).
  std::optional<EditorClip<float>> _assemble_mix();
  void _mix_toggle_preview();
  // Piece `i` alone (nullopt: the selected piece), or its stop when it plays.
  void _mix_toggle_piece(std::optional<int> i = std::nullopt);
  void _mix_preview_lib(const nlohmann::ordered_json& info);
  void _mix_toggle_live();
  void _mix_on_select(int i);
  void _mix_on_piece_trim(double start, double end);
  void _mix_reset_piece(std::optional<int> i = std::nullopt);
  void _mix_set_effect(int i, const std::string& key);
  void _mix_set_volume(int i, double val);
  void _mix_move(int i, int j);
  void _mix_reorder(int src, int dst);
  void _mix_remove(int i);
  void _mix_start_over();
  // The edited clip as one new piece "THIS CLIP" at the editor's rate and channel count.
  std::shared_ptr<MixSegment> _mix_base_piece() const;
  // The rate of the edited clip, which every piece has.
  int mix_rate() const { return sample_rate.value_or(48000); }
  bool mix_valid(int i) const;

  int _piece_idx = -1;
  std::pair<std::shared_ptr<MixSegment>, double> _piece_playing;
  bool _mix_live = false;
  // The latest Play in Chat start: its reset timer acts only while this is still its own.
  std::uint64_t _mix_live_token = 0;
  std::uint64_t _mix_live_starts = 0;
  // The engine as the lab reaches it (tests put a recording stand-in here).
  MixEngine mix_engine = MixEngine::engine();

  void done(int result) override;

  bool load_failed = false;
  int slot_number;
  std::filesystem::path bank_dir;
  std::filesystem::path file_path;
  // The recording as it was when the window read it (then as its last save wrote it): a
  // save never writes over another one without asking.
  vorlix_engine_embeddable::RecordingVersion loaded_recording;
  ClipPtr audio_data;
  std::optional<int> sample_rate;
  ClipPtr _original_audio_data;
  double duration = 0.0;
  std::unique_ptr<AudioPlayer> player;
  std::unique_ptr<AudioPlayer> mix_player;
  // The slot's gain in percent as read or set (a value edited by hand may lie outside the
  // slider's range; it is kept as read until the slider moves).
  long long volume = 100;
  int _channels = 1;
  std::optional<int> _cur_profile;
  std::optional<std::string> _mix_mode;
  std::optional<std::filesystem::path> _mix_lib_path;
  std::vector<double> _mix_bounds;

  TabSwitch* tab_switch = nullptr;
  QStackedWidget* stack = nullptr;
  vorlix_gui_qt::AudioWaveSlider* volume_slider = nullptr;
  QLabel* volume_label = nullptr;
  QLabel* info_label = nullptr;
  QPushButton* save_btn = nullptr;
  QPushButton* cancel_btn = nullptr;
  QLabel* save_hint = nullptr;

  WaveformWidget* waveform = nullptr;
  QPushButton* play_btn = nullptr;
  QPushButton* stop_btn = nullptr;
  QLabel* time_label = nullptr;
  QLabel* trim_start_label = nullptr;
  QLabel* trim_end_label = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::optional<int> head_idx_;
  // Sets `audio_data` and `duration` and loads the clip into the player and the waveform.
  void set_clip(ClipPtr clip);
};

}  // namespace vorlix::trim_editor
