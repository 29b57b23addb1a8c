#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"
#include "support/tour_test_host.h"
#include "tour/gui_tour.h"

using namespace vorlix::gui_tour;
using vorlix::testing::started_tour;
using vorlix::testing::tour_step;
using vorlix::testing::TourTestHost;

namespace {

QImage render(QWidget* w) {
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Sum of how far every pixel is from the background, over red, green and blue.
long long ink(const QImage& img) {
  long long sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      sum += c.red() + c.green() + c.blue();
    }
  return sum;
}

QLabel* row_label(detail::BulletList& list, int row) {
  QWidget* w = list._lay->itemAt(row)->widget();
  return w ? w->findChild<QLabel*>() : nullptr;
}

class Sheet : public QWidget {
 public:
  Sheet() {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(200, 120);
  }

 protected:
  void paintEvent(QPaintEvent*) override { _paint_sheet(this); }
};

}  // namespace

TEST(TourBuildingBlocks, BulletListReplacesItsRows) {
  detail::BulletList list;
  list.set_items({});
  EXPECT_EQ(list._lay->count(), 0);
  EXPECT_EQ(list.sizeHint().height(), 0);

  list.set_items({QStringLiteral("one"), QStringLiteral("two")});
  ASSERT_EQ(list._lay->count(), 2);
  QWidget* old_row = list._lay->itemAt(0)->widget();
  QPointer<QWidget> watch(old_row);
  list.set_items({QStringLiteral("three")});
  // The old rows leave at once and are freed by the event loop.
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->parent(), nullptr);
  ASSERT_EQ(list._lay->count(), 1);
  EXPECT_EQ(row_label(list, 0)->text(), QStringLiteral("three"));
  EXPECT_EQ(list.findChildren<QLabel*>().size(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watch);

  // A row is a chevron at the top beside a wrapping label that takes the rest.
  QWidget* row = list._lay->itemAt(0)->widget();
  auto* h = static_cast<QHBoxLayout*>(row->layout());
  EXPECT_EQ(h->spacing(), 8);
  EXPECT_EQ(h->itemAt(0)->alignment(), Qt::AlignTop);
  EXPECT_EQ(h->itemAt(0)->widget()->size(), QSize(12, 16));
  EXPECT_EQ(h->stretch(1), 1);
  EXPECT_TRUE(row_label(list, 0)->wordWrap());
}

TEST(TourBuildingBlocks, BulletTextsShowBoldAndTheChevronIsGreen) {
  detail::BulletList list;
  list.set_items({QStringLiteral("<b>WWWW</b>"), QStringLiteral("WWWW")});
  list.resize(300, 60);
  QLabel* bold = row_label(list, 0);
  QLabel* plain = row_label(list, 1);
  bold->resize(200, 20);
  plain->resize(200, 20);
  // The tags are markup, not text: bold words carry more ink than plain ones, and the line is
  // narrower than one that shows the angle brackets.
  EXPECT_GT(ink(render(bold)), ink(render(plain)));
  QLabel literal(QStringLiteral("<b>WWWW</b>"));
  literal.setTextFormat(Qt::PlainText);
  literal.setStyleSheet(bold->styleSheet());
  EXPECT_LT(bold->sizeHint().width(), literal.sizeHint().width());

  detail::BulletMark mark;
  const QImage img = render(&mark);
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
  const QColor tip = img.pixelColor(7, 7);
  EXPECT_GT(tip.alpha(), 120);
  EXPECT_GT(tip.green(), 2 * tip.red());
}

