// The AUDIO DEVICES card's choice: the pick stored and logged, a running engine restarted
// 800 ms after the last pick, and the page's own still backdrop while a list is open.
#include <stdexcept>

#include <QLabel>
#include <QTimer>

#include "app/config.h"
#include "common/qt_text.h"
#include "common/threads.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "main_window/settings/setting_row.h"
#include "main_window/settings/settings_backdrop.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr int kDeviceRestartDelayMs = 800;
}

QString MainWindow::_not_connected_entry(const QString& saved) { return saved + QStringLiteral(" (not connected)"); }

void MainWindow::_on_device_choice(bool is_input, int index, const QString& entry) {
  const char* key = is_input ? "input_device_name" : "output_device_name";
  // The entry of the saved device that is not connected stands for that saved name.
  QString text = entry;
  const common::json stored = cfg->get(key, "");
  if (stored.is_string()) {
    const QString saved = QString::fromStdString(stored.get<std::string>());
    if (!saved.isEmpty() && entry == _not_connected_entry(saved)) text = saved;
  }
  const QString label = is_input ? QStringLiteral("Microphone") : QStringLiteral("Headphones");
  if (!cfg->set(key, index == 0 ? std::string() : text.toStdString())) {
    // Refused by the store (a backup import runs): the box shows the stored device again.
    _refresh_device_dropdown(is_input);
    return;
  }
  if (index == 0)
    console_log(QStringLiteral("[SETTINGS] ") + label + QStringLiteral(": Auto"));
  else
    console_log(QStringLiteral("[SETTINGS] ") + label + QStringLiteral(": ") + common::visible_text(text));
  if (!engine_running.load()) return;
  if (_device_restart_timer) {
    _device_restart_timer->stop();
    _device_restart_timer->deleteLater();
  }
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  // An engine switched off while the restart was pending stays off.
  connect(timer, &QTimer::timeout, this, [this, timer] {
    timer->deleteLater();
    if (engine_running.load()) _restart_engine();
  });
  _device_restart_timer = timer;
  timer->start(kDeviceRestartDelayMs);
}

void MainWindow::_blur_settings_behind_dropdown() {
  _unblur_settings();
  QWidget* tab = _settings_tab_widget;
  QWidget* card = _settings_device_card;
  if (!tab || !card) return;
  try {
    if (tab->width() <= 0 || tab->height() <= 0) throw std::runtime_error("the Settings page has no size");
    const QPoint origin = tab->mapTo(this, QPoint(0, 0));
    const QPixmap grab = this->grab(QRect(origin, tab->size()));
    const QRect card_rect(card->mapTo(tab, QPoint(0, 0)), card->size());
    const QImage picture = settings_backdrop(grab, card_rect);
    auto* label = new QLabel(tab);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setGeometry(0, 0, tab->width(), tab->height());
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->show();
    label->raise();
    _settings_blur_overlay = label;
  } catch (...) {
    console_log(QStringLiteral("[SETTINGS] Blur overlay failed: ") +
                QString::fromStdString(common::current_exception_message()));
  }
}

void MainWindow::_unblur_settings() {
  QPointer<QLabel> label = _settings_blur_overlay;
  _settings_blur_overlay = nullptr;
  if (!label) return;
  label->hide();
  label->deleteLater();
}

}  // namespace vorlix::vorlix_gui_qt
