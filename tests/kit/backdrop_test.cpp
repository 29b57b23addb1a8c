#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QTest>

#include "kit/popup_kit.h"

using namespace vorlix::popup_kit;

namespace {

// A pop-up that takes both behaviours the way the kit's dialogs do.
class Popup : public detail::Draggable<detail::Blurred<QDialog>> {
 public:
  explicit Popup(QWidget* parent, bool blur = true) : Draggable(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    _blur_parent = blur ? parent : nullptr;
    resize(200, 120);
  }
  void done(int r) override {
    _blur_drop();
    QDialog::done(r);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    _blur_show();
  }
  void closeEvent(QCloseEvent* e) override {
    _blur_drop();
    QDialog::closeEvent(e);
  }
};

// A window whose left half is white and right half black.
class Halves : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.fillRect(QRect(0, 0, width() / 2, height()), Qt::white);
  }
};

void send_move(QWidget* w, QPoint global, Qt::MouseButtons buttons) {
  QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

int overlays_on(QWidget* parent, QWidget* popup) {
  int n = 0;
  for (QObject* c : parent->children())
    if (c != popup && qobject_cast<QWidget*>(c)) ++n;
  return n;
}

void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(PopupKitBackdrop, LeftButtonDragsRightDoesNotReleaseEnds) {
  Popup w(nullptr);
  w.move(100, 100);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QPoint start = w.pos();
  const QPoint press = w.mapToGlobal(QPoint(20, 10));

  QTest::mousePress(&w, Qt::RightButton, {}, QPoint(20, 10));
  EXPECT_FALSE(w._drag_from);
  send_move(&w, press + QPoint(30, 30), Qt::RightButton);
  EXPECT_EQ(w.pos(), start);
  QTest::mouseRelease(&w, Qt::RightButton, {}, QPoint(20, 10));

  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_TRUE(w._drag_from);
  EXPECT_EQ(*w._drag_from, press - w.frameGeometry().topLeft());
  send_move(&w, press + QPoint(50, 30), Qt::LeftButton);
  EXPECT_EQ(w.pos(), start + QPoint(50, 30));
  // Once the left button is no longer held the window stops following.
  send_move(&w, press + QPoint(90, 90), Qt::NoButton);
  EXPECT_EQ(w.pos(), start + QPoint(50, 30));
  QTest::mouseRelease(&w, Qt::LeftButton, {}, w.mapFromGlobal(press + QPoint(50, 30)));
  EXPECT_FALSE(w._drag_from);
  send_move(&w, press + QPoint(10, 10), Qt::LeftButton);
  EXPECT_EQ(w.pos(), start + QPoint(50, 30));
}

TEST(PopupKitBackdrop, LaidOnceAcrossShowsAndGoneAfterDoneOrClose) {
  Halves parent;
  parent.resize(300, 200);
  parent.show();

  Popup popup(&parent);
  popup.show();
  QPointer<QWidget> overlay = popup._overlay;
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parentWidget(), &parent);
  EXPECT_EQ(overlay->geometry(), parent.rect());
  EXPECT_TRUE(overlay->isVisible());
  auto* label = qobject_cast<QLabel*>(overlay.data());
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->pixmap().isNull());
  EXPECT_EQ(overlays_on(&parent, &popup), 1);

  popup.hide();
  popup.show();
  EXPECT_EQ(popup._overlay, overlay);
  EXPECT_EQ(overlays_on(&parent, &popup), 1);

  popup.done(QDialog::Rejected);
  EXPECT_FALSE(popup._overlay);
  EXPECT_EQ(overlays_on(&parent, &popup), 0);
  popup._blur_drop();  // dropping twice is harmless
  flush_deletes();
  EXPECT_TRUE(overlay.isNull());

  popup.show();
  ASSERT_TRUE(popup._overlay);
  overlay = popup._overlay;
  popup.close();
  EXPECT_FALSE(popup._overlay);
  flush_deletes();
  EXPECT_TRUE(overlay.isNull());
  EXPECT_EQ(overlays_on(&parent, &popup), 0);
  _remove_overlay(nullptr);
}

