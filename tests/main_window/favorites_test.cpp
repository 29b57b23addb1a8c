// Favorites on a temporary data folder: save, restore and delete with their questions,
// notices and marks; the robust copy with file operations refused through the seam; the
// bulk actions; the favorites monitor; what the favorites dialog of a slot is given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/main_script.h"
#include "common/json_file.h"
#include "editor/favorites_dialog.h"
#include "dialogs/support/widget_waits.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "main_window/controls/slot_btn.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/app_data_dir.h"
#include "platform/support/audio_fixtures.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using profiles::FileStep;
using vorlix::popup_kit::NoticeDialog;

namespace {

const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);

class Favorites : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    w->current_profile = 2;
    MainWindowTestAccess::blocking_wait(*w) = [this](double s) { waits.push_back(s); };
    // Each column built (the window's own and this one) starts the favorites monitor 200 ms
    // later, which then looks every 3 s and logs what changed since. Only the monitor's own
    // test runs it: in the others, a run slow enough to reach its first look would find a
    // line there of its own.
    const auto built = std::chrono::steady_clock::now();
    const auto since_built = [&] { return std::chrono::steady_clock::now() - built; };
    while (since_built() < std::chrono::milliseconds(300) ||
           (!MainWindowTestAccess::fav_monitor_timer(*w) && since_built() < std::chrono::seconds(5))) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(MainWindowTestAccess::fav_monitor_timer(*w), nullptr);
    delete std::exchange(MainWindowTestAccess::fav_monitor_timer(*w), nullptr);
    lines();
  }
  void TearDown() override {
    profiles::file_fault() = nullptr;
    close_notices();
  }
  // Console lines without their stamp; the view is emptied.
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    MainWindowTestAccess::console(*w)->clear();
    return out;
  }
  // Titles of the notices shown without blocking; they are closed.
  QStringList notices() {
    QStringList out;
    for (QDialog* d : detail::OPEN_POPUPS()) out << d->windowTitle();
    close_notices();
    return out;
  }
  static void close_notices() {
    for (QDialog* d : std::vector<QDialog*>(detail::OPEN_POPUPS())) d->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    detail::OPEN_POPUPS().clear();
  }
  // Answers the next question: "Yes" or "No"; the question's title and text are recorded.
  void answer(bool yes) {
    vorlix::testing::answer_next_modal<NoticeDialog>([this, yes](NoticeDialog* d) {
      QString message;
      for (const QString& t : vorlix::testing::label_texts(d))
        if (t.contains('\n') || t.endsWith('?')) message = t;
      asked << d->windowTitle() + " | " + message;
      asked_texts << vorlix::testing::label_texts(d).join("\n");
      d->buttons[yes ? 1 : 0]->click();
    });
  }
  fs::path bank() { return data / "profiles" / "profile_2_data"; }
  fs::path favs() { return data / "profiles" / "profile_2_favorites"; }
  fs::path rec(int k) { return bank() / ("slot" + std::to_string(k) + ".wav"); }
  fs::path fav(int k) { return favs() / ("slot" + std::to_string(k) + "_favorite.wav"); }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string bytes(const fs::path& p) { return vorlix::common::read_file(p).value_or("<missing>"); }
  bool marked(int k) { return MainWindowTestAccess::fav_slot_buttons(*w).at(k)->fav; }
  void expect_waits(const std::vector<double>& expected) {
    ASSERT_EQ(waits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(waits[i], expected[i], 1e-9) << i;
  }

  fs::path data;
  std::unique_ptr<MainWindow> w;
  std::vector<double> waits;
  QStringList asked;
  QStringList asked_texts;  // every label of each question
};

