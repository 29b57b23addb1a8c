// The capture-method picker on a real display, driven by real pointer gestures: a drag from
// the header moves the window once the pointer has gone the start-drag distance; shorter
// drags, drags that start on a card and right-button drags leave it where it is. The test
// display has no window manager, so the window system refuses the move and the dialog
// follows the pointer itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include "dialogs/audio_setup/audio_method_dialog.h"
#include "dialogs/audio_setup/audio_method_dialog_card.h"
#include "dialogs/support/audio_method_registry.h"

using namespace vorlix::audio_method_dialog;

namespace {

// Counts the button releases that reach the application, so that a test knows a gesture
// has been handled in full before it looks at the result.
struct Releases : QObject {
  int n = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease && o->isWidgetType()) ++n;
    return false;
  }
};

class PickerOnDisplay : public vorlix::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    qApp->installEventFilter(&releases);
    dlg = std::make_unique<AudioMethodDialog>();
    dlg->move(60, 40);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QTRY_COMPARE(dlg->pos(), QPoint(60, 40));
  }

  void TearDown() override {
    dlg.reset();
    qApp->removeEventFilter(&releases);
    RegistryTest::TearDown();
  }

  // Presses `button` at `from` (in the dialog), goes through `steps` (offsets from `from`)
  // and releases at the last; returns once the release has been handled.
  void drag(QPoint from, std::initializer_list<QPoint> steps, int button = 1) {
    const QPoint g = dlg->mapToGlobal(from);
    const int before = releases.n;
    xdo({"mousemove", QString::number(g.x()), QString::number(g.y()), "mousedown", QString::number(button)});
    for (const QPoint& s : steps) {
      QTest::qWait(30);
      xdo({"mousemove", QString::number(g.x() + s.x()), QString::number(g.y() + s.y())});
    }
    QTest::qWait(30);
    xdo({"mouseup", QString::number(button)});
    QTRY_VERIFY(releases.n > before);
  }

  static void xdo(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0); }

  Releases releases;
  std::unique_ptr<AudioMethodDialog> dlg;
};

const QPoint HEADER(350, 30);

}  // namespace

TEST_F(PickerOnDisplay, ADragFromTheHeaderMovesTheWindowOnlyBeyondTheStartDistance) {
  const int dist = QApplication::startDragDistance();
  drag(HEADER, {QPoint(dist / 2, 0), QPoint(dist - 1, 0)});
  EXPECT_EQ(dlg->pos(), QPoint(60, 40));

  drag(HEADER, {QPoint(5, 5), QPoint(40, 30), QPoint(70, 45)});
  QTRY_COMPARE(dlg->pos(), QPoint(60 + 70, 40 + 45));
  EXPECT_FALSE(dlg->_drag_from.has_value());

  // After the release the pointer moves freely again.
  const QPoint g = dlg->mapToGlobal(HEADER);
  xdo({"mousemove", QString::number(g.x() + 100), QString::number(g.y() + 100)});
  QTest::qWait(100);
  EXPECT_EQ(dlg->pos(), QPoint(130, 85));
}

TEST_F(PickerOnDisplay, PressesOnACardSelectAndNeverMove) {
  const QPoint on_card = dlg->_ab_card->mapTo(dlg.get(), QPoint(60, 120));
  ASSERT_FALSE(dlg->_ab_card->isSelected());
  drag(on_card, {QPoint(40, 30), QPoint(90, 60)});
  EXPECT_EQ(dlg->pos(), QPoint(60, 40));
  EXPECT_TRUE(dlg->_ab_card->isSelected());
  EXPECT_EQ(dlg->chosen_method(), "ab");
}

TEST_F(PickerOnDisplay, RightButtonDragsDoNothing) {
  drag(HEADER, {QPoint(40, 30), QPoint(90, 60)}, 3);
  EXPECT_EQ(dlg->pos(), QPoint(60, 40));
  const QPoint on_card = dlg->_wasapi_card->mapTo(dlg.get(), QPoint(60, 120));
  drag(on_card, {QPoint(40, 30)}, 3);
  EXPECT_EQ(dlg->pos(), QPoint(60, 40));
  EXPECT_EQ(dlg->chosen_method(), "wasapi");
}
