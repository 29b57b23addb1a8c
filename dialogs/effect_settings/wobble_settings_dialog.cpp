/*
 * Lets the user set the wobble's rate and depth, listen to them and save them. Stored values
 * become slider positions in tenths; slider changes pass through _update_labels(), which refreshes
 * the texts and writes the positions to the knobs the preview's producer reads. Play starts a run
 * of the PreviewPlayer, whose end comes back through the `done` signal to _preview_done(), where
 * the buttons and the waveform return to idle. Saving, cancelling and closing stop the preview
 * first.
 */
#include <cmath>

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources.h"
#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "dialogs/effect_settings/wobble_preview.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "kit/button_styles.h"
#include "kit/notices.h"
#include "kit/popup_kit.h"
#include "kit/wave_slider.h"

namespace vorlix::wobble_settings_qt {

namespace {

using vorlix_gui_qt::AudioWaveSlider;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

QString label_style(const QString& colour, bool bold = false) {
  // An empty weight leaves nothing in place of %2, so the plain style has no font-weight rule.
  const QString weight = bold ? QStringLiteral(" font-weight: bold;") : QString();
  return QStringLiteral("color: %1; font-size: 11px;%2").arg(colour, weight);
}

QLabel* label(const QString& text, const QString& colour, bool bold = false, bool wrap = false) {
  auto* l = new QLabel(text);
  l->setStyleSheet(label_style(colour, bold));
  l->setWordWrap(wrap);
  return l;
}

QFrame* _sep() {
  auto* f = new QFrame;
  f->setFrameShape(QFrame::HLine);
  f->setStyleSheet(QStringLiteral("background: %1; border: none; max-height: 1px;").arg(BORDER));
  return f;
}

// A left and a right text with room between them.
QHBoxLayout* row(QWidget* left, QWidget* right) {
  // The row belongs to no widget yet, so both labels stay without a parent until the caller adds
  // the row to a layout that has one.
  auto* r = new QHBoxLayout;
  r->addWidget(left);
  r->addStretch();
  r->addWidget(right);
  return r;
}

// One value's block: title and value, explanation, slider, the two end hints, a separator.
AudioWaveSlider* slider_section(QVBoxLayout* lay, const QString& title, QLabel* value, const QString& explanation,
                                int min, int max, const QString& left_hint, const QString& right_hint) {
  // The value label is made by the caller, which keeps the pointer so that _update_labels() can
  // change its text later; adding the row to the layout gives it its parent.
  lay->addLayout(row(label(title, TEXT_PRIMARY, true), value));
  lay->addWidget(label(explanation, TEXT_SECONDARY));
  auto* slider = new AudioWaveSlider(Qt::Horizontal);
  // Raising the minimum above the slider's initial 0 moves its value and emits valueChanged, one
  // reason why _init_ui() connects the sliders after everything is built.
  slider->setRange(min, max);
  lay->addWidget(slider);
  lay->addLayout(row(label(left_hint, TEXT_SECONDARY), label(right_hint, TEXT_SECONDARY)));
  lay->addWidget(_sep());
  return slider;
}

const QString GREEN_BTN = kit::accent_button_qss(
    {.radius = 6, .padding = QStringLiteral("0px 20px"), .pressed_extra = QStringLiteral("padding-top: 2px;")});
const QString DARK_BTN =
    kit::dark_button_qss({.radius = 6, .padding = QStringLiteral("0px 20px"), .with_disabled = true}, TEXT_SECONDARY);
const QString SECONDARY_BTN = kit::dark_button_qss({.padding = QStringLiteral("8px 20px")}, TEXT_SECONDARY);
const QString SAVE_BTN = kit::accent_button_qss({});

QPushButton* button(const QString& text, const QString& style) {
  auto* b = new QPushButton(text);
  b->setFixedHeight(34);
  b->setStyleSheet(style);
  return b;
}

// The slider position for a stored value: value x 10 truncated toward zero. A value that is
// no number, or none that a position can hold, gives the key's default position.
int position_of(const Settings& settings, const char* key, int fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_number()) return fallback;
  const double tenths = it->get<double>() * 10.0;
  // Checked before the cast, because converting a double that int cannot hold is undefined
  // behaviour. A stored 4.57 passes as 45.7 and becomes position 45.
  if (!std::isfinite(tenths) || std::fabs(tenths) >= 2147483648.0) return fallback;
  return static_cast<int>(std::trunc(tenths));
}

// In tenths, as the sliders count: 5.0 Hz and 4.5 semitones, the same values WobbleKnobs starts
// with.
constexpr int kRateDefault = 50, kDepthDefault = 45;

}  // namespace

namespace detail {

WobbleHeader::WobbleHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(176); }

void WobbleHeader::paintEvent(QPaintEvent*) {
  popup_kit::paint_header(this, QStringLiteral("Preferences"), QStringLiteral("Wobble Effect"));
}

}  // namespace detail

