// The overlay settings dialog over the blurred main window: with the default options at the
// top of its column, and with the bar layout, times as "ago" and the idle fade on, scrolled
// half-way and to the end; and the overlay window's right-click menu.
#include <filesystem>
#include <memory>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/config.h"
#include "app/main_script.h"
#include "kit/popup_kit.h"
#include "kit/glass_dialog.h"
#include "overlay/overlay_preview.h"
#include "overlay/overlay_settings.h"
#include "overlay/overlay_window.h"
#include "screenshots/shots.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using namespace vorlix::screenshots;

namespace {

// `scroll` is the column's position as a fraction of its range.
QImage dialog(const json& stored, double scroll) {
  std::filesystem::remove_all(vorlix::vorlix_gui_qt::CFG_FILE());
  vorlix::vorlix_gui_qt::Config cfg;
  for (const auto& [k, v] : stored.items()) cfg.set(k, v);
  std::unique_ptr<QWidget> parent(sample_window(1000, 800));
  parent->show();
  QCoreApplication::processEvents();
  ov::OverlaySettingsHost host;
  host.parent = parent.get();
  host.cfg = &cfg;
  host.save = [] {};
  auto s = std::make_unique<ov::OverlaySettings>(std::move(host));
  s->refresh();
  s->preview_ctl->preview_tick();
  s->dlg->show();
  QCoreApplication::processEvents();
  QScrollBar* bar = s->dlg->findChild<QScrollArea*>()->verticalScrollBar();
  bar->setValue(static_cast<int>(bar->maximum() * scroll));
  s->dlg->hide();
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  QImage img = over_parent(parent.get(), s->dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  return img;
}

// The menu as it opens over the overlay, on the card's layout.
QImage context_menu() {
  std::filesystem::remove_all(vorlix::vorlix_gui_qt::CFG_FILE());
  vorlix::vorlix_gui_qt::Config cfg;
  cfg.set_data(json{{"overlay_hotkey_enabled", false}});
  ov::OverlayWindowHost host;
  host.cfg = &cfg;
  ov::OverlayWindow w(host);
  w.set_state(ov::sample_state());
  QImage img;
  w.run_menu = [&](QMenu* menu, const QPoint&) -> QAction* {
    menu->ensurePolished();
    menu->adjustSize();
    menu->setActiveAction(menu->actions().at(3));
    img = QImage(w.width() + menu->width() - 60, std::max(w.height(), 120 + menu->height()),
                 QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x1a, 0x22, 0x30));
    w.render(&img);
    QImage top(menu->size(), QImage::Format_ARGB32_Premultiplied);
    top.fill(Qt::transparent);
    menu->render(&top);
    QPainter p(&img);
    p.drawImage(w.width() - 60, 120, top);
    return nullptr;
  };
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), QPoint(20, 20));
  QCoreApplication::sendEvent(&w, &e);
  return img;
}

const Register overlay_dialog_shots([](const Register::Add& add) {
  add("overlay_settings", [] { return dialog(json::object(), 0.0); });
  const json bar = {{"overlay_enabled", true}, {"overlay_layout", "bar"},       {"overlay_time_style", "ago"},
                    {"overlay_idle_fade", true}, {"overlay_accent", "cyan"},    {"overlay_show_volume", true},
                    {"overlay_corners", "round"}};
  add("overlay_settings_bar_middle", [bar] { return dialog(bar, 0.5); });
  add("overlay_settings_bar_end", [bar] { return dialog(bar, 1.0); });
  add("overlay_context_menu", [] { return context_menu(); });
});

}  // namespace
