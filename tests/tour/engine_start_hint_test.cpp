// The engine-start hint over a real main window: where the hole and the card go, the ring's
// pulse, presses and keys, the confirmation and the main window's dismissal.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include "engine/audio_method.h"
#include "kit/engine_toggle_switch.h"
#include "kit/onboarding_ui.h"
#include "main_window/main_window.h"
#include "support/modal.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/engine_start_hint.h"
#include "tour/tour_prompt.h"
#include "tour/tour_start.h"

using namespace vorlix::gui_tour;
using vorlix::testing::when_modal;
using vorlix::vorlix_gui_qt::EngineToggleSwitch;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

// Checks the engine-start hint against a real main window whose engine switch and label are
// swapped for ones the fixture places itself, so the expected hole can be computed from known
// positions. Geometry tests build a hint on the stack and call its layout steps directly, without
// showing it. Tests of fading, presses and dismissal show a heap-allocated hint, wait until its
// sharp picture exists, then act on it. Most of those watch the hint through a QPointer, which
// turns null once the hint has deleted itself.
class EngineHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests hide and close windows as they go; the application must not quit when the last one
    // disappears.
    QApplication::setQuitOnLastWindowClosed(false);
    w = std::make_unique<MainWindow>();
    sw = new EngineToggleSwitch(w.get());
    label = new QLabel(QStringLiteral("Off"), w.get());
    // The window's own pointers are redirected, so the hint measures these two widgets. Both are
    // children of the window and go with it.
    w->engine_toggle_btn = sw;
    w->_engine_toggle_label = label;
    place(QPoint(100, 400), 40);
    // Counts clicks that reach the switch, to prove that a press on the hint above it is not
    // passed on.
    QObject::connect(sw, &EngineToggleSwitch::clicked, [this] { ++switch_clicks; });
  }
  // The factory is static and would otherwise carry over into the next test's window.
  void TearDown() override { MainWindow::engine_start_hint_factory = nullptr; }

  // The switch at `at`, its label 8 px to its right and `label_w` wide.
  void place(QPoint at, int label_w) {
    sw->move(at);
    label->setGeometry(at.x() + sw->width() + 8, at.y(), label_w, sw->height());
  }

  // A hint that has run its start step.
  EngineStartHint* started_hint(bool restart_after = false) {
    w->show();
    auto* h = new EngineStartHint(w.get(), restart_after);
    h->show();
    // The sharp picture marks the start step as done. On a timeout the result is null, which
    // callers must check before using the hint.
    if (!QTest::qWaitFor([h] { return !h->_sharp_pix.isNull(); }, 3000)) return nullptr;
    return h;
  }

  std::unique_ptr<MainWindow> w;
  EngineToggleSwitch* sw;
  QLabel* label;
  int switch_clicks = 0;
};

}  // namespace

TEST_F(EngineHintTest, HoleSpansSwitchAndLabelWithTheTenPixelPad) {
  EngineStartHint h(w.get());
  h._position_hole();
  // The switch at (100, 400) less the 10 px pad gives (90, 390). The width is the switch, the 8 px
  // gap, the 40 px label and the pad on both sides.
  EXPECT_EQ(h._hole_rect, QRect(90, 390, sw->width() + 40 + 8 + 20, sw->height() + 20));
  w->_engine_toggle_label = nullptr;
  h._position_hole();
  EXPECT_EQ(h._hole_rect, QRect(90, 390, sw->width() + 20, sw->height() + 20));
  w->engine_toggle_btn = nullptr;
  h._position_hole();
  // Without a switch there is nothing to point at: the hole is null and the card falls back to a
  // fixed corner.
  EXPECT_TRUE(h._hole_rect.isNull());
  h._reposition_panel();
  EXPECT_EQ(h._panel->pos(), QPoint(20, 20));
  EXPECT_EQ(h._panel->width(), 320);
  EXPECT_GT(h._panel->height(), 100);
}

