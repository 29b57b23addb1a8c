// The About pop-up: the version line, the two address buttons (secondary, not default, the
// pop-up stays open), the cross in its corner, the ways out with the backdrop, and the
// support address's clicks and hover colours.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include "dialogs/documents/about_dialog.h"
#include "dialogs/support/given_addresses.h"
#include "kit/popup_kit.h"
#include "kit/support/modal.h"
#include "platform/shell.h"

namespace vorlix {
namespace {

namespace ad = about_dialog;

// SetUp swaps the shell's opener for one that only records, so a click under test adds its address
// to `opened` instead of starting a browser or mail program.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::shell::set_opener_for_testing([this](const QString& url) {
      opened.append(url);
      return true;
    });
  }
  // The recording lambda holds `this`, so it is replaced by an empty opener before the fixture is
  // destroyed.
  void TearDown() override { platform::shell::set_opener_for_testing({}); }
  QStringList opened;
  // Held in an optional so that a test can end these addresses early with reset(). They are set up
  // with the fixture object, before SetUp and before a test builds its dialog.
  std::optional<testing::GivenAddresses> given{std::in_place};
};

// Compares the whole text, so "Version" would not find "Version 1.2.1". The search covers labels
// at every depth, hidden ones included.
bool has_label(QWidget* w, const QString& text) {
  for (auto* l : w->findChildren<QLabel*>())
    if (l->text() == text) return true;
  return false;
}

TEST_F(AboutTest, VersionLineTitleAndKicker) {
  ad::AboutDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Vorlix"));
  EXPECT_EQ(dlg.width(), 500);
  EXPECT_TRUE(has_label(&dlg, QStringLiteral("Version 1.2.1")));
  EXPECT_TRUE(has_label(&dlg, QStringLiteral("ABOUT")));
  EXPECT_TRUE(has_label(&dlg, QStringLiteral("Vorlix")));
  EXPECT_TRUE(has_label(&dlg, QStringLiteral("Need help?")));
  EXPECT_EQ(dlg.icon, QStringLiteral("i"));
  EXPECT_EQ(dlg._blur_parent, nullptr);

  ad::AboutDialog bare(nullptr, QString());
  for (auto* l : bare.findChildren<QLabel*>()) EXPECT_FALSE(l->text().startsWith(QStringLiteral("Version"))) << l->text().toStdString();
  // No version line: the pop-up is lower by that line.
  bare.show();
  // Both pop-ups are shown before their heights are compared, because a layout settles a window's
  // size when it is shown.
  dlg.show();
  EXPECT_LT(bare.height(), dlg.height());
}

TEST_F(AboutTest, ButtonsAreSecondaryNotDefaultCentredAndLeaveThePopupOpen) {
  ad::AboutDialog dlg;
  dlg.show();
  ASSERT_EQ(dlg.buttons.size(), 2u);
  EXPECT_EQ(dlg.buttons[0]->text(), QStringLiteral("Website"));
  EXPECT_EQ(dlg.buttons[1]->text(), QStringLiteral("Discord"));
  for (auto* b : dlg.buttons) {
    EXPECT_FALSE(b->_primary);
    EXPECT_FALSE(b->isDefault());
  }
  // Equal room either side of the pair.
  const int left = dlg.buttons[0]->geometry().left();
  // QRect::right() is the last column inside the rectangle, hence the extra 1. In a 500 wide
  // pop-up a button ending at column 379 leaves 500 - 1 - 379 = 120 free columns. The tolerance of
  // 1 allows for an odd remainder that cannot be halved.
  const int right = dlg.width() - 1 - dlg.buttons[1]->geometry().right();
  EXPECT_NEAR(left, right, 1);

  // Two rounds show that a first click neither closes the pop-up nor uses up a button; the four
  // entries must come in click order.
  for (int i = 0; i < 2; ++i) {
    dlg.buttons[0]->click();
    dlg.buttons[1]->click();
  }
  const QString site = given->addresses.website, invite = given->addresses.community;
  EXPECT_EQ(opened, QStringList({site, invite, site, invite}));
  EXPECT_TRUE(dlg.isVisible());
  // Enter presses no button.
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(opened.size(), 4);
}

