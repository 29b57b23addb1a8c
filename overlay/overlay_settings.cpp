// The overlay settings dialog: its frame, the binding of every option to its control, the
// debounced save, the reset, the show tick and the corner buttons.
#include "overlay/overlay_settings.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/palette.h"
#include "common/truthy.h"
#include "kit/popup_kit.h"
#include "kit/popup_kit_buttons.h"
#include "kit/tick_box.h"
#include "kit/wheel_guard.h"
#include "kit/wave_slider.h"
#include "kit/glass_dialog.h"
#include "overlay/overlay_controls.h"
#include "overlay/overlay_preview.h"

namespace vorlix::overlay_ui {

namespace {

// The section greens are fixed: they do not follow the chosen accent.
const QString HEADING_QSS =
    QStringLiteral("color: %1; font: bold 10px 'Segoe UI'; letter-spacing: 2px; background: transparent;")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));
const QString ROW_LABEL_QSS = QStringLiteral("color: #e8e8e8; font: bold 11px 'Segoe UI'; background: transparent;");
const QString VALUE_QSS = QStringLiteral("color: %1; font: bold 11px 'Segoe UI'; background: transparent;")
                              .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));
const QString CAPTION_QSS = QStringLiteral("color: #aaaeaa; font: 11px 'Segoe UI'; background: transparent;");

// The label has no parent yet; adding it to a layout gives it an owner.
QLabel* styled_label(const QString& text, const QString& qss) {
  auto* l = new QLabel(text);
  l->setStyleSheet(qss);
  return l;
}

// A stored value shown on a text control: texts as they are, anything else as no choice.
QString as_text(const json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// Fractions are cut, so 12.7 becomes 12; anything that is not a number, true and false included,
// becomes 0.
int as_int(const json& v) {
  if (v.is_number_integer()) return static_cast<int>(v.get<long long>());
  if (v.is_number()) return static_cast<int>(v.get<double>());
  return 0;
}

// Looks the name up without adding it, and a missing option counts as off.
bool opt_true(const json& S, const char* name) {
  auto it = S.find(name);
  return it != S.end() && common::truthy(*it);
}

}  // namespace

// Leaves 340 px of the screen for the rest of the dialog, then keeps the result within 250 to 400:
// 700 available gives 360, 500 gives 250 and 1040 gives 400. With no screen known, 900 is assumed,
// which also ends at 400.
int pane_height(std::optional<int> avail_h) { return std::max(250, std::min(400, avail_h.value_or(900) - 340)); }