TEST(TourBuildingBlocks, ButtonsAreKitButtonsThatNeverTakeFocus) {
  std::unique_ptr<QPushButton> plain(_btn(QStringLiteral("Later")));
  std::unique_ptr<QPushButton> kit(vorlix::onboarding_ui::button(QStringLiteral("Later")));
  EXPECT_EQ(plain->minimumHeight(), 34);
  EXPECT_EQ(plain->maximumHeight(), 34);
  EXPECT_EQ(plain->minimumWidth(), 96);
  EXPECT_EQ(plain->styleSheet(), kit->styleSheet());
  EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);

  QWidget window;
  auto* lay = new QVBoxLayout(&window);
  auto* edit = new QLineEdit;
  auto* next = _btn(QStringLiteral("Next"), true);
  lay->addWidget(edit);
  lay->addWidget(next);
  QSignalSpy clicks(next, &QPushButton::clicked);
  window.show();
  QApplication::setActiveWindow(&window);
  edit->setFocus();
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key);
    EXPECT_FALSE(next->hasFocus());
  }
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST(TourBuildingBlocks, SheetHasTwelvePixelCutsAndIsOpaque) {
  Sheet sheet;
  const QImage img = render(&sheet);
  // The cut runs through pixel centres with x + y = 13: (4, 4) lies well outside it, (8, 6)
  // well inside; the kit's own 14-px cut would leave (8, 6) half covered.
  for (const QPoint corner : {QPoint(4, 4), QPoint(195, 4), QPoint(4, 115), QPoint(195, 115)})
    EXPECT_EQ(img.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
  EXPECT_EQ(img.pixelColor(8, 6).alpha(), 255);
  EXPECT_EQ(img.pixelColor(190, 6).alpha(), 255);
  EXPECT_EQ(img.pixelColor(100, 60).alpha(), 255);
}

TEST(TourCard, SegmentHitTable) {
  // Four segments of 100 px with 3-px gaps fill 409 px exactly.
  detail::Segments bar(4);
  bar.resize(409, 10);
  EXPECT_DOUBLE_EQ(bar._seg_w().first, 100.0);
  EXPECT_EQ(bar._seg_w().second, 3);
  QSignalSpy spy(&bar, &detail::Segments::clicked);
  struct Case {
    int x;
    Qt::MouseButton button;
    int index;
  };
  const Case cases[] = {
      {0, Qt::LeftButton, 0},     // left edge of the first
      {101, Qt::LeftButton, 0},   // the gap after the first belongs to it
      {102, Qt::RightButton, 0},  // any button
      {103, Qt::LeftButton, 1},   // left edge of the second
      {309, Qt::MiddleButton, 3}, // left edge of the last
      {408, Qt::LeftButton, 3},
      {600, Qt::LeftButton, 3},   // right of the last
  };
  for (const Case& c : cases) {
    spy.clear();
    QTest::mousePress(&bar, c.button, Qt::NoModifier, QPoint(c.x, 5));
    ASSERT_EQ(spy.count(), 1) << c.x;
    EXPECT_EQ(spy.at(0).at(0).toInt(), c.index) << c.x;
  }
  EXPECT_EQ(bar._index, 0);  // the bar only reports; the overlay moves it
  bar.set_index(7);          // taken as given
  EXPECT_EQ(bar._index, 7);

  // Current, passed and coming segments.
  bar.set_index(1);
  const QImage img = render(&bar);
  const QColor passed = img.pixelColor(50, 5), current = img.pixelColor(150, 5), coming = img.pixelColor(250, 5);
  EXPECT_EQ(current, QColor(57, 255, 20, 255));
  EXPECT_NEAR(passed.alpha(), 110, 1);
  EXPECT_NEAR(coming.alpha(), 30, 1);
  EXPECT_EQ(img.pixelColor(101, 5).alpha(), 0);  // a gap
  EXPECT_EQ(img.pixelColor(150, 1).alpha(), 0);  // above the 4-px strip
}

TEST(TourCard, OneStepTour) {
  TourTestHost host;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  detail::TourCard& card = *o->_card;
  EXPECT_EQ(card.count_lbl->text(), QStringLiteral("1 / 1"));
  EXPECT_EQ(card.next_btn->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(card.skip_btn->isHidden());
  EXPECT_FALSE(card.prev_btn->isEnabled());
  EXPECT_EQ(card.section_lbl->text(), QStringLiteral("SECTION"));
  EXPECT_EQ(card.title->_text, QStringLiteral("STEP 1"));
  // One segment across the whole bar, drawn as the current step.
  detail::Segments& bar = *card.segments;
  EXPECT_DOUBLE_EQ(bar._seg_w().first, bar.width());
  const QImage img = render(&bar);
  EXPECT_EQ(img.pixelColor(3, 5), QColor(57, 255, 20, 255));
  EXPECT_EQ(img.pixelColor(bar.width() - 4, 5), QColor(57, 255, 20, 255));
}

TEST(TourCard, SkipTextByKindOfTourAndFirstAndLastSteps) {
  TourTestHost host;
  auto* widget_tour = started_tour(&host, std::vector<TourStep>{tour_step(1), tour_step(2)});
  ASSERT_NE(widget_tour, nullptr);
  EXPECT_EQ(widget_tour->_card->skip_btn->text(), QStringLiteral("Skip"));
  EXPECT_FALSE(widget_tour->_card->skip_btn->isHidden());
  EXPECT_EQ(widget_tour->_card->next_btn->text(), QStringLiteral("Next"));
  EXPECT_EQ(widget_tour->_card->count_lbl->text(), QStringLiteral("1 / 2"));

  TourTestHost main;
  TOUR_STEPS() = {tour_step(1, {}, 0), tour_step(2, {}, 0)};
  auto* main_tour = started_tour(&main, std::nullopt);
  ASSERT_NE(main_tour, nullptr);
  EXPECT_EQ(main_tour->_card->skip_btn->text(), QStringLiteral("Skip tour"));
  main_tour->_go_to_step(1, false);
  EXPECT_TRUE(main_tour->_card->prev_btn->isEnabled());
  EXPECT_EQ(main_tour->_card->next_btn->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(main_tour->_card->skip_btn->isHidden());
}

TEST(TourCard, HeightIsTheLayoutsPlusSixAndFollowsTheContent) {
  detail::TourCard card(3);
  card.section_lbl->setText(QStringLiteral("HOME"));
  card.title->setText(QStringLiteral("A title"));
  card.desc->setText(QStringLiteral("A description long enough to wrap onto a second line inside the card, "
                                    "and perhaps onto a third one as well."));
  card.bullets->set_items({QStringLiteral("<b>One</b> point"), QStringLiteral("Another point")});
  card.fit_height();
  const int full = card.height();
  EXPECT_EQ(card.width(), CARD_W);
  EXPECT_EQ(full, card.lay->totalHeightForWidth(CARD_W) + 6);

  // Without a wrapping label the layout has no height for a width: its size hint stands in.
  card.desc->hide();
  card.bullets->hide();
  card.fit_height();
  EXPECT_LE(card.lay->totalHeightForWidth(CARD_W), 0);
  EXPECT_EQ(card.height(), card.sizeHint().height() + 6);
  EXPECT_LT(card.height(), full - 40);
}
