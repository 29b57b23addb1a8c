// The auto-trim settings dialog: the silence threshold, where silence is cut (only at the
// edges, or also in the middle) and the pause kept between speech, read from the settings
// file and written back into it on Save. It works on the file itself, not through the main
// window's settings store; the caller reloads the store when the dialog is accepted.
//
// A pop-up sheet (frameless, drag to move, the close cross rejects), shown without
// blocking. It ends by accept (a successful Save) or reject (Cancel, the cross, Escape).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QString>
#include <QWidget>

#include "app/palette.h"
#include "common/json_file.h"
#include "kit/sheet_dialog.h"
#include "kit/wave_slider.h"

namespace vorlix::auto_trim_settings_qt {

// The dialog's own palette.
inline constexpr const char* ACCENT_GREEN = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#a0a0a0";
inline constexpr const char* BORDER = "#2a2a2a";
inline constexpr const char* BG = "#0d0d0d";

// Name of the selected radio indicator's tick picture in the user's private runtime folder.
inline constexpr const char* TICK_FILE = "vorlix_autotrim_check.png";

// A file that comes with the program, such as "images/vorlix.ico".
QString resource_path(const QString& rel);

class AutoTrimSettingsDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  explicit AutoTrimSettingsDialog(std::filesystem::path config_path, QWidget* parent = nullptr);

  std::filesystem::path config_path;
  // The whole settings object: every key of the file, not only the dialog's three.
  common::json config;
  // Why the window refuses a save now (a backup import runs, which would replace the file);
  // nothing while it may go ahead. Empty: every save may.
  std::function<std::optional<QString>()> save_refused;

  QLabel* threshold_value_label = nullptr;
  vorlix_gui_qt::AudioWaveSlider* threshold_slider = nullptr;
  QButtonGroup* mode_group = nullptr;
  QRadioButton* edges_radio = nullptr;
  QRadioButton* all_radio = nullptr;
  QWidget* gap_container = nullptr;
  QLabel* gap_label = nullptr;
  QLabel* gap_value_label = nullptr;
  QLabel* gap_desc = nullptr;
  vorlix_gui_qt::AudioWaveSlider* gap_slider = nullptr;

  common::json _load_config();
  bool _save_config();
  void _init_ui();
  QFrame* _sep();
  void _load_current_settings();
  void _update_threshold_label();
  void _update_gap_label();
  void _update_gap_visibility();
  void _update_radio_checkmarks();
  void _reset_to_defaults();
  void _save_settings();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // Height to what the content takes at the current width (the pause row shown or not).
  void fit_height();
};

}  // namespace vorlix::auto_trim_settings_qt