// The members build on each other: cfg is taken from gui, and S is loaded through cfg, so they
// must stay declared in that order. A host without a store is turned away here, before any widget
// exists.
OverlaySettings::OverlaySettings(OverlaySettingsHost host)
    : gui(std::move(host)), cfg([this]() -> vorlix_gui_qt::Config& {
        if (!gui.cfg) throw std::invalid_argument("the overlay settings need a settings store");
        return *gui.cfg;
      }()),
      S(load_style(cfg)) {
  std::optional<int> avail_h;
  if (QScreen* screen = QGuiApplication::primaryScreen()) avail_h = screen->availableGeometry().height();
  const int pane_h = pane_height(avail_h);

  dlg = new vorlix_gui_qt::GlassDialog(gui.parent, QStringLiteral("OVERLAY SETTINGS"),
                                       QStringLiteral("Make the in-game overlay yours. Changes apply live."), 900);
  dlg->setWindowTitle(QStringLiteral("Vorlix"));
  dlg->body->setSpacing(10);

  auto* row = new QHBoxLayout;
  row->setSpacing(22);
  dlg->body->addLayout(row);

  stage = new detail::Stage;
  stage->setFixedSize(360, pane_h);
  auto* stage_lay = new QVBoxLayout(stage);
  // The top margin keeps the view below the "PREVIEW" text, which the stage paints between 8 and
  // 24. The side margins of 6 are the 12 that preview_fit() subtracts, so the two have to change
  // together.
  stage_lay->setContentsMargins(6, 26, 6, 6);
  preview = new OverlayView;
  stage_lay->addWidget(preview, 1, Qt::AlignCenter);
  row->addWidget(stage, 0, Qt::AlignTop);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(pane_h);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  popup_kit::style_scrollbars(scroll);
  auto* inner = new QWidget;
  inner->setStyleSheet(QStringLiteral("background: transparent;"));
  col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 12, 0);
  col->setSpacing(10);
  scroll->setWidget(inner);
  row->addWidget(scroll, 1);

  // Started by refresh(), not here. Being single-shot, it saves once, 500 ms after the last
  // change.
  save_timer = new QTimer(dlg);
  save_timer->setSingleShot(true);
  save_timer->setInterval(500);
  connect(save_timer, &QTimer::timeout, this, [this] { save_settings(); });

  auto* top = new QHBoxLayout;
  show_tick = new popup_kit::TickBox(QStringLiteral("Show the overlay"));
  // Set before the signal is connected, so showing the stored state does not count as a click.
  show_tick->setChecked(common::truthy(cfg.get("overlay_enabled", false)));
  connect(show_tick, &QAbstractButton::toggled, this, [this](bool c) { _on_toggle(c); });
  top->addWidget(show_tick);
  top->addStretch(1);
  col->addLayout(top);

  // Fills `col` below the tick and registers each control's setter; the stretch afterwards holds
  // the rows at the top.
  build_sections();
  col->addStretch(1);

  reset_btn = vorlix_gui_qt::GlassDialog::button(QStringLiteral("Reset to defaults"));
  // Without this, a dialog button can be pressed by Enter, and Enter must not reset every option.
  reset_btn->setAutoDefault(false);
  connect(reset_btn, &QAbstractButton::clicked, this, [this] { reset(); });
  done_btn = vorlix_gui_qt::GlassDialog::button(QStringLiteral("Done"), true);
  connect(done_btn, &QAbstractButton::clicked, dlg, &QDialog::accept);
  dlg->footer->addWidget(reset_btn);
  dlg->footer->addWidget(done_btn);

  // Created once the controls exist, yet set_opt() and refresh() use it: no control may report a
  // change while the sections are being built. It keeps a reference to S, which holds because the
  // destructor deletes dlg, and this child with it, before S goes.
  preview_ctl = new SettingsPreview(S, stage, preview, dlg);
  preview_ctl->start(dlg);
}

// The dialog (and with it its timers, the preview and the controls bound to this object)
// goes with the call that opened it.
OverlaySettings::~OverlaySettings() { delete dlg; }

// The first refresh() brings the preview and the enabled states in line with the loaded options.
// The dialog then runs until it is closed, and the final save catches a change made within the
// last 500 ms, when the timer has not fired yet.
void OverlaySettings::exec() {
  refresh();
  if (gui.opened) gui.opened(dlg);
  dlg->exec();
  save_settings();
}

void OverlaySettings::save_settings() {
  if (gui.save)
    gui.save();
  else
    cfg.flush();  // what the controls changed, once; nothing when they changed nothing
}

// Every control's change passes through here. The store is written first under the "overlay_"
// prefix, and S follows only if the store accepted it, so the two do not drift apart.
void OverlaySettings::set_opt(const std::string& name, json value) {
  if (!cfg.edit_data([&](json& d) { d["overlay_" + name] = value; })) {
    // Refused by the store (a backup import runs, and says so): the control shows what is
    // stored again.
    const json stored = load_style(cfg).value(name, S.value(name, json()));
    S[name] = stored;
    // The registered setter moves the control back. Tick boxes and sliders do this with their
    // signals blocked, which keeps the correction from coming back here as a new change. No save
    // is scheduled, since nothing was stored.
    if (auto it = reg.find(name); it != reg.end()) it->second(stored);
    preview_ctl->preview_options();
    return;
  }
  S[name] = std::move(value);
  refresh();
}

