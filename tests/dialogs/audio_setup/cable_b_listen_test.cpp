// The second cable's listening how-to and its guide animation: sizes per screen, the ways it
// closes with the backdrop, the guide's load retries and notice, the pulse and its rings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/resources.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "kit/title_block.h"
#include "app/support/test_scope.h"
#include "kit/support/modal.h"

namespace cbl = vorlix::cable_b_listen_dialog;
using cbl::detail::GlowVideoWidget;

namespace {

// Short enough that four failing tries pass quickly; the waits below are multiples of it, so
// changing it scales them too. Tests that want no check at all during their run pass 60000
// instead.
constexpr int kCheckMs = 40;  // the guide's check delay in these tests

// A 4 x 4 GIF of two frames (10 ms each) that loops for ever. The pixel codes stay 3 bits
// wide: a clear code before every two pixels keeps the code table from growing.
QByteArray tiny_loop_gif() {
  // Builds the file by hand so that the tests need no picture on disk. The parts must stay in this
  // order: header and colours, loop block, then for each frame its control block, its descriptor
  // and its packed pixels, and last the closing byte.
  std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0,
                                 0, 0, 0, 57, 255, 20, 255, 255, 255, 90, 90, 90};
  const char app[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
  // The length is given by hand: the literal holds 19 bytes followed by the terminating zero C++
  // adds, which must stay out of the file. Measuring it with strlen would stop at the first of its
  // own zero bytes.
  g.insert(g.end(), app, app + 19);
  for (int frame = 0; frame < 2; ++frame) {
    g.insert(g.end(), {0x21, 0xF9, 0x04, 0x04, 10, 0, 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2});
    std::uint32_t acc = 0;
    int bits = 0;
    std::vector<std::uint8_t> data;
    // Packs 3-bit codes with the lowest bits first and hands out a byte whenever eight bits are
    // ready. The first three codes of frame 0 are 4, 0 and 1: acc becomes 4 + (1 << 6) = 68 with 9
    // bits held, so byte 68 goes out and one bit stays for the next code.
    auto put = [&](int code) {
      acc |= std::uint32_t(code) << bits;
      for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) data.push_back(std::uint8_t(acc & 0xff));
    };
    // Sixteen pixels make 8 clear codes and 16 pixel codes, and the end code makes 25. At 3 bits
    // each that is 75 bits: 9 full bytes and 3 bits left over, so 10 bytes in all.
    for (int i = 0; i < 16; ++i) {
      if (i % 2 == 0) put(4);
      // Frame 0 starts each row with 0, 1, 0, 1 and frame 1 with 1, 0, 1, 0, so the two frames
      // differ in every pixel.
      put((i + frame) % 2);
    }
    put(5);
    // The end code leaves a part-filled byte here; without this flush its last bits would be lost
    // and the picture data would be cut short.
    if (bits > 0) data.push_back(std::uint8_t(acc & 0xff));
    // One length byte is enough for the 10 bytes of a frame. A larger picture, with more than 255
    // bytes, would have to be split into several blocks before the closing zero.
    g.push_back(std::uint8_t(data.size()));
    g.insert(g.end(), data.begin(), data.end());
    g.push_back(0);
  }
  g.push_back(0x3B);
  // The size is passed because the data is full of zero bytes. QByteArray makes its own copy, so
  // the vector may end with the function.
  return QByteArray(reinterpret_cast<const char*>(g.data()), qsizetype(g.size()));
}

// Gives each test a fresh temporary folder, removed with the fixture, so that a GIF written by one
// test cannot be found by another.
class GuideFiles : public ::testing::Test {
 protected:
  // Returns the full path of the written file. The QFile closes as it goes out of scope, so the
  // bytes are on disk before the caller hands the path to a widget.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir;
};

// Empty parts are dropped, so the newline that ends the last line does not count as one more line.
// Four printed lines give a list of four.
QStringList lines(const std::string& out) {
  return QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Compared with the label's text as it stands, markup included, so a change of colour or wording
// in the widget has to be made here as well.
const QString kNotice = QStringLiteral(
    "<span style='color:#e8e8e8;'>The guide animation could not load. Follow the steps above.</span>");

}  // namespace

// QMovie reads GIFs through an image format plugin. If that is not installed, the playing tests
// fail for a reason that has nothing to do with the widget; this one names the cause.
TEST(CableBListenGuide, GifPluginIsThere) {
  EXPECT_TRUE(QMovie::supportedFormats().contains("gif"));
}

