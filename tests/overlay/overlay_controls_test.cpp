// The segment picker and the accent swatches, driven by real mouse events.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "overlay/overlay_controls.h"
#include "overlay/overlay_ui.h"
#include "overlay/support/paint_probe.h"

namespace ov = vorlix::overlay_ui;
using ov::detail::Segment;
using ov::detail::Swatches;
using namespace vorlix::testing;

namespace {

// Sends a full click straight to the widget through sendEvent, so the handlers have run by the
// time it returns and the widget need not be on screen. The release names the button but holds
// none, as Qt reports it once the button is up.
void press(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  QMouseEvent r(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &r);
}

// A move is not caused by a button, so the button is NoButton and only the held set tells a drag
// from a plain hover.
void move(QWidget* w, QPointF at, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// Renders onto opaque black with DrawChildren alone, which leaves out the window background, so
// translucent paint blends over a known colour and the expected pixels can be calculated.
QImage grab(QWidget* w) {
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0, 0, 0));
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Three options across 210 pixels give pills 70 wide: 0 to 70, 70 to 140 and 140 to 210. The x
// positions in the segment tests rest on this width.
std::unique_ptr<Segment> three(const QString& value) {
  auto s = std::make_unique<Segment>(std::vector<Segment::Option>{{"cut", "Cut"}, {"round", "Rounded"}, {"square", "Square"}},
                                     value);
  s->resize(210, 28);
  return s;
}

}  // namespace

