#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "kit/popup_kit.h"
#include "kit/support/modal.h"
#include "kit/glass_dialog.h"

using namespace vorlix::vorlix_gui_qt;
namespace kit = vorlix::popup_kit;
using vorlix::testing::send_mouse;

namespace {

QLabel* kicker_of(GlassDialog& d) {
  for (QLabel* l : d._head->findChildren<QLabel*>())
    if (l->font().letterSpacingType() == QFont::AbsoluteSpacing && l->font().letterSpacing() > 2.5) return l;
  return nullptr;
}

// What the footer holds, in order: "|" a stretch, "." a fixed spacing, "B" a button, "W"
// another widget.
std::string footer_shape(const GlassDialog& d) {
  std::string out;
  for (int i = 0; i < d.footer->count(); ++i) {
    QLayoutItem* item = d.footer->itemAt(i);
    if (QSpacerItem* s = item->spacerItem())
      out += s->expandingDirections() & Qt::Horizontal ? '|' : '.';
    else
      out += qobject_cast<QPushButton*>(item->widget()) ? 'B' : 'W';
  }
  return out;
}

void drop_deferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(GlassDialog, HeaderCases) {
  struct Case {
    const char* icon;
    const char* kicker;
    bool emblem;
    const char* shown;  // nullptr: no kicker line
  };
  const Case cases[] = {
      {"i", "", true, "INFO"},
      {"tick", "auto-trim", true, "AUTO-TRIM"},
      {"", "", false, nullptr},
      {"", "Choose any", false, "CHOOSE ANY"},
      {"star", "", true, nullptr},  // an icon without a kicker word
  };
  for (const Case& c : cases) {
    GlassDialog d(nullptr, QStringLiteral("CONSOLE"), QString(), 500, QStringLiteral("red"),
                  QString::fromLatin1(c.kicker), QString::fromLatin1(c.icon));
    const QString what = QStringLiteral("icon '%1' kicker '%2'").arg(c.icon, c.kicker);
    EXPECT_EQ(d.findChildren<kit::detail::Emblem*>().size(), c.emblem ? 1 : 0) << what.toStdString();
    EXPECT_EQ(d.findChildren<kit::detail::LogoBadge*>().size(), c.emblem ? 0 : 1);
    EXPECT_EQ(d._head->layout()->contentsMargins(), QMargins(32, c.emblem ? 0 : 6, 32, 16));
    EXPECT_EQ(d._pulse_timer != nullptr, c.emblem);
    if (d._pulse_timer) {
      EXPECT_TRUE(d._pulse_timer->isActive());
      EXPECT_EQ(d._pulse_timer->interval(), 40);
    }
    QLabel* k = kicker_of(d);
    ASSERT_EQ(k != nullptr, c.shown != nullptr) << what.toStdString();
    if (k) {
      EXPECT_EQ(k->text(), QString::fromLatin1(c.shown));
      EXPECT_EQ(k->styleSheet(), QStringLiteral("color: rgb(255,68,68);"));
      EXPECT_TRUE(k->font().bold());
    }
    ASSERT_EQ(d.findChildren<kit::TitleBlock*>().size(), 1);
    EXPECT_EQ(d.findChild<kit::TitleBlock*>()->_title, QStringLiteral("CONSOLE"));
  }
}

TEST(GlassDialog, WindowTitleAccentAndSubtitle) {
  GlassDialog d(nullptr, QStringLiteral("RESET / CLEAR DATA"), QString(), 500, QStringLiteral("teal"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Reset / Clear Data"));
  EXPECT_EQ(d.accent_name, QStringLiteral("green"));
  EXPECT_EQ(d.width(), 500);
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(d.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  EXPECT_EQ(GlassDialog(nullptr, QStringLiteral("you're set")).windowTitle(), QStringLiteral("You'Re Set"));

  // Logo, title block: no subtitle adds neither label nor spacing.
  EXPECT_EQ(d._head->layout()->count(), 2);
  GlassDialog sub(nullptr, QStringLiteral("CUSTOM AUDIO"), QStringLiteral("Pick a file"));
  ASSERT_EQ(sub._head->layout()->count(), 4);
  auto* label = qobject_cast<QLabel*>(sub._head->layout()->itemAt(3)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Pick a file"));
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->styleSheet(), QStringLiteral("color: #aaaeaa; font-size: 13px;"));

  kit::detail::Cta* b = GlassDialog::button(QStringLiteral("Reset"), true, QStringLiteral("nope"));
  EXPECT_EQ(b->_acc, QStringLiteral("green"));
  EXPECT_TRUE(b->_primary);
  EXPECT_EQ(b->minimumWidth(), 96);
  EXPECT_EQ(b->height(), 36);
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_FALSE(GlassDialog::button(QStringLiteral("Close"))->_primary);
  EXPECT_EQ(GlassDialog::button(QStringLiteral("Reset"), true, QStringLiteral("red"))->_acc, QStringLiteral("red"));
  delete b;
}

TEST(GlassDialog, FooterArrangedAtEveryShow) {
  GlassDialog two(nullptr, QStringLiteral("ALL HOTKEYS"), QString(), 500);
  auto* configure = GlassDialog::button(QStringLiteral("Configure Hotkeys"));
  auto* close = GlassDialog::button(QStringLiteral("Close"), true);
  two.footer->addWidget(configure);
  two.footer->addStretch();
  two.footer->addSpacing(24);
  two.footer->addWidget(close);
  two.show();
  EXPECT_EQ(footer_shape(two), "|BB");
  EXPECT_EQ(close->geometry().right(), 500 - 32 - 1);
  EXPECT_EQ(close->geometry().left() - configure->geometry().right() - 1, 10);
  two.hide();
  two.show();
  EXPECT_EQ(footer_shape(two), "|BB");

  GlassDialog one(nullptr, QStringLiteral("DEFAULTS RESTORED"), QString(), 440, QStringLiteral("green"), QString(),
                  QStringLiteral("tick"));
  auto* ok = GlassDialog::button(QStringLiteral("OK"), true);
  one.footer->addWidget(ok);
  one.show();
  EXPECT_EQ(footer_shape(one), "|B|");
  EXPECT_NEAR(ok->geometry().center().x(), 220, 1);

  GlassDialog mixed(nullptr, QStringLiteral("AUTO-TRIM ENABLED"), QString(), 500);
  mixed.footer->addWidget(new GlassCheckBox(QStringLiteral("Don't show again")));
  mixed.footer->addStretch();
  mixed.footer->addWidget(GlassDialog::button(QStringLiteral("Got it!"), true));
  mixed.show();
  EXPECT_EQ(footer_shape(mixed), "W|B");

  GlassDialog empty(nullptr, QStringLiteral("CONSOLE"));
  empty.footer->addStretch();
  empty.show();
  EXPECT_EQ(footer_shape(empty), "|");
}

TEST(GlassDialog, CloseCrossStaysInTheCorner) {
  GlassDialog wide(nullptr, QStringLiteral("OVERLAY SETTINGS WITH A TITLE LONG ENOUGH TO WRAP ONTO LINES"), QString(),
                   900);
  wide.show();
  EXPECT_EQ(wide._close_x->geometry(), QRect(860, 8, 30, 30));
  EXPECT_EQ(wide.children().last(), wide._close_x);
  wide._close_x->click();
  EXPECT_FALSE(wide.isVisible());
  EXPECT_EQ(wide.result(), QDialog::Rejected);
}

TEST(GlassDialog, FreshBackdropPerShowAndNoneLeft) {
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  GlassDialog d(&parent, QStringLiteral("CUSTOM AUDIO"));
  d.show();
  QPointer<QWidget> first = d._overlay;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parentWidget(), &parent);
  d.close();
  EXPECT_EQ(d._overlay, nullptr);
  d.show();
  ASSERT_NE(d._overlay, nullptr);
  drop_deferred();
  EXPECT_EQ(first, nullptr);
  d.accept();
  drop_deferred();
  EXPECT_EQ(d._overlay, nullptr);
  EXPECT_TRUE(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 1);  // the dialog itself

  GlassDialog orphan(nullptr, QStringLiteral("CONSOLE"));
  orphan.show();
  EXPECT_EQ(orphan._overlay, nullptr);
}

TEST(GlassDialog, DraggedOnlyByTheLeftButtonOnItsSurface) {
  GlassDialog d(nullptr, QStringLiteral("CONSOLE"));
  auto* got_it = GlassDialog::button(QStringLiteral("Got it"), true);
  d.footer->addWidget(got_it);
  d.move(100, 100);
  d.show();
  const QPoint start = d.pos();
  const auto drag = [&](QWidget* on, Qt::MouseButton button) {
    send_mouse(on, QEvent::MouseButtonPress, button, {20, 10});
    const QPointF to = QPointF(20, 10) + QPointF(30, 20);
    QMouseEvent move(QEvent::MouseMove, to, on->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(on, &move);
    send_mouse(on, QEvent::MouseButtonRelease, button, to);
  };
  drag(&d, Qt::RightButton);
  EXPECT_EQ(d.pos(), start);
  drag(got_it, Qt::LeftButton);
  EXPECT_EQ(d.pos(), start);
  drag(&d, Qt::LeftButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));
  EXPECT_FALSE(d._drag_from.has_value());
}

TEST(GlassDialog, PulseOnlyWithAnIconAndStillWhileMotionIsReduced) {
  GlassDialog plain(nullptr, QStringLiteral("CONSOLE"));
  GlassDialog pulsing(nullptr, QStringLiteral("AUTO-TRIM ENABLED"), QString(), 500, QStringLiteral("green"),
                      QString(), QStringLiteral("i"));
  QTest::qWait(130);
  EXPECT_EQ(plain._pulse, 0.0);
  EXPECT_GT(pulsing._pulse, 0.0);
  kit::set_reduce_motion(true);
  const double frozen = pulsing._pulse;
  QTest::qWait(130);
  EXPECT_EQ(pulsing._pulse, frozen);
  kit::set_reduce_motion(false);
  QTest::qWait(130);
  EXPECT_GT(pulsing._pulse, frozen);
}