// The rows follow the order of preference: right, left, below, above. Each row takes away the room
// the earlier places need. A label of ow - 500 starting near x = 200 leaves too little on either
// side for a 320 px card, and the last row's tall switch also uses up the space above and below.
TEST_F(EngineHintTest, CardTakesTheFirstCandidateThatFitsElseRightOfTheHoleClamped) {
  const int ow = w->width(), oh = w->height();
  const struct {
    const char* name;
    QPoint at;
    int label_w;
    int sw_h;  // 0: the switch's own height
    const char* where;
  } cases[] = {
      {"room on the right", {100, 400}, 40, 0, "right"},
      {"near the right edge", {ow - 120, 400}, 40, 0, "left"},
      {"no room right or left, near the top", {200, 40}, ow - 500, 0, "below"},
      {"no room right or left, near the bottom", {200, oh - 80}, ow - 500, 0, "above"},
      {"no room anywhere", {200, 40}, ow - 500, oh - 100, "clamped"},
  };
  for (const auto& c : cases) {
    place(c.at, c.label_w);
    if (c.sw_h) sw->setFixedHeight(c.sw_h);
    EngineStartHint h(w.get());
    h._position_hole();
    h._reposition_panel();
    const QRect hole = h._hole_rect;
    const QRect card = h._panel->geometry();
    const std::string where = c.where;
    if (where == "right") {
      // QRect::right() is the last pixel inside the hole, not the one after it, so adding 18
      // leaves 17 free pixels here, while the left placement leaves 18.
      EXPECT_EQ(card.topLeft(), QPoint(hole.right() + 18, hole.top())) << c.name;
    }
    if (where == "left") {
      EXPECT_EQ(card.topLeft(), QPoint(hole.left() - 320 - 18, hole.top())) << c.name;
    }
    if (where == "below") {
      EXPECT_EQ(card.topLeft(), QPoint(hole.left(), hole.bottom() + 18)) << c.name;
    }
    if (where == "above") {
      EXPECT_EQ(card.topLeft(), QPoint(hole.left(), hole.top() - card.height() - 18)) << c.name;
    }
    if (where == "clamped") {
      // The x of the right-hand place is pulled back until the card ends 18 px from the window's
      // edge, even though it then covers part of the hole.
      EXPECT_EQ(card.topLeft(), QPoint(ow - 320 - 18, hole.top())) << c.name;
    }
    EXPECT_TRUE(QRect(18, 18, ow - 36, oh - 36).contains(card)) << c.name;
    // setFixedHeight set both limits; they are lifted here so that the next row starts from the
    // switch's own height.
    sw->setMinimumHeight(0);
    sw->setMaximumHeight(QWIDGETSIZE_MAX);
    sw->adjustSize();
  }
}

TEST_F(EngineHintTest, ACardLargerThanTheWindowLandsAtTheMargin) {
  // Between margins of 18 px this leaves 264 px for a 320 px card. Clamping to the far edge alone
  // would give x = 300 - 320 - 18 = -38, so the near margin has to win.
  w->setFixedSize(300, 120);
  place(QPoint(10, 10), 10);
  EngineStartHint h(w.get());
  h._position_hole();
  h._reposition_panel();
  EXPECT_EQ(h._panel->pos(), QPoint(18, 18));
}

TEST_F(EngineHintTest, RingPulsesBetween120And255On30MsTicks) {
  EngineStartHint h(w.get());
  EXPECT_EQ(h._pulse_timer->interval(), 30);
  EXPECT_TRUE(h._pulse_timer->isActive());
  EXPECT_EQ(h.ring_alpha(), 120);
  // Started at opposite ends so that the first sample replaces both.
  int lo = 255, hi = 0;
  // Ticks are called by hand with no event loop running, so the timer adds none. 25 ticks rise to
  // the peak and 25 return, which at 30 ms makes a 1.5 s cycle.
  for (int tick = 1; tick <= 50; ++tick) {
    h._tick_pulse();
    lo = std::min(lo, h.ring_alpha());
    hi = std::max(hi, h.ring_alpha());
    if (tick == 25) {
      EXPECT_EQ(h.ring_alpha(), 255);
    }
  }
  EXPECT_EQ(h.ring_alpha(), 120);
  EXPECT_EQ(lo, 120);
  EXPECT_EQ(hi, 255);
}