// Spreads the current options to the preview, the live overlay and the gated controls, and
// schedules the save. Callers update S beforehand, because the preview and the gates read it.
void OverlaySettings::refresh() {
  preview_ctl->preview_options();
  // The live overlay reads its options back from the store's data, which set_opt has
  // already changed.
  if (LiveOverlay* w = gui.overlay_window ? gui.overlay_window() : nullptr) w->apply_options();
  // Each gate is asked again after every change: switching "idle_fade" off, for instance, disables
  // the two sliders that depend on it.
  for (const auto& [widget, predicate] : gated) widget->setEnabled(predicate());
  // A running single-shot timer starts again from zero: a burst of changes writes once.
  save_timer->start();
}

// All defaults go to the store in a single edit, so the reset is accepted or refused as a whole.
void OverlaySettings::reset() {
  if (!cfg.edit_data([](json& d) {
        for (const auto& [name, def] : DEFAULTS.items()) d["overlay_" + name] = def;
      }))
    return;  // refused by the store, which says so: every control still shows what it holds
  for (const auto& [name, def] : DEFAULTS.items()) {
    S[name] = def;
    // The controls are moved through their setters, not through set_opt(), which would write and
    // refresh once per option; one refresh follows the loop. An option without a registered
    // control is still reset in S.
    if (auto it = reg.find(name); it != reg.end()) it->second(def);
  }
  refresh();
}

void OverlaySettings::_on_toggle(bool c) {
  if (QAbstractButton* box = gui.cb_overlay_enabled ? gui.cb_overlay_enabled() : nullptr) {
    // The box's own handler stores the setting and shows or hides the overlay; a box that
    // already shows this state emits nothing.
    box->setChecked(c);
    return;
  }
  // With no main tick box to pass the click to, the choice is stored directly.
  cfg.set("overlay_enabled", c);
}

// An overlay that does not exist yet is created on demand. create_overlay() hands nothing back, so
// the host is asked for the window a second time; if there is still none, the click has no effect.
void OverlaySettings::snap(const QString& corner) {
  LiveOverlay* w = gui.overlay_window ? gui.overlay_window() : nullptr;
  if (!w && gui.create_overlay) {
    gui.create_overlay();
    w = gui.overlay_window ? gui.overlay_window() : nullptr;
  }
  if (w) w->snap_to_corner(corner);
}

// --- Row builders ---

void OverlaySettings::heading(const QString& text) {
  col->addSpacing(4);
  col->addWidget(styled_label(text, HEADING_QSS));
  col->addWidget(popup_kit::hairline());
}

// Only builds the label; unlike heading(), it leaves adding it to the caller.
QLabel* OverlaySettings::caption(const QString& text) {
  QLabel* l = styled_label(text, CAPTION_QSS);
  l->setWordWrap(true);
  return l;
}

// Adds a labelled row of choices. The pattern is shared by all the builders: show the value from
// S, connect changes to set_opt(), and leave a setter in `reg` so that reset() and a refused
// change can move the control from outside.
detail::Segment* OverlaySettings::add_segment(const QString& label, const std::string& key,
                                              std::vector<std::pair<QString, QString>> options) {
  auto* line = new QHBoxLayout;
  line->addWidget(styled_label(label, ROW_LABEL_QSS));
  line->addStretch(1);
  auto* seg = new detail::Segment(std::move(options), as_text(S[key]));
  line->addWidget(seg);
  col->addLayout(line);
  connect(seg, &detail::Segment::changed, this, [this, key](const QString& v) { set_opt(key, v.toStdString()); });
  reg[key] = [seg](const json& v) { seg->set_value(as_text(v)); };
  controls[key] = seg;
  return seg;
}