// A build that names no address offers no button and no support line; one address gives its
// button alone.
TEST_F(AboutTest, AnAddressTheBuildLeavesEmptyIsNotOffered) {
  // The fixture's addresses end first, so neither of the two sets used below is laid over them.
  given.reset();
  {
    // The inner block ends this set, and the dialog built under it, before the website-only set
    // begins.
    testing::NoAddresses none;
    ad::AboutDialog dlg;
    dlg.show();
    EXPECT_TRUE(dlg.buttons.empty());
    EXPECT_FALSE(has_label(&dlg, QStringLiteral("Need help?")));
    // The cast goes by C++ type, so a MailLink is recognised among the plain labels even if its
    // text were empty.
    for (auto* l : dlg.findChildren<QLabel*>()) EXPECT_EQ(dynamic_cast<ad::MailLink*>(l), nullptr);
    EXPECT_TRUE(has_label(&dlg, QStringLiteral("Version 1.2.1")));
  }
  web_addresses::Addresses only_site;
  only_site.website = QStringLiteral("https://vorlix.test");
  testing::GivenAddresses site(only_site);
  ad::AboutDialog dlg;
  ASSERT_EQ(dlg.buttons.size(), 1u);
  EXPECT_EQ(dlg.buttons[0]->text(), QStringLiteral("Website"));
  dlg.buttons[0]->click();
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://vorlix.test")});
  EXPECT_FALSE(has_label(&dlg, QStringLiteral("Need help?")));
}

TEST_F(AboutTest, CrossStaysInItsCornerAfterTheHeightFitAndAResize) {
  ad::AboutDialog dlg;
  ASSERT_NE(dlg._x, nullptr);
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg._x->pos(), QPoint(dlg.width() - 40, 8));
  // 500 - 40 = 460. The literal pins the place down even if the width used in the line above were
  // to change.
  EXPECT_EQ(dlg._x->pos(), QPoint(460, 8));
  // A resize after showing must move the cross too: 620 - 40 = 580 across, while the extra 30 of
  // height leaves it 8 from the top.
  dlg.setFixedSize(620, dlg.height() + 30);
  QApplication::processEvents();
  EXPECT_EQ(dlg._x->pos(), QPoint(580, 8));
  // Above every other child.
  EXPECT_EQ(dlg.children().last(), dlg._x);
}

TEST_F(AboutTest, CrossAcceptsEscapeRejectsAndTheBackdropGoesEitherWay) {
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  const auto before = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
  for (bool cross : {true, false}) {
    int result = -1;
    // Starts at a value no count can have, so a handler that never ran fails the comparison below.
    qsizetype during = -1;
    // The handler is set before show_about_dialog, which returns only after the pop-up has been
    // answered. Capturing by reference works because these locals outlive that call.
    testing::answer_next_modal<ad::AboutDialog>([&](ad::AboutDialog* dlg) {
      during = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
      // Connected before the click or key, since either one ends the dialog and emits the signal
      // at once.
      QObject::connect(dlg, &QDialog::finished, [&](int r) { result = r; });
      if (cross) dlg->_x->click();
      else QTest::keyClick(dlg, Qt::Key_Escape);
    });
    ad::show_about_dialog(&parent);
    EXPECT_EQ(result, cross ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(during, before + 2);  // the backdrop and the pop-up
    EXPECT_EQ(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), before);
  }
  // Without a parent the pop-up stands alone.
  QWidget* popup_parent = &parent;
  testing::answer_next_modal<ad::AboutDialog>([&](ad::AboutDialog* dlg) {
    popup_parent = dlg->parentWidget();
    dlg->_x->click();
  });
  ad::show_about_dialog();
  EXPECT_EQ(popup_parent, nullptr);
}

TEST_F(AboutTest, SupportAddressOpensMailOnALeftPressOnlyAndColoursOnHover) {
  ad::AboutDialog dlg;
  dlg.show();
  ad::MailLink* link = nullptr;
  for (auto* l : dlg.findChildren<QLabel*>())
    if (auto* m = dynamic_cast<ad::MailLink*>(l)) link = m;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), given->addresses.support_email);
  EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(link->testAttribute(Qt::WA_Hover));
  EXPECT_EQ(link->styleSheet(), QStringLiteral("color: #e8e8e8; font-size: 12px; background: transparent;"));

  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->styleSheet(), QStringLiteral("color: #39FF14; font-size: 12px; background: transparent;"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->styleSheet(), QStringLiteral("color: #e8e8e8; font-size: 12px; background: transparent;"));

  testing::click(link, Qt::RightButton);
  EXPECT_TRUE(opened.isEmpty());
  // Only the press is sent here, so the check that follows shows the address opening before the
  // button is let go.
  testing::send_mouse(link, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({QStringLiteral("mailto:") + given->addresses.support_email}));
  // The press stopped at the link: no drag of the pop-up began.
  EXPECT_FALSE(dlg._drag_from.has_value());
  testing::send_mouse(link, QEvent::MouseButtonRelease, Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
}  // namespace vorlix
