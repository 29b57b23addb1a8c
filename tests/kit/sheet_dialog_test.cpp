/*
 * Checks the frameless sheet in its two forms: SheetDialog, built as a sheet, and SheetFrame,
 * which turns an ordinary dialog into one when first shown. Showing places the cross, starts the
 * glow timer and, with blur and a parent, puts up the backdrop; hiding stops the timer, while
 * finishing or closing removes the backdrop. A sheet that is not closable refuses those exits
 * except accept.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;

namespace {

// Looks among direct children, so a glow timer belonging to a nested widget is not mistaken for
// the sheet's own. Null until the timer is first created.
QTimer* glow_timer(QWidget* w) {
  return w->findChild<QTimer*>(QStringLiteral("_glow_timer"), Qt::FindDirectChildrenOnly);
}

// A tool window with a look and a reject of its own.
class ToolWindow : public SheetFrame<QDialog> {
 public:
  ToolWindow() {
    setWindowTitle(QStringLiteral("Favorites"));
    // These flags last until the first showing, which replaces them; the style sheet below is kept
    // and extended.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("QLabel { color: #e8e8e8; }"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Slots")));
    resize(500, 300);
  }
  int rejects = 0;
  void reject() override {
    ++rejects;
    // The base call is what ends the dialog; without it the cross would count a reject and leave
    // the window open.
    SheetFrame::reject();
  }
};

}  // namespace

TEST(PopupKitSheetDialog, ClosableSheetPlacesItsCrossAndEnds) {
  SheetDialog d(nullptr, QStringLiteral("teal"));
  // An unknown accent is stored under the name it fell back to, not the one asked for.
  EXPECT_EQ(d.accent_name, QStringLiteral("green"));
  EXPECT_TRUE(d.windowTitle().isEmpty());
  EXPECT_EQ(d.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(d.content, d.layout());
  ASSERT_NE(d._x, nullptr);
  d.resize(600, 400);
  d.show();
  // The cross sits 40 px left of the right edge: 600 - 40 = 560, and after the resize 720 - 40 =
  // 680.
  EXPECT_EQ(d._x->pos(), QPoint(560, 8));
  d.resize(720, 400);
  EXPECT_EQ(d._x->pos(), QPoint(680, 8));
  // A content widget added later still lies under the cross once shown again.
  d.hide();
  d.content->addWidget(new QLabel(QStringLiteral("Changelog")));
  d.show();
  // The last child is drawn on top and gets the mouse first, so showing has to raise the cross
  // again.
  EXPECT_EQ(d.children().last(), d._x);
  d._x->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);

  SheetDialog titled(nullptr, QStringLiteral("red"), true, true, QStringLiteral("Credits"));
  EXPECT_EQ(titled.windowTitle(), QStringLiteral("Credits"));
  EXPECT_EQ(titled.accent_name, QStringLiteral("red"));
}

TEST(PopupKitSheetDialog, NotClosableSheetEndsOnlyByAccept) {
  QWidget parent;
  parent.resize(640, 480);
  parent.show();
  SheetDialog d(&parent, QStringLiteral("green"), true, false);
  EXPECT_EQ(d._x, nullptr);
  EXPECT_TRUE(d.findChildren<detail::CloseX*>().isEmpty());
  d.resize(600, 400);
  d.show();
  ASSERT_NE(d._overlay, nullptr);
  QTest::keyClick(&d, Qt::Key_Escape);
  d.reject();
  d.close();
  EXPECT_TRUE(d.isVisible());
  EXPECT_NE(d._overlay, nullptr);
  d.accept();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d._overlay, nullptr);
}

TEST(PopupKitSheetDialog, BackdropOnlyWithBlurAndAParent) {
  QWidget parent;
  parent.resize(640, 480);
  parent.show();
  SheetDialog unblurred(&parent, QStringLiteral("green"), false);
  unblurred.show();
  EXPECT_EQ(unblurred._overlay, nullptr);
  // There is no parent to cover, so blur alone creates no backdrop.
  SheetDialog orphan;
  orphan.show();
  EXPECT_EQ(orphan._overlay, nullptr);

  SheetDialog d(&parent);
  d.resize(400, 300);
  d.show();
  ASSERT_NE(d._overlay, nullptr);
  d.hide();  // hiding keeps the backdrop: only finishing or closing takes it away
  EXPECT_NE(d._overlay, nullptr);
  d.show();
  d.close();
  EXPECT_EQ(d._overlay, nullptr);
}

TEST(PopupKitSheetDialog, GlowTimerRunsWhileShownAndStillWithReducedMotion) {
  SheetDialog d;
  d.resize(400, 300);
  EXPECT_EQ(glow_timer(&d), nullptr);
  // Reduced motion does not stop the timer; it holds the phase still, so the ticks repaint the
  // same picture.
  set_reduce_motion(true);
  d.show();
  ASSERT_NE(glow_timer(&d), nullptr);
  EXPECT_TRUE(glow_timer(&d)->isActive());
  EXPECT_EQ(glow_timer(&d)->interval(), 40);
  // Motion reduced: two frames a while apart show the same glow.
  const QImage a = vorlix::testing::render(&d);
  // Three 40 ms ticks, long enough for a moving glow to change the image.
  QTest::qWait(120);
  EXPECT_EQ(vorlix::testing::render(&d), a);
  set_reduce_motion(false);
  d.hide();
  EXPECT_FALSE(glow_timer(&d)->isActive());
}

TEST(PopupKitSheetFrame, FirstShowingTurnsAToolWindowIntoASheetOnce) {
  ToolWindow w;
  EXPECT_FALSE(w._sheet_ready);
  EXPECT_EQ(w._sheet_x, nullptr);
  w.show();
  EXPECT_TRUE(w._sheet_ready);
  EXPECT_EQ(w.accent_name, QStringLiteral("green"));
  EXPECT_EQ(w.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
  ASSERT_NE(w._sheet_x, nullptr);
  EXPECT_EQ(w._sheet_x->pos(), QPoint(460, 8));
  ASSERT_NE(glow_timer(&w), nullptr);
  EXPECT_TRUE(glow_timer(&w)->isActive());

  w.hide();
  EXPECT_FALSE(glow_timer(&w)->isActive());
  w.show();
  // The second showing must not convert again: a repeat would add another cross and append the
  // style rule twice.
  EXPECT_EQ(w.findChildren<detail::CloseX*>().size(), 1);
  EXPECT_EQ(w.styleSheet(),
            QStringLiteral("QLabel { color: #e8e8e8; }\nQDialog { background: transparent; border: none; }"));
  w.resize(640, 300);
  EXPECT_EQ(w._sheet_x->pos(), QPoint(600, 8));

  // The cross goes through the tool window's own reject.
  w._sheet_x->click();
  EXPECT_EQ(w.rejects, 1);
  EXPECT_FALSE(w.isVisible());
}