popup_kit::TickBox* OverlaySettings::add_tick(QLayout* layout, const QString& text, const std::string& key,
                                              std::function<bool()> gate, std::optional<std::pair<int, int>> pos) {
  auto* tick = new popup_kit::TickBox(text);
  tick->setChecked(common::truthy(S[key]));
  // A position is used only if the layout really is a grid; otherwise the tick is appended at the
  // end.
  auto* grid = pos ? qobject_cast<QGridLayout*>(layout) : nullptr;
  if (grid)
    grid->addWidget(tick, pos->first, pos->second);
  else
    layout->addWidget(tick);
  connect(tick, &QAbstractButton::toggled, this, [this, key](bool c) { set_opt(key, c); });
  reg[key] = [tick](const json& v) {
    // Blocking keeps setChecked() from emitting toggled, which would call set_opt() and store the
    // value again. The earlier blocking state is put back, not simply cleared.
    const bool was = tick->blockSignals(true);
    tick->setChecked(common::truthy(v));
    tick->blockSignals(was);
  };
  // The gate is only noted here; it first takes effect in the refresh() that exec() makes.
  if (gate) gated.emplace_back(tick, std::move(gate));
  controls[key] = tick;
  return tick;
}

// Label, number and slider share one widget so that a gate can enable or disable them together.
void OverlaySettings::add_slider(const QString& label, const std::string& key, int lo, int hi, const QString& suffix,
                                 std::function<bool()> gate) {
  auto* w = new QWidget;
  w->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->addWidget(styled_label(label, ROW_LABEL_QSS));
  line->addStretch(1);
  const int start = as_int(S[key]);
  QLabel* value = styled_label(QString::number(start) + suffix, VALUE_QSS);
  line->addWidget(value);
  v->addLayout(line);
  // The list scrolls under the pointer: the wheel moves the list, not the slider it passes.
  auto* slider = popup_kit::guard_wheel(new vorlix_gui_qt::AudioWaveSlider(Qt::Horizontal));
  // The range has to come before the value: a slider starts out with 0 to 99, and a stored size of
  // 150 would be cut to 99.
  slider->setRange(lo, hi);
  slider->setValue(start);
  v->addWidget(slider);
  col->addWidget(w);
  connect(slider, &QSlider::valueChanged, this, [this, key, value, suffix](int n) {
    // The number is updated before the change is stored. If the store refuses, set_opt() restores
    // slider and number through the setter below, and in the other order this line would overwrite
    // the restored number.
    value->setText(QString::number(n) + suffix);
    set_opt(key, n);
  });
  reg[key] = [slider, value, suffix](const json& x) {
    const bool was = slider->blockSignals(true);
    slider->setValue(as_int(x));
    slider->blockSignals(was);
    // With the signals blocked the handler above does not run, so the number has to be written
    // here as well.
    value->setText(QString::number(as_int(x)) + suffix);
  };
  if (gate) gated.emplace_back(w, std::move(gate));
  controls[key] = slider;
  value_labels[key] = value;
}

