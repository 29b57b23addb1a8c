// The capture-method card and its diagram: stroke pattern and lanes, the looks of a card,
// hover, presses and the selection changes that repaint.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <QPaintEngine>
#include <QPaintDevice>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/audio_setup/audio_method_dialog_card.h"
#include "kit/support/kit_support.h"
#include "kit/support/modal.h"

using namespace vorlix::audio_method_dialog::detail;
using vorlix::testing::render;
using vorlix::testing::send_mouse;

namespace {

// A paint device that keeps the lines drawn on it with their pen colours.
class LineRecorder : public QPaintDevice {
 public:
  struct Line {
    QLineF line;
    QColor color;
  };

  explicit LineRecorder(QSize size) : size_(size) { engine_.owner = this; }
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<Line> lines;


 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    LineRecorder* owner = nullptr;
    QPen pen;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
      if (s.state() & DirtyPen) pen = s.pen();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    using QPaintEngine::drawLines;
    void drawLines(const QLineF* l, int n) override {
      for (int i = 0; i < n; ++i) owner->lines.push_back({l[i], pen.color()});
    }
    Type type() const override { return User; }
  };
  QSize size_;
  mutable Engine engine_;
};

const QColor GREY_SEL(170, 170, 170, 150), GREEN_SEL(57, 255, 20, 235);
const QColor GREY(170, 170, 170, 80), GREEN(57, 255, 20, 120);

// The strokes a diagram paints, by colour.
struct Strokes {
  std::vector<LineRecorder::Line> lines;
  std::vector<QLineF> in(const QColor& color) const {
    std::vector<QLineF> out;
    for (const auto& l : lines)
      if (l.color == color) out.push_back(l.line);
    return out;
  }
};

Strokes paint_viz(const QString& mode, int width, bool selected) {
  WaveViz viz(mode);
  viz.resize(width, 56);
  viz.setSelected(selected);
  LineRecorder rec(viz.size());
  viz.render(&rec);
  return {rec.lines};
}

std::unique_ptr<MethodCard> make_card(const QStringList& bullets = {"One", "Two"}, const QString& note = "Note") {
  auto c = std::make_unique<MethodCard>("ab", "A+B (Clean)", "RECOMMENDED", true, "Clean voice replay",
                                        "Keeps voice separate", bullets, note, "clean");
  c->resize(320, 380);
  c->layout()->activate();
  return c;
}

// Counts the paint events of the widgets it is installed on.
struct PaintCount : QObject {
  int n = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++n;
    return false;
  }
};

bool greenish(const QColor& c) { return c.green() > c.red() + 20 && c.green() > c.blue() + 20; }

}  // namespace

TEST(MethodDiagram, HeightFactorsFollowTheTwoSines) {
  const struct {
    int i;
    double seed, want;
  } cases[] = {{0, 0.4, 0.3965}, {1, 0.4, 0.7497}, {2, 0.4, 0.9572}, {0, 2.3, 0.7795}, {1, 2.3, 0.3814}};
  for (const auto& c : cases) EXPECT_NEAR(WaveViz::_h(c.i, c.seed), c.want, 5e-5) << c.i << " " << c.seed;
  for (int i = 0; i < 200; ++i) {
    EXPECT_GE(WaveViz::_h(i, 0.4), 0.15);
    EXPECT_LE(WaveViz::_h(i, 2.3), 1.0);
  }
}

TEST(MethodDiagram, MixedLaneStrokesSitAboutTheMiddleLine) {
  Strokes rec = paint_viz("mixed", 300, true);
  std::vector<QLineF> grey = rec.in(GREY_SEL), green = rec.in(GREEN_SEL);
  ASSERT_EQ(grey.size(), size_t((300 - 92) / 5 + 1));
  ASSERT_EQ(green.size(), grey.size());
  EXPECT_EQ(grey[0], QLineF(78, 20, 78, 35));
  EXPECT_EQ(green[0], QLineF(78, 19, 78, 36));
  EXPECT_EQ(grey[1], QLineF(83, 13, 83, 42));
  EXPECT_EQ(grey.back().x1(), 78 + 5 * (grey.size() - 1));
  for (const QLineF& l : grey) EXPECT_GE(l.y1(), 28 - 20);
  for (const QLineF& l : green) EXPECT_GE(l.y1(), 28 - 11 - 1);
}

