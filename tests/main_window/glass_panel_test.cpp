#include <gtest/gtest.h>

#include <QFont>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <QGraphicsDropShadowEffect>
#include <QPalette>
#include <QPointer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "main_window/glass/gradient_label.h"
#include "main_window/glass/panel.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

namespace {

QWidget* header_child(Panel* panel, int top, int height) {
  auto* w = new QWidget(panel);
  w->setGeometry(0, top, 40, height);
  w->show();
  return w;
}

}  // namespace

TEST(GradientLabelGeometry, MarkSizesRoundHalfToEven) {
  const auto g = gradient_text_geometry({10, 13, 16, 100});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->mark_h, 10);  // 10.5 goes to the even 10
  EXPECT_EQ(g->mark_w, 3);
  EXPECT_EQ(g->lean, 4);
  EXPECT_EQ(g->gap, 6);
  EXPECT_EQ(g->left, 16);
  EXPECT_EQ(g->vspace, 4);
  EXPECT_EQ(g->pixmap, QSize(122, 24));
  EXPECT_EQ(g->baseline, 17);
  EXPECT_EQ(g->mark_top, 7);
  EXPECT_EQ(g->mark, QPolygon({QPoint(7, 7), QPoint(10, 7), QPoint(6, 17), QPoint(3, 17)}));

  EXPECT_EQ(gradient_text_geometry({14, 16, 20, 50})->mark_h, 15);  // 14.7
  const auto tiny = gradient_text_geometry({3, 4, 5, 20});
  EXPECT_EQ(tiny->mark_h, 7);
  EXPECT_EQ(tiny->mark_w, 3);
  EXPECT_EQ(tiny->lean, 3);
  EXPECT_EQ(tiny->gap, 6);
  EXPECT_EQ(tiny->vspace, 3);

  EXPECT_FALSE(gradient_text_geometry({10, 13, 16, 0}));
  EXPECT_FALSE(gradient_text_geometry({10, 13, 0, 100}));
}

