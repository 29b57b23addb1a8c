// The setup guide video on the offscreen platform: its addresses, opening one, the card's
// size, gestures, keys, easing and look, the first-run screen with its check and copy row,
// and the flag file. No address ever reaches a browser: a recorder registered for the web
// schemes takes every open request, and without it the offscreen desktop refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include "app/resources.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "kit/support/modal.h"
#include "dialogs/support/given_addresses.h"
#include "dialogs/support/url_opener.h"

using namespace vorlix::setup_video_card;
using vorlix::testing::answer_next_modal;
using vorlix::testing::send_mouse;
using vorlix::testing::UrlOpener;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own for the flag file, a recorder that takes the open requests,
// and one log. Requests and the card's signal go into the same list, so a test can check their
// order as well as their number.
class SetupVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
    // pointer to the literal.
    char tmpl[] = "/tmp/vorlix_setup_video_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    opener = std::make_unique<UrlOpener>(&log);
  }
  // The resources folder and the dialog factory hold for the whole program; put back here, they do
  // not reach the next test even when this one stopped early.
  void TearDown() override {
    opener.reset();
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
    detail::set_dialog_factory_for_testing(nullptr);
    // With an error code the removal does not throw, so a folder that cannot be cleared does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Records the card's `clicked` into the same log as the open requests.
  void watch(VideoCard& card) {
    // Makes one click two entries, "open ..." and "clicked true", which is why tests that call
    // this count in twos.
    QObject::connect(&card, &VideoCard::clicked, [this](bool ok) {
      log.append(QStringLiteral("clicked ") + (ok ? "true" : "false"));
    });
  }

  // A build that names the video (one without it is tested on its own).
  vorlix::testing::GivenAddresses given;
  // Has to stay below `given`: members are set up in the order they are declared, and the address
  // can be read only once the test addresses are in place.
  const QString kUrl = SETUP_VIDEO_URL();
  const QString kOpened = QStringLiteral("open ") + kUrl;

  fs::path root;
  // Declared before the recorder, which holds a pointer to it, so the log is also destroyed after
  // it.
  QStringList log;
  std::unique_ptr<UrlOpener> opener;
};

// Sends the event straight to the widget; the real pointer stays where it is. The call returns
// once the widget has handled it, so its state can be checked on the next line.
void enter(QWidget* w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// Counts the skip checks that are shown, and lets each go on at once, so that a check that
// should not have come cannot hold the test up.
struct ChecksShown : QObject {
  // A filter on the application sees the events of every widget, including dialogs that the code
  // under test creates itself. It has to come off again before this object ends.
  ChecksShown() { qApp->installEventFilter(this); }
  ~ChecksShown() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<SkipGuideDialog*>(o)) {
      ++n;
      // Queued because the dialog is still being shown at this point; the accept then arrives once
      // its event loop runs and can end it.
      QMetaObject::invokeMethod(o, "accept", Qt::QueuedConnection);
    }
    // False lets the event go on to the dialog, which would otherwise not see its own Show event.
    return false;
  }
  int n = 0;
};

QPointF centre(QWidget* w) { return QPointF(w->width() / 2.0, w->height() / 2.0); }