TEST_F(Favorites, MissingFilesGiveFalseAndANoticeOnlyWithShowDialog) {
  struct Case {
    const char* what;
    std::function<bool(MainWindow&, bool)> op;
    QString title;
  };
  const Case cases[] = {
      {"save", [](MainWindow& m, bool d) { return MainWindowTestAccess::save_favorite(m, 5, d); }, "Empty Slot"},
      {"restore", [](MainWindow& m, bool d) { return MainWindowTestAccess::restore_favorite(m, 5, d); }, "No Favorite"},
      {"delete", [](MainWindow& m, bool d) { return MainWindowTestAccess::delete_favorite(m, 5, d); }, "No Favorite"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.op(*w, true)) << c.what;
    EXPECT_EQ(notices(), QStringList{c.title}) << c.what;
    EXPECT_FALSE(c.op(*w, false)) << c.what;
    EXPECT_EQ(notices(), QStringList{}) << c.what;
    EXPECT_EQ(lines(), QStringList{}) << c.what;
  }
  // The existence tests create the missing folders and answer false.
  fs::remove_all(data / "profiles");
  EXPECT_FALSE(w->favorite_exists(1));
  EXPECT_FALSE(MainWindowTestAccess::slot_exists(*w, 1));
  EXPECT_TRUE(fs::is_directory(favs()));
  EXPECT_TRUE(fs::is_directory(bank()));
}

TEST_F(Favorites, SaveAsksBeforeOverwritingUnlessQuiet) {
  put(rec(3), "new take");
  EXPECT_TRUE(MainWindowTestAccess::save_favorite(*w, 3));
  EXPECT_EQ(bytes(fav(3)), "new take");
  EXPECT_TRUE(marked(3));  // at once, before any monitor look
  EXPECT_EQ(notices(), QStringList{"Favorite Saved"});
  EXPECT_EQ(lines(), QStringList{"Slot 3 saved as favorite"});

  put(fav(3), "old take");
  answer(false);
  EXPECT_FALSE(MainWindowTestAccess::save_favorite(*w, 3));
  EXPECT_EQ(bytes(fav(3)), "old take");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith("Overwrite Favorite | "));
  EXPECT_TRUE(asked_texts[0].contains("Slot 3 already has a saved favorite."));
  EXPECT_TRUE(asked_texts[0].contains("Overwrite it with the current recording?"));
  EXPECT_EQ(lines(), QStringList{});

  answer(true);
  EXPECT_TRUE(MainWindowTestAccess::save_favorite(*w, 3));
  EXPECT_EQ(bytes(fav(3)), "new take");
  EXPECT_EQ(notices(), QStringList{"Favorite Saved"});

  put(fav(3), "old take");
  MainWindowTestAccess::fav_slot_buttons(*w).at(3)->set_fav(false);
  EXPECT_TRUE(MainWindowTestAccess::save_favorite(*w, 3, false));  // no question, no notice
  EXPECT_EQ(bytes(fav(3)), "new take");
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(notices(), QStringList{});
  EXPECT_TRUE(marked(3));
}

