// The Beatloom settings dialog on a real display: a real wheel turned over a slider scrolls
// the page and leaves the slider's value, header and footer where they are, until the
// slider is clicked.
#include <gtest/gtest.h>

#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace bs = beatloom_settings_qt;

void xdo(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString(); }

class RapDialogOnDisplay : public DataFolderTest {};

TEST_F(RapDialogOnDisplay, ARealWheelOverASliderScrollsThePage) {
  bs::RapSettingsDialog dlg;
  dlg.move(40, 20);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* scroll = dlg.findChild<QScrollArea*>(QStringLiteral("_scroll"));
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const QRect footer = dlg._footer->geometry();

  QSlider* s = dlg._beat_vol;
  ASSERT_TRUE(s->isVisible());
  const QPoint g = s->mapToGlobal(s->rect().center());
  xdo({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())});
  xdo({"click", "5"});  // the wheel, one step towards the user
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(dlg._footer->geometry(), footer);

  // Clicked, the slider takes the wheel: its value moves, the page stays.
  const QPoint h = s->mapToGlobal(s->rect().center());
  xdo({"mousemove", "--sync", QString::number(h.x()), QString::number(h.y())});
  xdo({"click", "1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return s->hasFocus(); }, 5000));
  const int page = bar->value();
  xdo({"click", "5"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return s->value() != 50; }, 5000));
  EXPECT_EQ(bar->value(), page);
}

}  // namespace
}  // namespace vorlix::test
