/*
 * Shows windows whose layouts need at least 420 pixels of content while an application-wide filter
 * watches their events. A dialog fixed at 300 must end with no size constraint on its layout; a
 * dialog with just a minimum height, or a plain widget with a fixed one, keeps the default.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QShowEvent>
#include <QVBoxLayout>

#include "main_window/glass/dialog_fit_filter.h"

using namespace vorlix::vorlix_gui_qt;

TEST(DialogFitFilter, HoldsAFixedHeightAgainstItsLayout) {
  detail::DialogFitFilter filter;
  qApp->installEventFilter(&filter);
  const auto tall_layout = [](QWidget* w) {
    auto* lay = new QVBoxLayout(w);
    auto* content = new QWidget;
    content->setMinimumHeight(420);
    lay->addWidget(content);
    return lay;
  };

  QDialog fixed;
  QLayout* fixed_lay = tall_layout(&fixed);
  fixed.setFixedHeight(300);
  fixed.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(fixed.height(), 300);
  EXPECT_EQ(fixed_lay->sizeConstraint(), QLayout::SetNoConstraint);

  QDialog free;
  QLayout* free_lay = tall_layout(&free);
  free.setMinimumHeight(200);
  free.show();
  EXPECT_EQ(free_lay->sizeConstraint(), QLayout::SetDefaultConstraint);

  QWidget plain;
  QLayout* plain_lay = tall_layout(&plain);
  plain.setFixedHeight(300);
  plain.show();
  EXPECT_EQ(plain_lay->sizeConstraint(), QLayout::SetDefaultConstraint);

  QDialog bare;
  bare.setFixedHeight(100);
  bare.show();  // no layout: nothing to do
  // From here the filter sees only the events handed to it directly below.
  qApp->removeEventFilter(&filter);

  // No event is ever consumed.
  QShowEvent show;
  QEvent other(QEvent::Resize);
  EXPECT_FALSE(filter.eventFilter(&fixed, &show));
  EXPECT_FALSE(filter.eventFilter(&plain, &show));
  EXPECT_FALSE(filter.eventFilter(&fixed, &other));
}
