// The upload dialog and its drop zone on the offscreen platform: drags and drops built from
// URL lists, the zone's three looks by pixel probes, and the dialog's picks, target line,
// imports, end and refresh, with real files in the private data folder.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "app/main_script.h"
#include "kit/support/drop_down_host.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "kit/upload_drop_down.h"
#include "main_window/home/drop_zone.h"
#include "main_window/home/upload_dialog.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using drop_down_test::click_row;
using drop_down_test::open_list;
namespace fs = std::filesystem;

namespace {

QMimeData* mime_of(const QStringList& urls) {
  auto* m = new QMimeData;
  QList<QUrl> list;
  for (const QString& u : urls) list << (u.contains(QStringLiteral("://")) ? QUrl(u) : QUrl::fromLocalFile(u));
  m->setUrls(list);
  return m;
}

// Sends a drag entering the zone; true when the zone accepted it.
bool drag_enter(DropZone* zone, QMimeData* m) {
  QDragEnterEvent e(QPoint(20, 20), Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
  e.ignore();
  QApplication::sendEvent(zone, &e);
  return e.isAccepted();
}

void drop_on(DropZone* zone, QMimeData* m) {
  QDropEvent e(QPointF(20, 20), Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &e);
}

struct Zone {
  Zone() {
    zone.resize(412, 160);
    zone.on_drop = [this](const QString& p) {
      dropped << p;
      idle_at_drop = !zone._active;
    };
  }
  DropZone zone;
  QStringList dropped;
  bool idle_at_drop = false;
};

TEST(DropZone, OnlyLocalFilesWithTheFiveEndingsAreTaken) {
  struct Case {
    const char* what;
    QStringList urls;
    QString passed;  // empty: refused
  };
  const Case cases[] = {
      {"upper-case WAV keeps its case", {"/tmp/a/Clip.WAV"}, "/tmp/a/Clip.WAV"},
      {"a text file", {"/tmp/notes.txt"}, ""},
      {"a text file and an MP3", {"/tmp/notes.txt", "/tmp/b.mp3"}, "/tmp/b.mp3"},
      {"two audio files: the first", {"/tmp/one.ogg", "/tmp/two.flac"}, "/tmp/one.ogg"},
      {"AAC", {"/tmp/x.aac"}, ""},
      {"WMA", {"/tmp/x.wma"}, ""},
      {"a further ending", {"/tmp/Clip.wav.txt"}, ""},
      {"a web address", {"https://example.com/song.mp3"}, ""},
      {"a folder passes by its name", {"/tmp/x.wav"}, "/tmp/x.wav"},
      {"M4A in mixed case", {"/tmp/Voice.M4a"}, "/tmp/Voice.M4a"},
      {"no URLs at all", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zone z;
    std::unique_ptr<QMimeData> m(mime_of(c.urls));
    EXPECT_EQ(drag_enter(&z.zone, m.get()), !c.passed.isEmpty());
    EXPECT_EQ(z.zone._active, !c.passed.isEmpty());  // lit only when taken
    drop_on(&z.zone, m.get());
    EXPECT_FALSE(z.zone._active);
    EXPECT_EQ(z.dropped, c.passed.isEmpty() ? QStringList() : QStringList{c.passed});
    if (!c.passed.isEmpty()) {
      EXPECT_TRUE(z.idle_at_drop);
    }
  }
  // A drop without any data, and a drag that leaves, only bring back the idle look.
  Zone z;
  QMimeData empty;
  drop_on(&z.zone, &empty);
  std::unique_ptr<QMimeData> m(mime_of({"/tmp/a.wav"}));
  drag_enter(&z.zone, m.get());
  QDragLeaveEvent leave;
  QApplication::sendEvent(&z.zone, &leave);
  EXPECT_FALSE(z.zone._active);
  EXPECT_TRUE(z.dropped.isEmpty());
}

// --- Looks ---

QImage render(DropZone& zone) {
  QImage img(zone.size(), QImage::Format_ARGB32);
  img.fill(Qt::black);
  zone.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The brightest pixel of the dashed top edge (row 1, away from the corners).
QColor border_peak(const QImage& img) {
  QColor best(0, 0, 0);
  for (int x = 20; x < img.width() - 20; ++x) {
    const QColor c = img.pixelColor(x, 1);
    if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
  }
  return best;
}

// Pixels of the first line's box that are green text and that are light text.
std::pair<int, int> first_line_pixels(const QImage& img) {
  int green = 0, light = 0;
  for (int y = 80; y < 102; ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.green() > 150 && c.red() < 110) ++green;
      if (c.red() > 150 && c.green() > 150 && c.blue() > 150) ++light;
    }
  return {green, light};
}

TEST(DropZone, ThreeLooks) {
  Zone z;
  const QImage idle = render(z.zone);
  z.zone._hover = true;
  const QImage hover = render(z.zone);
  z.zone._active = true;  // the drag-over look wins over hover
  const QImage over = render(z.zone);

  // The border: white at alpha 40, green at 110, green at 230 (on black, with the stroke's
  // coverage of the pixel row).
  const QColor bi = border_peak(idle), bh = border_peak(hover), bo = border_peak(over);
  EXPECT_NEAR(bi.red(), bi.green(), 3);
  EXPECT_NEAR(bi.blue(), bi.green(), 3);
  EXPECT_GT(bi.green(), 15);
  EXPECT_LT(bi.green(), 45);
  EXPECT_LT(bh.red(), bh.green() / 2);
  EXPECT_GT(bh.green(), 55);
  EXPECT_LT(bh.green(), 115);
  EXPECT_LT(bo.red(), bo.green() / 3);
  EXPECT_GT(bo.green(), 1.7 * bh.green());

  // The disc beside the arrow: fainter when idle.
  const int cx = z.zone.width() / 2;
  EXPECT_LT(idle.pixelColor(cx - 15, 45).green() + 10, hover.pixelColor(cx - 15, 45).green());
  // The first line: light text idle and on hover, green "Release to upload" over a drag.
  EXPECT_EQ(first_line_pixels(idle).first, 0);
  EXPECT_GT(first_line_pixels(idle).second, 20);
  EXPECT_GT(first_line_pixels(hover).second, 20);
  EXPECT_GT(first_line_pixels(over).first, 20);
  EXPECT_EQ(first_line_pixels(over).second, 0);
  // The drag-over fill lets what is behind show through with a faint green.
  const QColor fill = over.pixelColor(8, z.zone.height() / 2);
  EXPECT_EQ(fill, QColor(4, 16, 1));  // (57, 255, 20) at alpha 16 over black
  EXPECT_NEAR(idle.pixelColor(8, 3).red(), 14, 2);

  // Narrower than the chip row: painted, chips cut off at both sides.
  z.zone.resize(120, 160);
  const QImage narrow = render(z.zone);
  EXPECT_GT(narrow.pixelColor(0, 160 - 22).green(), 0);
  EXPECT_GT(narrow.pixelColor(119, 160 - 22).green(), 0);
}

// --- The dialog ---

void write_wav(const fs::path& p, int rate = 22050, int channels = 2) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  std::vector<float> buf(static_cast<std::size_t>(rate * channels / 10), 0.25f);
  sf_writef_float(f, buf.data(), rate / 10);
  sf_close(f);
}

class UploadDialog : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
    fs::create_directories(data / "src");
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    w->current_profile = 9;
    w->show();
  }
  void TearDown() override {
    for (QDialog* d : std::vector<QDialog*>(detail::OPEN_POPUPS())) d->reject();
    detail::OPEN_POPUPS().clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  UploadCustomAudioDialog* open() {
    MainWindowTestAccess::_show_upload_custom_audio_dialog(*w);
    return MainWindowTestAccess::_upload_dialog(*w).data();
  }
  static QStringList entries(UploadDropDown* d) {
    QStringList out;
    for (int i = 0; i < d->count(); ++i) out << d->itemText(i);
    return out;
  }
  fs::path data;
  std::unique_ptr<MainWindow> w;
};

TEST_F(UploadDialog, AFreshDialogPicksTheActiveProfileAndSlotZero) {
  UploadCustomAudioDialog* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->windowTitle(), "Custom Audio");
  const QStringList profiles = entries(d->profile_combo);
  ASSERT_EQ(profiles.size(), 9);
  EXPECT_EQ(profiles.filter(" (Current)").size(), 1);
  EXPECT_EQ(profiles[8], "Profile 9 (Current)");
  EXPECT_EQ(profiles[0], "Profile 1");
  EXPECT_EQ(d->profile_combo->currentIndex(), 8);
  EXPECT_EQ(entries(d->slot_combo).front(), "Slot 0");
  EXPECT_EQ(entries(d->slot_combo).back(), "Slot 9");
  EXPECT_EQ(d->slot_combo->currentIndex(), 0);
  EXPECT_EQ(d->target_lbl->text(),
            "<span style='color:#7a7a7a;'>Saving to&nbsp;&nbsp;</span><span style='color:#39FF14; "
            "font-weight:bold;'>Profile 9&nbsp;&nbsp;·&nbsp;&nbsp;Slot 0</span>");
  EXPECT_FALSE(d->close_btn->autoDefault());
  EXPECT_FALSE(d->browse_btn->autoDefault());
  ASSERT_NE(d->_upload_blur.data(), nullptr);
  EXPECT_EQ(d->_upload_blur->parentWidget(), w.get());
  EXPECT_TRUE(d->_upload_blur->isVisible());
  EXPECT_TRUE(std::find(w->open_dialogs.begin(), w->open_dialogs.end(), d) == w->open_dialogs.end());