TEST(OverlaySegment, SizesAndPolicies) {
  auto s = three("cut");
  EXPECT_EQ(s->minimumWidth(), 210);
  EXPECT_EQ(s->minimumHeight(), 28);
  EXPECT_EQ(s->maximumHeight(), 28);
  // Without mouse tracking Qt delivers moves only while a button is held, and the hover pill would
  // not follow a free pointer.
  EXPECT_TRUE(s->hasMouseTracking());
  EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(s->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(s->width(), 210);
}

// A left press emits changed only when it picks an option other than the current value. With pills
// 70 wide, x = 100 falls in the second and x = 150 in the third, while x = 500 is held to the last
// one.
TEST(OverlaySegment, PressesHitsAndSignals) {
  struct Case {
    const char* what;
    const char* value;
    double x;
    Qt::MouseButton button;
    const char* emitted;  // nullptr: nothing
    const char* after;
  } cases[] = {
      {"another option", "cut", 100, Qt::LeftButton, "round", "round"},
      {"the current option", "cut", 10, Qt::LeftButton, nullptr, "cut"},
      {"right button", "cut", 150, Qt::RightButton, nullptr, "cut"},
      {"middle button", "cut", 150, Qt::MiddleButton, nullptr, "cut"},
      {"no option matches", "other", 10, Qt::LeftButton, "cut", "cut"},
      {"boundary 70.0 is the right-hand option", "cut", 70.0, Qt::LeftButton, "round", "round"},
      {"69.9 is still the left one", "round", 69.9, Qt::LeftButton, "cut", "cut"},
      {"past the right end", "cut", 500, Qt::LeftButton, "square", "square"},
  };
  for (const Case& c : cases) {
    // A fresh picker for each case, so that a value changed by one press does not carry into the
    // next.
    auto s = three(c.value);
    QSignalSpy spy(s.get(), &Segment::changed);
    press(s.get(), QPointF(c.x, 14), c.button);
    if (c.emitted) {
      // Stops the test on a wrong count, since the next line reads the first recorded signal.
      ASSERT_EQ(spy.count(), 1) << c.what;
      EXPECT_EQ(spy[0][0].toString(), c.emitted) << c.what;
    } else {
      EXPECT_EQ(spy.count(), 0) << c.what;
    }
    EXPECT_EQ(s->value, c.after) << c.what;
  }
  // Positions outside the widget are held to the nearest option, so -5 gives 0. A boundary belongs
  // to the option on its right: 140.0 gives 2 and 139.99 still gives 1.
  auto s = three("cut");
  EXPECT_EQ(s->_idx_at(-5), 0);
  EXPECT_EQ(s->_idx_at(140.0), 2);
  EXPECT_EQ(s->_idx_at(139.99), 1);
}

TEST(OverlaySegment, HoverFollowsThePointerAndSetValueEmitsNothing) {
  auto s = three("cut");
  QSignalSpy spy(s.get(), &Segment::changed);
  move(s.get(), QPointF(100, 10));
  EXPECT_EQ(s->_hover, 1);
  move(s.get(), QPointF(400, 10), Qt::LeftButton);  // dragged past the right end
  EXPECT_EQ(s->_hover, 2);
  leave(s.get());
  EXPECT_EQ(s->_hover, -1);
  // The first call changes the value and the second repeats it; neither may emit, because changed
  // reports presses and not values set by the owner.
  s->set_value("square");
  s->set_value("square");
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(s->value, "square");
}

// Compares pixels with colours blended by hand. The track is white at alpha 10 over black, about
// 10 per channel. The selected pill lays green at alpha 40 over it, which lifts the green channel
// to about 48, and the hover pill lays white at alpha 14, about 23. Both stand well clear of the
// tolerance of 2.
TEST(OverlaySegment, SelectedAndHoveredPillsOnThePixels) {
  auto s = three("round");
  const QColor black(0, 0, 0);
  const QColor track = over(black, QColor(255, 255, 255), 10);
  // Probes in the pills' corners, clear of the labels.
  const QPoint in_first(6, 5), in_second(76, 5), in_third(146, 5);
  QImage img = grab(s.get());
  EXPECT_TRUE(near(img.pixelColor(in_second), over(track, QColor(57, 255, 20), 40), 2));
  EXPECT_TRUE(near(img.pixelColor(in_first), track, 2));
  EXPECT_TRUE(near(img.pixelColor(in_third), track, 2));
  move(s.get(), QPointF(150, 10));
  img = grab(s.get());
  EXPECT_TRUE(near(img.pixelColor(in_third), over(track, QColor(255, 255, 255), 14), 2));
  move(s.get(), QPointF(80, 10));  // hovering the selected pill adds nothing
  img = grab(s.get());
  EXPECT_TRUE(near(img.pixelColor(in_second), over(track, QColor(57, 255, 20), 40), 2));
  // The third pill is back to the bare track, so the hover has left it.
  EXPECT_TRUE(near(img.pixelColor(in_third), track, 2));
  // The selected label is the fixed green.
  EXPECT_TRUE(any_pixel(img, QRect(72, 8, 66, 12), [](const QColor& c) { return greenish(c) && c.green() > 150; }));
  // The probe stays inside the first 70 pixels, so the green of the selected pill cannot leak into
  // it.
  EXPECT_FALSE(any_pixel(img, QRect(2, 8, 66, 12), greenish));
}

// Nine boxes of 22 pixels start 31 apart from x = 2, so box 8 starts at 2 + 8 * 31 = 250 and a
// margin of 2 ends the widget at 274. Both edges of a box count as hits (2 and 24.0 give 0), and
// gaps, margins and positions outside give -1 instead of the nearest box, unlike the segment
// picker.
TEST(OverlaySwatches, GeometryAndHits) {
  Swatches w("green");
  EXPECT_EQ(w.size(), QSize(274, 28));
  EXPECT_EQ(Swatches::box(8), QRectF(250, 3, 22, 22));
  EXPECT_EQ(w.focusPolicy(), Qt::NoFocus);
  const struct {
    double x;
    int idx;
  } cases[] = {{2, 0}, {24.0, 0}, {24.5, -1}, {1.9, -1}, {28, -1}, {33, 1}, {250, 8}, {272, 8}, {272.5, -1}, {-40, -1}};
  for (const auto& c : cases) EXPECT_EQ(w._idx_at(QPointF(c.x, 500)), c.idx) << c.x;  // the height is not tested
}

TEST(OverlaySwatches, PressesEmitChoicesAndNeverMoveTheRing) {
  Swatches w("green");
  QSignalSpy spy(&w, &Swatches::chosen);
  press(&w, QPointF(13, 14));  // the current preset: emitted again
  // Box 6 is the red preset, which gives the second and last signal expected below.
  press(&w, Swatches::box(6).center());
  for (double x : {28.0, 1.0, 24.5}) press(&w, QPointF(x, 14));  // a gap, the margin, past the edge
  press(&w, Swatches::box(3).center(), Qt::RightButton);
  press(&w, Swatches::box(3).center(), Qt::MiddleButton);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toString(), "green");
  EXPECT_EQ(spy[1][0].toString(), "red");
  EXPECT_EQ(w.value, "green");  // the owner moves the ring
}

