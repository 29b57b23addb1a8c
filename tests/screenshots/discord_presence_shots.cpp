// The chat-presence dialog over the blurred main window: with a ready-made text, with a
// custom text in its field, and with the status list open under the drop-down.
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QPainter>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/presence/discord_presence_dialog.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace pd = vorlix::discord_presence_dialog;
using namespace vorlix::screenshots;

namespace {

// The dialog over the sample window with `text` stored; `open_list` shows the list as well,
// drawn where it hangs on the screen.
QImage dialog(const char* text, bool open_list = false) {
  std::filesystem::remove_all(vorlix::vorlix_gui_qt::CFG_FILE());
  vorlix::vorlix_gui_qt::Config cfg;
  cfg.set("discord_presence_text", text);
  std::unique_ptr<QWidget> parent(sample_window(900, 620));
  parent->show();
  QCoreApplication::processEvents();
  auto* dlg = new pd::DiscordPresenceDialog(cfg, nullptr, parent.get());
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  QImage img = over_parent(parent.get(), dlg);
  if (open_list) {
    // Where over_parent drew the dialog, so that the list can hang under its face there.
    dlg->move(parent->mapToGlobal(QPoint((parent->width() - dlg->width()) / 2, (parent->height() - dlg->height()) / 2)));
    QCoreApplication::processEvents();
    dlg->_preset_combo->_btn->click();
    QCoreApplication::processEvents();
    if (QWidget* list = dlg->_preset_combo->_list_widget) {
      QImage top(list->size(), QImage::Format_ARGB32_Premultiplied);
      top.fill(Qt::transparent);
      list->render(&top, QPoint(), QRegion(), QWidget::DrawChildren);
      QPainter p(&img);
      p.drawImage(parent->mapFromGlobal(list->pos()), top);
    }
  }
  vorlix::popup_kit::_remove_overlay(backdrop);
  delete dlg;
  return img;
}

const Register discord_presence_shots([](const Register::Add& add) {
  add("discord_presence_preset", [] { return dialog("Using Vorlix"); });
  add("discord_presence_custom", [] { return dialog("Clipping the best moments"); });
  add("discord_presence_list_open", [] { return dialog("Replaying with Vorlix", true); });
});

}  // namespace