TEST_F(Favorites, CopiesCarryTheSourceTimeAndEndWritable) {
  put(rec(1), "recording");
  put(fav(1), "read-only favorite");
  const auto old_time = fs::last_write_time(rec(1)) - std::chrono::hours(30);
  fs::last_write_time(rec(1), old_time);
  fs::permissions(rec(1), fs::perms::owner_read | fs::perms::group_read);  // a read-only recording
  fs::permissions(fav(1), fs::perms::owner_read);                          // and a read-only favorite
  EXPECT_TRUE(MainWindowTestAccess::save_favorite(*w, 1, false));
  EXPECT_EQ(bytes(fav(1)), "recording");
  EXPECT_EQ(fs::last_write_time(fav(1)), old_time);
  const fs::perms p = fs::status(fav(1)).permissions();
  EXPECT_NE(p & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(p & fs::perms::group_read, fs::perms::none);  // the source's other bits stay
  EXPECT_TRUE(waits.empty());

  // A restore puts the favorite's bytes and time back and drops the gain file; the mark stays.
  fs::permissions(rec(1), fs::perms::owner_read | fs::perms::owner_write);
  put(rec(1), "overwritten");
  put(bank() / "slot1_volume.txt", "40");
  fs::last_write_time(fav(1), old_time - std::chrono::hours(1));
  EXPECT_TRUE(MainWindowTestAccess::restore_favorite(*w, 1));
  EXPECT_EQ(bytes(rec(1)), "recording");
  EXPECT_EQ(fs::last_write_time(rec(1)), old_time - std::chrono::hours(1));
  EXPECT_FALSE(fs::exists(bank() / "slot1_volume.txt"));
  EXPECT_TRUE(fs::exists(fav(1)));
  EXPECT_EQ(notices(), QStringList{"Favorite Restored"});
  EXPECT_EQ(lines(), (QStringList{"Slot 1 saved as favorite", "Slot 1 restored from favorite"}));

  // Delete: no question and no notice of its own; the mark goes at once.
  MainWindowTestAccess::fav_slot_buttons(*w).at(1)->set_fav(true);
  fs::permissions(fav(1), fs::perms::owner_read);
  EXPECT_TRUE(MainWindowTestAccess::delete_favorite(*w, 1));
  EXPECT_FALSE(fs::exists(fav(1)));
  EXPECT_FALSE(marked(1));
  EXPECT_EQ(notices(), QStringList{});
  EXPECT_EQ(lines(), QStringList{"Slot 1 favorite deleted"});
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(Favorites, ACopyRefusedInEveryAttemptKeepsTheOldFavorite) {
  put(rec(6), "new");
  put(fav(6), "the old favorite");
  int refusals = 0;
  profiles::file_fault() = [&](FileStep step, const fs::path& p) {
    if (step == FileStep::replace && p == fav(6)) return ++refusals, kDenied;
    return std::error_code();
  };
  EXPECT_FALSE(MainWindowTestAccess::save_favorite(*w, 6, false));
  EXPECT_EQ(bytes(fav(6)), "the old favorite");
  expect_waits({0.1, 0.2, 0.2, 0.4, 0.3});
  EXPECT_EQ(refusals, 6);
  const QStringList l = lines();
  ASSERT_EQ(l.size(), 1);
  EXPECT_TRUE(l[0].startsWith("[ERROR] Failed to save favorite: Permission denied: '")) << l[0].toStdString();
  EXPECT_EQ(notices(), QStringList{"Error"});  // also with show_dialog false
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(favs())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"slot6_favorite.wav"});  // no temporary file stays

  // A restore whose gain file refuses to go (a folder with something in it stands there): the
  // recording is replaced, the result is false.
  profiles::file_fault() = nullptr;
  fs::create_directories(bank() / "slot6_volume.txt" / "inside");
  EXPECT_FALSE(MainWindowTestAccess::restore_favorite(*w, 6, false));
  EXPECT_EQ(bytes(rec(6)), "the old favorite");
  EXPECT_TRUE(lines().at(0).startsWith("[ERROR] Failed to restore favorite: "));
  fs::remove_all(bank() / "slot6_volume.txt");
  profiles::file_fault() = [&](FileStep step, const fs::path&) {
    return step == FileStep::remove ? kDenied : std::error_code();
  };
  EXPECT_FALSE(MainWindowTestAccess::delete_favorite(*w, 6, false));
  EXPECT_TRUE(fs::exists(fav(6)));
  EXPECT_TRUE(lines().at(0).startsWith("[ERROR] Failed to delete favorite: "));
  EXPECT_EQ(notices(), QStringList{"Error"});  // one open "Error" notice stands for both
}

TEST_F(Favorites, ARefusalLiftedDuringTheWaitsSucceedsLater) {
  put(rec(0), "new");
  put(fav(0), "old");
  bool refusing = true;
  MainWindowTestAccess::blocking_wait(*w) = [&](double s) {
    waits.push_back(s);
    if (waits.size() == 3) refusing = false;  // the other program lets go in the second attempt's pause
  };
  profiles::file_fault() = [&](FileStep step, const fs::path&) {
    return step == FileStep::replace && refusing ? kDenied : std::error_code();
  };
  EXPECT_TRUE(MainWindowTestAccess::save_favorite(*w, 0, false));
  EXPECT_EQ(bytes(fav(0)), "new");
  expect_waits({0.1, 0.2, 0.2});
  EXPECT_EQ(notices(), QStringList{});
}

