// The update sheet: its waveform and chips, the changelog it shows, the progress line, the
// download states with a fake downloader (cancel, failure, retry, Escape), the hand-over with
// a fake quitter, a dialog deleted mid-download, one real download from a local HTTPS server,
// and the up-to-date notice.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs/support/widget_waits.h"
#include "dialogs/support/test_http_server.h"
#include "dialogs/support/given_addresses.h"
#include "dialogs/updates/update_dialog.h"

namespace ud = vorlix::update_dialog;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using ud::UpdateDialog;
using vorlix::common::Event;

using vorlix::testing::label_texts;
using vorlix::testing::wait_for;

namespace {

// The colour of bar `i`'s middle pixel.
QColor bar_colour(const QImage& img, int i) { return img.pixelColor(6 * i + 1, img.height() / 2); }

// The image starts transparent and only the widget's own painting and its children are drawn,
// without the window background. Pixels left alone keep an alpha of zero, which lets the tests
// tell faint bars from full ones.
QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Keys in extra replace those of the base manifest, so a case names only what differs. The offered
// version is 1.3.0 throughout.
json manifest(const json& extra = json::object()) {
  json m{{"latest_version", "1.3.0"}, {"release_date", "2026-02-01"}, {"download_url", "https://h/x.deb"}, {"sha256", "ab"}};
  for (const auto& [k, v] : extra.items()) m[k] = v;
  return m;
}

// Chips paint their text themselves, so it is read from the field and not from a label.
QStringList chip_texts(const UpdateDialog& d) {
  QStringList out;
  for (const auto* c : d.findChildren<ud::detail::Chip*>()) out << c->_t;
  return out;
}

// A downloader the test drives: reports progress on request, returns what it is told.
struct FakeDownload {
  // Held by shared pointer in both the test and the downloader, so a worker that outlives the
  // dialog still has valid state to write to.
  struct State {
    Event go;
    std::atomic<int> calls{0};
    std::atomic<bool> saw_cancel{false};
    std::optional<fs::path> result;
    QString error;
    std::vector<std::pair<qint64, qint64>> progress;
  };
  std::shared_ptr<State> s = std::make_shared<State>();

  UpdateDialog::Download fn() const {
    return [s = s](const QString&, const auto& progress, const QString&, const Event* cancel, QString& last_error) {
      // Counted before the wait, which lets a test see that the worker is inside the download
      // while it is still held there.
      ++s->calls;
      // Reported before the wait, so the progress is already on its way while the download is
      // blocked.
      for (const auto& [d, t] : s->progress) progress(d, t);
      s->go.wait(10.0);
      // Read after the wait, so a cancel given while the worker was held is noticed. A missing
      // event counts as not cancelled.
      s->saw_cancel = cancel && cancel->is_set();
      last_error = s->error;
      return s->result;
    };
  }
};

std::unique_ptr<UpdateDialog> dialog(const json& info, QWidget* parent = nullptr) {
  auto d = std::make_unique<UpdateDialog>(info, parent);
  // By default both ways of ending the program are failures, which also keeps a mistaken hand-over
  // from ending the test process. Tests that expect a hand-over put in their own hooks.
  d->hand_over.quit_application = [] { FAIL() << "quit without a hand-over"; };
  d->hand_over.end_process = [] { ADD_FAILURE() << "end without a hand-over"; };
  return d;
}

}  // namespace

// --- Widgets ---