TEST(OverlaySwatches, CustomColourThroughTheColourDialog) {
  struct Asked {
    QColor initial;
    QWidget* parent = nullptr;
    QString title;
  };
  std::vector<Asked> asked;
  QColor answer;
  Swatches::pick_color = [&](const QColor& c, QWidget* parent, const QString& title) {
    asked.push_back({c, parent, title});
    return answer;
  };
  QWidget window;
  auto* w = new Swatches("green", &window);
  QSignalSpy spy(w, &Swatches::chosen);
  const QPointF custom = Swatches::box(8).center();
  // A default QColor is invalid, which is how a cancelled dialog answers; nothing is emitted and
  // the value stays.
  answer = QColor();  // cancelled
  press(w, custom);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(w->value, "green");
  answer = QColor(0xFF, 0x00, 0xAA);
  press(w, custom);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), "#ff00aa");
  // The press only emitted the colour. The owner has to set it, and the next dialog then opens on
  // #ff00aa.
  w->set_value("#ff00aa");
  press(w, custom);
  // A value that is no colour makes the dialog open on the default green.
  w->set_value("nonsense");
  press(w, custom);
  // Each of the four presses asked once, the cancelled one included, so the indexes below match
  // the order of the presses.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].initial, QColor(0x39, 0xFF, 0x14));
  EXPECT_EQ(asked[0].parent, &window);
  EXPECT_EQ(asked[0].title, "Overlay colour");
  EXPECT_EQ(asked[2].initial, QColor(0xFF, 0x00, 0xAA));
  EXPECT_EQ(asked[3].initial, QColor(0x39, 0xFF, 0x14));
  // The hook refers to locals of this test, so it is cleared before they go out of scope.
  Swatches::pick_color = nullptr;
}

TEST(OverlaySwatches, ExactlyOneRingAndTheCustomDisc) {
  const QColor black(0, 0, 0);
  // A ring pixel: on the box's edge at its left middle; the disc's centre.
  auto ring = [](const QImage& img, int i) {
    const QRectF r = Swatches::box(i);
    return img.pixelColor(static_cast<int>(r.left()), static_cast<int>(r.center().y())).red() > 120;
  };
  auto centre = [](const QImage& img, int i) { return img.pixelColor(Swatches::box(i).center().toPoint()); };
  auto rings = [&](const QImage& img) {
    // Gathers every ringed box, so comparing with a one-element list proves both that the right
    // box is ringed and that no other is.
    std::vector<int> on;
    for (int i = 0; i < 9; ++i)
      if (ring(img, i)) on.push_back(i);
    return on;
  };
  const QColor ring_left_of_disc(0, 0, 0);
  const struct {
    const char* value;
    int ringed;
    std::optional<QColor> custom_disc;  // none: the gradient with the plus mark
  } cases[] = {
      {"green", 0, std::nullopt},
      {"amber", 5, std::nullopt},
      {"#ff00aa", 8, QColor(0xff, 0x00, 0xaa)},
      {"#39ff14", 8, QColor(0x39, 0xff, 0x14)},
      {"nonsense", 8, QColor(0x39, 0xff, 0x14)},
  };
  for (const auto& c : cases) {
    // The value alone decides the ring. The text #39ff14 is the green preset's colour, yet it
    // rings the custom box, because presets are matched by name; an unreadable value lands there
    // too, with a green disc.
    Swatches w(c.value);
    const QImage img = grab(&w);
    EXPECT_EQ(rings(img), std::vector<int>{c.ringed}) << c.value;
    if (c.custom_disc) {
      EXPECT_TRUE(near(centre(img, 8), *c.custom_disc, 2)) << c.value;
    } else {
      // Without a custom colour the centre of the last box lies on the plus mark, so its red and
      // green together stay dark.
      EXPECT_LT(centre(img, 8).red() + centre(img, 8).green(), 200) << c.value << ": the dark plus mark";
    }
    // The red preset keeps its own colour whatever value is set.
    EXPECT_TRUE(near(centre(img, 6), QColor(0xFF, 0x55, 0x55), 2)) << c.value;
  }
  // The pointer on the ringed swatch adds no second ring; on another it adds the hover ring.
  Swatches w("green");
  move(&w, Swatches::box(0).center());
  EXPECT_EQ(rings(grab(&w)), std::vector<int>{0});
  move(&w, Swatches::box(2).center());
  const QImage hovered = grab(&w);
  const QRectF r2 = Swatches::box(2);
  // The same pixel that the ring check samples, read directly because the hover ring is too faint
  // to count as a ring.
  const QColor hover_px = hovered.pixelColor(static_cast<int>(r2.left()), static_cast<int>(r2.center().y()));
  EXPECT_GT(hover_px.red(), 30);
  // The reference colour is black, so the limit is 0 + 120, the threshold of the ring check. The
  // hover ring therefore lies between 30 and 120: visible, but not taken for the selection.
  EXPECT_LT(hover_px.red(), ring_left_of_disc.red() + 120);
  leave(&w);
  EXPECT_EQ(w._hover, -1);
}