// A file that is missing or cannot be read gives an empty text, so comparing with "shown" fails in
// that case too.
QString file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Finds a button by its exact text and gives null when there is none, which some tests check
// before they use it.
QPushButton* button(QWidget* d, const QString& text) {
  for (auto* b : d->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

// --- Addresses and opening ---

TEST_F(SetupVideoTest, ThreeAddressesShareTheVideoWithTheirStartSeconds) {
  // The three addresses are one common front part with a different number at the end, so a build
  // has to name the video just once.
  const QString video = given.addresses.setup_video;
  EXPECT_EQ(kUrl, video + "154");
  EXPECT_EQ(WASAPI_VIDEO_URL(), video + "287");
  EXPECT_EQ(AB_VIDEO_URL(), video + "368");
  EXPECT_STREQ(THUMB_FILE, "images/setup_video_thumb.jpg");
  EXPECT_STREQ(MARKER, ".setup_video_shown");

  EXPECT_TRUE(open_setup_video());
  // Building a card opens nothing: the log still holds the single request from the call above,
  // which used the same default address.
  VideoCard card;
  EXPECT_EQ(card.url, kUrl);
  EXPECT_EQ(log, QStringList{kOpened});
}

TEST_F(SetupVideoTest, OnlyWebAddressesAreHandedToTheDesktop) {
  // With the recorder also taking file addresses, one that slipped through would show in the log.
  // Without it an empty log would prove little.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), opener.get(), "open");
  const struct {
    QString url;
    bool handed_over;
  } cases[] = {{AB_VIDEO_URL(), true},
               {QStringLiteral("http://example.com/v?t=1"), true},
               {QStringLiteral("file:///etc/passwd"), false},
               {QStringLiteral("javascript:alert(1)"), false},
               {QStringLiteral("https://"), false},
               {QString(), false}};
  for (const auto& c : cases) {
    log.clear();
    ::testing::internal::CaptureStdout();
    const bool ok = open_setup_video(c.url);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.handed_over) << c.url.toStdString();
    EXPECT_EQ(log.size(), c.handed_over ? 1 : 0) << c.url.toStdString();
    if (!c.handed_over) {
      // rfind with position 0 tests the start of the text and nothing further on.
      EXPECT_EQ(out.rfind("[SETUP VIDEO] Could not open link: ", 0), 0u) << out;
    }
  }
  // TearDown destroys the recorder, so the handler registered by hand above has to go before it.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The address itself is a good one; the false comes from the desktop and has to reach the caller,
// since the screen decides by it what to show.
TEST_F(SetupVideoTest, ADesktopThatRefusesGivesFalse) {
  UrlOpener::unregister();
  EXPECT_FALSE(open_setup_video());
  EXPECT_TRUE(log.isEmpty());
}

// --- The card ---

TEST_F(SetupVideoTest, CardHeightIsNineSixteenthsRoundedHalfToEven) {
  // 440 * 9 / 16 = 247.5 goes to 248 and 120 gives 67.5, so 68; rounding up would do the same. 136
  // tells the two apart: 76.5 goes down to the even 76.
  const struct {
    int w, h;
  } cases[] = {{440, 248}, {128, 72}, {120, 68}, {136, 76}, {16, 9}};
  for (const auto& c : cases) {
    VideoCard card(c.w, nullptr, WASAPI_VIDEO_URL());
    EXPECT_EQ(card._h, c.h) << c.w;
    EXPECT_EQ(card.minimumSize(), QSize(c.w, c.h)) << c.w;
    EXPECT_EQ(card.maximumSize(), QSize(c.w, c.h)) << c.w;
    EXPECT_EQ(card.url, WASAPI_VIDEO_URL());
    // Needed for the keys: the card must be able to take the focus by Tab as well as by a click.
    EXPECT_EQ(card.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(card._timer->isActive());
  }
}

// The press just arms the card; the address is opened on the release, and the signal follows with
// the result.
TEST_F(SetupVideoTest, PressAndReleaseInsideOpensOnceThenEmits) {
  VideoCard card;
  watch(card);
  send_mouse(&card, QEvent::MouseButtonPress, Qt::LeftButton, centre(&card));
  EXPECT_TRUE(card._down);
  EXPECT_TRUE(log.isEmpty());
  send_mouse(&card, QEvent::MouseButtonRelease, Qt::LeftButton, centre(&card));
  EXPECT_FALSE(card._down);
  EXPECT_EQ(log, (QStringList{kOpened, QStringLiteral("clicked true")}));

  // The card keeps nothing: the next click opens again.
  vorlix::testing::click(&card, Qt::LeftButton, centre(&card));
  EXPECT_EQ(log.size(), 4);
}

// Nothing clears the log between these gestures, so the one check at the end covers them all.
TEST_F(SetupVideoTest, GesturesThatDoNotActivate) {
  VideoCard card;
  watch(card);
  // Released outside.
  send_mouse(&card, QEvent::MouseButtonPress, Qt::LeftButton, centre(&card));
  // Five pixels past the right edge. The release disarms the card even though it does not open
  // anything.
  send_mouse(&card, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(card.width() + 5, 10));
  EXPECT_FALSE(card._down);
  // Left and came back before the release.
  send_mouse(&card, QEvent::MouseButtonPress, Qt::LeftButton, centre(&card));
  leave(&card);
  EXPECT_FALSE(card._down);
  // Coming back must not arm the card again: leaving has cleared the press, so the release that
  // follows counts as one without a press.
  enter(&card);
  send_mouse(&card, QEvent::MouseButtonRelease, Qt::LeftButton, centre(&card));
  // Other buttons.
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    vorlix::testing::click(&card, b, centre(&card));
    EXPECT_FALSE(card._down);
  }
  // A release without a press.
  send_mouse(&card, QEvent::MouseButtonRelease, Qt::LeftButton, centre(&card));
  EXPECT_TRUE(log.isEmpty());
}

// A key that activates gives two log entries, the request and the signal, just as a click does.
TEST_F(SetupVideoTest, ReturnEnterAndSpaceActivateOtherKeysDoNot) {
  VideoCard card;
  watch(card);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool activates;
  } cases[] = {{Qt::Key_Return, Qt::NoModifier, true}, {Qt::Key_Enter, Qt::KeypadModifier, true},
               {Qt::Key_Space, Qt::NoModifier, true},   {Qt::Key_Escape, Qt::NoModifier, false},
               {Qt::Key_A, Qt::NoModifier, false},      {Qt::Key_Tab, Qt::NoModifier, false}};
  for (const auto& c : cases) {
    log.clear();
    QTest::keyPress(&card, c.key, c.mods);
    EXPECT_EQ(log.size(), c.activates ? 2 : 0) << c.key;
  }
  // A held key opens once, not once per repeat.
  log.clear();
  // The last argument marks the event as a repeat, as the system sends while a key is held down.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(&card, &repeat);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SetupVideoTest, HoverEasesToItsTargetAndTheTimerStops) {
  VideoCard card;
  EXPECT_EQ(card._timer->interval(), 16);
  // The second round starts from the level 1.0 that the first one left, so the way back is
  // measured over the full range.
  for (const auto& [move, target] : {std::pair{&enter, 1.0}, std::pair{&leave, 0.0}}) {
    move(&card);
    EXPECT_EQ(card._target, target);
    ASSERT_TRUE(card._timer->isActive());
    int steps = 0;
    // The steps are called by hand, as no event loop runs here to fire the timer. The limit of 100
    // ends the loop if the level never arrives.
    while (card._timer->isActive() && steps < 100) {
      card._ease();
      ++steps;
    }
    EXPECT_FALSE(card._timer->isActive());
    // Compared exactly: the easing has to land on its target and not just come near it, or the
    // timer would have no clear point to stop at.
    EXPECT_EQ(card._hover, target);
    // Between 6 and 19 steps of 16 ms, so roughly 0.1 to 0.3 seconds for the whole change.
    EXPECT_GT(steps, 5);
    EXPECT_LT(steps, 20);
  }
}

TEST_F(SetupVideoTest, PlayBadgeVeilAndColoursFollowTheHoverLevel) {
  // The badge is 0.17 of the card's width and 0.7 as high as it is wide: 440 gives 74.8 x 52.36.
  // Full hover makes it a tenth larger, 82.28, and pressing then brings it back to 74.8 * 1.05 =
  // 78.54.
  const struct {
    double w, hover;
    bool down;
    double bw, bh;
  } badges[] = {{440, 0, false, 74.8, 52.36},
                {440, 1, false, 82.28, 57.596},
                {440, 1, true, 78.54, 54.978},
                {128, 0, false, 21.76, 15.232}};
  for (const auto& b : badges) {
    // Rounds halves to even in the default mode, so the height used here is the one the card takes
    // for that width: 248 for 440.
    const double h = std::nearbyint(b.w * 9 / 16);
    const auto look = detail::card_look(b.w, h, b.hover, b.down, false);
    EXPECT_NEAR(look.badge.width(), b.bw, 1e-9);
    EXPECT_NEAR(look.badge.height(), b.bh, 1e-9);
    EXPECT_NEAR(look.badge.center().x(), b.w / 2, 1e-9);
    // The badge sits a little above the middle: at height 248 its centre is at 124 - 7.44 =
    // 116.56.
    EXPECT_NEAR(look.badge.center().y(), h / 2 - 0.03 * h, 1e-9);
  }
  EXPECT_EQ(detail::card_look(440, 248, 0, false, false).veil_alpha, 95);
  EXPECT_EQ(detail::card_look(440, 248, 1, false, false).veil_alpha, 50);
  EXPECT_DOUBLE_EQ(detail::card_look(440, 248, 1, false, false).zoom, 1.045);
  EXPECT_EQ(detail::card_look(440, 248, 0.5, false, false).badge_color, QColor("#e60000"));
  // The brighter red starts just above one half; at exactly 0.5 the darker one still holds.
  EXPECT_EQ(detail::card_look(440, 248, 0.51, false, false).badge_color, QColor("#ff1a1a"));

  // Focus wins over hover: with it the border is the same strong green at level 0 and at 0.5.
  // Without it a trace of hover, 0.01, still leaves the border faint and thin.
  const struct {
    double hover;
    bool focused;
    QColor color;
    double width;
  } borders[] = {{0, true, QColor(57, 255, 20, 240), 1.5},
                 {0, false, QColor(255, 255, 255, 38), 1.0},
                 {0.01, false, QColor(255, 255, 255, 38), 1.0},
                 {0.5, false, QColor(57, 255, 20, 165), 1.5},
                 {0.5, true, QColor(57, 255, 20, 240), 1.5}};
  for (const auto& b : borders) {
    const auto look = detail::card_look(440, 248, b.hover, false, b.focused);
    EXPECT_EQ(look.border_color, b.color) << b.hover << " " << b.focused;
    EXPECT_EQ(look.border_width, b.width);
  }
}

TEST_F(SetupVideoTest, ThumbnailOrGradientAndThePaintedBadge) {
  // The shipped picture loads.
  EXPECT_FALSE(VideoCard()._thumb.isNull());

  // Missing, unreadable and oversized pictures give none.
  const fs::path res = root / "res";
  fs::create_directories(res / "images");
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString::fromStdString(res.string()));
  // Built while the folder is empty and kept: it goes on without a picture after files are written
  // below, and is the card that gets painted at the end.
  VideoCard missing;
  EXPECT_TRUE(missing._thumb.isNull());
  // The unnamed stream closes at the end of this statement, so the next card reads a complete
  // file.
  std::ofstream(res / "images" / "setup_video_thumb.jpg") << "not a picture";
  EXPECT_TRUE(VideoCard()._thumb.isNull());
  // One pixel over the limit on a single side is enough to be refused, even at a height of 8; the
  // picture below has exactly the limit and loads.
  QImage wide(detail::MAX_THUMB_SIDE + 1, 8, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(QString::fromStdString((res / "images" / "setup_video_thumb.jpg").string()), "JPG"));
  EXPECT_TRUE(VideoCard()._thumb.isNull());
  QImage fits(detail::MAX_THUMB_SIDE, 8, QImage::Format_RGB32);
  fits.fill(Qt::red);
  ASSERT_TRUE(fits.save(QString::fromStdString((res / "images" / "setup_video_thumb.jpg").string()), "JPG"));
  EXPECT_FALSE(VideoCard()._thumb.isNull());

  // Without a picture: the dark green gradient under the veil, the red badge, the faint border.
  const QImage img = missing.grab().toImage();
  // Far from the badge, which at this size spans about 183 to 257 across and 90 to 143 down, so
  // this pixel shows the background under the veil.
  const QColor bg = img.pixelColor(40, 200);
  EXPECT_LT(bg.red(), 20);
  EXPECT_GT(bg.green(), bg.red());
  EXPECT_GT(bg.green(), bg.blue());
  const QRectF badge = detail::card_look(440, 248, 0, false, false).badge;
  // Six pixels in from the badge's left edge, at half its height, which is clear of both the rim
  // and the white triangle in the middle.
  const QColor red = img.pixelColor(QPointF(badge.left() + 6, badge.center().y()).toPoint());
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.green(), 30);
  const QColor tri = img.pixelColor(badge.center().toPoint());
  EXPECT_GT(tri.lightness(), 240);
  // The border lights green once hovered.
  const QColor faint = img.pixelColor(220, 0);
  // Set directly to skip the easing; the next grab paints the card anew with it. Comparing green
  // minus red measures the tint and not just a brighter border.
  missing._hover = 1.0;
  const QColor lit = missing.grab().toImage().pixelColor(220, 0);
  EXPECT_GT(lit.green() - lit.red(), faint.green() - faint.red() + 60);
}