// The widget is given the path of an MP4 that does not exist and must find the GIF next to it. The
// 4 x 4 picture is scaled to the asked 80 x 45.
TEST_F(GuideFiles, APlayingGifLoadsOnceAndIsCheckedOnce) {
  const QString mp4 = dir.filePath(QStringLiteral("cable_listen.mp4"));
  write(QStringLiteral("cable_listen.gif"), tiny_loop_gif());
  ::testing::internal::CaptureStdout();
  GlowVideoWidget w(mp4, 80, 45, nullptr, kCheckMs);
  EXPECT_EQ(w._gif_path, dir.filePath(QStringLiteral("cable_listen.gif")));
  EXPECT_EQ(w._movie->scaledSize(), QSize(80, 45));
  EXPECT_EQ(w._label->movie(), w._movie);
  // Six check delays, 240 ms, leave room for further checks to show themselves if the first one
  // did not end them. A failed check prints a line, so empty output says the check passed.
  QTest::qWait(kCheckMs * 6);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(w._tries, 1);
  EXPECT_EQ(w._movie->state(), QMovie::Running);
  // Even a movie that stops afterwards is not checked again.
  w._movie->stop();
  // A stopped movie would fail a check, so a count that still stands at 1 after three more delays
  // shows that no check is pending.
  QTest::qWait(kCheckMs * 3);
  EXPECT_EQ(w._tries, 1);
}