TEST(UpdateWidgets, WaveValueAndBars) {
  ud::detail::WaveProgress w;
  // Values are held between 0 and 100 and cut to whole numbers, so 42.9 becomes 42 and not 43.
  for (auto [in, out] : std::vector<std::pair<double, int>>{{150, 100}, {-5, 0}, {42.9, 42}, {0, 0}, {100, 100}}) {
    w.setValue(in);
    EXPECT_EQ(w._v, out) << in;
  }
  // The range is accepted but does not rescale anything: 50 out of 1000 is still stored as 50.
  w.setRange(0, 1000);
  w.setValue(50);
  EXPECT_EQ(w._v, 50);
  EXPECT_EQ(w.height(), 40);

  // Bars sit six pixels apart, so the last one, number 66, starts at pixel 396 and still fits.
  w.resize(400, 40);  // 67 bars
  const QColor green(57, 255, 20), pale(200, 255, 190);
  w.setValue(0);
  QImage img = render(w);
  for (int i : {0, 33, 66}) EXPECT_LT(bar_colour(img, i).alpha(), 60) << i;
  w.setValue(100);
  img = render(w);
  for (int i : {0, 33, 65, 66}) EXPECT_EQ(bar_colour(img, i), green) << i;
  w.setValue(50);
  img = render(w);
  // Half of 67 is 33.5, so bars 0 to 32 are full, bar 33 is the pale leading one and those from 34
  // on are faint. At 100 there is no pale bar, which is why the check above includes the last one.
  for (int i : {0, 20, 32}) EXPECT_EQ(bar_colour(img, i), green) << i;
  EXPECT_EQ(bar_colour(img, 33), pale);
  EXPECT_LT(bar_colour(img, 34).alpha(), 60);

  ud::detail::WaveProgress narrow;
  // Narrower than the distance between two bars, yet one bar must still be drawn.
  narrow.resize(2, 40);
  narrow.setValue(100);
  EXPECT_EQ(render(narrow).pixelColor(1, 20), green);
}

TEST(UpdateWidgets, WaveTimerRunsOnlyWhileShown) {
  ud::detail::WaveProgress w;
  EXPECT_FALSE(w._timer->isActive());
  w.show();
  EXPECT_TRUE(w._timer->isActive());
  EXPECT_EQ(w._timer->interval(), 40);
  w._tick();
  w._tick();
  // Each tick moves the phase by 0.25. The ticks are called directly, so the result does not
  // depend on the timer.
  EXPECT_DOUBLE_EQ(w._ph, 0.5);
  w.hide();
  EXPECT_FALSE(w._timer->isActive());
  w.show();
  // Hiding stops the timer but keeps the phase, so the wave goes on from where it stood and does
  // not jump back.
  EXPECT_DOUBLE_EQ(w._ph, 0.5);
}

TEST(UpdateWidgets, ChipFollowsItsText) {
  std::unique_ptr<ud::detail::Chip> a(ud::_chip("3 fixes")), b(ud::_chip("3 fixes")), c(ud::_chip("12 improved"));
  // The width is that of the text in the chip's own font plus 24 pixels, so it follows the fonts
  // of the machine and cannot be given as a fixed number.
  EXPECT_EQ(a->width(), QFontMetrics(a->_f).horizontalAdvance("3 fixes") + 24);
  EXPECT_EQ(a->height(), 22);
  EXPECT_EQ(a->size(), b->size());
  EXPECT_GT(c->width(), a->width());
  // QFont gives back the family that was asked for, so this holds on systems where the font is not
  // installed.
  EXPECT_EQ(a->_f.family(), "Segoe UI");
}

// --- Dialog ---

TEST(UpdateDialogView, ChangelogChoice) {
  struct Case {
    json extra;
    const char* shows;
  };
  // The entry for the offered version comes first, and the single changelog text is the fallback
  // when there is none or when the table is not an object. An entry that exists but is empty
  // counts as found, so the fallback is not used and the box says there is no changelog.
  const std::vector<Case> cases{
      {{{"changelogs", {{"1.3.0", "- from entry"}}}, {"changelog", "- from fallback"}}, "from entry"},
      {{{"changelogs", {{"1.2.0", "- other"}}}, {"changelog", "- from fallback"}}, "from fallback"},
      {{{"changelogs", {{"1.3.0", ""}}}, {"changelog", "- from fallback"}}, "No changelog available."},
      {json::object(), "No changelog available."},
      {{{"changelogs", "not a table"}, {"changelog", "- from fallback"}}, "from fallback"},
  };
  for (const Case& c : cases) {
    auto d = dialog(manifest(c.extra));
    EXPECT_TRUE(label_texts(d->_box).contains(c.shows)) << c.extra.dump();
  }
}