TEST_F(Favorites, BulkActionsCountAskAndSummarise) {
  for (int k : {0, 4, 9}) put(rec(k), "take " + std::to_string(k));
  answer(false);
  MainWindowTestAccess::_save_all_favorites(*w);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith("Confirm Save All | Save all 3 current recording(s) as favorites?"));
  EXPECT_EQ(lines(), QStringList{});
  EXPECT_FALSE(fs::exists(fav(0)));

  // Slot 4's favorite refuses, and so does slot 9's: neither is counted, one notice stands.
  profiles::file_fault() = [&](FileStep step, const fs::path& p) {
    return step == FileStep::replace && (p == fav(4) || p == fav(9)) ? kDenied : std::error_code();
  };
  answer(true);
  MainWindowTestAccess::_save_all_favorites(*w);
  QStringList l = lines();
  ASSERT_EQ(l.size(), 5);
  EXPECT_EQ(l[0], "Saving all 3 recording(s) as favorites...");
  EXPECT_EQ(l[1], "Slot 0 saved as favorite");
  EXPECT_TRUE(l[2].startsWith("[ERROR] Failed to save favorite: "));
  EXPECT_TRUE(l[3].startsWith("[ERROR] Failed to save favorite: "));
  EXPECT_EQ(l[4], "Saved 1 recording(s) as favorites");
  EXPECT_EQ(notices(), (QStringList{"Error", "Favorites Saved"}));
  profiles::file_fault() = nullptr;

  put(fav(4), "kept 4");
  for (int k : {0, 4}) put(rec(k), "changed");
  answer(true);
  MainWindowTestAccess::_restore_all_favorites(*w);
  EXPECT_TRUE(asked.last().startsWith("Confirm Restore All | Restore all 2 saved favorite(s)?"));
  EXPECT_EQ(lines(), (QStringList{"Restoring all 2 favorite(s)...", "Slot 0 restored from favorite",
                                  "Slot 4 restored from favorite", "Restored 2 favorite(s) to slots"}));
  EXPECT_EQ(bytes(rec(4)), "kept 4");
  EXPECT_EQ(notices(), QStringList{"Favorites Restored"});

  answer(true);
  MainWindowTestAccess::_unsave_all_favorites(*w);
  EXPECT_TRUE(asked.last().startsWith("Confirm Unsave All | Remove all 2 saved favorite(s)?"));
  EXPECT_EQ(lines(), (QStringList{"Removing all 2 favorite(s)...", "Slot 0 favorite deleted", "Slot 4 favorite deleted",
                                  "Removed 2 favorite(s)"}));
  EXPECT_EQ(notices(), QStringList{"Favorites Cleared"});
  EXPECT_TRUE(fs::exists(rec(4)));

  // Nothing to do: the empty-case notice, no question, no line.
  const int questions = asked.size();
  MainWindowTestAccess::_restore_all_favorites(*w);
  EXPECT_EQ(notices(), QStringList{"No Favorites"});
  MainWindowTestAccess::_unsave_all_favorites(*w);
  EXPECT_EQ(notices(), QStringList{"No Favorites"});
  for (int k : {0, 4, 9}) fs::remove(rec(k));
  MainWindowTestAccess::_save_all_favorites(*w);
  EXPECT_EQ(notices(), QStringList{"No Recordings"});
  EXPECT_EQ(asked.size(), questions);
  EXPECT_EQ(lines(), QStringList{});
}

