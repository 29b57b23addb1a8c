/*
 * Builds the auto-trim dialog and moves values between its widgets and the settings object in
 * config. The constructor loads config, creates and connects the widgets, then copies the stored
 * values into them. From there the sliders and radio buttons hold the user's choice, and their
 * signals refresh the labels, the pause section and the dialog's height. config takes the choice
 * over only in _save_settings, which then writes the file, so Cancel and Reset leave the file as
 * it was.
 */
#include "editor/auto_trim_settings_qt.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources.h"
#include "app/single_instance.h"
#include "editor/auto_trim_header.h"
#include "editor/auto_trim_settings_file.h"
#include "kit/button_styles.h"
#include "kit/notice_dialog.h"

namespace vorlix::auto_trim_settings_qt {

namespace fs = std::filesystem;
using common::json;
using vorlix_gui_qt::AudioWaveSlider;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

namespace {

QString css(const char* colour) { return QString::fromLatin1(colour); }

// A 12-px label in `colour`, bold when asked.
QLabel* text_label(const QString& text, const char* colour, bool bold = false, bool wrap = false) {
  // Created without a parent; the layout it is added to hands it to the dialog's widget tree,
  // which deletes it.
  auto* l = new QLabel(text);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;%2").arg(css(colour), bold ? QStringLiteral(" font-weight: bold;") : QString()));
  l->setWordWrap(wrap);
  return l;
}

// Draws the green tick of the selected radio indicator and stores it in the user's private
// runtime folder (the shared temporary folder would let another user plant or swap it).
// Returns the picture's path with forward slashes, or an empty text when it could not be
// stored: the indicator then goes without a tick.
QString store_tick_picture() {
  QPixmap pix(16, 16);
  // A new pixmap's contents are undefined until filled; the transparent fill lets the indicator's
  // dark background show around the tick.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(css(ACCENT_GREEN)), 2));
  p.drawLine(3, 8, 6, 11);
  p.drawLine(6, 11, 12, 4);
  // Painting has to be finished before the pixmap is encoded below.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !pix.save(&buffer, "PNG")) return {};
  try {
    // Finding the runtime folder and writing the file share one handler: a standard exception from
    // either means no tick, and the dialog still opens.
    const fs::path file = vorlix_gui_qt::runtime_file(TICK_FILE);
    if (!common::write_file_atomic(file, std::string_view(png.constData(), static_cast<size_t>(png.size()))))
      return {};
    // A backslash starts an escape in a style sheet, so a path with backslashes would be misread
    // inside url().
    return QString::fromStdString(file.string()).replace(QLatin1Char('\\'), QLatin1Char('/'));
  } catch (const std::exception&) {
    return {};
  }
}

QString radio_style(const QString& tick) {
  // The path is quoted so that a folder name with brackets or spaces cannot end the rule.
  QString tick_image;
  if (!tick.isEmpty()) {
    QString quoted = tick;
    // A quotation mark in the path would close the quoted url early, so it gets a backslash: a"b
    // becomes a\"b.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    tick_image = QStringLiteral(" image: url(\"%1\");").arg(quoted);
  }
  // All three places are filled by one arg() call. Chained calls would search the inserted text
  // again, so a folder name containing %1 or %2 would be altered.
  return QStringLiteral(
             "QRadioButton { color: %1; font-size: 12px; background: transparent; border: none; spacing: 8px; "
             "padding: 4px 0px; }\n"
             "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 2px; border: 1px solid %2; "
             "background: #0d0d0d; }\n"
             "QRadioButton::indicator:hover { background: #1a1a1a; }\n"
             "QRadioButton::indicator:checked { background: #0d0d0d; border: 1px solid %2;%3 }")
      .arg(css(TEXT_PRIMARY), css(BORDER), tick_image);
}

QString quiet_button_style() {
  return kit::dark_button_qss({.padding = QStringLiteral("8px 16px"), .line_breaks = true}, css(TEXT_SECONDARY));
}

QString save_button_style() { return kit::accent_button_qss({.line_breaks = true}); }

// A row of `left`, a stretch and `right`.
QHBoxLayout* spread_row(QWidget* left, QWidget* right) {
  // The row has no parent until addLayout puts it into another layout, which then owns it.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(left);
  row->addStretch();
  row->addWidget(right);
  return row;
}

AudioWaveSlider* slider(const char* name, int lo, int hi, int value) {
  auto* s = new AudioWaveSlider(Qt::Horizontal);
  s->setObjectName(QLatin1String(name));
  // The range is set before the value because a slider limits its value to the range it has at
  // that moment. With Qt's default range of 0 to 99, a value of -50 set first would turn into 0,
  // and 500 into 99.
  s->setMinimum(lo);
  s->setMaximum(hi);
  s->setValue(value);
  return s;
}

}  // namespace

AutoTrimSettingsDialog::AutoTrimSettingsDialog(fs::path config_path_, QWidget* parent)
    : SheetFrame(parent), config_path(std::move(config_path_)) {
  // Has to come before _load_current_settings below, which reads config.
  config = _load_config();

  setWindowTitle(QStringLiteral("Auto-Trim Settings"));
  // Other windows stay usable while the dialog is open.
  setModal(false);
  setMinimumWidth(500);
  setStyleSheet(QStringLiteral("QDialog { background: %1; }\nQLabel { background: transparent; color: %2; }")
                    .arg(css(BG), css(TEXT_PRIMARY)));

  try {
    const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  } catch (...) {
    // No icon then.
  }

  // The order matters: _load_current_settings sets sliders and radio buttons through pointers that
  // _init_ui fills in.
  _init_ui();
  _load_current_settings();
}

json AutoTrimSettingsDialog::_load_config() { return load_settings(config_path); }

bool AutoTrimSettingsDialog::_save_config() { return save_settings(config_path, config); }

QFrame* AutoTrimSettingsDialog::_sep() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("background: %1; border: none; max-height: 1px;").arg(css(BORDER)));
  return line;
}