TEST(UpdateDialogView, ChipsOfTheFirstFourSections) {
  // The dialog is a temporary that lives until the end of this expression. That is long enough,
  // because chip_texts returns copies.
  auto chips_for = [](const char* notes) { return chip_texts(*dialog(manifest({{"changelog", notes}}))); };
  // The first four sections are taken before the nameless ones are dropped. "orphan" uses up a
  // place without giving a chip, so three chips remain and Removed, the fifth section, is left
  // out.
  EXPECT_EQ(chips_for("- orphan\n**Added:**\n- a\n**Fixes:**\n- b\n- c\n**Changed:**\n- d\n**Removed:**\n- e"),
            (QStringList{"1 added", "2 fixes", "1 changed"}));
  EXPECT_EQ(chips_for("**A:**\n- 1\n**B:**\n- 1\n**C:**\n- 1\n**D:**\n- 1\n**E:**\n- 1"),
            (QStringList{"1 a", "1 b", "1 c", "1 d"}));
  // A section without items gives no chip here, unlike in the changelog viewer, which shows it
  // with a zero.
  EXPECT_EQ(chips_for("**Empty:**\n**Added:**\n- x"), QStringList{"1 added"});
  EXPECT_TRUE(chips_for("").isEmpty());
}

TEST(UpdateDialogView, TitleSubtitleAndInstalledVersion) {
  auto d = dialog(manifest({{"current_version", "1.0.0"}}));
  EXPECT_EQ(d->windowTitle(), "Update Available");
  EXPECT_EQ(d->width(), 520);
  ASSERT_TRUE(d->_subtitle);
  EXPECT_EQ(d->_subtitle->text(), "You have v1.0.0  \u00b7  released 2026-02-01");
  // Without a parent and without current_version: the date alone.
  auto bare = dialog(manifest());
  ASSERT_TRUE(bare->_subtitle);
  EXPECT_EQ(bare->_subtitle->text(), "released 2026-02-01");
  QWidget parent;
  auto child = std::make_unique<UpdateDialog>(manifest(), &parent);
  // Built without the helper because the parent matters: with one, the installed version is known
  // even though the manifest does not give it.
  EXPECT_EQ(child->_current_version(), "1.2.1");
  json none = manifest();
  none.erase("release_date");
  // With neither an installed version nor a date there is nothing to say, so no subtitle label is
  // created at all.
  EXPECT_FALSE(dialog(none)->_subtitle);
  EXPECT_TRUE(label_texts(child.get()).contains(QString::fromLatin1(ud::NOTE_TEXT)));
  // Released so that the unique_ptr and the parent do not both delete it. If no event loop runs
  // before the parent goes out of scope, the parent deletes its child.
  child.release()->deleteLater();
}

// The manifest's words are the download server's: markup in them is shown as text, so a
// picture it names is never drawn (one drawn would paint the label red).
TEST(UpdateDialogView, TheManifestsMarkupIsShownAsText) {
  QTemporaryDir tmp;
  const QString red = tmp.filePath(QStringLiteral("red.png"));
  QImage square(24, 24, QImage::Format_RGB32);
  square.fill(QColor(255, 0, 0));
  ASSERT_TRUE(square.save(red));
  const std::string markup = "<img src=\"" + red.toStdString() + "\">";
  // Counts pure red pixels after making the widget at least 200 by 40, so that a picture of 24 by
  // 24 would have room to appear.
  auto reds = [](QWidget& w) {
    w.resize(w.sizeHint().expandedTo(QSize(200, 40)));
    const QImage img = render(w);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(255, 0, 0);
    return n;
  };
  QLabel rich(QString::fromStdString(markup));
  rich.setTextFormat(Qt::RichText);
  // The counter-check: the same markup in a rich text label does draw the picture. Without it, a
  // count of zero below could just mean that the file was not loaded.
  ASSERT_GT(reds(rich), 100) << "a label taking the text as markup draws the picture";
  auto d = dialog(manifest({{"current_version", markup}, {"release_date", "<a href=\"x\">soon</a>\nthen"}}));
  ASSERT_TRUE(d->_subtitle);
  EXPECT_EQ(d->_subtitle->textFormat(), Qt::PlainText);
  // The line break in the date is shown as a backslash and an n, which keeps the subtitle on one
  // line.
  EXPECT_EQ(d->_subtitle->text().toStdString(),
            "You have v" + markup + "  \u00b7  released <a href=\"x\">soon</a>\\nthen");
  EXPECT_EQ(reds(*d->_subtitle), 0);
}

