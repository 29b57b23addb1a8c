// The Beatloom settings: the tool window in which the user sets how the beat loop turns a
// clip into a loop (beat style, drop, volume and tempo, chops, extra effects, length), with
// a live preview of the loop to the headphones. It edits the engine's rap_settings.json
// through the engine's own loader and writer, and only on Save.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "common/json_file.h"
#include "kit/sheet_dialog.h"
#include "kit/wave_slider.h"

class QCloseEvent;
class QFrame;
class QGridLayout;
class QLabel;
class QPaintEvent;

namespace vorlix::popup_kit {
class TickBox;
}

namespace vorlix::wobble_settings_qt {
class PreviewPlayer;
class WaveformWidget;
}  // namespace vorlix::wobble_settings_qt

namespace vorlix::beatloom_settings_qt {

// A settings mapping: a JSON object whose member order is kept.
using Settings = common::json;

inline const QString ACCENT_GREEN = QString::fromLatin1(vorlix_gui_qt::ACCENT_GREEN);
inline const QString TEXT_PRIMARY = QStringLiteral("#e8e8e8");
inline const QString TEXT_SECONDARY = QStringLiteral("#a0a0a0");
inline const QString BORDER = QStringLiteral("#2a2a2a");
inline const QString BG = QStringLiteral("#0d0d0d");

// Widgets by settings key, in their table's order.
template <class W>
using Keyed = std::vector<std::pair<QString, W*>>;

// One choice of a chip row: its settings value, its chip's label and its description.
struct Choice {
  const char* key;
  QString label;
  QString desc;
};
extern const std::vector<Choice> BEAT_STYLES;  // classic, drop, random
extern const std::vector<Choice> CHOP_SIZES;   // short, normal, long
// The extra effects, in the order of their tick boxes; `desc` is empty.
extern const std::vector<Choice> EFFECTS;

// What the dialog uses of the engine: the one set of defaults and the one settings file that
// the running engine uses too.
struct EngineServices {
  const Settings& DEFAULT_RAP_SETTINGS;
  Settings (*load_rap_settings)();
  bool (*save_rap_settings)(const Settings&, std::string* error);
};
const EngineServices& _engine();

// Fixed height of the window for the screen's available height: max(560, min(860,
// available - 70)); 900 stands in when the screen cannot be asked.
int window_height(std::optional<int> available_height);
// The primary screen's available height; nullopt when there is no screen to ask.
std::optional<int> available_height();

// Value texts of the sliders.
QString bars_text(int v);     // "3 bars"
QString volume_text(int v);   // "Off", "50%"
QString percent_text(int v);  // "30%"
QString bpm_text(int v);      // "96 BPM"
QString length_text(int v);   // "59 s", "1 min 00 s"

namespace detail {

// The preview's end, delivered on the GUI thread with the message to show (empty: none).
class PreviewSignals : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void done(const QString& msg);
};

// The painted header: kicker "Preferences", title "Beatloom"; 176 px high.
class Header : public QWidget {
 public:
  explicit Header(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A selectable option button, one of a row: checkable, never takes the focus.
class Chip : public QPushButton {
 public:
  explicit Chip(const QString& text, QWidget* parent = nullptr);
};

}  // namespace detail

class RapSettingsDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  // Reads the stored settings once; the main window shows it without blocking.
  explicit RapSettingsDialog(QWidget* parent = nullptr);
  ~RapSettingsDialog() override;

  void reject() override;

  // ---- builders ----
  QFrame* _sep();
  QLabel* _title(const QString& text);
  QLabel* _note(const QString& text);
  struct SliderBlock {
    QWidget* box;
    vorlix_gui_qt::AudioWaveSlider* slider;
    QLabel* value;
  };
  SliderBlock _slider_block(const QString& title, const QString& desc, int lo, int hi, QString (*fmt)(int),
                            const QString& left = QString(), const QString& right = QString());
  // One chip per choice, three to a grid row; a click hands the chip's key to `on_change`.
  QGridLayout* _chip_row(const std::vector<Choice>& options, void (RapSettingsDialog::*on_change)(const QString&),
                         Keyed<detail::Chip>& chips);
  static void _dim(QWidget* widget, bool on);

  // ---- values ----
  void _pick_style(const QString& key);
  void _pick_chop(const QString& key);
  void _refresh_enabled();
  void _load_values(const Settings& s);
  Settings _collect() const;
  void _reset_defaults();
  void _save();

  // ---- preview ----
  void _play_preview();
  void _stop_preview_playback();
  void _preview_done(const QString& msg);

  const EngineServices* _engine;
  const Settings _settings;
  detail::PreviewSignals* _signals;
  // Each preview run has its own stop flag; stopping sets the flag of the run now playing.
  std::unique_ptr<wobble_settings_qt::PreviewPlayer> _preview;

  QString _style_key = QStringLiteral("classic");
  Keyed<detail::Chip> _style_chips;
  QLabel* _style_desc = nullptr;
  QWidget* _drop_box = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _drop_build = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _drop_bars = nullptr;
  popup_kit::TickBox* _drop_random = nullptr;
  popup_kit::TickBox* _drop_voice = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _beat_vol = nullptr;
  popup_kit::TickBox* _tempo_auto = nullptr;
  QWidget* _tempo_box = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _tempo = nullptr;
  QString _chop_key = QStringLiteral("normal");
  Keyed<detail::Chip> _chop_chips;
  QLabel* _chop_desc = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _repeat = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _gap = nullptr;
  popup_kit::TickBox* _random_order = nullptr;
  Keyed<popup_kit::TickBox> _fx_boxes;
  QWidget* _fx_chance_box = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _fx_chance = nullptr;
  popup_kit::TickBox* _endless = nullptr;
  QWidget* _len_box = nullptr;
  vorlix_gui_qt::AudioWaveSlider* _length = nullptr;
  wobble_settings_qt::WaveformWidget* _waveform = nullptr;
  QLabel* _preview_msg = nullptr;
  QPushButton* _play_btn = nullptr;
  QPushButton* _stop_btn = nullptr;
  QPushButton* _reset_btn = nullptr;
  QPushButton* _cancel_btn = nullptr;
  QPushButton* _save_btn = nullptr;
  QWidget* _body = nullptr;  // the scrolling part
  QWidget* _footer = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _init_ui();
  // Sets the stop flag of the preview now playing (Save, Stop, reject, close).
  void _stop_preview();
};

}  // namespace vorlix::beatloom_settings_qt