TEST(PopupKitBackdrop, NoBackdropWithoutParentOrWhenSwitchedOff) {
  Popup orphan(nullptr);
  orphan.show();
  EXPECT_FALSE(orphan._overlay);
  orphan.done(0);

  QWidget parent;
  parent.resize(100, 100);
  Popup off(&parent, false);
  off.show();
  EXPECT_FALSE(off._overlay);
  EXPECT_EQ(overlays_on(&parent, &off), 0);
  EXPECT_EQ(_create_blur_overlay(nullptr), nullptr);
}

TEST(PopupKitBackdrop, PictureIsBlurredAndDarkened) {
  Halves parent;
  parent.resize(200, 100);
  QWidget* overlay = _create_blur_overlay(&parent);
  auto* label = qobject_cast<QLabel*>(overlay);
  ASSERT_NE(label, nullptr);
  const QImage img = label->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(img.size(), QSize(200, 100));
  EXPECT_EQ(img.format(), QImage::Format_RGBA8888);
  const int y = 50;
  // Far from the edge: white darkened to 75 %, black stays black, both opaque.
  EXPECT_NEAR(img.pixelColor(10, y).red(), 191, 1);
  EXPECT_EQ(img.pixelColor(10, y).alpha(), 255);
  EXPECT_EQ(img.pixelColor(190, y).red(), 0);
  // Across the edge (at x = 100) the blur spreads the step over about three deviations.
  EXPECT_NEAR(img.pixelColor(99, y).red() + img.pixelColor(100, y).red(), 191, 12);
  EXPECT_GT(img.pixelColor(94, y).red(), 140);
  EXPECT_LT(img.pixelColor(94, y).red(), 185);
  EXPECT_LT(img.pixelColor(106, y).red(), 50);
  EXPECT_GT(img.pixelColor(106, y).red(), 5);
  EXPECT_NEAR(img.pixelColor(10, y).green(), img.pixelColor(10, y).blue(), 0);
  _remove_overlay(overlay);
  flush_deletes();
}

TEST(PopupKitBackdrop, PictureKeepsTheSnapshotsPixelRatio) {
  QPixmap snapshot(120, 80);
  snapshot.fill(Qt::white);
  snapshot.setDevicePixelRatio(2.0);
  const QPixmap pm = detail::backdrop_pixmap(snapshot);
  ASSERT_FALSE(pm.isNull());
  EXPECT_EQ(pm.size(), QSize(120, 80));
  EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
  EXPECT_NEAR(pm.toImage().pixelColor(60, 40).red(), 191, 1);
  EXPECT_TRUE(detail::backdrop_pixmap(QPixmap()).isNull());
}

TEST(PopupKitBackdrop, VeilWhenNoPictureCanBeMade) {
  QWidget root;
  root.resize(100, 100);
  auto* empty = new QWidget(&root);  // a window of size 0 has no snapshot
  empty->resize(0, 0);
  QWidget* veil = _create_blur_overlay(empty);
  ASSERT_NE(veil, nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(veil), nullptr);
  EXPECT_EQ(veil->parentWidget(), empty);
  EXPECT_EQ(veil->styleSheet(), QStringLiteral("background-color: rgba(0, 0, 0, 160);"));
  EXPECT_EQ(veil->geometry(), empty->rect());

  // That style sheet paints black at alpha 160 over the window beneath.
  QWidget white;
  white.resize(40, 40);
  white.setStyleSheet(QStringLiteral("background: white;"));
  QWidget dimmed(&white);
  dimmed.setStyleSheet(veil->styleSheet());
  dimmed.resize(40, 40);
  const QImage img = white.grab().toImage();
  EXPECT_NEAR(img.pixelColor(20, 20).red(), 255 - 160, 1);
  EXPECT_EQ(img.pixelColor(20, 20).alpha(), 255);
}