TEST(UpdateDialogView, ChangelogBoxIsClamped) {
  // One item needs less than the smallest height of 70, and the 40 items below need more than the
  // largest, 330.
  EXPECT_EQ(dialog(manifest({{"changelog", "- one"}}))->_box->height(), 70);
  QString many;
  for (int i = 0; i < 40; ++i) many += QStringLiteral("- item number %1\n").arg(i);
  EXPECT_EQ(dialog(manifest({{"changelog", many.toStdString()}}))->_box->height(), 330);
}

TEST(UpdateDialogView, ProgressLine) {
  auto d = dialog(manifest());
  double now = 1000.0;
  // The clock is replaced and the start set to 997, so exactly three seconds have passed in each
  // report below.
  d->wall_clock = [&] { return now; };
  d->_t0 = 997.0;
  // A total of zero means the size is not known. No share can be worked out from it, so the line
  // stays empty.
  d->_on_progress(5, 0);
  EXPECT_EQ(d->_status->text(), "");
  // Nothing received yet gives a speed of zero. The time left is then shown as 0s, as there is no
  // speed to divide by.
  d->_on_progress(0, 30932992);
  EXPECT_EQ(d->_status->text(), "0%  \u00b7  0.0 of 29.5 MB  \u00b7  0.0 MB/s  \u00b7  0s left");
  // 12897484 bytes are 12.3 MB, in three seconds 4.1 MB/s. The remaining 17.2 MB take about 4.2
  // seconds, shown as 4s, and the share of 41.7 percent is cut to 41.
  d->_on_progress(12897484, 30932992);
  EXPECT_EQ(d->_status->text(), "41%  \u00b7  12.3 of 29.5 MB  \u00b7  4.1 MB/s  \u00b7  4s left");
  EXPECT_EQ(d->_progress_bar->_v, 41);
  // Counts past 2 GiB stay right.
  d->_on_progress(3LL << 30, 4LL << 30);
  EXPECT_TRUE(d->_status->text().startsWith("75%  \u00b7  3072.0 of 4096.0 MB"));
}

TEST(UpdateDialogView, TimeText) {
  // Fractions are cut, so 59.9 stays at 59s, and a negative time becomes 0s. Minutes do not turn
  // into hours: 7265 seconds are 121 minutes and 5 seconds.
  for (auto [in, out] : std::vector<std::pair<double, const char*>>{
           {59.9, "59s"}, {60, "1m 00s"}, {125, "2m 05s"}, {7265, "121m 05s"}, {-1, "0s"}, {0, "0s"}}) {
    EXPECT_EQ(ud::_fmt_time(in), out) << in;
  }
}