// --- The first-run screen ---

TEST_F(SetupVideoTest, ScreenLayoutAndAnOpenedVideoThenContinueCloses) {
  // The count has to stay 0: once the video was opened, leaving the screen must not ask. An
  // unexpected check would be accepted at once and counted.
  ChecksShown checks;
  // Set up before exec(), which blocks until the dialog closes; everything in here runs while it
  // is open.
  answer_next_modal<SetupVideoDialog>([&](SetupVideoDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Vorlix Setup Guide");
    EXPECT_EQ(d->width(), 560);
    EXPECT_EQ(d->card->size(), QSize(440, 248));
    EXPECT_EQ(d->hint->text(), "Opens on YouTube");
    EXPECT_FALSE(d->link_row->isVisible());
    // The link is filled in from the start, although its row stays hidden unless opening fails.
    EXPECT_EQ(d->link_box->text(), kUrl);
    EXPECT_EQ(d->_x_btn, nullptr);
    QPushButton* go = button(d, QStringLiteral("Continue to Setup"));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->isDefault());
    EXPECT_FALSE(d->_watched);

    vorlix::testing::click(d->card, Qt::LeftButton, centre(d->card));
    EXPECT_TRUE(d->_watched);
    EXPECT_EQ(d->hint->text(), "Opened in your browser. Come back here and press Continue when you're ready.");
    EXPECT_EQ(d->hint->styleSheet(), "color: #39FF14; font-size: 12px;");
    EXPECT_FALSE(d->link_row->isVisible());
    EXPECT_TRUE(d->isVisible());
    go->click();
  });
  SetupVideoDialog d;
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(checks.n, 0);
  EXPECT_EQ(log, QStringList{kOpened});
}