TEST(GradientLabel, RendersOnlyOnItsOwnSetFont) {
  GradientLabel never("HOME");
  EXPECT_TRUE(never.pixmap().isNull());
  EXPECT_TRUE(never.text().isEmpty());

  GradientLabel empty("");
  empty.setFont(QFont("Segoe UI", 11));
  EXPECT_TRUE(empty.pixmap().isNull());

  // The widget's own font setter (Qt's, not the label's) renders nothing.
  GradientLabel through_base("HOME");
  static_cast<QWidget&>(through_base).setFont(QFont("Segoe UI", 11));
  EXPECT_TRUE(through_base.pixmap().isNull());

  GradientLabel label("SYSTEM STATUS");
  QFont small("Segoe UI", 9);
  label.setFont(small);
  QFont big("Segoe UI", 20, QFont::ExtraBold);
  label.setFont(big);
  const QFontMetrics fm(big);
  const auto g = gradient_text_geometry({fm.capHeight(), fm.ascent(), fm.height(), fm.horizontalAdvance("SYSTEM STATUS")});
  const QImage img = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(img.size(), g->pixmap);
  EXPECT_EQ(label.font(), big);
  EXPECT_TRUE(label.text().isEmpty());

  // The mark is solid accent green in its middle; the text is light.
  const QPoint mark_mid = (g->mark.point(0) + g->mark.point(2)) / 2;
  EXPECT_EQ(img.pixelColor(mark_mid), QColor(57, 255, 20));
  int light = 0;
  for (int x = g->left; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (img.pixelColor(x, y).alpha() == 255 && img.pixelColor(x, y).red() > 190) ++light;
  EXPECT_GT(light, 20);
}

TEST(Panel, TitleBuildsTheHeader) {
  Panel titled("AUDIO");
  EXPECT_EQ(static_cast<QWidget&>(titled).layout(), titled.layout());
  ASSERT_GE(titled.layout()->count(), 1);
  auto* label = qobject_cast<GradientLabel*>(titled.layout()->itemAt(0)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->pixmap().isNull());
  EXPECT_EQ(titled.layout()->contentsMargins(), QMargins(12, 12, 12, 12));
  EXPECT_EQ(titled.layout()->spacing(), 8);

  Panel plain;
  EXPECT_EQ(plain.layout()->count(), 0);
  EXPECT_EQ(plain._header_bottom(), 0);
}

TEST(Panel, DividerFollowsTheVisibleHeaderWidgets) {
  Panel panel;
  panel.resize(200, 100);
  QWidget* low = header_child(&panel, 2, 9);  // bottom edge 10
  EXPECT_EQ((panel.set_header({low}), panel._header_bottom()), 0);
  low->setGeometry(0, 2, 40, 10);  // bottom edge 11
  EXPECT_EQ(panel._header_bottom(), 15);

  QWidget* lower = header_child(&panel, 10, 20);  // bottom edge 29
  panel.set_header({low, lower});
  EXPECT_EQ(panel._header_bottom(), 33);
  lower->hide();
  EXPECT_EQ(panel._header_bottom(), 15);
  lower->show();
  delete lower;
  EXPECT_EQ(panel._header_bottom(), 15);
  panel.set_header({});
  EXPECT_EQ(panel._header_bottom(), 0);
}

TEST(Panel, DividerIsInsetByTheLeftMargin) {
  QWidget window;
  window.resize(240, 120);
  auto* panel = new Panel();
  panel->setParent(&window);
  panel->setGeometry(0, 0, 200, 100);
  panel->show();
  panel->layout()->setContentsMargins(14, 12, 14, 12);
  QWidget* header = header_child(panel, 2, 10);  // divider at y 15.5

  const QImage bare = widget_image(window);
  panel->set_header({header});
  const QImage lined = widget_image(window);
  const int w = panel->width() - 1;
  EXPECT_EQ(lined.pixel(12, 15), bare.pixel(12, 15));
  EXPECT_NE(lined.pixel(14, 15), bare.pixel(14, 15));
  EXPECT_NE(lined.pixel(w - 14, 15), bare.pixel(w - 14, 15));
  EXPECT_EQ(lined.pixel(w - 12, 15), bare.pixel(w - 12, 15));
  EXPECT_EQ(lined.pixel(100, 17), bare.pixel(100, 17));
  EXPECT_GT(qRed(lined.pixel(100, 15)), qRed(bare.pixel(100, 15)));
}

namespace {

// A card of 300 x 200 at (60, 60) on a flat grey stage, with its kept shadow or, for the
// reference, with Qt's drop shadow effect of the same values on the card itself.
struct ShadowStage {
  QWidget stage;
  Panel* panel;
  explicit ShadowStage(bool effect) {
    stage.resize(440, 340);
    stage.setAutoFillBackground(true);
    QPalette pal = stage.palette();
    pal.setColor(QPalette::Window, QColor(90, 90, 90));
    stage.setPalette(pal);
    panel = new Panel("SYSTEM STATUS");
    panel->setParent(&stage);
    panel->setGeometry(60, 60, 300, 200);
    panel->show();
    if (effect) {
      delete panel->shadow_widget();  // the card's own shadow goes: the effect draws it
      auto* shadow = new QGraphicsDropShadowEffect;
      shadow->setBlurRadius(Panel::kShadowBlur);
      shadow->setOffset(0, Panel::kShadowDy);
      shadow->setColor(QColor(0, 0, 0, Panel::kShadowAlpha));
      panel->setGraphicsEffect(shadow);
    }
  }
};

}  // namespace

// What the window shows: the stage's backing store after it was painted on the screen.
QImage on_screen(QWidget& w) {
  w.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w, 2000));
  QTest::qWait(50);
  return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(PanelShadow, LooksAsTheDropShadowEffectAndIsNoEffect) {
  ShadowStage kept(false);
  ShadowStage reference(true);
  EXPECT_EQ(kept.panel->graphicsEffect(), nullptr);
  const QImage a = on_screen(kept.stage);
  const QImage b = on_screen(reference.stage);
  // Below, beside, above and off the cut corners of the card, near and far from its edge, and
  // inside the card.
  const QPoint probes[] = {{210, 262}, {210, 270}, {210, 285}, {210, 295}, {362, 160}, {372, 160}, {385, 160},
                           {50, 160},  {210, 55},  {210, 40},  {365, 265}, {55, 265},  {210, 160}, {100, 100},
                           {30, 300},  {420, 20}};
  for (const QPoint& at : probes) {
    const QColor ca = a.pixelColor(at), cb = b.pixelColor(at);
    EXPECT_NEAR(ca.red(), cb.red(), 3) << at.x() << "," << at.y();
    EXPECT_NEAR(ca.green(), cb.green(), 3) << at.x() << "," << at.y();
    EXPECT_NEAR(ca.blue(), cb.blue(), 3) << at.x() << "," << at.y();
  }
  // The shadow is there at all: darker under the card than far away.
  EXPECT_LT(a.pixelColor(210, 262).red(), a.pixelColor(30, 300).red() - 20);
}

TEST(PanelShadow, FollowsTheCardAndIsKeptPerSize) {
  QWidget stage;
  stage.resize(500, 400);
  auto* first = new QWidget(&stage);  // a sibling made before the card
  auto* panel = new Panel;
  EXPECT_EQ(panel->shadow_widget(), nullptr);
  panel->setParent(&stage);
  QWidget* shadow = panel->shadow_widget();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->parentWidget(), &stage);
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

  panel->setGeometry(40, 50, 200, 100);
  panel->show();
  stage.show();
  EXPECT_EQ(shadow->geometry(), Panel::shadow_rect(QSize(200, 100)).translated(40, 50));
  EXPECT_TRUE(shadow->isVisible());
  // Stacked just under the card: above what came before it.
  const QObjectList& order = stage.children();
  EXPECT_EQ(order.indexOf(shadow) + 1, order.indexOf(panel));
  EXPECT_GT(order.indexOf(shadow), order.indexOf(first));

  panel->setGeometry(10, 20, 260, 140);
  EXPECT_EQ(shadow->geometry(), Panel::shadow_rect(QSize(260, 140)).translated(10, 20));
  panel->hide();
  EXPECT_FALSE(shadow->isVisible());
  panel->show();
  EXPECT_TRUE(shadow->isVisible());

  // One picture per size, the same one each time it is asked for.
  const QPixmap p1 = Panel::shadow_picture(QSize(260, 140));
  EXPECT_EQ(p1.size(), Panel::shadow_rect(QSize(260, 140)).size());
  EXPECT_EQ(Panel::shadow_picture(QSize(260, 140)).cacheKey(), p1.cacheKey());

  QPointer<QWidget> gone = shadow;
  delete panel;
  EXPECT_TRUE(gone.isNull());
}