TEST(UpdateDialogFlow, CancelThenLateProgressThenCancelled) {
  auto d = dialog(manifest());
  FakeDownload fake;
  // One of ten MiB, which is the 10% looked for further down.
  fake.s->progress = {{1 << 20, 10 << 20}};
  d->download = fake.fn();
  d->show();
  d->_install_btn->click();
  // The click switches the controls at once, before any event from the worker is handled, so these
  // checks need no wait.
  EXPECT_TRUE(d->_downloading);
  EXPECT_EQ(d->_install_btn->text(), "Downloading...");
  EXPECT_FALSE(d->_install_btn->isEnabled());
  EXPECT_EQ(d->_later_btn->text(), "Cancel");
  EXPECT_FALSE(d->_x->isEnabled());
  EXPECT_TRUE(d->_note->isHidden());
  EXPECT_FALSE(d->_progress_bar->isHidden());
  // Escape and the cross do nothing now.
  QTest::keyClick(d.get(), Qt::Key_Escape);
  // While a download runs, closing is refused. Cancel is the only way out, so the worker is told
  // to stop and the dialog stays open to show the outcome.
  d->reject();
  EXPECT_TRUE(d->isVisible());

  // Cancel only asks the worker to stop. The dialog stays in the downloading state until the
  // downloader returns, and the button is disabled so that it is asked just once.
  d->_later_btn->click();
  EXPECT_EQ(d->_status->text(), "Cancelling...");
  EXPECT_FALSE(d->_later_btn->isEnabled());
  // The progress report already on its way shows again.
  ASSERT_TRUE(wait_for([&] { return d->_status->text().startsWith("10%"); }));
  // The fake returns only now, so everything above was seen with the download still running.
  fake.s->go.set();
  ASSERT_TRUE(wait_for([&] { return !d->_downloading; }));
  EXPECT_TRUE(fake.s->saw_cancel);
  // The fake gives back neither a file nor a reason, as a failure could. The cancel request
  // decides that this is shown as cancelled and not as failed.
  EXPECT_EQ(d->_status->text(), "Download cancelled.");
  EXPECT_EQ(d->_install_btn->text(), "Install & Restart");
  EXPECT_TRUE(d->_install_btn->isEnabled());
  EXPECT_EQ(d->_later_btn->text(), "Later");
  EXPECT_TRUE(d->_x->isEnabled());
  EXPECT_TRUE(d->_progress_bar->isHidden());
  // Escape closes again.
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
}

TEST(UpdateDialogFlow, FailureShowsTheReasonAndRetryDownloadsAgain) {
  auto d = dialog(manifest());
  FakeDownload fake;
  // Set in advance, so this download and the retries below return without being held.
  fake.s->go.set();
  fake.s->error = QString::fromLatin1(vorlix::auto_updater::ERR_HASH);
  d->download = fake.fn();
  d->_install_btn->click();
  // The click sets the flag before it returns, so waiting for it to clear cannot succeed too
  // early, on the retries either.
  ASSERT_TRUE(wait_for([&] { return !d->_downloading; }));
  EXPECT_EQ(d->_status->text(), vorlix::auto_updater::ERR_HASH);
  EXPECT_TRUE(d->_status->styleSheet().startsWith("color: #ff5a5a;"));
  EXPECT_EQ(d->_install_btn->text(), "Retry");
  // No reason: the fallback names the web site, when the build gives one.
  fake.s->error.clear();
  {
    vorlix::testing::GivenAddresses given;
    d->_install_btn->click();
    ASSERT_TRUE(wait_for([&] { return !d->_downloading; }));
    EXPECT_EQ(fake.s->calls.load(), 2);
    EXPECT_EQ(d->_status->text(), QStringLiteral("Download failed. Please try again, or get it from vorlix.test."));
  }
  vorlix::testing::NoAddresses none;
  d->_install_btn->click();
  ASSERT_TRUE(wait_for([&] { return !d->_downloading; }));
  EXPECT_EQ(d->_status->text(), QStringLiteral("Download failed. Please try again."));
}

TEST(UpdateDialogFlow, MissingAddressIsRefusedAsNotSecure) {
  json info = manifest();
  // No fake downloader is set here, so the dialog's own one gets the missing address and has to
  // turn it down.
  info.erase("download_url");
  auto d = dialog(info);
  ::testing::internal::CaptureStdout();
  d->_install_btn->click();
  ASSERT_TRUE(wait_for([&] { return !d->_downloading; }));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(d->_status->text(), vorlix::auto_updater::ERR_NOT_SECURE);
  EXPECT_EQ(d->_install_btn->text(), "Retry");
}