TEST_F(SetupVideoTest, ARefusedOpenShowsTheLinkRowAndContinueAsksFirst) {
  // With the recorder gone the offscreen desktop turns the request down, which stands in for a
  // computer without a working browser.
  UrlOpener::unregister();
  bool checked = false;
  answer_next_modal<SetupVideoDialog>([&](SetupVideoDialog* d) {
    const int before = d->height();
    d->card->_activate();
    EXPECT_FALSE(d->_watched);
    EXPECT_EQ(d->hint->text(), "Couldn't open your browser. Copy this link and paste it into one yourself:");
    EXPECT_EQ(d->hint->styleSheet(), "color: #ffb800; font-size: 12px;");
    EXPECT_TRUE(d->link_row->isVisible());
    // The link is selected and has the focus, so the user can copy it with the keyboard right
    // away.
    EXPECT_EQ(d->link_box->selectedText(), kUrl);
    EXPECT_EQ(d->focusWidget(), d->link_box);
    EXPECT_GE(d->height(), before + 32) << "the dialog grows by the link row";
    // The dialog's height is fixed, so it has to be worked out again when the row appears; equal
    // limits show that it was fixed anew at the new size.
    EXPECT_EQ(d->height(), d->minimumHeight());
    EXPECT_EQ(d->height(), d->maximumHeight());

    // Has to be set up before "Continue to Setup" is clicked below: that click opens the check and
    // does not return until the check is closed.
    answer_next_modal<SkipGuideDialog>([&](SkipGuideDialog* s) {
      checked = true;
      EXPECT_EQ(s->windowTitle(), "Vorlix Setup Guide");
      EXPECT_EQ(s->width(), 500);
      EXPECT_EQ(s->accent_name, "amber");
      EXPECT_EQ(s->_x_btn, nullptr);
      QPushButton* watch = button(s, QStringLiteral("Watch the Guide"));
      ASSERT_NE(watch, nullptr);
      EXPECT_TRUE(watch->isDefault());
      QPushButton* skip = button(s, QStringLiteral("Continue Without It"));
      ASSERT_NE(skip, nullptr);
      EXPECT_GE(skip->minimumWidth(), 150);
      EXPECT_GE(watch->minimumWidth(), 140);
      skip->click();
    });
    button(d, QStringLiteral("Continue to Setup"))->click();
  });
  SetupVideoDialog d;
  // Skipping in the check accepts the screen too, so the start can go on although no video was
  // opened.
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SetupVideoTest, WatchTheGuideOpensAgainAndTheScreenStays) {
  UrlOpener::unregister();
  answer_next_modal<SetupVideoDialog>([&](SetupVideoDialog* d) {
    answer_next_modal<SkipGuideDialog>([&](SkipGuideDialog* s) {
      // The browser works this time.
      opener.reset();
      opener = std::make_unique<UrlOpener>(&log);
      button(s, QStringLiteral("Watch the Guide"))->click();
      EXPECT_TRUE(s->watch_clicked);
      // The result is the same 0 as for a dialog that was not accepted, so `watch_clicked` is what
      // sets this way out apart.
      EXPECT_EQ(s->result(), 0);
    });
    button(d, QStringLiteral("Continue to Setup"))->click();
    // The screen stays open after the check, now with the video counted as watched and one request
    // in the log.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->_watched);
    EXPECT_EQ(log, QStringList{kOpened});
    EXPECT_FALSE(d->link_row->isVisible());
    // Now it goes on without asking.
    button(d, QStringLiteral("Continue to Setup"))->click();
  });
  SetupVideoDialog d;
  EXPECT_EQ(d.exec(), QDialog::Accepted);
}