TEST_F(EngineHintTest, StartsTransparentThenFadesInOverTheSharpHoleAndTheDimmedRest) {
  w->show();
  auto* h = new EngineStartHint(w.get());
  h->show();
  // Visible but fully transparent: the hint already covers the window while its pictures are still
  // to be made.
  EXPECT_EQ(h->windowOpacity(), 0.0);
  EXPECT_TRUE(h->isVisible());
  EXPECT_EQ(h->geometry(), w->geometry());
  ASSERT_TRUE(QTest::qWaitFor([h] { return !h->_sharp_pix.isNull(); }, 3000));
  EXPECT_EQ(h->_fade_in->duration(), 350);
  EXPECT_TRUE(QTest::qWaitFor([h] { return h->windowOpacity() == 1.0; }, 3000));

  // A white main window makes the three areas easy to tell apart.
  QPixmap white(h->size());
  white.fill(Qt::white);
  h->_sharp_pix = white;
  h->_blurred_pix = white;
  h->_pulse = 1.0;
  h->_panel->hide();
  QImage img(h->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Without the DrawChildren flag the hint's own painting is rendered and its child widgets are
  // left out.
  h->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  const QRect hole = h->_hole_rect;
  const QColor inside = img.pixelColor(hole.center());
  const QColor outside = img.pixelColor(hole.left() - 40, hole.center().y());
  const QColor ring = img.pixelColor(hole.left() - 1, hole.center().y());
  EXPECT_EQ(inside, QColor(Qt::white));
  // White under a black layer of alpha 172 leaves 255 - 172 = 83; the 2 allows for rounding.
  EXPECT_NEAR(outside.red(), 255 * (255 - 172) / 255, 2);
  EXPECT_GT(ring.green(), ring.red() + 60);
  // This hint is not confirmed or dismissed, so it does not delete itself.
  delete h;
}

TEST_F(EngineHintTest, APressOnTheBorderConfirmsOnePixelOutsideDoesNothing) {
  MainWindow::engine_start_hint_factory = [](MainWindow* mw) -> QWidget* { return new EngineStartHint(mw); };
  w->show();
  w->_show_engine_start_hint();
  QPointer<EngineStartHint> h = qobject_cast<EngineStartHint*>(MainWindowTestAccess::_engine_hint_widget(*w).data());
  ASSERT_TRUE(h);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h->_sharp_pix.isNull(); }, 3000));
  const QRect hole = h->_hole_rect;
  // right() and top() still belong to the hole, so one pixel further is the nearest miss.
  for (QPoint outside : {QPoint(hole.right() + 1, hole.center().y()), QPoint(hole.center().x(), hole.top() - 1)}) {
    QTest::mouseClick(h, Qt::LeftButton, {}, outside);
    EXPECT_FALSE(h->_confirmed);
  }
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space})
    QTest::keyClick(h, static_cast<Qt::Key>(key));
  EXPECT_FALSE(h->_confirmed);
  EXPECT_EQ(h->_panel->ok_btn->focusPolicy(), Qt::NoFocus);

  // bottomRight() is the last pixel inside, the counterpart of the misses above.
  QTest::mouseClick(h, Qt::LeftButton, {}, hole.bottomRight());
  EXPECT_TRUE(h->_confirmed);
  EXPECT_FALSE(h->_pulse_timer->isActive());
  ASSERT_TRUE(h->_fade_out);
  EXPECT_EQ(h->_fade_out->duration(), 200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return h.isNull(); }, 3000));
  // Only pointed at: the engine is still off and the switch saw nothing.
  EXPECT_EQ(switch_clicks, 0);
  EXPECT_FALSE(sw->_on);
  EXPECT_FALSE(w->engine_running);
  EXPECT_TRUE(MainWindowTestAccess::_engine_hint_widget(*w).isNull());
  MainWindowTestAccess::_dismiss_engine_hint(*w);  // after the hint deleted itself: nothing, no error
}

TEST_F(EngineHintTest, DismissalHidesAtOnceWithoutFade) {
  MainWindow::engine_start_hint_factory = [](MainWindow* mw) -> QWidget* { return new EngineStartHint(mw); };
  w->show();
  w->_show_engine_start_hint();
  QPointer<EngineStartHint> h = qobject_cast<EngineStartHint*>(MainWindowTestAccess::_engine_hint_widget(*w).data());
  ASSERT_TRUE(h);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h->_sharp_pix.isNull(); }, 3000));
  MainWindowTestAccess::_dismiss_engine_hint(*w);
  // Hidden as soon as the call returns, with no fade-out created; the deletion itself follows once
  // events run.
  EXPECT_FALSE(h->isVisible());
  EXPECT_FALSE(h->_fade_out);
  EXPECT_TRUE(QTest::qWaitFor([&] { return h.isNull(); }, 3000));
}