TEST(UpdateDialogFlow, RefusedOpenerGivesTheFailedState) {
  auto d = dialog(manifest());
  FakeDownload fake;
  fake.s->go.set();
  // The file does not exist. That does no harm, as the launch below is replaced and only notes the
  // path.
  fake.s->result = fs::path("/nowhere/Vorlix_Update_000000000000.deb");
  d->download = fake.fn();
  QStringList launched;
  std::mutex mu;
  d->launch = [&](const fs::path& p) {
    std::lock_guard lock(mu);
    launched << QString::fromStdString(p.string());
    // An empty hand-off means that nothing was started and no reason is known, so the dialog uses
    // its general text and names the updates folder.
    return vorlix::auto_updater::PackageHandOff{};
  };
  d->_install_btn->click();
  // The installing state comes before the launch is tried, and it has to last long enough for this
  // wait to catch it.
  ASSERT_TRUE(wait_for([&] { return d->_install_btn->text() == "Installing..."; }));
  EXPECT_EQ(d->_status->text(), ud::VERIFIED_TEXT);
  EXPECT_EQ(d->_progress_bar->_v, 100);
  EXPECT_FALSE(d->_later_btn->isEnabled());
  QTest::keyClick(d.get(), Qt::Key_Escape);  // ignored while installing
  ASSERT_TRUE(wait_for([&] { return d->_install_btn->text() == "Retry"; }, 3000));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(launched, QStringList{"/nowhere/Vorlix_Update_000000000000.deb"});
  }
  EXPECT_TRUE(d->_status->text().startsWith("Couldn't open the update package. Open it manually from "));
  EXPECT_TRUE(d->_status->text().contains(QString::fromStdString(vorlix::auto_updater::updates_dir().string())));
}

// The hand-over's own reason (no program takes the package) is what the failed state shows,
// and nothing ends the program.
TEST(UpdateDialogFlow, NoProgramForThePackageShowsWhatToDoAndKeepsTheProgram) {
  QWidget main_window;
  // Owned by main_window, which deletes it at the end of the test.
  auto* d = new UpdateDialog(manifest(), &main_window);
  d->hand_over.close_main_window = [] { ADD_FAILURE() << "closed without a program for the package"; };
  d->hand_over.quit_application = [] { ADD_FAILURE() << "quit without a program for the package"; };
  d->hand_over.end_process = [] { ADD_FAILURE() << "ended without a program for the package"; };
  // Not started, but with a reason of its own, which must be shown word for word in place of the
  // general text.
  d->launch = [](const fs::path&) {
    return vorlix::auto_updater::PackageHandOff{.started = false, .program = {}, .failure = "No program on this system installs .deb packages. Install it."};
  };
  // Puts the dialog in the state of a running download, so that _on_finished can be called
  // directly without a downloader.
  d->_downloading = true;
  d->_on_finished("/x/Vorlix_Update_1.deb");
  ASSERT_TRUE(wait_for([&] { return d->_install_btn->text() == "Retry"; }, 3000));
  EXPECT_EQ(d->_status->text(), "No program on this system installs .deb packages. Install it.");
  EXPECT_TRUE(d->_later_btn->isEnabled());
  EXPECT_FALSE(d->_downloading);
  // Leaves time for a hook scheduled by mistake to fire, as each of them would fail the test.
  QTest::qWait(100);
}

TEST(UpdateDialogFlow, HandOverClosesQuitsAndEndsThroughTheHooks) {
  QWidget main_window;
  auto* d = new UpdateDialog(manifest(), &main_window);
  std::vector<std::string> steps;
  std::atomic<bool> ended{false};
  d->hand_over.close_main_window = [&] { steps.push_back("close"); };
  d->hand_over.quit_application = [&] { steps.push_back("quit"); };
  // Sets a flag and does not end anything, so the test process lives on to check it.
  d->hand_over.end_process = [&] { ended = true; };
  // The forced end comes this long after the request to quit. It is cut to 50 ms to keep the test
  // short.
  d->hand_over.end_after_ms = 50;
  d->launch = [](const fs::path&) { return vorlix::auto_updater::PackageHandOff{.started = true, .program = {}, .failure = {}}; };
  d->_launch("/x/Vorlix_Update_1.deb");
  ASSERT_TRUE(wait_for([&] { return steps.size() == 2; }, 3000));
  // The order matters: the main window is closed before the application is asked to quit.
  EXPECT_EQ(steps, (std::vector<std::string>{"close", "quit"}));
  EXPECT_TRUE(wait_for([&] { return ended.load(); }, 2000));
  // Without a parent no window is closed; the application is still asked to quit.
  auto bare = dialog(manifest());
  steps.clear();
  bare->hand_over.close_main_window = [&] { steps.push_back("close"); };
  bare->hand_over.quit_application = [&] { steps.push_back("quit"); };
  // Replaces the helper's failing hook, since a successful hand-over goes on to end the process
  // here too.
  bare->hand_over.end_process = [] {};
  bare->launch = [](const fs::path&) { return vorlix::auto_updater::PackageHandOff{.started = true, .program = {}, .failure = {}}; };
  bare->_launch("/x/Vorlix_Update_1.deb");
  ASSERT_TRUE(wait_for([&] { return !steps.empty(); }, 3000));
  EXPECT_EQ(steps, std::vector<std::string>{"quit"});
}