// The order of the last two calls matters: _load_values() moves sliders that _init_ui() creates,
// and it relies on the connections made there. The knobs are held by shared pointer because a
// producer thread may still read them after the dialog is gone.
WobbleSettingsDialog::WobbleSettingsDialog(QWidget* parent)
    : SheetFrame(parent),
      _settings(load_wobble_settings()),
      _signals(new detail::PreviewSignals(this)),
      _preview(std::make_unique<PreviewPlayer>(wobble_preview_options())),
      _knobs(std::make_shared<WobbleKnobs>()) {
  connect(_signals, &detail::PreviewSignals::done, this, &WobbleSettingsDialog::_preview_done);
  setWindowTitle(QStringLiteral("Wobble Effect Settings"));
  setModal(false);
  setFixedWidth(500);
  setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { background: transparent; color: %2; }")
                    .arg(BG, TEXT_PRIMARY));
  const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
  // Without the file the window keeps its default icon.
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
  _init_ui();
  _load_values();
}

WobbleSettingsDialog::~WobbleSettingsDialog() {
  // The preview's threads go on until they notice the stop; from here on they tell nobody.
  _preview.reset();
}

void WobbleSettingsDialog::_init_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::WobbleHeader);

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  // Built on `body`, so widgets added to this layout become children of `body`, and through it of
  // the dialog, which deletes them.
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(24, 18, 24, 20);
  lay->setSpacing(14);

  lay->addWidget(label(QStringLiteral("Adjust how the wobble voice effect sounds when played back."), TEXT_SECONDARY,
                       false, true));
  lay->addWidget(_sep());

  _rate_value_lbl = label(QString(), ACCENT_GREEN, true);
  // Positions 10 to 120 stand for 1.0 to 12.0 Hz, since a slider holds whole numbers.
  _rate_slider = slider_section(lay, QStringLiteral("Wobble Rate"), _rate_value_lbl,
                                QStringLiteral("How fast the pitch oscillates up and down."), 10, 120,
                                QStringLiteral("\u2190 Slower wobble"), QStringLiteral("Faster wobble \u2192"));
  _depth_value_lbl = label(QString(), ACCENT_GREEN, true);
  // Positions 5 to 120 stand for 0.5 to 12.0 semitones.
  _depth_slider = slider_section(lay, QStringLiteral("Wobble Depth"), _depth_value_lbl,
                                 QStringLiteral("How far the pitch shifts up and down in semitones."), 5, 120,
                                 QStringLiteral("\u2190 Subtle effect"), QStringLiteral("Extreme effect \u2192"));

  lay->addWidget(label(QStringLiteral("Live Preview"), TEXT_PRIMARY, true));
  lay->addWidget(label(QStringLiteral("Preview plays to your headset only \u2014 your teammates won't hear it."),
                       TEXT_SECONDARY, false, true));
  auto* source = new QLabel(QStringLiteral("Uses Profile 1, Slot 1."));
  source->setStyleSheet(QStringLiteral("color: #555; font-size: 11px;"));
  lay->addWidget(source);
  _waveform = new WaveformWidget;
  lay->addWidget(_waveform);

  auto* play_row = new QHBoxLayout;
  play_row->setSpacing(10);
  _play_btn = button(QStringLiteral("Play Preview"), GREEN_BTN);
  _stop_btn = button(QStringLiteral("Stop"), DARK_BTN);
  // There is nothing to stop yet; _play_preview() and _preview_done() swap the two buttons' states
  // from here on.
  _stop_btn->setEnabled(false);
  _preview_msg = new QLabel;
  _preview_msg->setWordWrap(true);
  _preview_msg->setStyleSheet(QStringLiteral("color: #ff9a3c; font-size: 11px;"));
  play_row->addWidget(_play_btn);
  play_row->addWidget(_stop_btn);
  // The stretch factor gives the message the width the buttons leave, where it can wrap.
  play_row->addWidget(_preview_msg, 1);
  lay->addLayout(play_row);
  lay->addWidget(_sep());

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  _reset_btn = button(QStringLiteral("Reset to Defaults"), SECONDARY_BTN);
  _cancel_btn = button(QStringLiteral("Cancel"), SECONDARY_BTN);
  _save_btn = button(QStringLiteral("Save"), SAVE_BTN);
  // Replaces the height-only limit that button() has set, fixing the width as well.
  _save_btn->setFixedSize(100, 34);
  footer->addWidget(_reset_btn);
  footer->addStretch();
  footer->addWidget(_cancel_btn);
  footer->addWidget(_save_btn);
  lay->addLayout(footer);

  root->addWidget(body);

  // Connected last because _update_labels() uses both sliders and both value labels: a change
  // signalled while the first section was being built would reach pointers not yet set.
  connect(_rate_slider, &QSlider::valueChanged, this, [this] { _on_rate_changed(); });
  connect(_depth_slider, &QSlider::valueChanged, this, [this] { _on_depth_changed(); });
  connect(_play_btn, &QPushButton::clicked, this, [this] { _play_preview(); });
  connect(_stop_btn, &QPushButton::clicked, this, [this] { _stop_preview_playback(); });
  connect(_reset_btn, &QPushButton::clicked, this, [this] { _reset_defaults(); });
  connect(_cancel_btn, &QPushButton::clicked, this, [this] { reject(); });
  connect(_save_btn, &QPushButton::clicked, this, [this] { _save(); });
}

