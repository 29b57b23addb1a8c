// The Settings page: the AUDIO DEVICES card over two columns of preference cards. Every
// row takes its state from the settings before its handler is connected, so building the
// page runs no handler.
#include <array>
#include <utility>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/palette.h"
#include "app/startup.h"
#include "common/truthy.h"
#include "dialogs/web_addresses.h"
#include "main_window/controls/device_drop_down.h"
#include "kit/owner_callback.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "main_window/settings/setting_row.h"
#include "main_window/settings/toggle_png.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Replaces the tool tip of the two rows that depend on the login entry while that entry is off.
const QString kNeedsStartWithWindows = QStringLiteral("Enable 'Start at login' to use this option");
// This text and the next stand in for a tray row's normal description while the desktop has no
// tray; _refresh_tray_rows swaps them in and out.
const QString kNoTrayStart = QStringLiteral("This desktop shows no system tray, so Vorlix opens its window instead");
const QString kNoTrayClose = QStringLiteral("This desktop shows no system tray, so the X button closes Vorlix");

// The shared switch style: the six pictures of the switch states. A picture that could not
// be written leaves its state to the toolkit's plain indicator.
QString checkbox_style(const std::function<void(const QString&)>& report) {
  // The three flags choose the picture, and the selector says in which state of the box the style
  // sheet uses it.
  struct State {
    bool on, enabled, hover;
    const char* selector;
  };
  // The order matters. The first selector names no state and so covers them all, and the later
  // ones refine it. Between equally specific rules the later one wins, so a disabled box under the
  // mouse gets its disabled picture, not the hover one.
  static constexpr std::array<State, 6> kStates{{
      {false, true, false, "QCheckBox::indicator"},
      {false, true, true, "QCheckBox::indicator:unchecked:hover"},
      {true, true, false, "QCheckBox::indicator:checked"},
      {true, true, true, "QCheckBox::indicator:checked:hover"},
      {false, false, false, "QCheckBox::indicator:unchecked:disabled"},
      {true, false, false, "QCheckBox::indicator:checked:disabled"},
  }};
  QString sheet = QStringLiteral("QCheckBox { background: transparent; spacing: 0px; }");
  for (const State& s : kStates) {
    const TogglePng png = _toggle_png(s.on, s.enabled, s.hover);
    // Called once for each picture that is missing, so one page can log up to six lines; the loop
    // goes on and the other states keep their pictures.
    if (png.path.isEmpty()) report(png.error);
    // Compares pointers, not text: s refers into kStates itself, so the test holds for the first
    // row alone. The size set there applies to the states that follow, because its selector covers
    // them.
    const QString size = s.selector == kStates[0].selector ? QStringLiteral("width: 38px; height: 20px; ") : QString();
    const QString image = png.path.isEmpty() ? QString() : QStringLiteral("image: url(%1);").arg(png.path);
    // A later state without a picture adds no rule at all, while the first one is written for its
    // size even then. The three values go in with a single arg call, so a percent sign in the path
    // is not taken for a placeholder.
    if (!size.isEmpty() || !image.isEmpty()) sheet += QStringLiteral(" %1 { %2%3 }").arg(QLatin1String(s.selector), size, image);
  }
  return sheet;
}

// With the Maximum policy a card does not grow beyond the height its rows need. The engine and
// misc cards are changed to Expanding at the end of the page's setup.
Panel* make_section(const QString& title) {
  auto* panel = new Panel(title);
  panel->layout()->setContentsMargins(14, 12, 14, 12);
  panel->layout()->setSpacing(2);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  return panel;
}