TEST_F(SetupVideoTest, NeitherDialogEndsByEscapeOrACloseRequest) {
  // Tries the keys, the direct call of reject() and a close request, whose false result means the
  // dialog turned it down.
  auto try_to_leave = [](QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::keyClick(d, Qt::Key_F4, Qt::AltModifier);
    d->reject();
    EXPECT_FALSE(d->close());
    EXPECT_TRUE(d->isVisible());
  };
  answer_next_modal<SetupVideoDialog>([&](SetupVideoDialog* d) {
    try_to_leave(d);
    answer_next_modal<SkipGuideDialog>([&](SkipGuideDialog* s) {
      try_to_leave(s);
      // Accepting is still possible; it ends the check and, through `_continue`, the screen.
      s->accept();
    });
    d->_continue();
  });
  SetupVideoDialog d;
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SetupVideoTest, CopyLinkPutsTheAddressOnTheClipboardAndSaysCopiedForAWhile) {
  SetupVideoDialog d;
  // Brings up the state after a failed open without asking the desktop. The dialog is not shown in
  // this test.
  d._on_watched(false);
  // Emptied first, so a link left over from an earlier copy cannot pass the check.
  QApplication::clipboard()->clear();
  d.copy_btn->click();
  EXPECT_EQ(QApplication::clipboard()->text(), kUrl);
  EXPECT_EQ(d.copy_btn->text(), "Copied");
  // The timer that puts the text back is a child of the button, so it goes with the button if the
  // dialog closes earlier.
  const auto timers = d.copy_btn->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0]->interval(), 1500);
  EXPECT_TRUE(timers[0]->isSingleShot());
  EXPECT_TRUE(timers[0]->isActive());

  // The first timer still has most of its 1.5 seconds to run, so there are two now, and the text
  // seen to return comes from the short one.
  d._copy_reset_ms = 20;
  d.copy_btn->click();
  EXPECT_EQ(d.copy_btn->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 2);
  QTRY_COMPARE(d.copy_btn->text(), QStringLiteral("Copy Link"));
  EXPECT_EQ(d.copy_btn->minimumWidth(), 90);
  EXPECT_EQ(d.copy_btn->height(), 32);
}