  // A second opening raises the same dialog with its picks.
  d->slot_combo->setCurrentIndex(4);
  EXPECT_EQ(open(), d);
  EXPECT_EQ(d->slot_combo->currentIndex(), 4);
  EXPECT_TRUE(MainWindowTestAccess::_is_dialog_open(QStringLiteral("Custom Audio")));
  EXPECT_FALSE(MainWindowTestAccess::_is_dialog_open(QStringLiteral("custom audio")));
}

TEST_F(UploadDialog, PicksMoveTheTargetLineAndAProfileSwitchMovesTheMark) {
  UploadCustomAudioDialog* d = open();
  d->slot_combo->_show_popup();
  click_row(open_list(), 7);
  EXPECT_TRUE(d->target_lbl->text().contains("Profile 9&nbsp;&nbsp;·&nbsp;&nbsp;Slot 7"));
  d->profile_combo->_show_popup();
  click_row(open_list(), 2);
  EXPECT_TRUE(d->target_lbl->text().contains("Profile 3&nbsp;&nbsp;·&nbsp;&nbsp;Slot 7"));
  const QString before = d->target_lbl->text();
  d->profile_combo->_show_popup();
  d->profile_combo->_close_popup();  // left without a pick
  EXPECT_EQ(d->target_lbl->text(), before);

  // The profile switch finds the dialog by its title and calls its refresh by name.
  w->current_profile = 5;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowTitle() == "Custom Audio") QMetaObject::invokeMethod(top, "update_profile_combo");
  EXPECT_EQ(entries(d->profile_combo).filter(" (Current)"), QStringList{"Profile 5 (Current)"});
  EXPECT_EQ(d->profile_combo->currentIndex(), 4);
  EXPECT_EQ(d->slot_combo->currentIndex(), 7);
  EXPECT_TRUE(d->target_lbl->text().contains("Profile 5&nbsp;&nbsp;·&nbsp;&nbsp;Slot 7"));

  // Ending it while a list is open closes the list, takes the backdrop and deletes it.
  QPointer<QWidget> blur = d->_upload_blur;
  QPointer<UploadCustomAudioDialog> alive(d);
  d->slot_combo->_show_popup();
  ASSERT_NE(open_list(), nullptr);
  d->close_btn->click();
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_TRUE(!blur || !blur->isVisible());
  EXPECT_FALSE(MainWindowTestAccess::_is_dialog_open(QStringLiteral("Custom Audio")));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(MainWindowTestAccess::_upload_dialog(*w).isNull());
  // The next opening starts afresh.
  UploadCustomAudioDialog* again = open();
  EXPECT_EQ(again->profile_combo->currentIndex(), 4);
  EXPECT_EQ(again->slot_combo->currentIndex(), 0);
}