// The row's description label is returned for rows whose text follows the desktop.
QLabel* add_row(Panel* panel, QCheckBox* cb, const QString& title, const QString& desc, const QString& style,
                bool last) {
  // The box carries no text of its own, since the title is a separate label beside it; what
  // remains of the box is the switch picture.
  cb->setText(QString());
  cb->setStyleSheet(style);
  cb->setCursor(Qt::ArrowCursor);
  auto* row = new SettingRow(cb);
  auto* row_layout = new QHBoxLayout(row);
  row_layout->setContentsMargins(10, 8, 10, 8);
  row_layout->setSpacing(14);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title_label = new QLabel(title);
  title_label->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; color: %1; background: transparent; }"
                                            " QLabel:disabled { color: #4a4a4a; }")
                                 .arg(QLatin1String(TEXT_PRIMARY)));
  auto* desc_label = new QLabel(desc);
  desc_label->setWordWrap(true);
  desc_label->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: #c4c4c4; background: transparent; }"
                                           " QLabel:disabled { color: #444444; }"));
  texts->addWidget(title_label);
  texts->addWidget(desc_label);
  // The stretch of 1 gives the texts all the spare width, which pushes the switch to the right
  // edge and lines the switches up from row to row.
  row_layout->addLayout(texts, 1);
  row_layout->addWidget(cb, 0, Qt::AlignVCenter);
  // The labels have a disabled colour of their own, but they are siblings of the box, so disabling
  // the box does not reach them by itself. This object is given the box and both labels for that.
  // The box may already be disabled when it arrives here.
  new RowEnableSync(cb, {title_label, desc_label});
  panel->layout()->addWidget(row);
  // The line goes between rows, so the caller must mark the last row of each card, or a divider
  // would hang under it.
  if (!last) {
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,14); border: none;"));
    panel->layout()->addWidget(divider);
  }
  return desc_label;
}

QLabel* device_caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 600; letter-spacing: 1px; color: %1;"
                                      " background: transparent;")
                           .arg(QLatin1String(TEXT_SECONDARY)));
  return label;
}

}  // namespace

void MainWindow::_refresh_tray_rows() {
  const bool tray = _desktop_has_tray();
  // shown_with_tray is an optional: while it is empty it equals neither true nor false, so the
  // first call always writes the texts. After that a call with an unchanged tray ends here, which
  // keeps the repeated poll cheap.
  if (_tray_rows.shown_with_tray == tray) return;
  _tray_rows.shown_with_tray = tray;
  for (const TrayRowText* row : {&_tray_rows.start, &_tray_rows.close}) {
    // A label can be null as long as its row has not been built, hence the check.
    if (row->label) row->label->setText(tray ? row->with_tray : row->without_tray);
  }
}