// A stored value beyond the slider's range is clamped by setValue(): a rate of 20.0 Hz asks for
// position 200 and ends at 120. The explicit _update_labels() is needed because setValue() emits
// nothing when the position stays the same. A stored 1.0 Hz is position 10, where the slider
// already stands, so without the call the texts could stay empty and the knobs at their defaults.
void WobbleSettingsDialog::_load_values() {
  _rate_slider->setValue(position_of(_settings, "wobble_rate_hz", kRateDefault));
  _depth_slider->setValue(position_of(_settings, "wobble_depth", kDepthDefault));
  _update_labels();
}

void WobbleSettingsDialog::_on_rate_changed() { _update_labels(); }
void WobbleSettingsDialog::_on_depth_changed() { _update_labels(); }

void WobbleSettingsDialog::_update_labels() {
  // Position 45 shows as "4.5", with one decimal even for whole values, as in "5.0 Hz".
  _rate_value_lbl->setText(QString::number(_rate_slider->value() / 10.0, 'f', 1) + QStringLiteral(" Hz"));
  _depth_value_lbl->setText(QString::number(_depth_slider->value() / 10.0, 'f', 1) + QStringLiteral(" st"));
  // Every path that moves a slider passes here: the preview reads the positions from these.
  _knobs->rate_tenths.store(_rate_slider->value());
  _knobs->depth_tenths.store(_depth_slider->value());
}

void WobbleSettingsDialog::_reset_defaults() {
  _rate_slider->setValue(kRateDefault);
  _depth_slider->setValue(kDepthDefault);
  // Covers sliders that already stood at their defaults and so signalled no change.
  _update_labels();
}

void WobbleSettingsDialog::_save() {
  // Comes before the write, so the preview ends whether or not saving works.
  _stop_preview();
  // Stored as the decimal the position stands for: 45 becomes 4.5. Assigning into the loaded
  // settings leaves their other keys as they were.
  _settings["wobble_rate_hz"] = _rate_slider->value() / 10.0;
  _settings["wobble_depth"] = _depth_slider->value() / 10.0;
  std::string why;
  if (save_wobble_settings(_settings, &why)) {
    accept();
    return;
  }
  // The dialog is not accepted here, so the sliders keep their positions for another try;
  // `_settings` already holds the new values.
  vorlix_gui_qt::show_window_settings_not_saved(this, QStringLiteral("wobble_settings.json"), why);
}

// Sets the run's flag and returns without waiting, so the GUI thread is not held up. Before the
// first preview there is no flag and nothing happens.
void WobbleSettingsDialog::_stop_preview() { _preview->stop(); }

void WobbleSettingsDialog::reject() {
  _stop_preview();
  SheetFrame::reject();
}

void WobbleSettingsDialog::closeEvent(QCloseEvent* event) {
  _stop_preview();
  SheetFrame::closeEvent(event);
}

// The widgets change before start() because a run whose thread cannot be created reports its end
// from inside that call. Done the other way round, the lines here would overwrite what
// _preview_done() had just restored and leave Play disabled. Play then stays disabled until the
// end arrives, so a click cannot start a second run over the first.
void WobbleSettingsDialog::_play_preview() {
  _preview_msg->setText(QString());
  _play_btn->setEnabled(false);
  _stop_btn->setEnabled(true);
  _waveform->set_playing(true);
  // `_signals` outlives the player (a child of the dialog, deleted after its members), and
  // the player hands no end over once it is gone.
  detail::PreviewSignals* relay = _signals;
  _preview->start(wobble_preview(_knobs), [relay](const PreviewEnd& end) {
    // Normally emitted on the preview thread; Qt queues the connected slot to the dialog's thread,
    // so widgets are touched there. A run that failed sends an empty message, its error text
    // having been printed by the run itself.
    emit relay->done(end.nothing_to_play ? QString::fromLatin1(EMPTY_SLOT_MSG) : QString());
  });
}

// The buttons and the waveform do not change here; they follow when the run has ended and
// _preview_done() is called.
void WobbleSettingsDialog::_stop_preview_playback() { _stop_preview(); }

// Reached after a full playback, a stop, an error or an empty slot alike. An empty message clears
// the text beside the buttons.
void WobbleSettingsDialog::_preview_done(const QString& message) {
  _preview_msg->setText(message);
  _play_btn->setEnabled(true);
  _stop_btn->setEnabled(false);
  _waveform->set_playing(false);
}

}  // namespace vorlix::wobble_settings_qt
