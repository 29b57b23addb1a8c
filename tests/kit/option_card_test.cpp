#include <gtest/gtest.h>

#include <memory>

#include <QLabel>

#include "kit/option_card.h"
#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"
#include "kit/support/modal.h"

using namespace vorlix::popup_kit;
using vorlix::kit::OptionCard;
using vorlix::testing::click;
using vorlix::testing::double_click;
using vorlix::testing::render;

namespace {

struct Calls {
  int click = 0;
  int dbl = 0;
};

std::unique_ptr<OptionCard> card(bool multi, const QString& desc = QString(), const QString& tag = QString(),
                                 const QString& accent = QStringLiteral("green")) {
  auto c = std::make_unique<OptionCard>(
      QStringLiteral("k"), QStringLiteral("Merge"),
      OptionCard::Options{
          .look = OptionCard::Look::flat, .desc = desc, .tag = tag, .accent_name = accent, .multi = multi});
  c->resize(300, c->sizeHint().height());
  return c;
}

void count(OptionCard* c, Calls& calls) {
  QObject::connect(c, &OptionCard::clicked, [&calls](const QString& key) {
    EXPECT_EQ(key, QStringLiteral("k"));
    ++calls.click;
  });
  QObject::connect(c, &OptionCard::double_clicked, [&calls](const QString& key) {
    EXPECT_EQ(key, QStringLiteral("k"));
    ++calls.dbl;
  });
}

QLabel* chip_of(QWidget* w) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() != QStringLiteral("Merge") && !l->wordWrap()) return l;
  return nullptr;
}

}  // namespace

TEST(PopupKitOptionCard, PressesReachTheOwnerOnly) {
  auto c = card(false, QStringLiteral("Keeps what you have"));
  Calls calls;
  count(c.get(), calls);

  click(c.get());
  EXPECT_EQ(calls.click, 1);
  EXPECT_FALSE(c->isChecked());  // the owner decides

  double_click(c.get());
  EXPECT_EQ(calls.click, 2);  // only the first press of the pair
  EXPECT_EQ(calls.dbl, 1);

  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    click(c.get(), b);
    double_click(c.get(), b);
  }
  EXPECT_EQ(calls.click, 2);
  EXPECT_EQ(calls.dbl, 1);

  // A press on a label reaches the card.
  for (QLabel* l : c->findChildren<QLabel*>()) EXPECT_TRUE(l->testAttribute(Qt::WA_TransparentForMouseEvents));

  // With nobody listening a press is simply taken.
  QObject::disconnect(c.get(), nullptr, nullptr, nullptr);
  double_click(c.get());
}

TEST(PopupKitOptionCard, LayoutHeightAndTagChip) {
  auto bare = card(false);
  auto* title = bare->findChild<QLabel*>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(bare->findChildren<QLabel*>().size(), 1);
  EXPECT_EQ(bare->sizeHint().height(), title->sizeHint().height() + 26);

  auto described = card(false, QStringLiteral("Adds the backup's clips to yours"));
  EXPECT_GT(described->sizeHint().height(), bare->sizeHint().height());

  auto tagged = card(true, QString(), QStringLiteral("New"), QStringLiteral("purple"));
  QLabel* chip = chip_of(tagged.get());
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->text(), QStringLiteral("NEW"));
  EXPECT_EQ(chip->styleSheet(), QStringLiteral("color: rgb(57,255,20); background: rgba(57,255,20,0.14); border: 1px "
                                               "solid rgba(57,255,20,0.55); padding: 1px 6px;"));
  EXPECT_EQ(chip->font().weight(), QFont::Black);
  EXPECT_EQ(chip->font().letterSpacing(), 1.0);
}

TEST(PopupKitOptionCard, PaintsByPickedAndHoveredState) {
  auto ring = card(false, QString(), QString(), QStringLiteral("amber"));
  const int cy = ring->height() / 2;
  // Not picked: faint white fill that brightens under the pointer, a dark ring centre.
  QImage img = render(ring.get());
  EXPECT_EQ(img.pixelColor(10, cy).alpha(), 8);
  // Black at alpha 90 over the white fill at 8.
  EXPECT_EQ(img.pixelColor(28, cy).alpha(), 95);
  EXPECT_LT(img.pixelColor(28, cy).red(), 20);
  ring->_hover = true;
  EXPECT_EQ(render(ring.get()).pixelColor(10, cy).alpha(), 14);

  // Picked: the accent dot and the accent edge, whatever the hover.
  ring->setChecked(true);
  img = render(ring.get());
  EXPECT_EQ(img.pixelColor(28, cy), QColor(255, 184, 0));
  EXPECT_EQ(img.pixelColor(1, cy), QColor(255, 184, 0));
  // Between dot and outline the ring stays dark: black at 90 over the accent tint.
  EXPECT_LT(img.pixelColor(33, cy).alpha(), 130);
  EXPECT_LT(img.pixelColor(33, cy).red(), 120);

  // A picked tick box is filled with the accent and carries the dark tick.
  auto box = card(true);
  box->setChecked(true);
  img = render(box.get());
  EXPECT_EQ(img.pixelColor(22, cy - 5), QColor(57, 255, 20));
  EXPECT_LT(img.pixelColor(27, cy + 3).green(), 120);
  box->setChecked(false);
  EXPECT_EQ(render(box.get()).pixelColor(22, cy - 5).alpha(), 95);
}