// --- The flag ---

TEST_F(SetupVideoTest, FlagIsWrittenAfterEitherWayOut) {
  // One way opens the video first, the other leaves through the check without watching; the flag
  // must not depend on which was taken.
  const std::function<void(SetupVideoDialog*)> ways[] = {
      [](SetupVideoDialog* d) {
        d->card->_activate();
        d->_continue();
      },
      [](SetupVideoDialog* d) {
        answer_next_modal<SkipGuideDialog>([](SkipGuideDialog* s) { s->accept(); });
        d->_continue();
      }};
  for (const auto& way : ways) {
    // Removed before each way, so the second cannot pass on the flag written by the first.
    fs::remove(root / MARKER);
    EXPECT_FALSE(check_setup_video_shown(root));
    answer_next_modal<SetupVideoDialog>(way);
    show_setup_video_dialog(root);
    EXPECT_TRUE(check_setup_video_shown(root));
    EXPECT_EQ(file_text(root / MARKER), "shown");
  }
}

// The error is caught and printed, and the flag is written all the same, so a screen that cannot
// be built does not come back at each start.
TEST_F(SetupVideoTest, AScreenThatFailsToBuildStillWritesTheFlag) {
  detail::set_dialog_factory_for_testing([](QWidget*) -> std::unique_ptr<SetupVideoDialog> {
    throw std::runtime_error("no room for the card");
  });
  ::testing::internal::CaptureStdout();
  show_setup_video_dialog(root);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[SETUP VIDEO] Skipped: no room for the card\n");
  EXPECT_EQ(file_text(root / MARKER), "shown");
}

