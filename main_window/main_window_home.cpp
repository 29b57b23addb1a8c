// The Home tab's middle column: the engine switch, the six slider cards with the high
// microphone-volume warning, the utility buttons, and the favorites and trim-editor keypads.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/palette.h"
#include "common/pyformat.h"
#include "kit/popup_kit.h"
#include "main_window/controls/auto_trim_button.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/controls/glow_button.h"
#include "kit/owner_callback.h"
#include "main_window/controls/slider_card.h"
#include "main_window/controls/slot_btn.h"
#include "kit/glass_dialog.h"
#include "main_window/glass/gradient_label.h"
#include "kit/notices.h"
#include "main_window/glass/panel.h"
#include "main_window/home/suppress_warnings.h"
#include "main_window/home/with_backdrop.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// A stored number as a double; anything else (text, null, a truth value) gives `d`.
double number_setting(const common::json& v, double d) {
  if (v.is_number() && std::isfinite(v.get<double>())) return v.get<double>();
  return d;
}

// A stored number for an integer slider, truncated toward zero; anything else gives `d`.
// A number beyond what a slider can hold is brought into [lo, hi].
int int_setting(const common::json& v, int d, int lo, int hi) {
  // A number that fits an int is returned even when outside [lo, hi], and the slider's range then
  // limits it. With 1 and 30, a stored 45 comes back as 45, 5000000000 as 30 and -5000000000 as 1.
  if (v.is_number_integer()) {
    // Unsigned values are capped first: one above the long long limit would turn negative in the
    // conversion and end up at lo where hi is right.
    const long long n = v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(
                                                     v.get<std::uint64_t>(), std::numeric_limits<long long>::max()))
                                               : v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return n < 0 ? lo : hi;
    return static_cast<int>(n);
  }
  if (!v.is_number_float()) return d;
  // Truncation makes 3.9 a 3. When the conversion gives no result, the default is used.
  const auto n = common::trunc_to_int(v.get<double>());
  if (!n) return d;
  if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return *n < 0 ? lo : hi;
  return static_cast<int>(*n);
}

