// The virtual-cable driver reports (both drivers missing, the base cable missing), the
// driver setup over a blurred window, and the manual device rescan that picks the report.
// The program creates the cables itself, so every report leads into its cable setup.
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Every report built by _make_driver_dialog carries this window title, and _is_dialog_open matches
// on exactly this text. That makes the two reports exclude each other: while one is visible, a
// request for either only raises it.
const QString kDriversTitle = QStringLiteral("Audio Drivers");

QLabel* heading(const QString& text) {
  auto* l = new QLabel(text);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(QLatin1String(ACCENT_GREEN)));
  return l;
}

QLabel* description(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY)));
  return l;
}

}  // namespace

// The returned pointers are for filling the dialog straight away, not for keeping: once the dialog
// finishes, by either button, it deletes itself and its body layout goes with it.
std::pair<GlassDialog*, QVBoxLayout*> MainWindow::_make_driver_dialog(const QString& title, const QString& subtitle,
                                                                      const QString& accent, const QString& icon) {
  auto* dlg = new GlassDialog(this, title.toUpper(), subtitle, 460, accent, QString(), icon);
  dlg->setWindowTitle(kDriversTitle);
  // Being non-modal, the report leaves the window usable, so the same report can be requested
  // again while it is up; hence the _is_dialog_open check in the callers.
  dlg->setModal(false);
  // The window keeps no reference: a closed report goes away.
  connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
  return {dlg, dlg->body};
}

QAbstractButton* MainWindow::_make_setup_btn(GlassDialog* dlg, const QString& label) {
  popup_kit::detail::Cta* btn = GlassDialog::button(label, true);
  // Qt makes push buttons in a dialog auto-default, so without this the Enter key could start the
  // setup.
  btn->setAutoDefault(false);
  connect(btn, &QPushButton::clicked, this, [this, dlg] {
    // Accepting finishes the dialog and so schedules its deletion; the timer's lambda therefore
    // captures only the window, never dlg.
    dlg->accept();
    // From the window's own event loop, once the report has gone.
    QTimer::singleShot(0, this, [this] { _open_vb(); });
  });
  return btn;
}

QAbstractButton* MainWindow::_make_cancel_btn(GlassDialog* dlg, bool primary) {
  popup_kit::detail::Cta* btn = GlassDialog::button(QStringLiteral("Close"), primary);
  btn->setAutoDefault(false);
  connect(btn, &QPushButton::clicked, dlg, &QDialog::reject);
  return btn;
}

namespace {

// The footer's lone "Close" after a stretch; the glass dialog centres it when shown.
void finish_driver_dialog(MainWindow* w, GlassDialog* dlg) {
  dlg->footer->addStretch(1);
  dlg->footer->addWidget(w->_make_cancel_btn(dlg));
  // The wrapped texts need the height they take at the dialog's fixed width.
  if (QLayout* l = dlg->layout(); l && l->hasHeightForWidth()) {
    // Measured after the body and footer are filled and before the dialog is shown. The minimum is
    // only ever raised: a needed 420 against a minimum of 300 gives 420, while a needed 250 leaves
    // 300.
    const int h = l->totalHeightForWidth(dlg->width());
    if (h > dlg->minimumHeight()) dlg->setMinimumHeight(h);
  }
  dlg->show();
}

}  // namespace

void MainWindow::_show_both_missing_dialog() {
  if (_is_dialog_open(kDriversTitle)) return;
  auto [dlg, body] = _make_driver_dialog(
      QStringLiteral("Required Audio Drivers Missing"),
      QStringLiteral("Vorlix routes audio through two virtual cables to capture, replay, and deliver your clips. Both "
                     "need to be set up before starting the engine. Vorlix creates them on your sound server itself: "
                     "nothing to buy, download or install, and it only takes a moment."),
      QStringLiteral("red"), QStringLiteral("!"));
  body->addWidget(heading(QStringLiteral("VB-Audio Virtual Cable")));
  body->addWidget(description(
      QStringLiteral("Handles the core audio routing between Vorlix and your game or voice chat.")));
  body->addSpacing(4);
  body->addWidget(heading(QStringLiteral("VB-Audio A+B")));
  body->addWidget(description(QStringLiteral(
      "Powers the audio capture side. This is what lets Vorlix actually record and replay your clips.")));
  body->addWidget(_make_setup_btn(dlg, QStringLiteral("Set Up the Cables")));
  finish_driver_dialog(this, dlg);
}

void MainWindow::_show_base_cable_dialog() {
  if (_is_dialog_open(kDriversTitle)) return;
  auto [dlg, body] = _make_driver_dialog(
      QStringLiteral("VB-Audio Virtual Cable Missing"),
      QStringLiteral("VB-Audio Virtual Cable is required for Vorlix to function. It routes audio between applications; "
                     "Vorlix creates it on your sound server itself."),
      QStringLiteral("red"), QStringLiteral("!"));
  body->addWidget(_make_setup_btn(dlg, QStringLiteral("Set Up the Cable")));
  finish_driver_dialog(this, dlg);
}

void MainWindow::_run_vb_audio_setup(bool start_after) {
  // The setup's confirmed reconnect stops, rescans and restarts the engine through the window.
  vb_audio_setup_dialog::EngineControl control;
  // With start_after set this answers true even while the engine is idle, which is why stop checks
  // engine_running again for itself.
  control.running = [this, start_after] { return start_after || engine_running.load(); };
  control.stop = [this] {
    if (engine_running) _stop_engine();
  };
  // The order matters: _scan_vb_status assigns base_ok and ab_ok afresh from the device names,
  // then _init_devices can only lower them, when the sound server lacks a cable.
  control.rescan = [this] {
    _scan_vb_status();
    _init_devices();
  };
  // An empty result means success. The outcome is read from engine_running after the attempt, so a
  // start that fails without throwing is still reported as text.
  control.start = [this]() -> std::optional<std::string> {
    _start_engine();
    if (engine_running) return std::nullopt;
    return std::string("the engine did not start");
  };
  vb_audio_setup_dialog::set_engine_control(std::move(control));

  // A QPointer turns null by itself if the overlay is destroyed while the setup is open, so no
  // dangling pointer reaches the removal below.
  QPointer<QWidget> overlay = popup_kit::_create_blur_overlay(this);
  try {
    // A driver_setup_dialog that has been set replaces the built-in setup entirely.
    if (driver_setup_dialog)
      driver_setup_dialog(APPDIR(), this);
    else
      vb_audio_setup_dialog::show_vb_audio_setup_dialog(APPDIR(), this);
  } catch (...) {
    // Without this an exception from the setup would leave the window blurred.
    popup_kit::_remove_overlay(overlay);
    throw;
  }
  popup_kit::_remove_overlay(overlay);
}

// The last branch opens the setup directly, without a report: with base_ok true and ab_ok false,
// only the second cable is missing.
void MainWindow::_show_ab_drivers_missing() {
  if (!base_ok && !ab_ok)
    _show_both_missing_dialog();
  else if (!base_ok)
    _show_base_cable_dialog();
  else
    _run_vb_audio_setup();
}

void MainWindow::_rescan_devices() {
  console_log(QStringLiteral("[DEVICE] Manual device rescan..."));
  _scan_vb_status();
  _init_devices();
  // Outside the A+B method ab_ok is ignored: base_ok true with ab_ok false brings up nothing.
  if (audio_method::is_ab()) {
    if (!(base_ok && ab_ok)) _show_ab_drivers_missing();
  } else if (!base_ok) {
    _show_base_cable_dialog();
  }
}

}  // namespace vorlix::vorlix_gui_qt