void AutoTrimSettingsDialog::_init_ui() {
  // Passing the dialog installs the layout on it, so widgets added below become its children and
  // are deleted with it.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::AutoTrimHeader);

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(14);
  root->addWidget(body);

  lay->addWidget(text_label(QStringLiteral("Configure automatic silence removal from captured audio clips."),
                            TEXT_SECONDARY, false, true));
  lay->addWidget(_sep());

  // This text and the one of gap_value_label are placeholders; _load_current_settings replaces
  // both before the dialog is shown.
  threshold_value_label = text_label(QStringLiteral("-50 dB"), ACCENT_GREEN, true);
  threshold_value_label->setObjectName(QStringLiteral("threshold_value_label"));
  lay->addLayout(spread_row(text_label(QStringLiteral("Silence Threshold (dB)"), TEXT_PRIMARY, true),
                            threshold_value_label));
  lay->addWidget(text_label(QStringLiteral("How quiet audio must be to be considered 'silence'."), TEXT_SECONDARY,
                            false, true));
  threshold_slider = slider("threshold_slider", -80, -30, DEFAULT_THRESHOLD_DB);
  lay->addWidget(threshold_slider);
  lay->addLayout(spread_row(text_label(QStringLiteral("\u2190 Trim quieter sounds"), TEXT_SECONDARY),
                            text_label(QStringLiteral("Trim louder sounds \u2192"), TEXT_SECONDARY)));
  lay->addWidget(_sep());

  lay->addWidget(text_label(QStringLiteral("Trim Mode"), TEXT_PRIMARY, true));
  lay->addWidget(text_label(QStringLiteral("Choose where silence should be removed from."), TEXT_SECONDARY));

  // Drawn anew for every dialog, before the radios take it into their style.
  const QString style = radio_style(store_tick_picture());
  mode_group = new QButtonGroup(this);
  // Checking one button unchecks the other, so the rest of the code needs to ask only one of them
  // for the mode.
  mode_group->setExclusive(true);
  // A single ampersand in a button's text marks a shortcut letter; doubled, it is shown as one
  // ampersand.
  edges_radio = new QRadioButton(QStringLiteral("Edges Only (Start && End)"));
  edges_radio->setObjectName(QStringLiteral("edges_radio"));
  all_radio = new QRadioButton(QStringLiteral("All Silence (Start, Middle && End)"));
  all_radio->setObjectName(QStringLiteral("all_radio"));
  for (QRadioButton* r : {edges_radio, all_radio}) r->setStyleSheet(style);
  mode_group->addButton(edges_radio, 0);
  mode_group->addButton(all_radio, 1);
  lay->addWidget(edges_radio);
  lay->addWidget(all_radio);

  // Holds the pause controls in one widget, so that hiding it removes the label, the description
  // and the slider together. fit_height also finds the body through this widget's parent, so it
  // has to stay a direct child of the body.
  gap_container = new QWidget;
  gap_container->setObjectName(QStringLiteral("gap_container"));
  gap_container->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* gap = new QVBoxLayout(gap_container);
  gap->setContentsMargins(0, 8, 0, 0);
  gap->setSpacing(6);
  gap_label = text_label(QStringLiteral("Pause Between Speech (ms)"), TEXT_PRIMARY, true);
  gap_value_label = text_label(QStringLiteral("500 ms"), ACCENT_GREEN, true);
  gap_value_label->setObjectName(QStringLiteral("gap_value_label"));
  gap->addLayout(spread_row(gap_label, gap_value_label));
  gap_desc = text_label(QStringLiteral("When removing middle silence, how much pause to keep between speech segments."),
                        TEXT_SECONDARY, false, true);
  gap->addWidget(gap_desc);
  gap_slider = slider("gap_slider", 0, 3000, DEFAULT_MIN_GAP_MS);
  gap->addWidget(gap_slider);
  lay->addWidget(gap_container);

  lay->addStretch();
  lay->addWidget(_sep());

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  auto* save = new QPushButton(QStringLiteral("Save"));
  for (QPushButton* b : {reset, cancel}) {
    b->setFixedHeight(34);
    b->setStyleSheet(quiet_button_style());
  }
  save->setFixedSize(100, 34);
  save->setStyleSheet(save_button_style());
  buttons->addWidget(reset);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  lay->addLayout(buttons);

  // Connected only after every widget exists, since the slots use several of them. Naming the
  // dialog as context ends the connections when it is destroyed.
  connect(threshold_slider, &QSlider::valueChanged, this, [this] { _update_threshold_label(); });
  connect(gap_slider, &QSlider::valueChanged, this, [this] { _update_gap_label(); });
  // Switching the mode toggles both radio buttons, so each slot below runs twice per switch. They
  // read the buttons' present state instead of the signal's argument, so the last run settles on
  // the final choice.
  connect(edges_radio, &QRadioButton::toggled, this, [this] { _update_gap_visibility(); });
  connect(all_radio, &QRadioButton::toggled, this, [this] { _update_gap_visibility(); });
  connect(edges_radio, &QRadioButton::toggled, this, [this] { _update_radio_checkmarks(); });
  connect(all_radio, &QRadioButton::toggled, this, [this] { _update_radio_checkmarks(); });
  connect(reset, &QPushButton::clicked, this, [this] { _reset_to_defaults(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(save, &QPushButton::clicked, this, [this] { _save_settings(); });
}

void AutoTrimSettingsDialog::_load_current_settings() {
  // The slider limits what the file holds: a stored -100 shows as -80, and a stored pause of 5000
  // as 3000. Saving then writes the limited number.
  threshold_slider->setValue(whole_setting(config, THRESHOLD_KEY, DEFAULT_THRESHOLD_DB));
  gap_slider->setValue(whole_setting(config, MIN_GAP_KEY, DEFAULT_MIN_GAP_MS));
  // A missing or non-text mode falls back to the default and selects the edges button. Any other
  // text, not just "all", selects the second button.
  if (text_setting(config, MODE_KEY, DEFAULT_MODE) == DEFAULT_MODE)
    edges_radio->setChecked(true);
  else
    all_radio->setChecked(true);
  // Called directly because a slider emits valueChanged only on a real change: a stored -50 equals
  // the value the slider was created with, so no signal would come.
  _update_threshold_label();
  _update_gap_label();
  _update_gap_visibility();
}

void AutoTrimSettingsDialog::_update_threshold_label() {
  threshold_value_label->setText(QStringLiteral("%1 dB").arg(threshold_slider->value()));
}

void AutoTrimSettingsDialog::_update_gap_label() {
  gap_value_label->setText(QStringLiteral("%1 ms").arg(gap_slider->value()));
}

void AutoTrimSettingsDialog::_update_gap_visibility() {
  gap_container->setVisible(all_radio->isChecked());
  // While the dialog is being built it is still hidden and is not resized; showEvent does the
  // first fit.
  if (isVisible()) fit_height();
}

void AutoTrimSettingsDialog::fit_height() {
  // A window's layout bounds its height by what its wrapped texts need at their natural
  // width, not at the dialog's: size it to the height they take at the width it has.
  // A widget that hides does not tell the layouts above it at once: the body is told here.
  QWidget* body = gap_container->parentWidget();
  // Drops the body layout's remembered sizes, and the next call passes the change up to the
  // dialog's layout. Without both, the height could still include a pause section that has just
  // been hidden.
  body->layout()->invalidate();
  body->updateGeometry();
  QLayout* root = layout();
  root->activate();
  const int h = root->totalHeightForWidth(width());
  // A layout whose height does not depend on its width reports a negative number, which is ignored
  // here. An unchanged height causes no resize.
  if (h > 0 && h != height()) resize(width(), h);
}

void AutoTrimSettingsDialog::_update_radio_checkmarks() {
  edges_radio->update();
  all_radio->update();
}

void AutoTrimSettingsDialog::showEvent(QShowEvent* e) {
  SheetFrame::showEvent(e);
  // Runs after the base class has handled the event. It makes up for the fits skipped while the
  // dialog was hidden, at the width it is shown with.
  fit_height();
  _update_radio_checkmarks();
}

// Changes the widgets only: the defaults reach config and the file when the user presses Save, and
// Cancel afterwards keeps the stored settings.
void AutoTrimSettingsDialog::_reset_to_defaults() {
  threshold_slider->setValue(DEFAULT_THRESHOLD_DB);
  // Set even though the section is about to hide, so choosing the second mode again starts from
  // the default pause.
  gap_slider->setValue(DEFAULT_MIN_GAP_MS);
  _update_threshold_label();
  _update_gap_label();
  edges_radio->setChecked(true);
  _update_gap_visibility();
}

void AutoTrimSettingsDialog::_save_settings() {
  // save_refused is optional: when it is empty, saving goes ahead. When set, it is asked on each
  // press of Save, and a returned text blocks the save and is shown as the reason. This happens
  // before config is touched.
  if (save_refused)
    if (const std::optional<QString> why = save_refused()) {
      // The dialog stays open with the user's choice.
      popup_kit::warning(this, QStringLiteral("Import Running"), *why);
      return;
    }
  // All three values are stored, including the pause while its slider is hidden, so it is still
  // there when the mode is switched back later.
  config[THRESHOLD_KEY] = threshold_slider->value();
  config[MODE_KEY] = edges_radio->isChecked() ? "edges" : "all";
  config[MIN_GAP_KEY] = gap_slider->value();
  config.erase(OLD_SMART_KEY);
  // The dialog closes only once the file is written. After a failure it stays open with the
  // widgets unchanged, and another press of Save fills config from them again.
  if (_save_config()) {
    accept();
    return;
  }
  popup_kit::critical(this, QStringLiteral("Could Not Save"), QStringLiteral("Failed to save settings. Please try again."));
}

}  // namespace vorlix::auto_trim_settings_qt