// Ten times `value`, to the nearest whole (the stored values lie on the slider's tenths, and
// 2.3 * 10 is a hair below 23), as a slider position (out-of-range values clamp in the slider).
int tenths(double value) {
  // The rounding has to come before the truncation: 2.3 times ten would otherwise give 22, and the
  // slider would open a step low. With no result the slider gets its lowest position, 1.
  const auto n = common::trunc_to_int(std::nearbyint(value * 10.0));
  if (!n) return 1;
  return static_cast<int>(std::clamp<long long>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The smallest int has no positive counterpart, so abs() of it would overflow; it becomes the
// largest int. -4 gives 4.
int magnitude(int v) { return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(v); }

QString one_decimal_x(double value) { return QString::fromStdString(common::strprintf("%.1fx", value)); }

// A card like make_slider_card's for a slider of tenths; the owner connects its handler.
SliderCard* tenths_card(const QString& title, double setting) {
  auto* card = new SliderCard;
  card->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* title_label = new QLabel(title);
  title_label->setStyleSheet(
      QStringLiteral("font-size: 11px; color: %1; font-weight: 500;").arg(QString::fromLatin1(TEXT_SECONDARY)));
  auto* value_label = new QLabel(one_decimal_x(setting));
  value_label->setStyleSheet(
      QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(QString::fromLatin1(ACCENT_GREEN)));
  header->addWidget(title_label);
  header->addStretch();
  header->addWidget(value_label);
  auto* slider = new AudioWaveSlider(Qt::Horizontal);
  // Positions 1 to 100 stand for 0.1x to 10.0x. The range must be set before the value, because a
  // QSlider starts with a range ending at 99, which would hold back a 100.
  slider->setRange(1, 100);
  // No handler is connected yet, so setting the stored value neither writes the configuration nor
  // opens the volume warning.
  slider->setValue(tenths(setting));
  layout->addLayout(header);
  layout->addWidget(slider);
  card->slider = slider;
  card->value_label = value_label;
  return card;
}

// A panel without a title whose header is the gradient `title`.
Panel* keypad_panel(const QString& title) {
  auto* panel = new Panel;
  auto* header = new GradientLabel(title);
  QFont font(TITLE_FONT, 11);
  font.setWeight(QFont::ExtraBold);
  header->setFont(font);
  panel->layout()->addWidget(header);
  panel->set_header({header});
  panel->layout()->addSpacing(6);
  return panel;
}

// The ten slot buttons in the order of a numeric keypad, 0 across the bottom row.
QGridLayout* keypad_grid(bool fav, const std::function<void(SlotBtn*)>& each) {
  // Each entry is slot, row, column, so {7, 0, 0} puts slot 7 at the top left.
  static constexpr int kOrder[10][3] = {{7, 0, 0}, {8, 0, 1}, {9, 0, 2}, {4, 1, 0}, {5, 1, 1},
                                        {6, 1, 2}, {1, 2, 0}, {2, 2, 1}, {3, 2, 2}, {0, 3, 0}};
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setContentsMargins(0, 0, 0, 0);
  for (const auto& [slot, row, col] : kOrder) {
    auto* btn = new SlotBtn(slot, fav);
    // The caller's hook sees the button before it is placed, to connect it and, for the favorites,
    // to keep it.
    each(btn);
    // Slot 0 spans all three columns; the equal stretches below keep those the same width.
    if (slot == 0)
      grid->addWidget(btn, row, col, 1, 3);
    else
      grid->addWidget(btn, row, col);
  }
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  return grid;
}

// Three glow buttons in a row, each calling its action.
QHBoxLayout* button_row(QObject* owner, int spacing,
                        std::initializer_list<std::pair<QString, std::function<void()>>> buttons) {
  auto* row = new QHBoxLayout;
  if (spacing >= 0) row->setSpacing(spacing);
  for (const auto& [text, action] : buttons) {
    auto* btn = new GlowButton(text);
    // Text and action are copied, because the list they come from is gone by the time of a click.
    // The text also names the button to the guard.
    QObject::connect(btn, &QPushButton::clicked, owner, [action, text] { detail::guarded(qPrintable(text), action); });
    row->addWidget(btn);
  }
  return row;
}

}  // namespace

// Builds the column without a parent and returns it for the caller to place. It also fills the
// window's members for cards, sliders and buttons, which other methods then use, so it has to run
// before update_play_speed or update_mic_vol.
QWidget* MainWindow::_create_middle_column() {
  auto* column = new QWidget;
  auto* column_layout = new QVBoxLayout(column);
  column_layout->setSpacing(12);
  column_layout->setContentsMargins(0, 0, 0, 0);

  // Engine control: the switch, the six cards, the utility row.
  auto* engine_panel = new Panel(QStringLiteral("ENGINE CONTROL"));
  auto* switch_row = new QHBoxLayout;
  switch_row->setSpacing(8);
  switch_row->setContentsMargins(0, 0, 0, 8);
  auto* switch_box = new QWidget;
  auto* switch_box_layout = new QHBoxLayout(switch_box);
  switch_box_layout->setSpacing(8);
  switch_box_layout->setContentsMargins(0, 0, 0, 0);
  engine_toggle_btn = new EngineToggleSwitch;
  engine_toggle_btn->set_attention(_off_reminder_wanted());
  connect(engine_toggle_btn, &EngineToggleSwitch::clicked, this,
          [this] { detail::guarded("Engine switch", [this] { _toggle_engine(); }); });
  _engine_toggle_label = new QLabel(QStringLiteral("Off"));
  _engine_toggle_label->setStyleSheet(
      QStringLiteral("color: #666; font-size: 11px; font-weight: 600; background: transparent;"));
  switch_box_layout->addWidget(engine_toggle_btn);
  switch_box_layout->addWidget(_engine_toggle_label);
  switch_row->addWidget(switch_box);
  switch_row->addStretch();
  engine_panel->layout()->addLayout(switch_row);

  auto* slider_grid = new QGridLayout;
  slider_grid->setHorizontalSpacing(16);
  slider_grid->setVerticalSpacing(48);

  // Makes a slider handler that stores the value under one key. Only the pointer is captured, so
  // the key must outlive the slider, as a string literal does.
  auto push = [this](const char* key) {
    return [this, key](int v) { _update_engine_config(key, v); };
  };
  rec_dur_card = make_slider_card(QStringLiteral("Recording Duration"), 1, 30,
                                  int_setting(cfg->get("record_length", 3), 3, 1, 30), QStringLiteral(" sec"),
                                  push("record_length"));
  rec_dur_slider = rec_dur_card->slider;

  // The setting is a factor while the slider counts tenths: 1.0 is position 10. The handler is
  // connected after the card is built, as for the microphone volume further down.
  play_speed_card = tenths_card(QStringLiteral("Playback Speed"), number_setting(cfg->get("speed_multiplier", 1.0), 1.0));
  speed_slider = play_speed_card->slider;
  connect(speed_slider, &QSlider::valueChanged, this,
          [this](int v) { detail::guarded("Playback speed change", [&] { update_play_speed(v); }); });

  // Pitch down is kept and shown as a positive number of semitones.
  const int pitch_down = int_setting(cfg->get("pitch_down", 4), 4, 1, 25);
  // A negative stored value keeps its size: -4 opens the slider at 4, and the next move writes a
  // positive number back.
  pitch_down_card = make_slider_card(QStringLiteral("Pitch Down"), 1, 25, magnitude(pitch_down),
                                     QStringLiteral(" st"), [this](int v) { _update_engine_config("pitch_down", magnitude(v)); });
  pitch_down_slider = pitch_down_card->slider;

  pitch_up_card = make_slider_card(QStringLiteral("Pitch Up"), 1, 25, int_setting(cfg->get("pitch_up", 4), 4, 1, 25),
                                   QStringLiteral(" st"), push("pitch_up"));
  pitch_up_slider = pitch_up_card->slider;

  replay_vol_card = make_slider_card(QStringLiteral("Replay Volume"), 10, 200,
                                     int_setting(cfg->get("replay_volume", 100), 100, 10, 200), QStringLiteral("%"),
                                     push("replay_volume"));
  vol_replay_slider = replay_vol_card->slider;

  mic_vol_card = tenths_card(QStringLiteral("Microphone Volume"), number_setting(cfg->get("mic_volume", 1.0), 1.0));
  vol_mic_slider = mic_vol_card->slider;
  // A stored volume above 2.0 raises no warning by being loaded, but the first change that stays
  // above it does, unless suppressed.
  _mic_vol_warning_triggered = false;
  connect(vol_mic_slider, &QSlider::valueChanged, this,
          [this](int v) { detail::guarded("Microphone volume change", [&] { update_mic_vol(v); }); });

  // The order fills the grid row by row, two to a row: index 3, pitch up, lands in row 1, column
  // 1.
  SliderCard* const cards[] = {rec_dur_card, play_speed_card, pitch_down_card, pitch_up_card, replay_vol_card, mic_vol_card};
  for (int i = 0; i < 6; ++i) {
    cards[i]->slider->setFocusPolicy(Qt::NoFocus);
    slider_grid->addWidget(cards[i], i / 2, i % 2);
  }
  engine_panel->layout()->addLayout(slider_grid);

  engine_panel->layout()->addSpacing(36);
  engine_panel->layout()->addLayout(button_row(this, 8,
                                               {{QStringLiteral("Test Microphone"), [this] { _open_mic_test_with_blur(); }},
                                                {QStringLiteral("Upload Custom Audio"), [this] { _open_upload_with_blur(); }},
                                                {QStringLiteral("Reset Defaults"), [this] { _reset_defaults(); }}}));
  engine_panel->setMinimumHeight(420);
  engine_panel->setMaximumHeight(420);
  tour_engine_panel = engine_panel;
  widget_registry.enter(QStringLiteral("tour_engine_panel"), engine_panel);
  column_layout->addWidget(engine_panel);

  auto* bottom_row = new QHBoxLayout;
  bottom_row->setSpacing(12);
  bottom_row->setAlignment(Qt::AlignTop);

  // Favorites: every button starts with the favorite look until the first check.
  auto* fav_panel = keypad_panel(QStringLiteral("FAVORITES"));
  // Pointers from an earlier build must not stay: the users of this map check only for null, not
  // for deleted buttons.
  fav_slot_buttons.clear();
  QGridLayout* fav_grid = keypad_grid(true, [this](SlotBtn* btn) {
    connect(btn, &SlotBtn::clicked_slot, this,
            [this](int slot) { detail::guarded("Favorites slot", [&] { _on_fav_slot_clicked(slot); }); });
    fav_slot_buttons[btn->num] = btn;
  });
  selected_fav_slot.reset();
  fav_panel->layout()->addLayout(fav_grid, 1);
  // This timer and the next wait for the event loop, which keeps the disk lookups out of the
  // building of the tab. This one has to come first: it paints each button from the disk, while
  // the monitor's start only records the state and later repaints just the slots that change.
  // Without it a slot with no favorite would keep the favorite look.
  QTimer::singleShot(100, this, [this] { detail::guarded("Favorite looks", [this] { _update_fav_buttons(); }); });
  QTimer::singleShot(200, this, [this] { detail::guarded("Favorites monitor", [this] { _start_fav_monitor(); }); });
  fav_panel->layout()->addLayout(button_row(this, -1,
                                            {{QStringLiteral("Restore All"), [this] { _restore_all_favorites(); }},
                                             {QStringLiteral("Save All"), [this] { _save_all_favorites(); }},
                                             {QStringLiteral("Unsave All"), [this] { _unsave_all_favorites(); }}}));
  fav_panel->setMinimumHeight(280);
  fav_panel->setMaximumHeight(280);
  tour_fav_panel = fav_panel;
  widget_registry.enter(QStringLiteral("tour_fav_panel"), fav_panel);
  bottom_row->addWidget(fav_panel);

  // Trim editor: the plain slot look; the buttons are not kept.
  auto* trim_panel = keypad_panel(QStringLiteral("TRIM EDITOR"));
  trim_panel->layout()->addLayout(keypad_grid(false,
                                              [this](SlotBtn* btn) {
                                                connect(btn, &SlotBtn::clicked_slot, this, [this](int slot) {
                                                  detail::guarded("Trim editor slot", [&] { _open_trim_editor(slot); });
                                                });
                                              }),
                                  1);
  auto* auto_trim_row = new QHBoxLayout;
  auto_trim_btn = new AutoTrimButton(QStringLiteral("Auto-Trim: OFF"));
  auto_trim_btn->setObjectName(QStringLiteral("auto_trim_btn"));
  _update_auto_trim_button();
  connect(auto_trim_btn, &QPushButton::clicked, this,
          [this] { detail::guarded("Auto-trim switch", [this] { _toggle_auto_trim(); }); });
  auto_trim_row->addWidget(auto_trim_btn);
  trim_panel->layout()->addLayout(auto_trim_row);
  trim_panel->setMinimumHeight(280);
  trim_panel->setMaximumHeight(280);
  tour_trim_panel = trim_panel;
  widget_registry.enter(QStringLiteral("tour_trim_panel"), trim_panel);
  bottom_row->addWidget(trim_panel);

  column_layout->addLayout(bottom_row);
  column_layout->addStretch();
  return column;
}

// Position 15 becomes 1.5, shown as 1.5x and stored as the factor itself. Dividing by 10.0 keeps
// the fraction, which a whole-number division would drop.
void MainWindow::update_play_speed(int v) {
  const double speed = v / 10.0;
  play_speed_card->value_label->setText(one_decimal_x(speed));
  _update_engine_config("speed_multiplier", speed);
}

// Warns once per climb above 2.0: position 20 is 2.0 and silent, 21 is 2.1 and warns, and further
// moves above stay silent until the volume has been back at 2.0 or lower.
void MainWindow::update_mic_vol(int v) {
  const double volume = v / 10.0;
  mic_vol_card->value_label->setText(one_decimal_x(volume));
  // Stored and pushed whatever the warning does next.
  _update_engine_config("mic_volume", volume);
  if (volume <= 2.0) {
    _mic_vol_warning_triggered = false;
    return;
  }
  // No stored answer counts as not suppressed. Since this is read at each change above 2.0, a tick
  // in the box holds from the next change on.
  const bool suppressed = suppress_warnings::read_truth("MicVolHigh").value_or(false);
  if (_mic_vol_warning_triggered || suppressed) return;
  // Set before anything is shown: changes arriving while the warning is open find it set.
  _mic_vol_warning_triggered = true;

  auto [notice, buttons] = _build_notice(
      this, QStringLiteral("High Volume Warning"),
      QStringLiteral("Setting the Microphone Passthrough Volume above 2x may cause audio distortion or clipping."),
      QStringLiteral("amber"), {QStringLiteral("I Understand")});
  // Frees the dialog on leaving this method, also if something in between throws. The checkbox and
  // the connection below go with it.
  std::unique_ptr<QDialog> owned(notice);
  auto* dont_show = new GlassCheckBox(QStringLiteral("Don't show this warning again"), QStringLiteral("amber"));
  notice->body->addWidget(dont_show);
  // The notice runs its own event loop, in which the slider may be destroyed; the guarded pointer
  // is then null and the handler stops after closing.
  QPointer<AudioWaveSlider> slider = vol_mic_slider;
  connect(buttons.front(), &QPushButton::clicked, notice, [notice = notice, dont_show, slider] {
    // A failed write is ignored: the warning simply comes again after the next return to 2.0.
    if (dont_show->isChecked()) suppress_warnings::write_one("MicVolHigh");
    notice->accept();
    if (!slider) return;
    // The modal notice took the release of the drag: end it as a real release would.
    slider->setSliderDown(false);
    slider->clearFocus();
    // The release is made up at the slider's middle, in local and global coordinates, with no
    // button left down in its state.
    const QPointF centre = QRectF(slider->rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, slider->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, without the queue. A change of value above 2.0 coming from it is
    // stored but opens no second notice, since the flag is set.
    QApplication::sendEvent(slider, &release);
    QApplication::processEvents();
  });
  // Blocks until the notice closes. The new volume is already stored by then, so the warning
  // informs and does not ask.
  notice->exec();
}

void MainWindow::_open_mic_test_with_blur() {
  detail::with_backdrop(this, [this] { _test_microphone(); });
}

void MainWindow::_open_upload_with_blur() {
  detail::with_backdrop(this, [this] { _show_upload_custom_audio_dialog(); });
}

}  // namespace vorlix::vorlix_gui_qt
