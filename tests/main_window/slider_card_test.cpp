#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <QLabel>

#include "main_window/controls/slider_card.h"
#include "kit/wave_slider.h"

using namespace vorlix::vorlix_gui_qt;

TEST(SliderCard, LabelFollowsTheSliderAndTheStartReportsNothing) {
  std::vector<int> seen;
  std::unique_ptr<SliderCard> card(
      make_slider_card("Clip length", 1, 30, 15, " s", [&](int v) { seen.push_back(v); }));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(card->value_label->text(), "15 s");
  EXPECT_EQ(card->slider->value(), 15);
  EXPECT_EQ(card->slider->orientation(), Qt::Horizontal);
  ASSERT_EQ(card_of(card->slider), card.get());
  EXPECT_EQ(card_of(card->slider)->value_label, card->value_label);
  EXPECT_EQ(card->value_label->parentWidget(), card.get());

  card->slider->setValue(20);
  EXPECT_EQ(card->value_label->text(), "20 s");
  EXPECT_EQ(seen, std::vector<int>{20});
}

TEST(SliderCard, StartOutsideTheRangeShowsUnclampedUntilTheFirstChange) {
  std::unique_ptr<SliderCard> card(make_slider_card("Volume", 0, 100, 150, "%"));
  EXPECT_EQ(card->slider->value(), 100);
  EXPECT_EQ(card->value_label->text(), "150%");
  card->slider->setValue(99);  // no on_change: the label still follows
  EXPECT_EQ(card->value_label->text(), "99%");
}

TEST(SliderCard, ThrowingHandlerLeavesTheLabelUpdated) {
  std::unique_ptr<SliderCard> card(
      make_slider_card("Pitch", -12, 0, -3, "", [](int) { throw std::runtime_error("boom"); }));
  card->slider->setValue(-5);
  EXPECT_EQ(card->value_label->text(), "-5");
}
