// The favorites dialog of one slot: the slot's recording and its saved favorite on two clip
// cards, each with a preview on the headphones (one at a time), and the save, restore and
// delete actions of the window that opened it. Not modal; its blurred backdrop covers the
// opener while it is open. The dialog reads the two files for its cards only: the file work,
// with its questions and notices, is the callbacks'.
#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "common/threads.h"
#include "editor/favorites_dialog_options.h"
#include "editor/favorites_dialog_parts.h"
#include "kit/popup_kit_mixins.h"
#include "kit/sheet_dialog.h"

namespace vorlix::favorites_dialog {

// One started preview: what its thread plays and how it is told to stop.
struct PreviewRun {
  std::shared_ptr<const std::vector<float>> samples;  // mono
  double rate = 0.0;
  int token = 0;
  std::function<std::optional<int>()> device;  // may be empty
  std::atomic<bool> stop{false};               // the callback plays silence from then on
  common::Event stopped;                       // wakes the thread's wait
};
// Plays a run once and returns when it has ended or was stopped; may throw.
using PreviewPlay = std::function<void(PreviewRun& run)>;
// The real player: one PortAudio output stream of its own, one float channel at the clip's
// rate, on run.device()'s index or the default output.
void play_on_portaudio(PreviewRun& run);

// A clip as the dialog reads it: mono samples and the file's rate, or none of both.
struct Clip {
  std::shared_ptr<const Samples> audio;
  std::optional<double> sr;
};

class FavoritesDialog : public popup_kit::SheetFrame<popup_kit::detail::Blurred<QDialog>> {
  Q_OBJECT

 public:
  // `options.get_headphone_device` may be empty. `parent` gets the backdrop.
  explicit FavoritesDialog(FavoritesDialogOptions options, QWidget* parent = nullptr,
                           PreviewPlay play = &play_on_portaudio);
  // Stops its previews and waits for their threads.
  ~FavoritesDialog() override;

  // Whole file as float, channels averaged; none when missing or unreadable.
  static Clip _read(const std::optional<std::filesystem::path>& path);

  void _toggle(detail::ClipCard* card);
  void _start(detail::ClipCard* card);
  void _stop();
  void _update_position();
  void _on_playback_done(int token);

  int _slot;
  bool _has_fav;
  std::filesystem::path _fav_path;
  std::optional<std::filesystem::path> _slot_path;
  bool _has_slot;
  std::function<void()> _on_save, _on_restore, _on_delete;
  std::function<std::optional<int>()> _get_headphone_device;
  // Outlives the dialog while a preview thread still holds it.
  std::shared_ptr<detail::Signals> _signals;
  int _token = 0;
  detail::ClipCard* _active = nullptr;
  QTimer* _pos_timer = nullptr;
  std::optional<double> _play_start;
  detail::ClipCard* slot_card = nullptr;
  detail::ClipCard* fav_card = nullptr;
  // The monotonic clock in seconds behind the position; tests replace it.
  std::function<double()> clock;
  // Set once an action has run and opened a notice about how it went: the dialog stays
  // behind that notice until it has been read, and takes no second action meanwhile.
  bool _closing_after_notice = false;
  // Runs one card action, then ends the dialog once the notices it opened are gone.
  void _run_action(const std::function<void()>& callback);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void _build();
  double _now() const;
  PreviewPlay _play;
  struct Running {
    std::shared_ptr<PreviewRun> run;
    std::shared_ptr<common::ThreadHandle> thread;
  };
  std::vector<Running> _runs;
  std::shared_ptr<PreviewRun> _current;
};

}  // namespace vorlix::favorites_dialog