TEST(MethodDiagram, CleanAndAnyOtherModeDrawTwoLanes) {
  for (const QString mode : {"clean", "split"}) {
    Strokes rec = paint_viz(mode, 200, false);
    std::vector<QLineF> grey = rec.in(GREY), green = rec.in(GREEN);
    ASSERT_EQ(grey.size(), size_t((200 - 92) / 5 + 1)) << mode.toStdString();
    ASSERT_EQ(green.size(), grey.size());
    for (const QLineF& l : grey) {
      EXPECT_EQ(l.y1(), std::trunc(16.8 - WaveViz::_h(int((l.x1() - 78) / 5), 0.4) * 8));
      EXPECT_GE(l.y1(), 8);
      EXPECT_LE(l.y2(), 24);
    }
    for (const QLineF& l : green) {
      EXPECT_GE(l.y1(), 32);
      EXPECT_LE(l.y2(), 48);
    }
  }
}

TEST(MethodDiagram, StrokeCountsByWidth) {
  const struct {
    int width;
    size_t strokes;
  } cases[] = {{91, 0}, {60, 0}, {92, 1}, {96, 1}, {97, 2}, {300, 42}};
  for (const auto& c : cases) {
    Strokes rec = paint_viz("mixed", c.width, false);
    EXPECT_EQ(rec.in(GREY).size(), c.strokes) << c.width;
    EXPECT_EQ(rec.in(GREEN).size(), c.strokes) << c.width;
  }
}

TEST(MethodDiagram, RepaintsEvenForTheSameValueAndLetsPressesThrough) {
  WaveViz viz("mixed");
  EXPECT_EQ(viz.height(), 56);
  EXPECT_TRUE(viz.testAttribute(Qt::WA_TransparentForMouseEvents));
  viz.resize(200, 56);
  viz.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viz));
  PaintCount count;
  int& paints = count.n;
  viz.installEventFilter(&count);
  viz.setSelected(false);
  QTRY_VERIFY(paints > 0);
}

TEST(MethodCard, TheThreeLooks) {
  auto c = make_card();
  const QPoint fill(8, 200), border(1, 200);
  const QPoint disc = c->_check->mapTo(c.get(), QPoint(6, 6));  // inside the disc, off the tick

  QImage plain = render(c.get());
  EXPECT_EQ(plain.pixelColor(fill), QColor("#0d0d0d"));
  EXPECT_FALSE(greenish(plain.pixelColor(border)));
  EXPECT_FALSE(greenish(plain.pixelColor(disc)));
  EXPECT_EQ(c->_headline->styleSheet(),
            "color: #d8d8d8; font-size: 17px; font-weight: bold; background: transparent; border: none;");
  EXPECT_EQ(c->_bullets[0].second->styleSheet(), "color: #a8a8a8; font-size: 12px; background: transparent; border: none;");

  QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), c->mapToGlobal(QPointF(50, 50)));
  QApplication::sendEvent(c.get(), &enter);
  QImage hovered = render(c.get());
  EXPECT_EQ(hovered.pixelColor(fill), QColor("#111111"));
  EXPECT_TRUE(greenish(hovered.pixelColor(border)));

  c->setSelected(true);
  QImage sel = render(c.get());
  EXPECT_EQ(sel.pixelColor(fill), QColor("#081206"));
  EXPECT_EQ(sel.pixelColor(disc), QColor("#39FF14"));
  EXPECT_TRUE(greenish(sel.pixelColor(border)));
  EXPECT_GT(sel.pixelColor(border).green(), hovered.pixelColor(border).green());
  EXPECT_TRUE(greenish(sel.pixelColor(160, 2)));  // the top bar
  // The dot grid covers the whole rectangle, corners outside the outline included.
  EXPECT_GT(sel.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(c->_headline->styleSheet(),
            "color: #39FF14; font-size: 17px; font-weight: bold; background: transparent; border: none;");
  EXPECT_EQ(c->_bullets[1].second->styleSheet(), "color: #d4d4d4; font-size: 12px; background: transparent; border: none;");
  EXPECT_TRUE(c->_bullets[1].first->_selected);
  EXPECT_TRUE(c->_viz->_selected);

  // Deselected with the pointer still on it: the hovered look at once.
  c->setSelected(false);
  EXPECT_EQ(render(c.get()).pixelColor(fill), QColor("#111111"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(c.get(), &leave);
  EXPECT_EQ(render(c.get()).pixelColor(fill), QColor("#0d0d0d"));
}

TEST(MethodCard, TheSameSelectionTwiceRepaintsNothing) {
  auto c = make_card();
  c->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));
  c->setSelected(true);
  QApplication::processEvents();
  PaintCount count;
  int& paints = count.n;
  c->installEventFilter(&count);
  c->_check->installEventFilter(&count);
  c->setSelected(true);
  QTest::qWait(50);
  EXPECT_EQ(paints, 0);
  c->setSelected(false);
  QTRY_VERIFY(paints > 0);
  EXPECT_FALSE(c->_check->_visible);
}

