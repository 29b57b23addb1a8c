// The Beatloom settings window: header, scrolling body of sections, fixed footer, and the
// live preview's buttons. The values in its controls are beatloom_settings_values.cpp.
#include <algorithm>

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/resources.h"
#include "dialogs/effect_settings/beatloom_settings_preview.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "kit/button_styles.h"
#include "kit/popup_kit.h"
#include "kit/tick_box.h"
#include "kit/wheel_guard.h"

namespace vorlix::beatloom_settings_qt {

using popup_kit::TickBox;

namespace {

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

QLabel* styled_label(const QString& text, const QString& style) {
  auto* l = new QLabel(text);
  l->setStyleSheet(style);
  return l;
}

// A style without a selector also goes down to the children, so a child that wants a background of
// its own has to set its own style sheet.
QWidget* transparent_box() {
  auto* w = new QWidget;
  w->setStyleSheet(QStringLiteral("background: transparent;"));
  return w;
}

// The extra top padding moves the caption down while the button is held. Play and Stop take turns
// at being disabled during a preview, so both ask for the disabled look.
const QString PLAY_BTN = kit::accent_button_qss({.radius = 6,
                                                 .padding = QStringLiteral("0px 20px"),
                                                 .pressed_extra = QStringLiteral("padding-top: 2px;"),
                                                 .with_disabled = true});
const QString STOP_BTN =
    kit::dark_button_qss({.radius = 6, .padding = QStringLiteral("0px 20px"), .with_disabled = true}, TEXT_SECONDARY);
const QString FOOTER_BTN = kit::dark_button_qss({.padding = QStringLiteral("8px 20px")}, TEXT_SECONDARY);
const QString SAVE_BTN = kit::accent_button_qss({});
// The checked rule stands last on purpose: hover, pressed and checked weigh the same, and the last
// match wins, so a chosen chip stays green under the mouse.
const QString CHIP = QStringLiteral(
    "QPushButton { background: #141414; color: %1; border: 1px solid %2; border-radius: 5px; padding: 0px 12px;"
    " font-size: 11px; font-weight: bold; }"
    "QPushButton:hover { background: #1c1c1c; color: %3; border-color: #3a3a3a; }"
    "QPushButton:pressed { background: #101010; }"
    "QPushButton:checked { background: rgba(57,255,20,0.10); color: %4; border: 1px solid rgba(57,255,20,0.6); }")
                         .arg(TEXT_SECONDARY, BORDER, TEXT_PRIMARY, ACCENT_GREEN);

QPushButton* button(const QString& text, const QString& style) {
  auto* b = new QPushButton(text);
  b->setFixedHeight(34);
  b->setStyleSheet(style);
  return b;
}

}  // namespace

// ---- value texts ----------------------------------------------------------------------------

QString bars_text(int v) { return QString::number(v) + QStringLiteral(" bars"); }
// Zero reads "Off" because the beat is then silent; 35 reads "35%".
QString volume_text(int v) { return v == 0 ? QStringLiteral("Off") : percent_text(v); }
QString percent_text(int v) { return QString::number(v) + QStringLiteral("%"); }
QString bpm_text(int v) { return QString::number(v) + QStringLiteral(" BPM"); }
// Seconds below a minute, then minutes with two-digit seconds: 59 gives "59 s", 60 gives "1 min 00
// s" and 125 gives "2 min 05 s".
QString length_text(int v) {
  if (v < 60) return QString::number(v) + QStringLiteral(" s");
  return QStringLiteral("%1 min %2 s").arg(v / 60).arg(v % 60, 2, 10, QLatin1Char('0'));
}

// ---- size ---------------------------------------------------------------------------------

int window_height(std::optional<int> available) {
  const int h = available.value_or(900);
  return std::max(560, std::min(860, h - 70));
}

// The available geometry leaves out panels and task bars. It is the primary screen's, whichever
// screen the window opens on; without a screen the empty result makes window_height use its own
// default.
std::optional<int> available_height() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return screen->availableGeometry().height();
}

// ---- small widgets ------------------------------------------------------------------------

