// The window's one settings store: the overlay keeps using it after Reset Settings and after a
// backup import, which reload it in place. Run under AddressSanitizer as well, where a store
// freed behind the overlay's back is a hard failure rather than a quiet corruption.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "common/json_file.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "overlay/overlay_window.h"
#include "platform/app_data_dir.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/import_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::common::json;
using vorlix::overlay_ui::OverlayWindow;

namespace {

class SettingsStore : public ::testing::Test {
 public:
  void SetUp() override {
    data = vorlix::testing::clear_import_data();
    vorlix::testing::put(CFG_FILE(), R"({"overlay_enabled": true, "overlay_x": 100, "overlay_y": 100})");
    w = vorlix::testing::window_for_import();
    MainWindowTestAccess::switch_profile(*w, 1, true);
    w->_create_overlay();
    QTest::qWait(20);
  }
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    QTest::qWait(10);
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
  }

  OverlayWindow* overlay() const {
    return qobject_cast<OverlayWindow*>(MainWindowTestAccess::overlay_window(*w).data());
  }

  void mouse(QEvent::Type type, Qt::MouseButton button, QPoint global, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(global - overlay()->pos()), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(overlay(), &e);
  }
  // Drags the overlay by `by` and answers the position the store then holds.
  QPoint drag_by(QPoint by) {
    const QPoint from = overlay()->pos() + QPoint(10, 10);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, Qt::NoButton, from + by, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, from + by, Qt::NoButton);
    return {w->cfg->get("overlay_x", -1).get<int>(), w->cfg->get("overlay_y", -1).get<int>()};
  }
  // Chooses the context menu's entry `text` (a prefix is enough).
  void menu_entry(const QString& text) {
    overlay()->run_menu = [text](QMenu* menu, const QPoint&) -> QAction* {
      for (QAction* a : menu->actions())
        if (a->text().startsWith(text)) return a;
      return nullptr;
    };
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), overlay()->pos() + QPoint(5, 5));
    QApplication::sendEvent(overlay(), &e);
  }
  json stored() const { return vorlix::common::read_json_file(CFG_FILE()).value.value_or(json::object()); }

  // The overlay, its drag, its lock toggle and its hide all work on the window's store and
  // reach the file.
  void expect_overlay_works_on_the_store() {
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->parent_gui.cfg, w->cfg.get());
    overlay()->show();
    const QPoint moved = drag_by(QPoint(120, 80));
    EXPECT_EQ(moved, overlay()->pos());
    EXPECT_EQ(stored().value("overlay_x", json()), json(moved.x()));
    menu_entry(QStringLiteral("Switch to"));
    const json layout = w->cfg->get("overlay_layout");
    EXPECT_TRUE(layout == json("bar") || layout == json("card")) << layout.dump();
    EXPECT_EQ(overlay()->opt_text("layout").toStdString(), layout.get<std::string>());
    EXPECT_EQ(stored().value("overlay_layout", json()), layout);
    menu_entry(QStringLiteral("Hide"));
    EXPECT_FALSE(overlay()->_want_visible);
    // A settings change from the window lands in the same store the overlay reads.
    w->cfg->set("overlay_layout", layout == json("bar") ? "card" : "bar");
    overlay()->apply_options();
    EXPECT_NE(overlay()->opt_text("layout").toStdString(), layout.get<std::string>());
    menu_entry(QStringLiteral("Lock position"));
    EXPECT_EQ(w->cfg->get("overlay_locked"), json(true));
    EXPECT_EQ(stored().value("overlay_locked", json()), json(true));
  }

  fs::path data;
  std::unique_ptr<MainWindow> w;
};

TEST_F(SettingsStore, ResetSettingsReloadsTheStoreTheOverlayKeeps) {
  Config* const before = w->cfg.get();
  w->cfg->set("overlay_locked", true);
  MainWindowTestAccess::_perform_reset(*w, true, false, false, false, false);
  EXPECT_EQ(w->cfg.get(), before);
  // The defaults, read from a file that is gone: the lock went with it.
  EXPECT_EQ(w->cfg->get("overlay_locked"), json(nullptr));
  EXPECT_EQ(w->cfg->get("current_profile"), json(1));
  expect_overlay_works_on_the_store();
}

TEST_F(SettingsStore, BackupImportReloadsTheStoreTheOverlayKeeps) {
  const fs::path archive = data / "backups" / "b.vorlix";
  vorlix::testing::make_backup(archive, {{"metadata.json", R"({"export_date": "2026-12-16T14:30:05"})"},
                                         {"config.json", R"({"record_length": 17, "overlay_enabled": true})"},
                                         {"profiles/profile_1.json", R"({"profile_num": 1, "settings": {"record_length": 17}})"}});
  ASSERT_FALSE(HasFatalFailure());
  Config* const before = w->cfg.get();
  vorlix::testing::start_import(*w, archive, "overwrite");
  for (int i = 0; i < 1000 && file_work_running(); ++i) QTest::qWait(10);
  QTest::qWait(30);
  EXPECT_EQ(w->cfg.get(), before);
  EXPECT_EQ(w->cfg->get("record_length"), json(17));  // the imported file, read into the same store
  expect_overlay_works_on_the_store();
  EXPECT_EQ(stored().value("record_length", json()), json(17));
}

}  // namespace