TEST(UpdateDialogFlow, DeletedMidDownloadStopsTheWorkerQuietly) {
  FakeDownload fake;
  fake.s->progress = {{1, 2}};
  // The download ends with a file, so the worker brings a late success and not just a failure to a
  // dialog that is gone.
  fake.s->result = fs::path("/x/late.deb");
  auto* d = new UpdateDialog(manifest());
  d->download = fake.fn();
  d->show();
  d->_install_btn->click();
  // The worker is now inside the downloader and held there, so the deletion below really falls in
  // the middle of a download.
  ASSERT_TRUE(wait_for([&] { return fake.s->calls.load() == 1; }));
  delete d;
  fake.s->go.set();
  // Deleting the dialog must set the cancel event, and the event must still be readable
  // afterwards, because the worker looks at it only once it is let go.
  ASSERT_TRUE(wait_for([&] { return fake.s->saw_cancel.load(); }));
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UpdateDialogFlow, RealDownloadFromTheLocalHttpsServer) {
  vorlix::testing::TrustTestCertificate trust;
  // The ar signature with which a .deb file begins, followed by filler, 200,008 bytes in all.
  const QByteArray package = QByteArray("!<arch>\n") + QByteArray(200000, 'd');
  vorlix::testing::TestHttpServer server(true, vorlix::testing::TestHttpServer::always(vorlix::testing::ok_reply(package)));
  json info = manifest();
  info["download_url"] = server.url("/Vorlix_1.3.0.deb").toStdString();
  // The hash is given in upper case, so the comparison has to ignore case for the download to
  // pass.
  info["sha256"] = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toUpper().toStdString();
  auto d = dialog(info);
  fs::path launched;
  std::atomic<bool> handed{false};
  d->launch = [&](const fs::path& p) {
    // The path is written before the flag is set. Once the test has seen the flag, it can read the
    // path without a lock.
    launched = p;
    handed = true;
    return vorlix::auto_updater::PackageHandOff{};  // keeps the test process alive and ends in the failed state
  };
  d->_install_btn->click();
  ASSERT_TRUE(wait_for([&] { return d->_install_btn->text() == "Installing..."; }, 10000));
  ASSERT_TRUE(wait_for([&] { return handed.load(); }, 3000));
  // The package must land in the updates folder, the same one that the failure text names.
  EXPECT_EQ(launched.parent_path(), vorlix::auto_updater::updates_dir());
  EXPECT_TRUE(launched.string().ends_with(".deb"));
  EXPECT_EQ(fs::file_size(launched), std::uintmax_t(package.size()));
}

TEST(NoUpdateDialogView, MessageTitleAndOneOkButton) {
  // This notice only shows the version it is given and makes no check of its own, so no server or
  // fake is needed.
  ud::NoUpdateDialog d("1.2.1");
  EXPECT_EQ(d.windowTitle(), "No Updates Found");
  EXPECT_TRUE(label_texts(&d).join("\n").contains("Vorlix v1.2.1 is the latest version."));
  ASSERT_EQ(d.buttons.size(), 1u);
  EXPECT_EQ(d.buttons[0]->text(), "OK");
  d.show();
  d.buttons[0]->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
}
