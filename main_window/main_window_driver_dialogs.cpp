// The virtual-cable driver reports (both drivers missing, the base cable missing), the
// driver setup over a blurred window, and the manual device rescan that picks the report.
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "dialogs/vb_audio_setup_dialog.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"
#include "main_window/glass/glass_dialog.h"
#include "main_window/main_window.h"
#include "platform/shell.h"

namespace vorlix::vorlix_gui_qt {

namespace {

const QString kDriversTitle = QStringLiteral("Audio Drivers");
const QString kCableButton = QStringLiteral("Download VB-Audio Virtual Cable  (Free)");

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

// A download address from the settings when one is stored there as text, else the built-in one.
QString address(const Config* cfg, const char* key, const char* fallback) {
  if (cfg) {
    const common::json v = cfg->get(key, fallback);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  }
  return QString::fromLatin1(fallback);
}

}  // namespace

std::pair<GlassDialog*, QVBoxLayout*> MainWindow::_make_driver_dialog(const QString& title, const QString& subtitle,
                                                                      const QString& accent, const QString& icon) {
  auto* dlg = new GlassDialog(this, title.toUpper(), subtitle, 460, accent, QString(), icon);
  dlg->setWindowTitle(kDriversTitle);
  dlg->setModal(false);
  // The window keeps no reference: a closed report goes away.
  connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
  return {dlg, dlg->body};
}

QAbstractButton* MainWindow::_make_driver_btn(const QString& label, const QString& url) {
  popup_kit::detail::Cta* btn = GlassDialog::button(label, true);
  btn->setAutoDefault(false);
  connect(btn, &QPushButton::clicked, btn, [url] {
    // Whether a browser opened is not reported.
    try {
      platform::shell::open_url(url);
    } catch (...) {
    }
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
      QStringLiteral("Vorlix routes audio through two VB-Audio drivers to capture, replay, and deliver your clips. Both "
                     "need to be installed before starting the engine. They're lightweight, widely used across the "
                     "gaming and streaming community, and only take a minute to set up."),
      QStringLiteral("red"), QStringLiteral("!"));
  body->addWidget(heading(QStringLiteral("VB-Audio Virtual Cable  -  Free")));
  body->addWidget(description(QStringLiteral(
      "Handles the core audio routing between Vorlix and your game or voice chat. Free, no strings attached.")));
  body->addWidget(_make_driver_btn(kCableButton, address(cfg.get(), "vb_cable_download_url", VB_CABLE_DOWNLOAD_URL)));
  body->addSpacing(4);
  body->addWidget(heading(QStringLiteral("VB-Audio A+B  -  $5 / €5 donationware")));
  body->addWidget(description(QStringLiteral(
      "Powers the audio capture side. This is what lets Vorlix actually record and replay your clips. VB-Audio are a "
      "small independent team and offer this as donationware. It's a one-time payment, the license never expires, "
      "and your $5 directly supports the people who built the tech Vorlix runs on.")));
  body->addWidget(_make_driver_btn(QStringLiteral("Download VB-Audio A+B  ($5 / €5)"),
                                   address(cfg.get(), "vb_ab_shop_url", VB_AB_SHOP_URL)));
  finish_driver_dialog(this, dlg);
}

void MainWindow::_show_base_cable_dialog() {
  if (_is_dialog_open(kDriversTitle)) return;
  auto [dlg, body] = _make_driver_dialog(
      QStringLiteral("VB-Audio Virtual Cable Missing"),
      QStringLiteral("VB-Audio Virtual Cable is required for Vorlix to function. It routes audio between applications "
                     "and is completely free to download."),
      QStringLiteral("red"), QStringLiteral("!"));
  body->addWidget(_make_driver_btn(kCableButton, address(cfg.get(), "vb_cable_download_url", VB_CABLE_DOWNLOAD_URL)));
  finish_driver_dialog(this, dlg);
}

void MainWindow::_run_vb_audio_setup() {
  // The setup's confirmed reconnect stops, rescans and restarts the engine through the window.
  vb_audio_setup_dialog::EngineControl control;
  control.running = [this] { return engine_running.load(); };
  control.stop = [this] { _stop_engine(); };
  control.rescan = [this] {
    _scan_vb_status();
    _init_devices();
  };
  control.start = [this]() -> std::optional<std::string> {
    _start_engine();
    if (engine_running) return std::nullopt;
    return std::string("the engine did not start");
  };
  vb_audio_setup_dialog::set_engine_control(std::move(control));

  QPointer<QWidget> overlay = popup_kit::_create_blur_overlay(this);
  try {
    if (driver_setup_dialog)
      driver_setup_dialog(APPDIR(), this);
    else
      vb_audio_setup_dialog::show_vb_audio_setup_dialog(APPDIR(), this);
  } catch (...) {
    popup_kit::_remove_overlay(overlay);
    throw;
  }
  popup_kit::_remove_overlay(overlay);
}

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
  if (audio_method::is_ab()) {
    if (!(base_ok && ab_ok)) _show_ab_drivers_missing();
  } else if (!base_ok) {
    _show_base_cable_dialog();
  }
}

}  // namespace vorlix::vorlix_gui_qt
