// The presence dialog's status drop-down on the offscreen platform, in a window of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QApplicationStateChangeEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "dialogs/presence/discord_presence_drop_down.h"
#include "dialogs/support/presence_drop_down.h"

using vorlix::discord_presence_dialog::detail::DropDown;
using vorlix::testing::click_face;
using vorlix::testing::click_row;
using vorlix::testing::flush_deletions;

namespace {

const QStringList FIVE = {"a", "b", "c", "d", "e"};

// The first column from the left where row `row` of `list` shows its text: the first pixel
// that differs clearly from the row's own background near its right end.
int text_left(QListWidget* list, int row) {
  QImage img(list->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  list->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  const QRect r = list->visualItemRect(list->item(row)).translated(list->viewport()->pos());
  const QColor bg = img.pixelColor(r.right() - 3, r.center().y());
  for (int x = r.left() + 2; x < r.right() - 3; ++x)
    for (int y = r.top() + 4; y < r.bottom() - 4; ++y) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.lightness() - bg.lightness()) > 60) return x;
    }
  return -1;
}

// A window holding another button above the drop-down (clear of the list hanging below).
class DropDownTest : public ::testing::Test {
 protected:
  void make(const QStringList& items) {
    host = std::make_unique<QWidget>();
    host->setGeometry(100, 100, 300, 200);
    auto* lay = new QVBoxLayout(host.get());
    dd = new DropDown(items, host.get());
    other = new QPushButton(QStringLiteral("other"), host.get());
    lay->addWidget(other);
    lay->addWidget(dd);
    lay->addStretch();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void TearDown() override {
    host.reset();
    flush_deletions();
  }

  std::unique_ptr<QWidget> host;
  DropDown* dd = nullptr;
  QPushButton* other = nullptr;
};

}  // namespace

TEST_F(DropDownTest, NoEntriesGiveAnEmptyFaceAndAListOfFourPixels) {
  make({});
  EXPECT_EQ(dd->_btn->text(), QString());
  EXPECT_EQ(dd->count(), 0);
  EXPECT_EQ(dd->currentIndex(), 0);
  EXPECT_EQ(dd->itemText(0), QString());
  EXPECT_EQ(dd->height(), 36);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  EXPECT_EQ(dd->_list_widget->height(), 4);
  EXPECT_EQ(dd->_list_widget->count(), 0);
}

TEST_F(DropDownTest, FiveEntriesHangUnderTheFaceAsWideAsItWas) {
  make(FIVE);
  click_face(dd);
  QListWidget* list = dd->_list_widget;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(list->isWindow());
  EXPECT_EQ(list->parentWidget(), host.get());
  EXPECT_EQ(list->size(), QSize(dd->_btn->width(), 5 * 34 + 4));
  EXPECT_EQ(list->pos(), dd->_btn->mapToGlobal(dd->_btn->rect().bottomLeft()));
  EXPECT_EQ(list->visualItemRect(list->item(3)).height(), 34);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->row(list->selectedItems().front()), 0);
  // Highlighted or not, every row keeps its 12-px inset.
  const int plain = text_left(list, 1), lit = text_left(list, 0);
  EXPECT_GE(plain, 12);
  EXPECT_NEAR(plain, lit, 2);

  // A wider window leaves the open list as it was.
  const QRect before = list->geometry();
  host->resize(500, 260);
  QCoreApplication::processEvents();
  EXPECT_GT(dd->_btn->width(), before.width());
  EXPECT_EQ(list->geometry(), before);
}

TEST_F(DropDownTest, SettingTheIndexFromCodeStoresItAndEmitsNothing) {
  make(FIVE);
  QSignalSpy changed(dd, &DropDown::currentIndexChanged);
  struct Case {
    int idx;
    QString face;
  };
  for (const Case& c : {Case{2, "c"}, Case{-1, "c"}, Case{5, "c"}, Case{4, "e"}, Case{99, "e"}}) {
    dd->setCurrentIndex(c.idx);
    EXPECT_EQ(dd->currentIndex(), c.idx);
    EXPECT_EQ(dd->_btn->text(), c.face) << c.idx;
  }
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(dd->itemText(-1), QString());
  EXPECT_EQ(dd->itemText(5), QString());
  EXPECT_EQ(dd->itemText(4), QStringLiteral("e"));

  // An index outside the entries opens the list with no row highlighted.
  dd->setCurrentIndex(5);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  EXPECT_TRUE(dd->_list_widget->selectedItems().isEmpty());
}