TEST_F(Favorites, MonitorMarksChangesMadeBehindItsBack) {
  MainWindowTestAccess::_update_fav_buttons(*w);
  put(fav(2), "x");
  MainWindowTestAccess::_start_fav_monitor(*w);
  QTimer* timer = MainWindowTestAccess::fav_monitor_timer(*w);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 3000);
  EXPECT_TRUE(timer->isActive());
  MainWindowTestAccess::_start_fav_monitor(*w);  // no second timer, only a fresh snapshot
  EXPECT_EQ(MainWindowTestAccess::fav_monitor_timer(*w), timer);
  EXPECT_EQ(w->findChildren<QTimer*>().count(timer), 1);

  MainWindowTestAccess::_check_fav_changes(*w);
  EXPECT_EQ(lines(), QStringList{});
  put(fav(2), "overwritten");  // same existence: no change
  put(fav(7), "new");
  fs::remove(fav(2));
  MainWindowTestAccess::fav_slot_buttons(*w).at(2)->set_fav(true);
  MainWindowTestAccess::_check_fav_changes(*w);
  EXPECT_TRUE(marked(7));
  EXPECT_FALSE(marked(2));
  EXPECT_EQ(lines(), QStringList{"[FAV] Favorites updated"});
  MainWindowTestAccess::_check_fav_changes(*w);
  EXPECT_EQ(lines(), QStringList{});

  // After a switch the next look compares the new profile with the old snapshot.
  put(data / "profiles" / "profile_5_favorites" / "slot7_favorite.wav", "same set");
  w->current_profile = 5;
  MainWindowTestAccess::_check_fav_changes(*w);
  EXPECT_EQ(lines(), QStringList{});
  put(data / "profiles" / "profile_5_favorites" / "slot1_favorite.wav", "one more");
  w->current_profile = 2;
  w->current_profile = 5;
  MainWindowTestAccess::_check_fav_changes(*w);
  EXPECT_TRUE(marked(1));
  EXPECT_EQ(lines(), QStringList{"[FAV] Favorites updated"});
}

TEST_F(Favorites, TheDialogOfASlotGetsItsFilesAndBoundActions) {
  auto bare = std::make_unique<MainWindow>();  // no middle column: marks are left alone
  MainWindowTestAccess::_update_fav_buttons(*bare);

  put(rec(8), "rec");
  const auto o = MainWindowTestAccess::_favorite_options(*w, 8);
  EXPECT_EQ(o.slot, 8);
  EXPECT_TRUE(o.has_slot);
  EXPECT_FALSE(o.has_fav);
  EXPECT_EQ(o.slot_path, rec(8));
  EXPECT_EQ(o.fav_path, fav(8));
  EXPECT_EQ(o.get_headphone_device(), std::nullopt);  // the engine is not running
  o.on_save();
  EXPECT_EQ(bytes(fav(8)), "rec");
  EXPECT_EQ(notices(), QStringList{"Favorite Saved"});

  answer(false);
  o.on_delete();
  EXPECT_EQ(asked, QStringList{"Delete Favorite | Delete favorite for slot 8?"});
  EXPECT_TRUE(fs::exists(fav(8)));
  answer(true);
  o.on_delete();
  EXPECT_FALSE(fs::exists(fav(8)));
  EXPECT_EQ(notices(), QStringList{});
  o.on_delete();  // vanished meanwhile: "No Favorite", no question
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(notices(), QStringList{"No Favorite"});
  o.on_restore();
  EXPECT_EQ(notices(), QStringList{"No Favorite"});

  vorlix::test_audio::write_sndfile(rec(8), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                    vorlix::test_audio::sine(48000, 1, 2.0, 440, 0.5));
  MainWindowTestAccess::_on_fav_slot_clicked(*w, 8);
  EXPECT_EQ(MainWindowTestAccess::selected_fav_slot(*w), 8);
  EXPECT_EQ(lines().filter("Selected favorite slot").value(0), "Selected favorite slot 8");
  auto dialogs = [&] { return w->findChildren<vorlix::favorites_dialog::FavoritesDialog*>(); };
  ASSERT_EQ(dialogs().size(), 1);
  EXPECT_EQ(dialogs()[0]->windowTitle(), "Slot 8 Favorites");
  EXPECT_TRUE(dialogs()[0]->isVisible());
  EXPECT_TRUE(dialogs()[0]->_has_slot);
  MainWindowTestAccess::_on_fav_slot_clicked(*w, 8);  // the open one is raised, no second one
  EXPECT_EQ(dialogs().size(), 1);
  dialogs()[0]->slot_card->play_btn->click();  // a preview runs while the window goes
  w.reset();
}