TEST(MethodCard, OnlyLeftPressesClickAndEveryPressStaysOnTheCard) {
  auto c = make_card();
  QSignalSpy spy(c.get(), &MethodCard::clicked);
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(30, 30), c->mapToGlobal(QPointF(30, 30)), b, b, Qt::NoModifier);
    e.ignore();
    QApplication::sendEvent(c.get(), &e);
    EXPECT_TRUE(e.isAccepted()) << b;
  }
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), "ab");
  EXPECT_FALSE(c->_selected);  // the owner decides

  // A press on the diagram goes through it to the card, as the window system delivers it.
  c->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));
  QTest::mouseClick(c->windowHandle(), Qt::LeftButton, {}, c->_viz->mapTo(c.get(), c->_viz->rect().center()));
  EXPECT_EQ(spy.count(), 2);
}

TEST(MethodCard, EmptyNoteAndBulletsLeaveTheirRowsOut) {
  auto full = make_card({"Only"}, "Requires it");
  auto bare = make_card({}, "");
  EXPECT_EQ(full->_bullets.size(), 1u);
  EXPECT_TRUE(bare->_bullets.empty());
  auto labels_of = [](QWidget* w) { return w->findChildren<QLabel*>().size(); };
  EXPECT_EQ(labels_of(full.get()), 5);  // title, headline, description, bullet, footnote
  EXPECT_EQ(labels_of(bare.get()), 3);
  EXPECT_EQ(bare->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);  // no divider
  // The diagram keeps its place under the description either way.
  EXPECT_EQ(bare->_viz->y(), full->_viz->y());
  // With one bullet no 7 px space follows it: the row starts 14 px under the diagram.
  QWidget* row = full->_bullets[0].first->parentWidget();
  EXPECT_EQ(row->y(), full->_viz->geometry().bottom() + 1 + 14);
}

TEST(MethodCard, LongDescriptionsAreClippedAndTheBadgeIsMeasuredInEightPoints) {
  auto c = std::make_unique<MethodCard>("wasapi", "T", "DEFAULT", false, "H", QString("word ").repeated(80), QStringList{},
                                        QString());
  c->resize(300, 400);
  c->layout()->activate();
  QLabel* desc = nullptr;
  for (QLabel* l : c->findChildren<QLabel*>())
    if (l->wordWrap() && l->text().startsWith("word")) desc = l;
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->height(), 34);
  EXPECT_EQ(desc->alignment(), Qt::AlignTop | Qt::AlignLeft);

  Badge badge("RECOMMENDED", true);
  const int tw = QFontMetrics(QFont("Segoe UI", 8, QFont::Bold)).horizontalAdvance("RECOMMENDED");
  EXPECT_EQ(badge._tw, tw);
  EXPECT_EQ(badge.size(), QSize(tw + 18, 16));
  QImage img = render(&badge);
  EXPECT_TRUE(greenish(img.pixelColor(9, 8)));  // the dot
}
