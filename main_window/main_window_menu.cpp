// The menu bar: File, Preferences, Legal, Info and Socials, styled as the dark glass bar with
// frameless translucent pop-up menus, and the entries that open dialogs of their own.
#include <filesystem>
#include <optional>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include "app/main_script.h"
#include "app/palette.h"
#include "dialogs/documents/about_dialog.h"
#include "dialogs/updates/changelog_dialog.h"
#include "dialogs/documents/credits_dialog.h"
#include "dialogs/audio_setup/quick_setup_dialog.h"
#include "dialogs/documents/third_party_notice_dialog.h"
#include "dialogs/web_addresses.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/shell.h"
#include "tour/tour_start.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Builds the menu bar once, from style sheets and two small helpers, and routes each entry to a
// method of the window or to a web page. Entries that depend on build settings are left out while
// the bar is being built, so later changes to those settings do not reach it. The short methods at
// the end pass the window to dialogs kept elsewhere. The order inside the builder matters for
// Socials, whose visibility is decided after its entries are in.
QString bar_rules() {
  const QString accent = QLatin1String(ACCENT_GREEN);
  return QStringLiteral(
             "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(50,53,50,235), "
             "stop:1 rgba(38,40,38,240)); color: #d4d8d4; border: none; border-bottom: 1px solid rgba(255,255,255,36); "
             "padding: 2px 8px 0px 8px; spacing: 0px; }"
             "QMenuBar::item { background: transparent; color: #d4d8d4; padding: 7px 0px 5px 0px; margin: 0px 10px; "
             "border-radius: 0px; border-bottom: 2px solid transparent; }"
             "QMenuBar::item:selected { background: transparent; color: #ffffff; border-bottom: 2px solid %1; }"
             "QMenuBar::item:pressed { background: transparent; color: #ffffff; border-bottom: 2px solid %1; }")
      .arg(accent);
}

}  // namespace

void MainWindow::_create_menu() {
  QMenuBar* bar = menuBar();
  // The menus made by addMenu are children of the bar, so this one sheet styles them as well as
  // the bar.
  bar->setStyleSheet(bar_rules() + _menu_qss(true));

  // The window is the connection's context, so the connection ends with it. The slots take no
  // argument, and the checked flag that triggered sends is dropped.
  const auto entry = [this](QMenu* menu, const char* text, auto slot) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    connect(action, &QAction::triggered, this, slot);
  };
  // The community pages are build settings: an entry whose address the build leaves empty
  // is not offered, nor a menu left without entries.
  const web_addresses::Addresses pages = web_addresses::current();
  // The handler copies the address: url refers to a field of the local pages, which is gone by the
  // time anyone clicks.
  const auto page = [this](QMenu* menu, const char* text, const QString& url) {
    if (url.isEmpty()) return;
    QAction* action = menu->addAction(QString::fromUtf8(text));
    connect(action, &QAction::triggered, this, [url] { platform::shell::open_url(url); });
  };

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  entry(file, "Export All Profiles...", [this] { _export_profiles(); });
  entry(file, "Import Profiles...", [this] { _import_profiles(); });
  file->addSeparator();
  entry(file, "Reset/Clear Data...", [this] { _show_reset_clear_dialog(); });
  file->addSeparator();
  entry(file, "Exit", [this] { close(); });

  QMenu* prefs = bar->addMenu(QStringLiteral("Preferences"));
  entry(prefs, "Configure Hotkeys", [this] { _open_hotkey_editor(); });
  entry(prefs, "Overlay Configuration", [this] { _open_overlay_config(); });
  entry(prefs, "Auto-Trim Settings", [this] { _open_auto_trim_settings(); });
  entry(prefs, "Wobble Effect Settings", [this] { _open_wobble_settings(); });
  entry(prefs, "Beatloom Settings", [this] { _open_rap_settings(); });
  entry(prefs, "Discord Rich Presence", [this] { _open_discord_presence_settings(); });

  QMenu* legal = bar->addMenu(QStringLiteral("Legal"));
  entry(legal, "View EULA", [this] { _view_eula(); });
  entry(legal, "View Privacy Policy", [this] { _view_privacy_policy(); });

  QMenu* info = bar->addMenu(QStringLiteral("Info"));
  // Decided once here; the menu cannot end up empty, since its other entries are unconditional.
  if (web_addresses::offers_update_check()) entry(info, "Check for Updates", [this] { _check_for_updates_manual(); });
  entry(info, "Changelog", [this] { _show_changelog(); });
  info->addSeparator();
  entry(info, "About", [this] { _show_about(); });
  entry(info, "Quick Setup", [this] { _show_quick_setup(); });
  entry(info, "Audio Setup", [this] { _open_audio_setup(); });
  entry(info, "Replay Tour", [this] { _replay_gui_tour(); });
  entry(info, "Third Party Notice", [this] { _view_third_party_notice(); });
  entry(info, "Credits", [this] { _show_credits(); });

  QMenu* socials = bar->addMenu(QStringLiteral("Socials"));
  page(socials, "Official Website", pages.website);
  // Does not use the page helper, because the address is worked out at the click. Either setting
  // is enough: community_file is the text to fetch, and community is the answer when there is no
  // file or the fetch fails.
  if (!pages.community.isEmpty() || !pages.community_file.isEmpty())
    entry(socials, "Discord", [this] { _open_discord(); });
  page(socials, "Instagram", pages.instagram);
  page(socials, "TikTok", pages.tiktok);
  page(socials, "X", pages.x);
  page(socials, "YouTube", pages.youtube);
  // Adds a minimum width to this menu; the bar's rules still apply to it.
  socials->setStyleSheet(QStringLiteral("QMenu { min-width: 104px; }"));
  // The menu is already in the bar before its entries are known, so an empty one is hidden through
  // its title's action. With all seven address settings empty, no entry is added and Socials does
  // not show.
  socials->menuAction()->setVisible(!socials->isEmpty());

  for (QMenu* menu : {file, prefs, legal, info, socials}) {
    // setWindowFlags replaces the whole set, so the new hints are added to the existing flags;
    // passing the hints alone would lose the pop-up window type. Both this and the translucency
    // are set before a menu is first shown, as the native window takes them on when it is created.
    // Without translucency an opaque rectangle would show behind the styled menu.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
  }
  widget_registry.enter(QStringLiteral("menuBar"), bar);
}

void MainWindow::_show_changelog() { changelog_dialog::show_changelog_dialog(QString::fromLatin1(APP_VERSION), this); }
void MainWindow::_show_about() { about_dialog::show_about_dialog(this); }
void MainWindow::_show_quick_setup() { quick_setup_dialog::show_quick_setup_dialog(this); }
void MainWindow::_view_third_party_notice() { third_party_notice_dialog::show_third_party_notice(this); }
void MainWindow::_show_credits() { credits_dialog::show_credits_dialog(this); }

// When there is no data folder the tour is still called, with an empty path in its place.
void MainWindow::_replay_gui_tour() {
  const std::optional<std::filesystem::path> appdir = platform::app_data_dir();
  gui_tour::replay_gui_tour(this, appdir.value_or(std::filesystem::path()));
}

}  // namespace vorlix::vorlix_gui_qt