// Runs the same course for three kinds of bad file: every try prints one line with its reason, and
// after the fourth the label shows the notice in place of the movie.
TEST_F(GuideFiles, AGifThatDoesNotPlayIsTriedFourTimesThenGivesTheNotice) {
  struct Case {
    const char* name;
    QByteArray bytes;  // empty: no file at all
    bool movie_error;  // the reason is the movie's error text, else "file not found"
  };
  // The four size bytes follow the six bytes of the signature. Nothing else changes, so the huge
  // size is the one difference from the GIF that plays.
  QByteArray oversized = tiny_loop_gif();
  oversized[6] = oversized[7] = oversized[8] = oversized[9] = char(0xff);  // 65535 x 65535
  // The damaged bytes need their length, 36, spelled out, because the zeros in the size fields
  // would otherwise end the string early.
  const std::vector<Case> cases = {
      {"missing", QByteArray(), false},
      {"damaged", QByteArray("GIF89a\x04\x00\x04\x00garbage that is no picture", 36), true},
      {"oversized", oversized, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString gif = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".gif"));
    // The missing case has no bytes and so writes nothing. Each case has a file name of its own,
    // which also lets the path at the end of each printed line be checked.
    if (!c.bytes.isEmpty()) write(QFileInfo(gif).fileName(), c.bytes);
    ::testing::internal::CaptureStdout();
    GlowVideoWidget w(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mp4")), 80, 45, nullptr, kCheckMs);
    QTRY_COMPARE_WITH_TIMEOUT(w._label->text(), kNotice, 5000);
    // The notice is up by now; three more delays would bring out a fifth try, which the counts
    // below would catch.
    QTest::qWait(kCheckMs * 3);
    const QStringList out = lines(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(w._tries, 4);
    ASSERT_EQ(out.size(), 4);
    for (const QString& line : out) {
      // The message names cable_listen.gif whatever the file is called, as here with missing.gif;
      // the real path comes after the colon.
      EXPECT_TRUE(line.startsWith(QStringLiteral("[SETUP] cable_listen.gif not playing ("))) << line.toStdString();
      EXPECT_TRUE(line.endsWith(QStringLiteral("): ") + gif)) << line.toStdString();
      const bool not_found = line.contains(QStringLiteral("(file not found)"));
      EXPECT_EQ(not_found, !c.movie_error) << line.toStdString();
      if (c.movie_error) {
        // Empty brackets would mean that the movie failed without an error text and the line gave
        // the reader no reason.
        EXPECT_FALSE(line.contains(QStringLiteral("()"))) << line.toStdString();
      }
    }
    EXPECT_EQ(w._label->movie(), nullptr);
  }
}

// Both ".mp4" parts of the first path change, the folder's too, while a path without one is kept
// as it is. The files need not exist: the 60 second delay outlasts these temporaries, so no check
// runs.
TEST(CableBListenGuide, OnlyTheMp4EndingsOfThePathChange) {
  EXPECT_EQ(GlowVideoWidget(QStringLiteral("/x/clips.mp4/cable_listen.mp4"), 10, 10, nullptr, 60000)._gif_path,
            QStringLiteral("/x/clips.gif/cable_listen.gif"));
  EXPECT_EQ(GlowVideoWidget(QStringLiteral("/x/cable_listen.webm"), 10, 10, nullptr, 60000)._gif_path,
            QStringLiteral("/x/cable_listen.webm"));
}

TEST(CableBListenGuide, PulseIsATriangleBetween38And140) {
  GlowVideoWidget w(QStringLiteral("/nonexistent/cable_listen.mp4"), 80, 45, nullptr, 60000);
  // The glow takes 8 pixels on each side of the picture: 80 + 16 = 96 and 45 + 16 = 61, with the
  // label set in by 8 both ways.
  EXPECT_EQ(w.size(), QSize(96, 61));
  EXPECT_EQ(w._label->geometry(), QRect(8, 8, 80, 45));
  EXPECT_EQ(w._glow_timer->interval(), 40);
  EXPECT_TRUE(w._glow_timer->isActive());
  // From here the level moves by the test's own calls alone, so the steps can be counted exactly.
  w._glow_timer->stop();
  EXPECT_EQ(w._glow_alpha, 80);
  // The level climbs from 80 to 140 in 20 steps, 3 a step. After 19 it is at 137 and still rising;
  // the twentieth reaches the top and turns the direction in the same step.
  for (int i = 0; i < 19; ++i) w._pulse();
  EXPECT_EQ(w._glow_dir, 1);
  w._pulse();
  EXPECT_EQ(w._glow_alpha, 140);
  EXPECT_EQ(w._glow_dir, -1);
  // Both start beyond the far end of the range, so the first step already replaces them.
  int lo = 255, hi = 0, turns_at_low = 0;
  // From 140 down to 38 is 102, or 34 steps of 3, and as many back up: 68 a period. Three whole
  // periods therefore end at the top again, which the last check relies on. At 40 ms a step a
  // period lasts 2.72 seconds.
  for (int i = 0; i < 68 * 3; ++i) {
    const int before = w._glow_dir;
    w._pulse();
    lo = std::min(lo, w._glow_alpha);
    hi = std::max(hi, w._glow_alpha);
    // The direction is read before and after the step, so each turn at the bottom counts once.
    if (before == -1 && w._glow_dir == 1) ++turns_at_low;
  }
  EXPECT_EQ(lo, 38);
  EXPECT_EQ(hi, 140);
  EXPECT_EQ(turns_at_low, 3);  // one per period of 68 steps
  EXPECT_EQ(w._glow_alpha, 140);
}

TEST(CableBListenGuide, RingsFadeFromTheOuterEdge) {
  std::vector<int> alphas;
  for (int i = 8; i >= 1; --i) alphas.push_back(GlowVideoWidget::ring_alpha(140, i));
  // The values match 140 * i * i / 64 with the fraction dropped: ring 8 has the full 140, ring 7
  // has 140 * 49 / 64 = 107, ring 4 has 35 and ring 1 has 2.
  EXPECT_EQ(alphas, (std::vector<int>{140, 107, 78, 54, 35, 19, 8, 2}));

  GlowVideoWidget w(QStringLiteral("/nonexistent/cable_listen.mp4"), 80, 45, nullptr, 60000);
  w._glow_timer->stop();
  // Fixed at the top of the pulse, so the pixels do not depend on how far the glow has run.
  w._glow_alpha = 140;
  const QImage img = w.grab().toImage();
  // All three points lie at half height, away from the corners: x = 1 and x = 6 are inside the 8
  // pixel glow, x = 40 is inside the picture, which stays black without a file.
  const QColor edge = img.pixelColor(1, 30), inner = img.pixelColor(6, 30), picture = img.pixelColor(40, 30);
  EXPECT_GT(edge.green(), inner.green());
  EXPECT_GT(edge.green(), edge.red() + 60);
  EXPECT_EQ(picture, QColor(0, 0, 0));
}

// --- The dialog ---

namespace {

// Visible children of `parent` that cover it whole: the backdrop.
int backdrops(QWidget* parent) {
  int n = 0;
  // Direct children include the dialog itself, since it is given this parent; isWindow() leaves it
  // out. Geometry is relative to the parent, so a full cover equals the parent's own rect.
  for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (c->isVisible() && c->geometry() == parent->rect() && !c->isWindow()) ++n;
  return n;
}

// Runs `answer` on the how-to as soon as it is the modal window.
void answer_when_shown(const std::function<void(cbl::CableBListenDialog*)>& answer) {
  // Must be called before the dialog is opened, because opening blocks until it closes and the
  // timer then fires inside the dialog's own event loop. The answer is captured by value, as the
  // caller's temporary is gone by then.
  auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    if (auto* dlg = qobject_cast<cbl::CableBListenDialog*>(QApplication::activeModalWidget());
        dlg && dlg->isVisible()) {
      // Stopped before the answer runs, so an answer that keeps events going cannot be entered a
      // second time. The timer is deleted later because this code runs in its own slot.
      poll->stop();
      poll->deleteLater();
      answer(dlg);
    }
  });
  poll->start(10);
}

