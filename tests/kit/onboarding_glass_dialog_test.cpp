/*
 * Exercises the onboarding dialog with events sent inside the program: its header, the ways it
 * ends, its backdrop, its height and dragging. Showing the dialog lays a backdrop over the parent
 * window and fixes the height, and ending it through done, accept or reject takes the backdrop
 * away. The tests follow this in two ways, by the dialog's own _overlay pointer and by counting
 * what is visible in the parent. They read the dialog's internal members directly, so renaming or
 * reordering header parts shows up here.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

// A shown window for dialogs to lie over. Declare it before the dialog: locals are destroyed in
// reverse order, and a window that went first would try to delete a child that lives on the stack.
struct Parent {
  Parent() {
    window.resize(700, 500);
    window.show();
  }
  QWidget window;
  // The backdrops now laid over the window.
  int backdrops() const {
    // A dialog is itself a child of its parent window, so it has to be left out of the count.
    // Hidden widgets are skipped too, so a backdrop that is hidden and only awaits deletion does
    // not count.
    int n = 0;
    for (QObject* c : window.children())
      if (auto* w = qobject_cast<QWidget*>(c); w && !qobject_cast<GlassDialog*>(w) && w->isVisible()) ++n;
    return n;
  }
};

// Item 0 of the header's horizontal layout is the text column. The casts are unchecked, so this
// holds only while the header keeps that structure.
QVBoxLayout* head_column(GlassDialog& d) {
  return static_cast<QVBoxLayout*>(static_cast<QHBoxLayout*>(d._head->layout())->itemAt(0)->layout());
}

}  // namespace

TEST(OnboardingGlassDialog, WindowAndHeader) {
  Parent parent;
  GlassDialog d(&parent.window, QStringLiteral("AUDIO SETUP"), QString(), 520, QStringLiteral("blue"),
                QStringLiteral("AGREEMENT UPDATE"), std::pair{1, 5});
  // The heading keeps its capitals, while the window title is turned to one capital per word:
  // "AUDIO SETUP" becomes "Audio Setup".
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Audio Setup"));
  EXPECT_EQ(d.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  EXPECT_TRUE(d.isModal());
  EXPECT_TRUE(d.testAttribute(Qt::WA_TranslucentBackground));
  // Equal limits fix the width at the 520 passed in.
  EXPECT_EQ(d.minimumWidth(), 520);
  EXPECT_EQ(d.maximumWidth(), 520);
  EXPECT_EQ(d.styleSheet(), QStringLiteral("QLabel { background: transparent; border: none; }"));
  // "blue" is not a known accent, so the dialog stores green, and the colour, the kicker and the
  // primary button follow the stored name.
  EXPECT_EQ(d.accent_name, QStringLiteral("green"));
  EXPECT_EQ(d._rgb, accent("green").rgb);

  // The step replaces the kicker given.
  ASSERT_NE(d.kicker_lbl, nullptr);
  EXPECT_EQ(d.kicker_lbl->text(), QStringLiteral("SETUP  \u00b7  STEP 1 OF 5"));
  EXPECT_EQ(d.kicker_lbl->styleSheet(), QStringLiteral("color: #39FF14;"));
  EXPECT_EQ(d.kicker_lbl->font(), kicker_font());
  EXPECT_EQ(d.subtitle_lbl, nullptr);
  QVBoxLayout* head = head_column(d);
  // Kicker, title, a 4 px spacer and the step bar. The spacer is a layout item as well, so the bar
  // sits at index 3.
  ASSERT_EQ(head->count(), 4);
  auto* bar = dynamic_cast<detail::StepBar*>(head->itemAt(3)->widget());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->_n, 1);
  EXPECT_EQ(bar->_total, 5);
  EXPECT_EQ(head->spacing(), 5);
  EXPECT_EQ(head->itemAt(0)->widget(), d.kicker_lbl);
  EXPECT_EQ(head->itemAt(1)->widget(), d.title_widget);
  EXPECT_EQ(head->itemAt(2)->spacerItem()->sizeHint().height(), 4);
  EXPECT_EQ(d.title_widget->_text, QStringLiteral("AUDIO SETUP"));
  EXPECT_EQ(d.title_widget->_pt, 12);

  // The button comes without a parent and belongs to the caller until it is put in a layout, hence
  // the unique_ptr here.
  std::unique_ptr<QPushButton> ok(d.primary(QStringLiteral("Continue")));
  EXPECT_EQ(ok->parent(), nullptr);
  EXPECT_EQ(ok->minimumWidth(), 110);
  EXPECT_EQ(ok->maximumHeight(), 36);
  EXPECT_EQ(ok->styleSheet(), detail::primary_qss(detail::flat_fills("green")));

  GlassDialog titled(nullptr, QStringLiteral("Take a Quick Tour"), QStringLiteral("One <b>minute</b>"), 500,
                     QStringLiteral("amber"), QStringLiteral("TOUR"));
  // Short words get their capital too: "a" becomes "A".
  EXPECT_EQ(titled.windowTitle(), QStringLiteral("Take A Quick Tour"));
  ASSERT_NE(titled.kicker_lbl, nullptr);
  EXPECT_EQ(titled.kicker_lbl->text(), QStringLiteral("TOUR"));
  EXPECT_EQ(titled.kicker_lbl->styleSheet(), QStringLiteral("color: #FFB800;"));
  ASSERT_NE(titled.subtitle_lbl, nullptr);
  EXPECT_TRUE(titled.subtitle_lbl->wordWrap());
  EXPECT_EQ(titled.subtitle_lbl->textFormat(), Qt::RichText);
  EXPECT_EQ(titled.subtitle_lbl->styleSheet(), QStringLiteral("color: #a8aca8; font-size: 12px;"));
  EXPECT_EQ(head_column(titled)->count(), 3);  // kicker, title, subtitle
  std::unique_ptr<QPushButton> go(titled.primary(QStringLiteral("Go"), 140));
  EXPECT_EQ(go->styleSheet(), detail::primary_qss(detail::flat_fills("amber")));
  EXPECT_EQ(go->minimumWidth(), 140);

  GlassDialog alone(nullptr, QStringLiteral("Ready"));
  EXPECT_EQ(alone.kicker_lbl, nullptr);
  EXPECT_EQ(alone.subtitle_lbl, nullptr);
  // With no kicker, step or subtitle only the title is left, and the unused labels are null rather
  // than empty.
  EXPECT_EQ(head_column(alone)->count(), 1);
  EXPECT_EQ(alone.findChild<QLabel*>(QStringLiteral("logo")), nullptr);

  // The logo, 84 px high, at the header's right.
  GlassDialog with_logo(nullptr, QStringLiteral("Welcome"), QString(), 500, QStringLiteral("green"), QString(),
                        std::nullopt, true, true, true);
  auto* logo = with_logo.findChild<QLabel*>(QStringLiteral("logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->pixmap().height(), 84);
  EXPECT_EQ(logo->contentsMargins(), QMargins(0, 0, 10, 0));
  // Item 1 of the header row, to the right of the text column at item 0.
  EXPECT_EQ(with_logo._head->layout()->itemAt(1)->widget(), logo);
}

TEST(OnboardingGlassDialog, WhatEndsTheDialog) {
  struct Row {
    const char* name;
    bool closable;
    bool on_close;
    bool cross;
    bool escape_ends;     // Escape, the close request and reject
    bool cross_calls_cb;  // the cross runs the callback (else it rejects)
  };
  // The last three columns follow from the first two: Escape ends the dialog only if it is
  // closable, the cross exists if it is closable or has a callback, and the cross runs the
  // callback whenever there is one.
  const Row rows[] = {
      {"closable", true, false, true, true, false},
      {"closable with callback", true, true, true, true, true},
      {"not closable", false, false, false, false, false},
      {"not closable with callback", false, true, true, false, true},
  };
  enum class End { Escape, Close, Reject, Cross };
  for (const Row& r : rows) {
    // A fresh dialog for each ending, since one that has ended can say nothing about the next. Of
    // the 16 combinations one is skipped, the cross of a dialog that has none.
    for (End end : {End::Escape, End::Close, End::Reject, End::Cross}) {
      SCOPED_TRACE(std::string(r.name) + " end " + std::to_string(static_cast<int>(end)));
      Parent parent;
      int called = 0;
      std::function<void()> cb;
      // Left empty otherwise, which is how the dialog knows that it has no callback.
      if (r.on_close) cb = [&called] { ++called; };
      // After the step come, in order, blur, closable, logo and the callback.
      GlassDialog d(&parent.window, QStringLiteral("Setup"), QString(), 500, QStringLiteral("green"), QString(),
                    std::nullopt, true, r.closable, false, cb);
      EXPECT_EQ(d._x_btn != nullptr, r.cross);
      if (end == End::Cross && !r.cross) continue;
      d.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
      EXPECT_EQ(parent.backdrops(), 1);
      QSignalSpy rejected(&d, &QDialog::rejected);
      bool should_end = r.escape_ends;
      switch (end) {
        case End::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case End::Close: d.close(); break;
        case End::Reject: d.reject(); break;
        case End::Cross:
          QTest::mouseClick(d._x_btn, Qt::LeftButton);
          // A callback takes the place of the reject, even in a closable dialog. The one here
          // merely counts, so the dialog stays open with its backdrop.
          should_end = !r.cross_calls_cb;
          EXPECT_EQ(called, r.cross_calls_cb ? 1 : 0);
          break;
      }
      EXPECT_EQ(d.isVisible(), !should_end);
      EXPECT_EQ(rejected.count(), should_end ? 1 : 0);
      EXPECT_EQ(parent.backdrops(), should_end ? 0 : 1);
      // Escape, the close request and reject() leave the callback alone, whether or not they end
      // the dialog.
      if (end != End::Cross) {
        EXPECT_EQ(called, 0);
      }
      // accept always ends it and takes the backdrop away.
      d.accept();
      // For a dialog that has already ended this is a second ending, which must change nothing.
      EXPECT_FALSE(d.isVisible());
      EXPECT_EQ(parent.backdrops(), 0);
      EXPECT_EQ(d._overlay, nullptr);
    }
  }
}

TEST(OnboardingGlassDialog, BackdropAndHeightAcrossShows) {
  Parent parent;
  GlassDialog d(&parent.window, QStringLiteral("Setup"), QStringLiteral("A subtitle that wraps the header"));
  d.body->addWidget(new QLabel(QStringLiteral("content")));
  // The height is still free before the first show, so content can be added until then.
  EXPECT_NE(d.minimumHeight(), d.maximumHeight());
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const int first = d.height();
  EXPECT_EQ(d.minimumHeight(), first);
  EXPECT_EQ(d.maximumHeight(), first);
  // The subtitle wraps, so the height depends on the width. 500 is the width the dialog has when
  // none is given.
  EXPECT_EQ(first, d.layout()->totalHeightForWidth(500));
  // Guarded, so that it turns null instead of dangling once the backdrop is deleted.
  QPointer<QWidget> backdrop = d._overlay;
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->parentWidget(), &parent.window);
  EXPECT_EQ(backdrop->geometry(), parent.window.rect());
  d.done(QDialog::Accepted);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d._overlay, nullptr);
  EXPECT_EQ(parent.backdrops(), 0);

  // Shown again after more content: a fresh backdrop, the first height.
  for (int i = 0; i < 4; ++i) d.body->addWidget(new QLabel(QStringLiteral("more")));
  // The four added labels would need more room, but the height was fixed by the first show and is
  // not worked out again.
  d.show();
  EXPECT_EQ(d.height(), first);
  ASSERT_TRUE(d._overlay);
  // Holds whether the old backdrop is already deleted, and so null here, or still waiting for its
  // deletion.
  EXPECT_NE(d._overlay.data(), backdrop.data());
  // Hidden without done: the backdrop stays, and a second show lays no other.
  QWidget* laid = d._overlay;
  d.hide();
  d.show();
  EXPECT_EQ(d._overlay.data(), laid);
  EXPECT_EQ(parent.backdrops(), 1);
  d.reject();
  EXPECT_EQ(parent.backdrops(), 0);

  // No backdrop without blur or without a parent.
  GlassDialog unblurred(&parent.window, QStringLiteral("Setup"), QString(), 500, QStringLiteral("green"), QString(),
                        std::nullopt, false);
  unblurred.show();
  EXPECT_EQ(unblurred._overlay, nullptr);
  EXPECT_EQ(parent.backdrops(), 0);
  unblurred.accept();
  // Without a parent there is no window to cover, even though blur is on by default.
  GlassDialog orphan(nullptr, QStringLiteral("Setup"));
  orphan.show();
  EXPECT_EQ(orphan._overlay, nullptr);
  orphan.accept();

  // Destroyed while its backdrop is laid: the backdrop goes too.
  auto* gone = new GlassDialog(&parent.window, QStringLiteral("Setup"));
  gone->show();
  EXPECT_EQ(parent.backdrops(), 1);
  // done() never runs on this path, so the dialog's destruction has to remove the backdrop;
  // otherwise the parent would stay covered.
  delete gone;
  EXPECT_EQ(parent.backdrops(), 0);

  // A height the caller fixed stays.
  GlassDialog fixed(nullptr, QStringLiteral("Setup"), QStringLiteral("wrapping subtitle"));
  // Fixed before the first show, which must then leave the height alone instead of fitting it to
  // the content.
  fixed.setFixedHeight(333);
  fixed.show();
  EXPECT_EQ(fixed.height(), 333);
}

TEST(OnboardingGlassDialog, ModalRunAnsweredByItsButton) {
  Parent parent;
  GlassDialog d(&parent.window, QStringLiteral("Setup"), QString(), 500, QStringLiteral("green"), QString(),
                std::nullopt, true, false);
  QPushButton* ok = d.primary(QStringLiteral("Done"));
  d.footer->addStretch(1);
  d.footer->addWidget(ok);
  // primary() only creates the button; what a click does is up to the caller.
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  // Queued before exec(), which blocks. The zero timer fires once exec() runs its event loop, when
  // the dialog is up.
  QTimer::singleShot(0, &d, [&] {
    QTest::keyClick(&d, Qt::Key_Escape);  // ignored: not closable
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(parent.backdrops(), 1);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // Had Escape ended the dialog, the result would be Rejected.
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(parent.backdrops(), 0);
}

TEST(OnboardingGlassDialog, CrossFollowsTheWidthAndSheetHairlineUnderTheHeader) {
  GlassDialog d(nullptr, QStringLiteral("Setup"), QStringLiteral("Subtitle"));
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // The cross sits 40 px in from the right edge: 500 - 40 = 460, and after the narrowing 380 - 40
  // = 340.
  EXPECT_EQ(d._x_btn->pos(), QPoint(460, 8));
  d.setFixedWidth(380);
  EXPECT_EQ(d._x_btn->pos(), QPoint(340, 8));
  EXPECT_EQ(d.children().back(), d._x_btn);  // above its siblings

  const QImage img = render(&d);
  // bottom() is the last pixel row inside the header, the row that holds the hairline. Two rows
  // further down there is only the sheet to compare with.
  const int hair = d._head->geometry().bottom();
  // The hairline is the only thing at that height besides the sheet.
  EXPECT_GT(img.pixelColor(200, hair).red(), img.pixelColor(200, hair + 2).red());
  // The neon line in the accent along the top.
  EXPECT_GT(img.pixelColor(40, 1).green(), 200);
  // Strong green with little red fits the accent #39FF14 and rules out a white line, which would
  // pass the green check alone.
  EXPECT_LT(img.pixelColor(40, 1).red(), 120);
}

TEST(OnboardingGlassDialog, DraggedByLabelsAndTheSheetNotByButtons) {
  GlassDialog d(nullptr, QStringLiteral("Setup"), QStringLiteral("Drag me by this line"));
  QPushButton* ok = d.primary(QStringLiteral("Next"));
  d.footer->addWidget(ok);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.move(100, 100);
  // Read back after the move, so that the checks compare with where the window really is.
  const QPoint start = d.pos();

  // sendEvent() delivers at once, so the result can be checked on the next line. A mouse event
  // that a child ignores goes on to its parent, which is how a press on a label gets to the
  // dialog.
  auto press = [](QWidget* w, QPoint local, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), QPointF(w->mapToGlobal(local)), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  // A move has no button of its own; the buttons held down are passed separately, and these decide
  // whether the dialog follows.
  auto move = [](QWidget* w, QPoint global, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  auto release = [](QWidget* w, Qt::MouseButton b) {
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), b, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };

  // A press on a button stays with the button.
  press(ok, QPoint(5, 5));
  // The button accepts the press, so it does not travel on to the dialog.
  EXPECT_FALSE(d._drag_from.has_value());
  release(ok, Qt::LeftButton);

  // A press on the subtitle reaches the dialog; moving with the button held drags it.
  const QPoint grab = d.subtitle_lbl->mapToGlobal(QPoint(10, 5));
  press(d.subtitle_lbl, QPoint(10, 5));
  ASSERT_TRUE(d._drag_from.has_value());
  // Stores the distance from the window's corner to the pointer. The new position is the pointer
  // minus that distance, so moving the pointer by (30, 20) moves the window by exactly (30, 20)
  // without a jump.
  EXPECT_EQ(*d._drag_from, grab - d.frameGeometry().topLeft());
  move(&d, grab + QPoint(30, 20), Qt::LeftButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));
  // Without the left button held nothing moves; any release ends the drag.
  move(&d, grab + QPoint(90, 90), Qt::RightButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));
  release(&d, Qt::RightButton);
  // The drag began with the left button, yet releasing the right one clears it.
  EXPECT_FALSE(d._drag_from.has_value());

  // A right press does not start one.
  press(d.title_widget, QPoint(5, 5), Qt::RightButton);
  EXPECT_FALSE(d._drag_from.has_value());
}