namespace detail {

Header::Header(QWidget* parent) : QWidget(parent) { setFixedHeight(176); }

void Header::paintEvent(QPaintEvent*) {
  popup_kit::paint_header(this, QStringLiteral("Preferences"), QStringLiteral("Beatloom"));
}

// A checkable button flips its own state before it emits clicked, and nothing here makes the chips
// of a row exclusive. The handler given to _chip_row therefore has to set the checked state of the
// whole row, including a chip that a second click has just switched off.
Chip::Chip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setCheckable(true);
  setCursor(Qt::ArrowCursor);
  // A click leaves the keyboard focus where it was, and Tab passes the chips by.
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(30);
  setStyleSheet(CHIP);
}

}  // namespace detail

// ---- builders -----------------------------------------------------------------------------

QFrame* RapSettingsDialog::_sep() {
  auto* f = new QFrame;
  f->setFrameShape(QFrame::HLine);
  f->setStyleSheet(QStringLiteral("background: %1; border: none; max-height: 1px;").arg(BORDER));
  return f;
}

QLabel* RapSettingsDialog::_title(const QString& text) {
  return styled_label(text.toUpper(), QStringLiteral("color: %1; font-size: 10px; font-weight: bold; letter-spacing: 2px;")
                                          .arg(ACCENT_GREEN));
}

// Wrapping makes the text follow the window's fixed width. An unwrapped long line would widen the
// scrolling body, and with the horizontal scroll bar off its end could not be reached.
QLabel* RapSettingsDialog::_note(const QString& text) {
  QLabel* l = styled_label(text, QStringLiteral("color: %1; font-size: 11px;").arg(TEXT_SECONDARY));
  l->setWordWrap(true);
  return l;
}

// Stacks the title with its live value, an optional description, the slider and optional hints for
// its two ends in one box. The box has no parent until the caller adds it to a layout. `fmt` is a
// plain function pointer, so the connection below can keep a copy of it for as long as the label
// lives.
RapSettingsDialog::SliderBlock RapSettingsDialog::_slider_block(const QString& title, const QString& desc, int lo,
                                                                int hi, QString (*fmt)(int), const QString& left,
                                                                const QString& right) {
  QWidget* box = transparent_box();
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(4);

  auto* head = new QHBoxLayout;
  head->addWidget(styled_label(title, QStringLiteral("color: %1; font-size: 11px; font-weight: bold;").arg(TEXT_PRIMARY)));
  head->addStretch();
  QLabel* value = styled_label(QString(), QStringLiteral("color: %1; font-size: 11px; font-weight: bold;").arg(ACCENT_GREEN));
  head->addWidget(value);
  lay->addLayout(head);
  if (!desc.isEmpty()) lay->addWidget(_note(desc));

  // Scrolling over a slider scrolls the page instead of changing the value.
  auto* slider = popup_kit::guard_wheel(new vorlix_gui_qt::AudioWaveSlider(Qt::Horizontal));
  slider->setMinimum(lo);
  slider->setMaximum(hi);
  lay->addWidget(slider);
  // The first text is set by hand because valueChanged fires only on a change: loading a value
  // equal to the one the slider already has would otherwise leave the label empty.
  value->setText(fmt(slider->value()));
  // The label is the connection's context, so no update reaches it after it is deleted.
  connect(slider, &QSlider::valueChanged, value, [value, fmt](int v) { value->setText(fmt(v)); });

  // One hint is enough for the row; the other side is then an empty label.
  if (!left.isEmpty() || !right.isEmpty()) {
    auto* hints = new QHBoxLayout;
    hints->setContentsMargins(0, 0, 0, 0);
    const QString hint = QStringLiteral("color: %1; font-size: 11px;").arg(TEXT_SECONDARY);
    hints->addWidget(styled_label(left, hint));
    hints->addStretch();
    hints->addWidget(styled_label(right, hint));
    lay->addLayout(hints);
  }
  return {box, slider, value};
}

// Makes one chip per option, three to a row, and appends each with its key to `chips`, which is
// not cleared first, so call it once per list. The member pointer lets the beat styles and the
// chop sizes share this builder. The chips get their parent when the caller adds the returned grid
// to a layout.
QGridLayout* RapSettingsDialog::_chip_row(const std::vector<Choice>& options,
                                          void (RapSettingsDialog::*on_change)(const QString&),
                                          Keyed<detail::Chip>& chips) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const QString key = QString::fromUtf8(options[i].key);
    auto* chip = new detail::Chip(options[i].label);
    // Index 4 lands in row 1, column 1.
    grid->addWidget(chip, static_cast<int>(i / 3), static_cast<int>(i % 3));
    chips.emplace_back(key, chip);
    // The key is captured by value, since the loop variable is gone by the time of a click.
    connect(chip, &QPushButton::clicked, this, [this, on_change, key] { (this->*on_change)(key); });
  }
  return grid;
}