TEST_F(EngineHintTest, WithRestartAfterGotItFadesThenPromptsOnceThenDeletes) {
  QPointer<EngineStartHint> h = started_hint(true);
  ASSERT_TRUE(h);
  detail::process_start() = [](auto&&...) { return false; };  // the prompt's button then only closes it
  int prompts = 0;
  bool hint_alive_at_prompt = false;
  // Must be set up before the click: it answers the prompt that opens after the fade.
  when_modal([&](QDialog* d) {
    ++prompts;
    hint_alive_at_prompt = !h.isNull();
    d->findChild<QPushButton*>(QStringLiteral("restart_btn"))->click();
  });
  h->_panel->ok_btn->click();
  h->_confirm();  // a second confirmation changes nothing
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.isNull(); }, 5000));
  // Leaves time for a wrongly queued second prompt to show up in the count.
  QTest::qWait(100);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(hint_alive_at_prompt);
}

TEST_F(EngineHintTest, WithoutASwitchOnlyGotItCloses) {
  w->engine_toggle_btn = nullptr;
  QPointer<EngineStartHint> h = started_hint();
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->_hole_rect.isNull());
  EXPECT_EQ(h->_panel->pos(), QPoint(20, 20));
  // Inside the spot where the switch still stands at (100, 400); with no hole, a press there must
  // not confirm.
  QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(110, 410));
  EXPECT_FALSE(h->_confirmed);
  h->_panel->ok_btn->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return h.isNull(); }, 3000));
}

// "You're All Set" only when the engine can start: each missing device the start would ask
// for is named on the card instead, in the method that needs it.
TEST_F(EngineHintTest, TheCardSaysAllIsSetOnlyWhenTheEngineCanStart) {
  struct Case {
    const char* name;
    std::optional<int> vmic, capture, mic, head;
    const char* method;
    const char* kicker;
    const char* title;
    const char* text_starts;
  };
  // The same devices can pass or fail by method: with the capture cable missing, "wasapi" is ready
  // while "ab" asks for it. A missing microphone stops the start even with both cables present.
  const Case cases[] = {
      {"all there", 2, 4, 0, 1, "ab", "READY", "You're All Set", "Flip the switch to start Vorlix."},
      {"quick start without the second cable", 2, std::nullopt, 0, 1, "wasapi", "READY", "You're All Set",
       "Flip the switch to start Vorlix."},
      {"cable setup skipped", std::nullopt, std::nullopt, 0, 1, "wasapi", "ONE LAST STEP", "Before You Start",
       "VB-Audio Virtual Cable is required but was not detected."},
      {"clean voice without the second cable", 2, std::nullopt, 0, 1, "ab", "ONE LAST STEP", "Before You Start",
       "VB-Audio A+B is required but was not detected."},
      {"no microphone", 2, 4, std::nullopt, 1, "wasapi", "ONE LAST STEP", "Before You Start",
       "Required audio devices not found."},
  };
  const std::string method = vorlix::audio_method::get_method();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vorlix::audio_method::set_method(c.method);
    MainWindowTestAccess::vmic_idx(*w) = c.vmic;
    MainWindowTestAccess::capture_idx(*w) = c.capture;
    MainWindowTestAccess::mic_idx(*w) = c.mic;
    w->head_idx = c.head;
    // Built after the method and devices are set, and anew for each row, so the card's texts are
    // chosen from that row's state.
    EngineStartHint hint(w.get());
    QStringList texts;
    for (auto* l : hint._panel->findChildren<QLabel*>()) texts << l->text();
    // The kicker and the body text; the title is a widget of another type and is looked up
    // separately below.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toStdString(), c.kicker);
    EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8(c.text_starts))) << texts[1].toStdString();
    vorlix::onboarding_ui::MarkTitle* title = nullptr;  // not a QObject class of its own: no findChild
    for (QWidget* child : hint._panel->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<vorlix::onboarding_ui::MarkTitle*>(child)) title = t;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->_text.toStdString(), QString::fromUtf8(c.title).toUpper().toStdString());
  }
  vorlix::audio_method::set_method(method);
}