TEST_F(DropDownTest, APickClosesTheListThenEmitsAlsoForTheCurrentRow) {
  make(FIVE);
  QList<int> seen;
  bool open_at_signal = true;
  QObject::connect(dd, &DropDown::currentIndexChanged, [&](int i) {
    seen << i;
    open_at_signal = dd->_list_widget != nullptr;
  });
  click_face(dd);
  click_row(dd, 3);
  EXPECT_EQ(seen, QList<int>{3});
  EXPECT_FALSE(open_at_signal);
  EXPECT_EQ(dd->_btn->text(), QStringLiteral("d"));
  EXPECT_EQ(dd->currentIndex(), 3);
  EXPECT_EQ(dd->_app_filter, nullptr);

  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  EXPECT_TRUE(dd->_list_widget->item(3)->isSelected());
  click_row(dd, 3);
  EXPECT_EQ(seen, (QList<int>{3, 3}));
  EXPECT_EQ(dd->_list_widget, nullptr);
}

TEST_F(DropDownTest, AClickOnTheFaceWhileOpenClosesWithoutReopening) {
  make(FIVE);
  click_face(dd);
  QPointer<QListWidget> first = dd->_list_widget;
  ASSERT_NE(first, nullptr);
  click_face(dd);
  EXPECT_EQ(dd->_list_widget, nullptr);
  EXPECT_FALSE(dd->_suppress_next_click);
  flush_deletions();
  EXPECT_EQ(first, nullptr);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  EXPECT_TRUE(dd->_list_widget->isVisible());
}

TEST_F(DropDownTest, AClosingPressOnTheFaceReleasedElsewhereSwallowsTheNextClick) {
  make(FIVE);
  click_face(dd);
  QTest::mousePress(dd->_btn, Qt::LeftButton);
  QTest::mouseRelease(dd->_btn, Qt::LeftButton, {}, QPoint(-20, -20));
  QCoreApplication::processEvents();
  EXPECT_EQ(dd->_list_widget, nullptr);
  EXPECT_TRUE(dd->_suppress_next_click);
  click_face(dd);
  EXPECT_EQ(dd->_list_widget, nullptr);
  EXPECT_FALSE(dd->_suppress_next_click);
  click_face(dd);
  EXPECT_NE(dd->_list_widget, nullptr);
}

TEST_F(DropDownTest, APressOnAnotherControlClosesTheListAndStillReachesIt) {
  make(FIVE);
  QSignalSpy clicked(other, &QPushButton::clicked);
  QSignalSpy changed(dd, &DropDown::currentIndexChanged);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  QTest::mouseClick(other, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(dd->_list_widget, nullptr);
  EXPECT_EQ(dd->_app_filter, nullptr);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(dd->_suppress_next_click);
  // A press inside the list is the list's own: it stays open until the release picks.
  click_face(dd);
  QListWidget* list = dd->_list_widget;
  ASSERT_NE(list, nullptr);
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(dd->_list_widget, list);
}

TEST_F(DropDownTest, TheProgramGoingInactiveOrAnotherWindowActivatingClosesTheList) {
  make(FIVE);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &inactive);
  EXPECT_EQ(dd->_list_widget, nullptr);
  EXPECT_EQ(dd->_app_filter, nullptr);

  // The list is active once shown; another window taking the activation closes it.
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  QTRY_VERIFY(dd->_list_widget && dd->_list_widget->isActiveWindow());
  host->activateWindow();
  QTRY_VERIFY(dd->_list_widget == nullptr);
  EXPECT_EQ(dd->_app_filter, nullptr);
}

TEST_F(DropDownTest, AListDestroyedByTheToolkitCountsAsGone) {
  make(FIVE);
  click_face(dd);
  ASSERT_NE(dd->_list_widget, nullptr);
  // Gone without a focus change that would have told the drop-down.
  dd->_list_widget->removeEventFilter(dd->_focus_filter);
  delete dd->_list_widget.data();
  EXPECT_EQ(dd->_list_widget, nullptr);
  ASSERT_NE(dd->_app_filter, nullptr);
  // The next press anywhere takes the filter off and still reaches its control.
  QSignalSpy clicked(other, &QPushButton::clicked);
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(dd->_app_filter, nullptr);
  EXPECT_EQ(clicked.count(), 1);
  dd->_close_popup();
  click_face(dd);
  EXPECT_NE(dd->_list_widget, nullptr);
}

TEST_F(DropDownTest, DestroyingTheWindowWithTheListOpenLeavesNothingBehind) {
  make(FIVE);
  click_face(dd);
  QPointer<QListWidget> list = dd->_list_widget;
  ASSERT_NE(list, nullptr);
  host.reset();
  flush_deletions();
  EXPECT_EQ(list, nullptr);
  // The application's events go on without the gone drop-down's filter.
  QWidget w;
  w.show();
  QTest::mouseClick(&w, Qt::LeftButton);
}
