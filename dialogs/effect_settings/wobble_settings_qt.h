// The wobble effect's settings: the file wobble_settings.json in the data folder (its rate in
// hertz and its depth in semitones, which the engine reads at every wobble), and the tool
// window that edits them with a live preview to the headphones.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include "common/json_file.h"
#include "kit/sheet_dialog.h"

class QLabel;
class QPushButton;
class QCloseEvent;
class QPaintEvent;

namespace vorlix::vorlix_gui_qt {
class AudioWaveSlider;
}

namespace vorlix::wobble_settings_qt {

class WaveformWidget;
class PreviewPlayer;
struct WobbleKnobs;

// A settings mapping: a JSON object whose member order is kept.
using Settings = common::json;

inline const QString ACCENT_GREEN = QString::fromLatin1(vorlix_gui_qt::ACCENT_GREEN);
inline const QString TEXT_PRIMARY = QStringLiteral("#e8e8e8");
inline const QString TEXT_SECONDARY = QStringLiteral("#a0a0a0");
inline const QString BORDER = QStringLiteral("#2a2a2a");
inline const QString BG = QStringLiteral("#0d0d0d");

// The data folder and the file in it; nullopt when no data folder can be derived. Derived
// at every call, as the engine's reader does.
std::optional<std::filesystem::path> APPDIR();
std::optional<std::filesystem::path> CFG_PATH();

// "wobble_rate_hz" 5.0, then "wobble_depth" 4.5.
const Settings& DEFAULT_SETTINGS();

// The defaults overlaid with every member of the stored object (unknown keys appended in the
// file's order, values taken as stored). A missing, unreadable or invalid file (a byte-order
// mark, bad UTF-8, no JSON object) gives the defaults and stays as it is. Never throws.
Settings load_wobble_settings();

// The file's bytes for `settings`: indent 2, CR LF line ends and none after the closing brace,
// floats in their shortest form with a fraction part, non-ASCII as \u escapes. Throws
// nlohmann::json::exception for a value that cannot be written (text that is no UTF-8).
std::string wobble_settings_text(const Settings& settings);

// Creates the data folder, then replaces the file whole (a temporary file renamed over it, so
// a reader never finds it half written). False, and the file unchanged, when anything fails,
// also when the file is read-only; the reason then goes to `error` when given.
bool save_wobble_settings(const Settings& settings, std::string* error = nullptr);

namespace detail {

// The preview's end, delivered on the GUI thread with what the dialog then says (empty
// after a run that played).
class PreviewSignals : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void done(const QString& message);
};

// The painted header: kicker "Preferences", title "Wobble Effect"; 176 px high.
class WobbleHeader : public QWidget {
 public:
  explicit WobbleHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace detail

class WobbleSettingsDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  explicit WobbleSettingsDialog(QWidget* parent = nullptr);
  ~WobbleSettingsDialog() override;

  void reject() override;

  Settings _settings;
  detail::PreviewSignals* _signals;
  vorlix_gui_qt::AudioWaveSlider* _rate_slider = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _depth_slider = nullptr;
  QLabel* _rate_value_lbl = nullptr;
  QLabel* _depth_value_lbl = nullptr;
  WaveformWidget* _waveform = nullptr;
  QPushButton* _play_btn = nullptr;
  QPushButton* _stop_btn = nullptr;
  QLabel* _preview_msg = nullptr;  // beside the buttons: why the last preview played nothing
  QPushButton* _reset_btn = nullptr;
  QPushButton* _cancel_btn = nullptr;
  QPushButton* _save_btn = nullptr;

  // The live preview: each run has its own stop flag; stopping the preview sets the flag of
  // the run now playing. The slider positions the preview reads while it plays.
  std::unique_ptr<PreviewPlayer> _preview;
  std::shared_ptr<WobbleKnobs> _knobs;

  void _play_preview();
  void _stop_preview_playback();
  void _preview_done(const QString& message);
  void _reset_defaults();
  void _save();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _init_ui();
  void _load_values();
  void _update_labels();
  void _on_rate_changed();
  void _on_depth_changed();
  // Sets the stop flag of the preview now playing (Save, Stop, reject, close).
  void _stop_preview();
};

}  // namespace vorlix::wobble_settings_qt