QPushButton* got_it(cbl::CableBListenDialog* dlg) { return dlg->findChild<QPushButton*>(QStringLiteral("got_it")); }

}  // namespace

// Follows one press of "Got It": the callback runs while the how-to and its backdrop are still up,
// and both are gone when the call returns.
TEST(CableBListenDialog, GotItCallsTheCallbackOnceWhileShownThenCloses) {
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  int calls = 0;
  bool shown_during_call = false;
  int backdrops_during_call = 0;
  answer_when_shown([&](cbl::CableBListenDialog* dlg) { got_it(dlg)->click(); });
  cbl::show_cable_b_listen_dialog(
      [&] {
        ++calls;
        // These states last no longer than the callback, so they are stored here and checked after
        // the call.
        auto* dlg = qobject_cast<cbl::CableBListenDialog*>(QApplication::activeModalWidget());
        shown_during_call = dlg && dlg->isVisible();
        backdrops_during_call = backdrops(&parent);
      },
      &parent);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(shown_during_call);
  EXPECT_EQ(backdrops_during_call, 1);
  EXPECT_EQ(backdrops(&parent), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An exception from the callback must not leave the call or keep the dialog open. Its text ends up
// in one printed line, and the backdrop is lifted as on the normal way out.
TEST(CableBListenDialog, AFailingCallbackStillClosesTheHowTo) {
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  answer_when_shown([](cbl::CableBListenDialog* dlg) { got_it(dlg)->click(); });
  ::testing::internal::CaptureStdout();
  cbl::show_cable_b_listen_dialog([] { throw std::runtime_error("registry locked"); }, &parent);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[SETUP] Listen guide confirmation failed: registry locked\n");
  EXPECT_EQ(backdrops(&parent), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// What the how-to says follows the server's answer: where the setup's loopback shows when it
// is loaded; how to turn one on when it is not, when the question fails, and until it is
// answered.
TEST(CableBListenDialog, TheTextsSayWhetherTheSetupsLoopbackPlaysTheCable) {
  const QString loaded_intro = QStringLiteral("Vorlix's cable setup already plays CABLE-B Output");
  EXPECT_TRUE(cbl::detail::intro_text(true).startsWith(loaded_intro));
  EXPECT_FALSE(cbl::detail::intro_text(false).contains(QStringLiteral("already")));
  // Without the loopback the how-to offers the program's own setup, never a terminal command.
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(cbl::detail::step_text(n, false).contains(QStringLiteral("pactl"))) << n;
    EXPECT_FALSE(cbl::detail::step_text(n, false).contains(QStringLiteral("terminal"))) << n;
  }
  EXPECT_TRUE(cbl::detail::step_text(1, false).contains(QStringLiteral("<b>Set Up Cables</b>")));
  const struct {
    const char* name;
    cbl::LoopbackCheck check;
    bool loaded;
  } cases[] = {
      {"loaded", [] { return true; }, true},
      {"not loaded", [] { return false; }, false},
      {"server unreachable", []() -> bool { throw std::runtime_error("no server"); }, false},
  };
  // Each case swaps the question to the server for a fixed answer, so no sound server is needed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cbl::CableBListenDialog dlg(nullptr, nullptr, c.check);
    // Reads the labels anew at each call, the introduction first and then the four steps, so the
    // same helper serves before and after the answer.
    const auto texts = [&] {
      QStringList t{dlg._intro->text()};
      for (auto* l : dlg.findChild<QFrame*>(QStringLiteral("card"))->findChildren<QLabel*>()) t << l->text();
      return t;
    };
    const auto expected = [](bool loaded) {
      QStringList t{cbl::detail::intro_text(loaded)};
      for (int n = 1; n <= 4; ++n) t << cbl::detail::step_text(n, loaded);
      return t;
    };
    // Read before qWaitFor lets events run, so the dialog still shows what it was built with: the
    // texts for a loopback that is not loaded.
    EXPECT_EQ(texts(), expected(false));  // before the answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg._loopback.has_value(); }, 3000));
    // A check that throws has to give false and not leave the value empty, otherwise the wait
    // above would run out.
    EXPECT_EQ(*dlg._loopback, c.loaded);
    EXPECT_EQ(texts(), expected(c.loaded));
  }
}

// The offer of the cable setup: its button is there while no loopback plays the cable, and
// runs the setup once the how-to has closed (without confirming the how-to); gone once the
// loopback is found.
TEST(CableBListenDialog, TheSetUpButtonRunsTheCableSetupWhileNoLoopbackPlays) {
  QWidget parent;
  int confirmed = 0, setups = 0;
  bool closed_first = false;
  vorlix::testing::answer_next_modal<cbl::CableBListenDialog>([](cbl::CableBListenDialog* dlg) {
    auto* set_up = dlg->findChild<QPushButton*>(QStringLiteral("set_up_cables"));
    ASSERT_NE(set_up, nullptr);
    EXPECT_TRUE(set_up->isVisible());
    EXPECT_EQ(set_up->text(), QStringLiteral("Set Up Cables"));
    set_up->click();
  });
  cbl::show_cable_b_listen_dialog([&] { ++confirmed; }, &parent, [&] {
    ++setups;
    // No modal window may be left when the setup starts; looking from inside the callback is what
    // proves the order.
    closed_first = QApplication::activeModalWidget() == nullptr;
  });
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(closed_first);
  EXPECT_EQ(confirmed, 0);

  // The last argument asks for the offer. The button then exists and is hidden once the loopback
  // is found, whereas the dialog below, built without that argument, has no such button at all.
  cbl::CableBListenDialog loaded(nullptr, nullptr, [] { return true; }, true);
  loaded.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded._loopback.has_value(); }, 3000));
  EXPECT_FALSE(loaded.findChild<QPushButton*>(QStringLiteral("set_up_cables"))->isVisible());
  cbl::CableBListenDialog without(nullptr, nullptr, [] { return false; });
  EXPECT_EQ(without.findChild<QPushButton*>(QStringLiteral("set_up_cables")), nullptr);
}