// Disabling the widget also disables its children, and the effect fades them together, so a whole
// block is switched with one call. An effect is set for the opaque state too, which is how an
// earlier fade is taken off.
void RapSettingsDialog::_dim(QWidget* widget, bool on) {
  widget->setEnabled(on);
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(on ? 1.0 : 0.4);
  widget->setGraphicsEffect(effect);  // the earlier effect is deleted
}

// ---- the window ---------------------------------------------------------------------------

RapSettingsDialog::RapSettingsDialog(QWidget* parent)
    : SheetFrame(parent),
      _engine(&beatloom_settings_qt::_engine()),
      _settings(_engine->load_rap_settings()),
      _signals(new detail::PreviewSignals(this)),
      _preview(std::make_unique<wobble_settings_qt::PreviewPlayer>(rap_preview_options())) {
  // Going through a signal keeps widget changes on the window's thread: if the end is reported
  // from another thread, Qt queues the call to _preview_done.
  connect(_signals, &detail::PreviewSignals::done, this, &RapSettingsDialog::_preview_done);
  setWindowTitle(QStringLiteral("Beatloom Settings"));
  // The other windows of the program stay usable while this one is open.
  setModal(false);
  setFixedWidth(540);
  setFixedHeight(window_height(available_height()));
  setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { background: transparent; color: %2; }")
                    .arg(BG, TEXT_PRIMARY));
  const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
  _init_ui();
  // The controls have to exist before values go into them. Their connections are in place by now
  // as well, so a tick changed by the load already runs _refresh_enabled.
  _load_values(_settings);
}

// The explicit reset makes the player go first, while the other members and the child objects,
// `_signals` among them, still exist.
RapSettingsDialog::~RapSettingsDialog() {
  // The preview's threads go on until they notice the stop; from here on they tell nobody.
  _preview.reset();
}