// Builds the sections from top to bottom; the order of the calls is the order on screen.
void OverlaySettings::build_sections() {
  heading(QStringLiteral("LAYOUT"));
  add_segment(QStringLiteral("Style"), "layout", {{"card", "Card"}, {"bar", "Bar"}});
  col->addWidget(caption(QStringLiteral("Card is a small panel. Bar is a single slim strip that takes less room on screen.")));

  heading(QStringLiteral("SHOW"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(2);
  const std::pair<const char*, const char*> ticks[] = {
      {"Header and logo", "show_header"}, {"Status (live / offline)", "show_status"},
      {"Profile", "show_profile"},        {"Last capture", "show_capture"},
      {"Last playback", "show_playback"}, {"Uptime", "show_uptime"},
      {"Slot strip", "show_slots"},       {"Replay volume", "show_volume"},
      {"Clip length", "show_buffer"},
  };
  // Fills the grid two to a row: index 3 lands in row 1, column 1, and the ninth tick, index 8,
  // alone in row 4.
  for (int i = 0; i < static_cast<int>(std::size(ticks)); ++i)
    add_tick(grid, QString::fromUtf8(ticks[i].first), ticks[i].second, {}, std::pair{i / 2, i % 2});
  col->addLayout(grid);

  heading(QStringLiteral("LOOK"));
  col->addWidget(styled_label(QStringLiteral("Colour"), ROW_LABEL_QSS));
  auto* sw = new detail::Swatches(as_text(S["accent"]));
  col->addWidget(sw);
  // The ring moves first, then the choice is stored.
  connect(sw, &detail::Swatches::chosen, this, [this, sw](const QString& v) {
    // Because of this order, a refused change can put the ring back: the setter called inside
    // set_opt() has the last word.
    sw->set_value(v);
    set_opt("accent", v.toStdString());
  });
  reg["accent"] = [sw](const json& v) { sw->set_value(as_text(v)); };
  controls["accent"] = sw;
  add_segment(QStringLiteral("Corners"), "corners", {{"cut", "Cut"}, {"round", "Rounded"}, {"square", "Square"}});
  auto* glow = new QVBoxLayout;
  add_tick(glow, QStringLiteral("Glow and top line"), "glow");
  col->addLayout(glow);
  add_slider(QStringLiteral("Size"), "scale", 60, 200);
  add_slider(QStringLiteral("Overall opacity"), "opacity", 30, 100);
  add_slider(QStringLiteral("Panel opacity"), "bg_opacity", 20, 100);

  heading(QStringLiteral("TIMES"));
  add_segment(QStringLiteral("Show times as"), "time_style", {{"clock", "Clock"}, {"ago", "Time ago"}});
  auto* clock = new QVBoxLayout;
  // The 24-hour choice matters only for clock times, so it is disabled while times are shown as
  // "ago".
  add_tick(clock, QStringLiteral("24-hour clock"), "clock_24h", [this] { return S["time_style"] == "clock"; });
  col->addLayout(clock);

  heading(QStringLiteral("BEHAVIOUR"));
  auto* behaviour = new QVBoxLayout;
  behaviour->setSpacing(2);
  add_tick(behaviour, QStringLiteral("Light up when a clip is captured or played"), "flash");
  add_tick(behaviour, QStringLiteral("Hide while the engine is stopped"), "hide_when_stopped");
  add_tick(behaviour, QStringLiteral("Fade out when idle"), "idle_fade");
  col->addLayout(behaviour);
  // Shared by both sliders below. It reads S at the moment it is called, so it follows the tick
  // without being registered again.
  const auto fading = [this] { return opt_true(S, "idle_fade"); };
  add_slider(QStringLiteral("Fade after"), "idle_seconds", 3, 60, QStringLiteral("s"), fading);
  add_slider(QStringLiteral("Idle opacity"), "idle_opacity", 10, 80, QStringLiteral("%"), fading);

  heading(QStringLiteral("POSITION"));
  col->addWidget(caption(QStringLiteral(
      "Drag the overlay to move it. It snaps to the screen edges. Right-click it for quick options.")));
  auto* corners = new QGridLayout;
  corners->setSpacing(8);
  const std::pair<const char*, const char*> buttons[] = {
      {"Top left", "tl"}, {"Top right", "tr"}, {"Bottom left", "bl"}, {"Bottom right", "br"}};
  for (int i = 0; i < 4; ++i) {
    auto* b = popup_kit::cta(QString::fromLatin1(buttons[i].first), QStringLiteral("green"), false, 30);
    // As with the reset button, Enter must not set off a corner button and move the overlay.
    b->setAutoDefault(false);
    // A copy for each button; the handler keeps its own, since this one ends with the loop pass.
    const QString code = QString::fromLatin1(buttons[i].second);
    connect(b, &QAbstractButton::clicked, this, [this, code] { snap(code); });
    corners->addWidget(b, i / 2, i % 2);
    corner_buttons[code] = b;
  }
  col->addLayout(corners);
  auto* lock = new QVBoxLayout;
  add_tick(lock, QStringLiteral("Lock in place (clicks pass through to the game)"), "locked");
  col->addLayout(lock);
  col->addWidget(caption(QStringLiteral("While locked you can't drag or right-click the overlay. Untick this to get it back.")));
}

// Returns only after the dialog is closed. The settings object lives on the stack, so the
// controls' handlers, which refer to it, stay valid for as long as the dialog runs.
void open_overlay_settings(OverlaySettingsHost host) {
  OverlaySettings settings(std::move(host));
  settings.exec();
}

}  // namespace vorlix::overlay_ui