TEST(CableBListenDialog, AParentThatGoesDuringTheRunTakesTheHowToWithIt) {
  // On the heap because the answer deletes it in the middle of the run. The dialog is its child
  // and goes with it, so the call has to return without touching either; the pointer is dead
  // afterwards and is not used again.
  auto* parent = new QWidget;
  parent->resize(900, 700);
  parent->show();
  int calls = 0;
  answer_when_shown([parent](cbl::CableBListenDialog*) { delete parent; });
  cbl::show_cable_b_listen_dialog([&] { ++calls; }, parent);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Both ways out leave the callback alone, unlike "Got It". Each gets a parent of its own, so a
// backdrop left by the first could not hide in the second.
TEST(CableBListenDialog, CloseCrossAndEscapeCallNothingAndLiftTheBackdrop) {
  const std::vector<std::pair<const char*, std::function<void(cbl::CableBListenDialog*)>>> ways = {
      {"cross", [](cbl::CableBListenDialog* d) { d->_x->click(); }},
      {"escape", [](cbl::CableBListenDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    QWidget parent;
    parent.resize(900, 700);
    parent.show();
    int calls = 0;
    answer_when_shown(way);
    cbl::show_cable_b_listen_dialog([&] { ++calls; }, &parent);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(backdrops(&parent), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(CableBListenDialog, WithoutParentOrCallbackGotItJustCloses) {
  bool was_modal = false;
  answer_when_shown([&](cbl::CableBListenDialog* dlg) {
    // The answer runs on the active modal window, so being here already shows that the dialog is
    // modal; what is recorded is that it has no parent.
    was_modal = dlg->parentWidget() == nullptr;
    got_it(dlg)->click();
  });
  cbl::show_cable_b_listen_dialog();
  EXPECT_TRUE(was_modal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CableBListenDialog, BuildsTheSheetWithItsTexts) {
  cbl::CableBListenDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Audio Setup"));
  EXPECT_EQ(dlg.size(), QSize(880, 760));
  // Equal minimum and maximum fix the size, so the guide has to fit into what the texts leave
  // free.
  EXPECT_EQ(dlg.minimumSize(), QSize(880, 760));
  EXPECT_EQ(dlg.maximumSize(), QSize(880, 760));
  EXPECT_TRUE(dlg._closable);
  EXPECT_EQ(dlg._blur_parent, nullptr);
  EXPECT_EQ(dlg._on_confirm, nullptr);

  auto* title = dlg.findChild<vorlix::popup_kit::TitleBlock*>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->_title, QStringLiteral("Listen To CABLE-B"));

  QStringList badges;
  // Children are found in the order they were created, so this checks the order of the rows as
  // well as their numbers.
  for (auto* b : dlg.findChildren<cbl::detail::Badge*>()) {
    badges << b->_num;
    EXPECT_EQ(b->size(), QSize(24, 24));
  }
  EXPECT_EQ(badges, (QStringList{"1", "2", "3", "4"}));

  const QString bold_green = QStringLiteral("<span style='color:#39FF14;font-weight:bold;'>");
  EXPECT_FALSE(cbl::detail::step_text(1).contains(bold_green));
  EXPECT_FALSE(cbl::detail::step_text(2).contains(bold_green));
  EXPECT_EQ(cbl::detail::step_text(3).count(bold_green), 1);
  EXPECT_EQ(cbl::detail::step_text(4).count(bold_green), 1);
  // The rows show exactly these texts, in this order.
  QStringList shown;
  for (auto* l : dlg.findChild<QFrame*>(QStringLiteral("card"))->findChildren<QLabel*>()) shown << l->text();
  EXPECT_EQ(shown, (QStringList{cbl::detail::step_text(1), cbl::detail::step_text(2), cbl::detail::step_text(3),
                                cbl::detail::step_text(4)}));

  // The badge: the faint disc, its outline, the number in the accent.
  const QImage badge = dlg.findChild<cbl::detail::Badge*>()->grab().toImage();
  // On the 24 pixel badge (12, 1) is the top of the outline, while the corner (0, 0) lies outside
  // the circle and must stay transparent.
  EXPECT_GT(badge.pixelColor(12, 1).green(), 60);
  EXPECT_EQ(badge.pixelColor(0, 0).alpha(), 0);
}

TEST(CableBListenDialog, TheGuidePlaysTheGifBesideTheResources) {
  QTemporaryDir res;
  QDir(res.path()).mkpath(QStringLiteral("images"));
  // Applies to the whole program, so it is set back at the end of the test for the tests that
  // follow.
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(res.path());
  EXPECT_EQ(cbl::resource_path(QStringLiteral("images/cable_listen.mp4")),
            res.filePath(QStringLiteral("images/cable_listen.mp4")));
  {
    cbl::CableBListenDialog dlg;
    // No GIF is in the folder; what counts is the path the guide was given.
    EXPECT_EQ(dlg._video_widget->_gif_path, res.filePath(QStringLiteral("images/cable_listen.gif")));
    EXPECT_TRUE(dlg.windowIcon().isNull());  // no icon.png there
  }
  QImage icon(16, 16, QImage::Format_RGB32);
  icon.fill(Qt::green);
  ASSERT_TRUE(icon.save(res.filePath(QStringLiteral("images/icon.png"))));
  // A new dialog is needed because the earlier one looked for its icon before the file was there.
  EXPECT_FALSE(cbl::CableBListenDialog().windowIcon().isNull());
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
}

// The guide's size follows the available height of the screen it is shown on. Each screen
// set-up runs in a child process of this program on the offscreen platform's configured
// screens; the child prints the guide's size for each of its screens.
TEST(CableBListenDialog, GuideSizeFollowsTheScreen) {
  // The variable tells the child from the parent. The child measures, prints and returns early;
  // without that return it would start a child of its own, and so on.
  if (std::getenv("VORLIX_GUIDE_SIZE_CHILD")) {
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens) {
      QWidget parent;
      // Set 50 pixels inside the screen, so that the dialog opened over it belongs to that screen.
      parent.setGeometry(QRect(s->geometry().topLeft() + QPoint(50, 50), QSize(400, 300)));
      parent.show();
      cbl::CableBListenDialog dlg(nullptr, &parent);
      dlg.show();
      QCoreApplication::processEvents();
      // From the guide's bottom edge (its frame included) down to the top of "Got It".
      QWidget* ok = dlg.findChild<QWidget*>(QStringLiteral("got_it"));
      // Both edges are taken in the dialog's coordinates. A negative gap means that the guide
      // covers the button, and a negative value below that the button sticks out of the dialog.
      const int gap = ok->mapTo(&dlg, QPoint(0, 0)).y() -
                      dlg._video_widget->mapTo(&dlg, QPoint(0, dlg._video_widget->height())).y();
      const int below = dlg.height() - ok->mapTo(&dlg, QPoint(0, ok->height())).y();
      std::printf("SIZE %d %d %d %d GAP %d %d\n", dlg._video_widget->_vid_w, dlg._video_widget->_vid_h, dlg.width(),
                  dlg.height(), gap, below);
    }
    cbl::CableBListenDialog alone;
    std::printf("ALONE %d %d\n", alone._video_widget->_vid_w, alone._video_widget->_vid_h);
    return;
  }
  EXPECT_EQ(cbl::detail::guide_size(1040), QSize(808, 454));
  EXPECT_EQ(cbl::detail::guide_size(2000), QSize(808, 454));
  // Even with no height to go by, the guide keeps a height of 260, and the width follows the
  // shape: 260 * 808 / 454 = 462.7, so 463. At the other end 808 x 454 is the limit, however tall
  // the screen.
  EXPECT_EQ(cbl::detail::guide_size(0), QSize(463, 260));

  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile f(config);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The primary screen first; the others lie to its right.
  f.write(R"({"screens": [
    {"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96},
    {"name": "B", "x": 1920, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96},
    {"name": "C", "x": 3520, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
    {"name": "D", "x": 4800, "y": 0, "width": 1024, "height": 760, "logicalDpi": 96}]})");
  // Closed before the child starts, so the child finds the whole text on disk.
  f.close();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VORLIX_GUIDE_SIZE_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  // The filter has to match this test's name, or the child would run nothing and print no sizes.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=CableBListenDialog.GuideSizeFollowsTheScreen"), QStringLiteral("-platform"),
               QStringLiteral("offscreen:configfile=") + config});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  QStringList sizes;
  // The child's output also carries the test framework's own lines; the two prefixes pick out
  // ours, one for each of the four screens and one for the dialog without a parent.
  for (const QString& line : out.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("SIZE ")) || line.startsWith(QStringLiteral("ALONE "))) sizes << line;
  // Each screen's guide, no larger than the screen allows and made smaller where the texts
  // leave less room: its bottom stays above "Got It", which stays inside the dialog.
  ASSERT_EQ(sizes.size(), 5) << out.toStdString();
  // In the order of the screens in the file above, since the child prints in that order.
  const int heights[] = {1080, 900, 800, 760};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(heights[i]);
    const QStringList f = sizes[i].split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 8) << sizes[i].toStdString();
    // A line splits into eight parts: 1 and 2 are the guide, 3 and 4 the dialog, 6 and 7 the gap
    // and the room below; 0 and 5 are the words.
    const int vw = f[1].toInt(), vh = f[2].toInt(), gap = f[6].toInt(), below = f[7].toInt();
    const QSize wanted = cbl::detail::guide_size(heights[i]);
    EXPECT_EQ(f[3] + " " + f[4], "880 760");
    EXPECT_GE(gap, 0);
    EXPECT_GE(below, 0);
    EXPECT_LE(vh, wanted.height());
    // Smaller only when it would not fit: then it fills the room down to the footer.
    if (vh < wanted.height()) { EXPECT_LE(gap, 20); }
    // Allows for rounding to whole pixels: a guide of 593 x 333 gives 593 * 454 / 808 = 333.2.
    EXPECT_NEAR(vw * 454.0 / 808.0, vh, 1.0);
  }
  EXPECT_EQ(cbl::detail::fit_guide(QSize(808, 454), 500), QSize(808, 454));
  // Too little room cuts the height to 333 and the width with it: 333 * 808 / 454 = 592.7, so 593.
  // With 500 to spare the size above is kept.
  EXPECT_EQ(cbl::detail::fit_guide(QSize(808, 454), 333), QSize(593, 333));
}