// Called once, from the constructor. The header and the footer sit outside the scroll area and so
// stay in view; the sections go into `_body` from top to bottom, and the connections come last
// because they need the finished controls.
void RapSettingsDialog::_init_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::Header);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("_scroll"));
  // Lets the body take the width of the view, so its notes wrap to fit.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Between the scroll area and the body lies the viewport, hence the two steps in the second
  // selector.
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  popup_kit::style_scrollbars(scroll);

  _body = transparent_box();
  auto* lay = new QVBoxLayout(_body);
  lay->setContentsMargins(24, 14, 24, 16);
  lay->setSpacing(12);

  lay->addWidget(_note(QStringLiteral(
      "Beatloom chops your clip up and loops it over a generated beat until you press your play key (or play another "
      "clip). Everything here is applied each time a loop starts.")));
  lay->addWidget(_sep());

  // Beat.
  lay->addWidget(_title(QStringLiteral("Beat")));
  lay->addLayout(_chip_row(BEAT_STYLES, &RapSettingsDialog::_pick_style, _style_chips));
  _style_desc = _note(QString());
  lay->addWidget(_style_desc);

  // The build-up and drop controls get a common parent, so that they can be handled as one widget.
  _drop_box = transparent_box();
  auto* drop = new QVBoxLayout(_drop_box);
  drop->setContentsMargins(0, 0, 0, 0);
  drop->setSpacing(12);
  // `b` is used again for each following block, so its slider, and the box where it is needed,
  // must be stored in a member before the next assignment.
  SliderBlock b = _slider_block(QStringLiteral("Build-up length"), QStringLiteral("Bars of build-up before the drop."), 1,
                                8, bars_text, QStringLiteral("\u2190 Quick"), QStringLiteral("Long wait \u2192"));
  drop->addWidget(b.box);
  _drop_build = b.slider;
  b = _slider_block(QStringLiteral("Drop length"), QStringLiteral("Bars the drop lasts before the next build-up."), 4, 16,
                    bars_text, QStringLiteral("\u2190 Short"), QStringLiteral("Long \u2192"));
  drop->addWidget(b.box);
  _drop_bars = b.slider;
  _drop_random = new TickBox(QStringLiteral("Random order for the build-up (untick to follow your clip in order)"));
  drop->addWidget(_drop_random);
  _drop_voice = new TickBox(QStringLiteral("Deep voice says \"drop it\" before the first drop"));
  drop->addWidget(_drop_voice);
  lay->addWidget(_drop_box);

  b = _slider_block(QStringLiteral("Beat Volume"), QStringLiteral("How loud the beat is compared with your voice."), 0, 100,
                    volume_text, QStringLiteral("\u2190 Voice only"), QStringLiteral("Beat louder \u2192"));
  lay->addWidget(b.box);
  _beat_vol = b.slider;
  _tempo_auto = new TickBox(QStringLiteral("Automatic tempo (random for the chosen style)"));
  lay->addWidget(_tempo_auto);
  // The empty description leaves out the note line. Tempo, effect chance and loop length keep
  // their box as well as their slider, so title, slider and hints can be handled together.
  b = _slider_block(QStringLiteral("Tempo"), QString(), 60, 180, bpm_text, QStringLiteral("\u2190 Slower"),
                    QStringLiteral("Faster \u2192"));
  lay->addWidget(b.box);
  _tempo_box = b.box;
  _tempo = b.slider;
  lay->addWidget(_sep());

  // Voice chops.
  lay->addWidget(_title(QStringLiteral("Voice chops")));
  lay->addLayout(_chip_row(CHOP_SIZES, &RapSettingsDialog::_pick_chop, _chop_chips));
  _chop_desc = _note(QString());
  lay->addWidget(_chop_desc);
  b = _slider_block(QStringLiteral("Repeats"), QStringLiteral("How often a chop is repeated straight away."), 0, 100,
                    percent_text, QStringLiteral("\u2190 Rarely"), QStringLiteral("Often \u2192"));
  lay->addWidget(b.box);
  _repeat = b.slider;
  b = _slider_block(QStringLiteral("Space between chops"), QStringLiteral("How often the voice rests for a beat or two."), 0,
                    100, percent_text, QStringLiteral("\u2190 Packed"), QStringLiteral("More space \u2192"));
  lay->addWidget(b.box);
  _gap = b.slider;
  _random_order = new TickBox(QStringLiteral("Random order (untick to play the chops in order)"));
  lay->addWidget(_random_order);
  lay->addWidget(_sep());

  // Extra effects.
  lay->addWidget(_title(QStringLiteral("Extra effects on the chops")));
  lay->addWidget(_note(QStringLiteral("Tick the effects you want mixed in. Each chop gets one of them at random.")));
  auto* fx = new QGridLayout;
  fx->setHorizontalSpacing(8);
  fx->setVerticalSpacing(2);
  for (std::size_t i = 0; i < EFFECTS.size(); ++i) {
    auto* box = new TickBox(EFFECTS[i].label);
    fx->addWidget(box, static_cast<int>(i / 3), static_cast<int>(i % 3));
    // The pairs keep the order of EFFECTS, and the key, not the label, identifies a box, so a
    // label can be reworded freely.
    _fx_boxes.emplace_back(QString::fromUtf8(EFFECTS[i].key), box);
    connect(box, &QCheckBox::toggled, this, [this] { _refresh_enabled(); });
  }
  lay->addLayout(fx);
  b = _slider_block(QStringLiteral("Effect chance"), QStringLiteral("How many chops get an effect."), 0, 100, percent_text,
                    QStringLiteral("\u2190 Few"), QStringLiteral("Most \u2192"));
  lay->addWidget(b.box);
  _fx_chance_box = b.box;
  _fx_chance = b.slider;
  lay->addWidget(_sep());

  // Length.
  lay->addWidget(_title(QStringLiteral("Length")));
  _endless = new TickBox(QStringLiteral("Endless (keeps going until you stop it)"));
  lay->addWidget(_endless);
  // The slider counts seconds: 10 shows as "10 s" and its top value, 180, as "3 min 00 s".
  b = _slider_block(QStringLiteral("Loop length"), QStringLiteral("The loop fades out and stops by itself after this long."),
                    10, 180, length_text, QStringLiteral("\u2190 Shorter"), QStringLiteral("Longer \u2192"));
  lay->addWidget(b.box);
  _len_box = b.box;
  _length = b.slider;
  lay->addWidget(_sep());

  // Live preview.
  lay->addWidget(_title(QStringLiteral("Live preview")));
  lay->addWidget(_note(QStringLiteral("Plays to your headset only, using the settings as shown. Press Stop, then Play "
                                      "again to hear a change. Uses Profile 1, Slot 1.")));
  _waveform = new wobble_settings_qt::WaveformWidget;
  lay->addWidget(_waveform);
  _preview_msg = styled_label(QString(), QStringLiteral("color: #ff9a3c; font-size: 11px;"));
  lay->addWidget(_preview_msg);
  auto* play_row = new QHBoxLayout;
  play_row->setSpacing(10);
  _play_btn = button(QStringLiteral("Play Preview"), PLAY_BTN);
  _stop_btn = button(QStringLiteral("Stop"), STOP_BTN);
  // Nothing plays yet. From here on Play and Stop are switched as a pair, in _play_preview and
  // back again in _preview_done.
  _stop_btn->setEnabled(false);
  play_row->addWidget(_play_btn);
  play_row->addWidget(_stop_btn);
  play_row->addStretch();
  lay->addLayout(play_row);

  // The body goes in after its layout is set, as QScrollArea requires for it to show; the scroll
  // area owns it from then on.
  scroll->setWidget(_body);
  // The stretch gives the scroll area the height that the header and the footer leave.
  root->addWidget(scroll, 1);

  _footer = transparent_box();
  auto* foot = new QVBoxLayout(_footer);
  foot->setContentsMargins(24, 0, 24, 18);
  foot->setSpacing(12);
  foot->addWidget(_sep());
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  _reset_btn = button(QStringLiteral("Reset to Defaults"), FOOTER_BTN);
  _cancel_btn = button(QStringLiteral("Cancel"), FOOTER_BTN);
  _save_btn = button(QStringLiteral("Save"), SAVE_BTN);
  _save_btn->setFixedSize(100, 34);
  buttons->addWidget(_reset_btn);
  buttons->addStretch();
  buttons->addWidget(_cancel_btn);
  buttons->addWidget(_save_btn);
  foot->addLayout(buttons);
  root->addWidget(_footer);

  connect(_tempo_auto, &QCheckBox::toggled, this, [this] { _refresh_enabled(); });
  connect(_endless, &QCheckBox::toggled, this, [this] { _refresh_enabled(); });
  connect(_play_btn, &QPushButton::clicked, this, [this] { _play_preview(); });
  connect(_stop_btn, &QPushButton::clicked, this, [this] { _stop_preview_playback(); });
  connect(_reset_btn, &QPushButton::clicked, this, [this] { _reset_defaults(); });
  // Cancel takes the same way out as Escape, so a running preview is stopped there too.
  connect(_cancel_btn, &QPushButton::clicked, this, [this] { reject(); });
  connect(_save_btn, &QPushButton::clicked, this, [this] { _save(); });
}