// Builds the whole page and returns its root without a parent, so the caller has to place it. The
// rows are made first and the device card after them; the order on the screen is decided only by
// the layouts at the end.
QWidget* MainWindow::_create_settings_tab() {
  auto* root = new SettingsBG;
  auto* root_layout = new QVBoxLayout(root);
  root_layout->setContentsMargins(24, 24, 24, 20);
  root_layout->setSpacing(16);

  // Made once and shared by all rows, so the six pictures are produced, and a failure reported,
  // once for the page and not once for each switch.
  const QString style = checkbox_style([this](const QString& error) {
    console_log(QStringLiteral("[SETTINGS] Could not write a switch picture: ") + error);
  });

  Panel* startup = make_section(QStringLiteral("STARTUP BEHAVIOR"));
  Panel* engine = make_section(QStringLiteral("ENGINE BEHAVIOR"));
  Panel* capture = make_section(QStringLiteral("CAPTURE BEHAVIOR"));
  Panel* misc = make_section(QStringLiteral("MISC"));

  using Handler = void (MainWindow::*)(int);
  // One row of the table that drives the loop below. The address in member is both the place where
  // the new box is stored and the mark by which the loop recognises rows that need special
  // treatment.
  struct Row {
    QCheckBox** member;
    Panel* card;
    const char* title;
    const char* desc;
    const char* tip;  // null: the login entry's own tip
    const char* key;  // null: the start-with-Windows registration
    bool fallback;
    Handler handler;  // null: the row stores its key itself
    bool last;
  };
  // These two rows write into locals, which are copied to the members after the loop; the
  // microphone box fills two members, so both always name the same box.
  QCheckBox* passthrough = nullptr;
  QCheckBox* overlay = nullptr;
  // The login row has to stay first: the rows for starting minimized and in the tray read
  // cb_start_windows while they are being built. The last flag must sit on the final row of each
  // card.
  const Row rows[] = {
      {&cb_start_windows, startup, "Start at login", "Launch Vorlix automatically when you log in",
       nullptr, nullptr, false, &MainWindow::_on_start_windows_changed, false},
      {&cb_start_minimized, startup, "Start minimized", "Open to the taskbar without showing the main window",
       "Launch the app in the background without opening the main window", "start_minimized", false,
       &MainWindow::_on_start_minimized_changed, false},
      {&cb_start_tray, startup, "Start in system tray", "Launch quietly into the system tray instead of the taskbar",
       "Show Vorlix in the system tray instead of the taskbar", "start_in_tray", false, &MainWindow::_on_start_tray_changed,
       false},
      {&cb_close_tray, startup, "Close to system tray", "The X button keeps Vorlix running in the tray",
       "Clicking the X button minimizes to the tray instead of closing the app", "close_to_tray", false,
       &MainWindow::_on_close_tray_changed, true},
      {&cb_start_engine, engine, "Start engine on launch", "Be ready to capture the moment the app opens",
       "Automatically start the Vorlix capture system when the app opens, ready to record instantly",
       "start_engine_on_startup", false, &MainWindow::_on_start_engine_changed, false},
      {&cb_remind_off, engine, "Remind me when it's off", "Pulse the switch and notify you if you press a hotkey while it's off",
       "Pulse the engine switch and show a notification when you press a hotkey while Vorlix is off", "remind_when_off", true,
       &MainWindow::_on_remind_off_changed, false},
      {&passthrough, engine, "Enable microphone", "Route your mic through Vorlix so others hear you in-game",
       "Route your microphone through Vorlix so other players can hear you in-game", "mic_passthrough", true,
       &MainWindow::_on_passthrough_changed, true},
      {&cb_capture_own, capture, "Record my microphone", "Include your own voice in captured clips",
       "Include your microphone audio in saved replays", "capture_self_audio", false, &MainWindow::_on_capture_own_changed,
       false},
      {&cb_capture_notification, capture, "Capture notification sound", "Play a short sound when a clip is captured",
       "Play a sound when a replay is captured", "capture_notification", false,
       &MainWindow::_on_capture_notification_changed, false},
      {&cb_profile_switch_sound, capture, "Profile switch sound", "Announce the profile when you switch with the hotkey",
       "Play a sound when switching profiles using the hotkey", "profile_switch_sound", true,
       &MainWindow::_on_profile_switch_sound_changed, true},
      {&cb_auto_update, misc, "Check for updates on startup", "Look for a new version each time the app opens",
       "Automatically check for a new version of Vorlix each time the app starts", "check_updates_automatically", true,
       nullptr, false},
      {&overlay, misc, "Enable in-game overlay", "Show a small status overlay on top of your game",
       "Show a small overlay displaying your Vorlix status while in-game", "overlay_enabled", false,
       &MainWindow::_on_overlay_enabled_changed, false},
      {&cb_discord_presence, misc, "Discord Rich Presence", "Show your Vorlix status on your Discord profile",
       "Show your Vorlix activity status in Discord", "discord_presence_enabled", false,
       &MainWindow::_on_discord_presence_changed, false},
      {&cb_reduce_anim, misc, "Reduce animations", "Turn off pulsing glows and shimmer effects",
       "Turn off pulsing glows and shimmer effects. Can help on older PCs", "reduce_animations", false,
       &MainWindow::_on_reduce_anim_changed, true},
  };

  for (const Row& r : rows) {
    // A build that names no update manifest offers no update check.
    if (r.member == &cb_auto_update && !web_addresses::offers_update_check()) continue;
    auto* cb = new QCheckBox;
    *r.member = cb;
    // The login entry's tip names the program it starts (installed, or this build folder's).
    cb->setToolTip(r.tip ? QString::fromUtf8(r.tip) : startup_tool_tip());
    // A row with a key shows the stored value, or its fallback when none is stored: without an
    // entry, remind_when_off comes up on and start_in_tray off. The login row asks the system's
    // registration instead, which may have been changed outside the program.
    const bool on = r.key ? common::truthy(cfg->get(r.key, r.fallback)) : startup_get().first;
    cb->setChecked(on);
    if (r.member == &cb_start_minimized || r.member == &cb_start_tray) {
      // Only meaningful while the program starts at login.
      const bool at_login = cb_start_windows->isChecked();
      // The row keeps showing its stored value while it is disabled, so the choice is there again
      // once the login entry is switched on.
      cb->setEnabled(at_login);
      if (!at_login) cb->setToolTip(kNeedsStartWithWindows);
    }
    // Written back, so that every reader of the file sees what the row shows.
    if (r.member == &cb_capture_notification || r.member == &cb_profile_switch_sound) cfg->set(r.key, on);
    // While a backup import runs a switch is refused and shows what the store holds again.
    const auto refused = [this] {
      // Asked before any handler or store runs. On a refusal the boxes are set back from the
      // store, so the click leaves neither a changed setting nor a switch that shows something
      // else.
      if (!_refused_while_importing()) return false;
      _show_stored_settings();
      return true;
    };
    if (r.handler) {
      // The handler's pointer and the refusal check are copied into the lambda, because the table
      // and the loop variable are gone when the switch is first used.
      connect(cb, &QCheckBox::stateChanged, this, [this, refused, h = r.handler](int state) {
        if (refused()) return;
        detail::guarded("Settings change handler", [&] { (this->*h)(state); });
      });
    } else {
      // The path for a row without a handler, which in this table is the update check. The key is
      // copied as a pointer to a literal, which lives as long as the program. The state arrives as
      // a number and is stored as true only when it equals Qt::Checked.
      connect(cb, &QCheckBox::stateChanged, this, [this, refused, key = r.key](int state) {
        if (refused()) return;
        detail::guarded("Settings change", [&] { cfg->set(key, state == Qt::Checked); });
      });
    }
    QLabel* desc = add_row(r.card, cb, QString::fromUtf8(r.title), QString::fromUtf8(r.desc), style, r.last);
    // Keeps the label together with both of its texts, so that a later change of the tray can
    // restore the normal description as well as replace it.
    if (r.member == &cb_start_tray) _tray_rows.start = {desc, QString::fromUtf8(r.desc), kNoTrayStart};
    if (r.member == &cb_close_tray) _tray_rows.close = {desc, QString::fromUtf8(r.desc), kNoTrayClose};
  }
  // Many desktops show no tray icons, and a tray may come or go while the program runs: the
  // two tray rows say what happens on the desktop as it is now. Qt tells nothing when a tray
  // appears, so a light poll on the GUI thread follows it.
  _tray_rows.shown_with_tray.reset();
  _refresh_tray_rows();
  // The timer is a child of the page, so the poll ends when the page is destroyed.
  auto* tray_watch = new QTimer(root);
  connect(tray_watch, &QTimer::timeout, this, [this] { detail::guarded("Tray rows", [&] { _refresh_tray_rows(); }); });
  tray_watch->start(tray_watch_ms);
  cb_passthrough = passthrough;
  passthrough_checkbox = passthrough;
  cb_overlay_enabled = overlay;

  // AUDIO DEVICES
  auto* devices = new Panel(QStringLiteral("AUDIO DEVICES"));
  devices->layout()->setContentsMargins(16, 12, 16, 16);
  devices->layout()->setSpacing(8);
  devices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* lead = new QLabel(QStringLiteral(
      "Vorlix detects your headset and microphone automatically, so most setups won't need any changes here."));
  lead->setWordWrap(true);
  lead->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(QLatin1String(TEXT_PRIMARY)));
  auto* explain = new QLabel(QStringLiteral(
      "If replays play through the wrong output or your voice isn't being picked up, select your physical headset and "
      "microphone below. Avoid virtual devices such as the CABLE devices or a \"Monitor of\" source."));
  explain->setWordWrap(true);
  explain->setStyleSheet(QStringLiteral("font-size: 11px; color: #c4c4c4;"));
  devices->layout()->addWidget(lead);
  devices->layout()->addWidget(explain);
  devices->layout()->addSpacing(6);

  // The flag tells the shared functions which side they work for: true for the input, false for
  // the output. The two boxes must keep opposite values, or a choice in one would be taken for the
  // other.
  input_device_dd = new DeviceDropDown([this](int i, const QString& t) { _on_device_choice(true, i, t); },
                                       [this] { _refresh_device_dropdown(true); });
  output_device_dd = new DeviceDropDown([this](int i, const QString& t) { _on_device_choice(false, i, t); },
                                        [this] { _refresh_device_dropdown(false); });
  auto* device_cols = new QHBoxLayout;
  device_cols->setContentsMargins(0, 0, 0, 0);
  device_cols->setSpacing(24);
  // Both columns come from the same loop with equal stretch, so the two boxes share the width of
  // the card evenly.
  for (const auto& [caption, dd] : {std::pair{QStringLiteral("MICROPHONE (INPUT)"), input_device_dd},
                                    std::pair{QStringLiteral("HEADPHONES (OUTPUT)"), output_device_dd}}) {
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    col->addWidget(device_caption(caption));
    col->addWidget(dd);
    device_cols->addLayout(col, 1);
  }
  devices->layout()->addLayout(device_cols);
  auto* note = new QLabel(QStringLiteral("<span style=\"color: %1;\">\u25CF</span>&nbsp; Changes save instantly. If the "
                                         "engine is running, it restarts automatically to apply them.")
                              .arg(QLatin1String(ACCENT_GREEN)));
  note->setTextFormat(Qt::RichText);
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("font-size: 11px; color: #c4c4c4; padding-top: 4px;"));
  devices->layout()->addWidget(note);

  // Fills both lists once, after both boxes have been created and placed, so the page opens with
  // its devices already listed.
  _refresh_device_dropdown(true);
  _refresh_device_dropdown(false);

  _settings_tab_widget = root;
  _settings_device_card = devices;
  // Ties a member, a card and a name together, so that the loop can store each card and register
  // it in one go.
  struct Anchor {
    Panel** member;
    Panel* panel;
    const char* name;
  };
  for (const Anchor& a : {Anchor{&tour_settings_devices, devices, "tour_settings_devices"},
                          Anchor{&tour_settings_startup, startup, "tour_settings_startup"},
                          Anchor{&tour_settings_engine, engine, "tour_settings_engine"},
                          Anchor{&tour_settings_capture, capture, "tour_settings_capture"},
                          Anchor{&tour_settings_misc, misc, "tour_settings_misc"}}) {
    *a.member = a.panel;
    // The registry gets the same spelling as the member's name. Whoever looks a card up by name
    // depends on it, so renaming a member here means checking the string as well.
    widget_registry.enter(QString::fromLatin1(a.name), a.panel);
  }

  // Opening and closing are hooked up as a pair for both boxes: what the open handler blurs, the
  // close handler has to clear again.
  for (DeviceDropDown* dd : {input_device_dd, output_device_dd}) {
    dd->on_popup_open = [this](DeviceDropDown*) { _blur_settings_behind_dropdown(); };
    dd->on_popup_close = [this](DeviceDropDown*) { _unblur_settings(); };
  }

  // Added first, which puts the device card on top although it was built after the rows.
  root_layout->addWidget(devices);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  auto* left_col = new QVBoxLayout;
  left_col->setSpacing(16);
  auto* right_col = new QVBoxLayout;
  right_col->setSpacing(16);
  // Must run after the rows were added, since the stretch goes to the end of each card. It takes
  // up the spare height, so the rows stay together at the top while the card itself grows.
  for (Panel* filler : {engine, misc}) {
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    filler->layout()->addStretch(1);
  }
  left_col->addWidget(startup);
  // Only the lower card of each column has a stretch of 1, so it absorbs the difference in height
  // and both columns end on the same line, even when one has fewer rows.
  left_col->addWidget(engine, 1);
  right_col->addWidget(capture);
  right_col->addWidget(misc, 1);
  columns->addLayout(left_col, 1);
  columns->addLayout(right_col, 1);
  // Joining the columns to the root layout gives the cards in them their parent. From here on the
  // page owns them and they are destroyed with it.
  root_layout->addLayout(columns, 1);
  return root;
}

}  // namespace vorlix::vorlix_gui_qt