// A capture that lands while a slot's favorites dialog is open is never replaced unseen: the
// restore asks, in words true to what the dialog showed (a clip, or an empty slot); Keep
// leaves the capture, Replace restores with the capture kept as the slot's backup. Restore All
// asks the same about a capture made while its question was open.
TEST_F(Favorites, ARestoreAsksAboutACaptureThatCameInWhileItsWindowWasOpen) {
  const fs::path backup1 = bank() / "slot1_backup.wav";
  put(fav(0), "favorite 0");
  put(fav(1), "favorite 1");
  const struct {
    int slot;
    const char* before;  // nullptr: the slot is empty when the dialog opens
    const char* said;
  } cases[] = {{1, "old clip", "Slot 1 got a new recording after you opened this window."},
               {0, nullptr, "Slot 0 now holds a recording made after you chose it."}};
  for (const auto& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(c.slot) + (replace ? " Replace" : " Keep"));
      std::error_code ec;
      fs::remove(rec(c.slot), ec);
      fs::remove(bank() / ("slot" + std::to_string(c.slot) + "_backup.wav"), ec);
      if (c.before) put(rec(c.slot), c.before);
      const auto o = MainWindowTestAccess::_favorite_options(*w, c.slot);
      put(rec(c.slot), "a capture of five seconds");
      asked.clear();
      asked_texts.clear();
      answer(replace);
      o.on_restore();
      ASSERT_EQ(asked.size(), 1);
      EXPECT_TRUE(asked[0].startsWith("Newer Recording | ")) << asked[0].toStdString();
      EXPECT_TRUE(asked_texts[0].contains(c.said)) << asked_texts[0].toStdString();
      const fs::path backup = bank() / ("slot" + std::to_string(c.slot) + "_backup.wav");
      if (replace) {
        EXPECT_EQ(bytes(rec(c.slot)), bytes(fav(c.slot)));
        EXPECT_EQ(bytes(backup), "a capture of five seconds");
        EXPECT_EQ(notices(), QStringList{"Favorite Restored"});
      } else {
        EXPECT_EQ(bytes(rec(c.slot)), "a capture of five seconds");
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_EQ(notices(), QStringList{});
      }
    }
  }
  // Nothing came in: no question.
  put(rec(1), "old clip");
  asked.clear();
  MainWindowTestAccess::_favorite_options(*w, 1).on_restore();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(bytes(rec(1)), "favorite 1");
  EXPECT_EQ(notices(), QStringList{"Favorite Restored"});

  // Restore All: slot 1 gets a capture while "Confirm Restore All" is open; Keep leaves it.
  std::error_code ec;
  fs::remove(rec(0), ec);
  fs::remove(backup1, ec);
  asked.clear();
  vorlix::testing::answer_next_modal<NoticeDialog>([this](NoticeDialog* d) {
    put(rec(1), "a capture during the question");
    answer(false);
    d->buttons[1]->click();
  });
  MainWindowTestAccess::_restore_all_favorites(*w);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith("Newer Recording | "));
  EXPECT_EQ(bytes(rec(1)), "a capture during the question");
  EXPECT_EQ(bytes(rec(0)), "favorite 0");
  EXPECT_FALSE(fs::exists(backup1));
  EXPECT_EQ(notices(), QStringList{"Favorites Restored"});
}

}  // namespace