TEST_F(SetupVideoTest, AnyEntryOfThatNameCountsAndAnUnwritableFolderIsSilent) {
  EXPECT_FALSE(check_setup_video_shown(root / "missing"));
  fs::create_directory(root / "dangling");
  // The link's target does not exist. A test that follows links would say there is nothing here,
  // so the check has to look at the entry itself.
  fs::create_symlink(root / "nowhere", root / "dangling" / MARKER);
  EXPECT_TRUE(check_setup_video_shown(root / "dangling"));
  fs::create_directory(root / MARKER);
  EXPECT_TRUE(check_setup_video_shown(root));
  ::testing::internal::CaptureStdout();
  // Three places that cannot take the flag: its name is held by a folder, the parent folder is
  // missing, and the parent is a plain file. All must pass without an exception or a printed word.
  mark_setup_video_shown(root);  // a folder stands there: nothing can be written, nothing said
  mark_setup_video_shown(root / "missing");
  std::ofstream(root / "file") << "x";
  mark_setup_video_shown(root / "file");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The folder in the way is left as it was, neither removed nor replaced.
  EXPECT_TRUE(fs::is_directory(root / MARKER));
  // The screen comes back at the next start.
  EXPECT_FALSE(check_setup_video_shown(root / "missing"));
  EXPECT_FALSE(check_setup_video_shown(root / "file"));
}

// --- In program start's first-run chain ---

TEST_F(SetupVideoTest, TheChainAsksTheFlagAndRunsTheScreenWithoutEndingTheStart) {
  vorlix::vorlix_gui_qt::FirstRunSteps steps;
  // Fills in both functions, which are empty until then; program start reaches the screen through
  // them.
  join_first_run_chain(steps);
  ASSERT_TRUE(steps.check_setup_video_shown);
  ASSERT_TRUE(steps.show_setup_video_dialog);
  EXPECT_FALSE(steps.check_setup_video_shown(root));
  answer_next_modal<SetupVideoDialog>([](SetupVideoDialog* d) {
    d->card->_activate();
    d->_continue();
  });
  // An empty result tells program start to carry on; the flag is already written when the call
  // returns.
  EXPECT_EQ(steps.show_setup_video_dialog(root), std::nullopt);
  EXPECT_TRUE(steps.check_setup_video_shown(root));
  EXPECT_EQ(log, QStringList{kOpened});
}

// A build that names no video never offers the screen: the chain counts it as shown, no
// address exists to open, and the routing sheets' footers get no video part.
TEST_F(SetupVideoTest, WithoutAVideoTheScreenAndTheFooterCardAreNotOffered) {
  // Takes the place of the fixture's addresses while it lives. `kUrl` was read earlier and keeps
  // its value, so the functions are asked anew here.
  vorlix::testing::NoAddresses none;
  EXPECT_TRUE(SETUP_VIDEO_URL().isEmpty());
  EXPECT_TRUE(AB_VIDEO_URL().isEmpty());
  vorlix::vorlix_gui_qt::FirstRunSteps steps;
  join_first_run_chain(steps);
  // The flag itself is not there, and the plain check says so. It is the function in the chain
  // that answers true when there is no video.
  EXPECT_FALSE(check_setup_video_shown(root));
  EXPECT_TRUE(steps.check_setup_video_shown(root));
  for (bool ab : {false, true}) {
    QWidget holder;
    auto* footer = new QHBoxLayout(&holder);
    EXPECT_FALSE(add_footer_video(footer, ab, 0));
    // A false result must also leave the layout untouched, with no empty space or leftover widget
    // in the footer.
    EXPECT_EQ(footer->count(), 0);
  }
  EXPECT_FALSE(open_setup_video());
  EXPECT_TRUE(log.isEmpty());
}
