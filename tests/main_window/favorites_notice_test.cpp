// The favorites dialog of a slot and the notices its actions end with: the dialog stays
// behind a notice until the notice has been read, and closes by itself once it is gone.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "editor/favorites_dialog.h"
#include "editor/favorites_dialog_parts.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/support/audio_fixtures.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::favorites_dialog::FavoritesDialog;
using vorlix::test_audio::sine;
using vorlix::test_audio::write_sndfile;

namespace {

// Each test starts with no visible dialog, an empty profiles folder and a new window on profile 2,
// where slot 4 holds a recording and has no favorite. A save there therefore goes through without
// an overwrite question.
class FavoritesNotice : public ::testing::Test {
 public:
  void SetUp() override {
    close_dialogs();  // a notice of the same title left open would stand in for the new one
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    // With the error code, a folder that does not exist yet is no failure and nothing throws.
    fs::remove_all(data / "profiles", ec);
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    w->current_profile = 2;
    const fs::path bank = data / "profiles" / "profile_2_data";
    fs::create_directories(bank);
    write_sndfile(bank / "slot4.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, sine(48000, 1, 0.3, 440, 0.5));
  }
  static void close_dialogs() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    QTest::qWait(10);
    // Widgets queued with deleteLater are destroyed here, so none lingers into the next window or
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void TearDown() override {
    // The dialogs close while their window still exists; the window goes next, then the deletions
    // still queued, and the files last.
    close_dialogs();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
  }
  // Matches the exact title among visible dialogs only, so null means either never shown or
  // already closed.
  QDialog* notice(const QString& title) const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->windowTitle() == title) return d;
    return nullptr;
  }

  fs::path data;
  std::unique_ptr<MainWindow> w;
};

TEST_F(FavoritesNotice, TheDialogStaysUntilItsSuccessNoticeIsRead) {
  MainWindowTestAccess::_show_favorite_options(*w, 4);
  // The pointer turns null if the dialog is deleted, so the checks below can tell that from a
  // dialog merely hidden.
  QPointer<FavoritesDialog> dialog =
      qobject_cast<FavoritesDialog*>(MainWindowTestAccess::_favorites_dialog(*w).widget.data());
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->slot_card->action->isEnabled());
  ASSERT_EQ(notice(QStringLiteral("Favorite Saved")), nullptr);
  dialog->slot_card->action->click();
  EXPECT_TRUE(fs::exists(data / "profiles" / "profile_2_favorites" / "slot4_favorite.wav"));
  QDialog* saved = notice(QStringLiteral("Favorite Saved"));
  ASSERT_NE(saved, nullptr);
  // Gives queued events time to run, so a close that was posted rather than immediate would show
  // up here.
  QTest::qWait(50);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible()) << "the dialog went before its notice was read";
  // A second action meanwhile does nothing: the dialog is on its way out.
  dialog->slot_card->action->click();
  // The first click has created the favorite, so a second save that ran would ask about
  // overwriting it.
  EXPECT_EQ(notice(QStringLiteral("Overwrite Favorite")), nullptr);

  saved->accept();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
  if (dialog) {
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
  }
}

TEST_F(FavoritesNotice, ANoticeDeletedWithoutBeingFinishedEndsTheDialogToo) {
  vorlix::favorites_dialog::FavoritesDialogOptions o;
  o.slot = 1;
  o.has_slot = false;
  o.has_fav = true;
  o.fav_path = data / "none.wav";
  QPointer<QDialog> shown;
  o.on_restore = [&shown] {
    shown = new QDialog;
    shown->show();
  };
  // The window is also the parent, but this pointer destroys the dialog first, which takes it off
  // the parent's child list; it is not deleted twice.
  auto dialog = std::make_unique<FavoritesDialog>(o, w.get());
  dialog->show();
  dialog->fav_card->action->click();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(dialog->isVisible());
  // Deleting a dialog emits destroyed but not finished. No events are processed before the next
  // check, so the favorites dialog has to end within this statement.
  delete shown.data();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  // An action without a notice ends the dialog at once, as before.
  o.on_restore = [] {};
  auto quiet = std::make_unique<FavoritesDialog>(o, w.get());
  quiet->show();
  quiet->fav_card->action->click();
  EXPECT_FALSE(quiet->isVisible());
  EXPECT_EQ(quiet->result(), QDialog::Accepted);
}

}  // namespace