TEST_F(UploadDialog, ADropImportsIntoTheNamedTargetAndASuccessEndsTheDialog) {
  const fs::path bad = data / "src" / "bad.wav";
  std::ofstream(bad) << "not audio";
  const fs::path good = data / "src" / "Good.WAV";
  write_wav(good);
  UploadCustomAudioDialog* d = open();
  QPointer<UploadCustomAudioDialog> alive(d);
  d->profile_combo->setCurrentIndex(3);
  d->slot_combo->setCurrentIndex(6);

  std::unique_ptr<QMimeData> m(mime_of({QString::fromStdString(bad.string())}));
  drag_enter(d->drop_zone, m.get());
  drop_on(d->drop_zone, m.get());
  QTest::qWait(20);
  ASSERT_FALSE(detail::OPEN_POPUPS().empty());
  EXPECT_EQ(detail::OPEN_POPUPS().back()->windowTitle(), "Upload Failed");
  EXPECT_TRUE(d->isVisible());  // a failure keeps the dialog and its picks
  EXPECT_EQ(d->profile_combo->currentIndex(), 3);
  EXPECT_EQ(d->slot_combo->currentIndex(), 6);

  TearDown();  // the failure's notice
  QPointer<QWidget> blur = d->_upload_blur;
  m.reset(mime_of({QString::fromStdString(good.string())}));
  drag_enter(d->drop_zone, m.get());
  drop_on(d->drop_zone, m.get());
  QTest::qWait(20);
  const fs::path slot = data / "profiles" / "profile_4_data" / "slot6.wav";

  EXPECT_TRUE(fs::exists(slot));
  EXPECT_EQ(detail::OPEN_POPUPS().back()->windowTitle(), "Upload Complete");
  EXPECT_TRUE(!blur || !blur->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(UploadDialog, ClosingTheMainWindowEndsTheDialogAndTheNextOpeningBuildsAnew) {
  UploadCustomAudioDialog* d = open();
  QPointer<UploadCustomAudioDialog> alive(d);
  QPointer<QWidget> blur = d->_upload_blur;
  d->profile_combo->_show_popup();
  ASSERT_NE(open_list(), nullptr);
  w->close();
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_TRUE(!blur || !blur->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  w->show();
  UploadCustomAudioDialog* again = open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isVisible());
}

TEST_F(UploadDialog, ALeftDragStartingOnTheZoneMovesTheDialog) {
  UploadCustomAudioDialog* d = open();
  DropZone* zone = d->drop_zone;
  const QPoint start = d->pos();
  const QPointF at(60, 60);
  vorlix::testing::send_mouse(zone, QEvent::MouseButtonPress, Qt::LeftButton, at);
  QMouseEvent move(QEvent::MouseMove, at + QPointF(30, 25), zone->mapToGlobal(at + QPointF(30, 25)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &move);
  vorlix::testing::send_mouse(zone, QEvent::MouseButtonRelease, Qt::LeftButton, at + QPointF(30, 25));
  EXPECT_EQ(d->pos(), start + QPoint(30, 25));
  EXPECT_TRUE(d->isVisible());  // a press opens and imports nothing
  EXPECT_TRUE(detail::OPEN_POPUPS().empty());
}

}  // namespace