// ---- preview ------------------------------------------------------------------------------

void RapSettingsDialog::_play_preview() {
  _preview_msg->setText(QString());
  _play_btn->setEnabled(false);
  _stop_btn->setEnabled(true);
  _waveform->set_playing(true);
  // `_signals` outlives the player (a child of the dialog, deleted after its members), and
  // the player hands no end over once it is gone. A new run has a stop flag of its own.
  detail::PreviewSignals* relay = _signals;
  // _collect runs at the press, so the preview uses the values shown at that moment, saved or not,
  // and a later change waits for the next run.
  _preview->start(rap_preview(_collect()),
                  [relay](const wobble_settings_qt::PreviewEnd& end) { emit relay->done(preview_message(end)); });
}

void RapSettingsDialog::_stop_preview_playback() { _stop_preview(); }

// Only tells the player to stop. The buttons and the waveform are left alone here and change in
// _preview_done, once the end of the run is reported.
void RapSettingsDialog::_stop_preview() { _preview->stop(); }

// Runs at the end of a preview, whatever the reason; an empty message simply clears the line.
void RapSettingsDialog::_preview_done(const QString& msg) {
  _preview_msg->setText(msg);
  _play_btn->setEnabled(true);
  _stop_btn->setEnabled(false);
  _waveform->set_playing(false);
}

// The preview would otherwise play on after the window has gone from view, since closing a dialog
// does not by itself delete it.
void RapSettingsDialog::reject() {
  _stop_preview();
  SheetFrame::reject();
}

// QDialog's own close handling can call reject, so one closing may stop the player twice, or stop
// one that was never started; stop has to accept both.
void RapSettingsDialog::closeEvent(QCloseEvent* event) {
  _stop_preview();
  SheetFrame::closeEvent(event);
}

}  // namespace vorlix::beatloom_settings_qt
