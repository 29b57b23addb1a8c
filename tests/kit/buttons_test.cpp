#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::testing::render;

namespace {

enum class State { Rest, Hover, Down, DownHover, Disabled };

QImage paint_in(detail::Cta* b, State s) {
  b->resize(b->sizeHint());
  b->setAttribute(Qt::WA_UnderMouse, s == State::Hover || s == State::DownHover);
  b->setDown(s == State::Down || s == State::DownHover);
  b->setEnabled(s != State::Disabled);
  return render(b);
}

QColor rgb_of(const QColor& c) { return QColor(c.red(), c.green(), c.blue()); }

}  // namespace

TEST(PopupKitButtons, CtaSizeHintFromTheFontsMetrics) {
  std::unique_ptr<detail::Cta> ok(cta(QStringLiteral("OK")));
  EXPECT_EQ(ok->parent(), nullptr);
  EXPECT_TRUE(ok->_primary);
  EXPECT_EQ(ok->_acc, QStringLiteral("green"));
  EXPECT_EQ(ok->minimumHeight(), 36);
  EXPECT_EQ(ok->maximumHeight(), 36);
  EXPECT_EQ(ok->minimumWidth(), 100);
  EXPECT_EQ(ok->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(ok->sizeHint(), QSize(100, 36));
  EXPECT_EQ(ok->_font().pixelSize(), 11);
  EXPECT_EQ(ok->_font().weight(), QFont::Bold);
  EXPECT_EQ(ok->_font().family(), QStringLiteral("Segoe UI"));

  const QString long_text = QStringLiteral("Save the clip to every slot");
  std::unique_ptr<detail::Cta> wide(cta(long_text, QStringLiteral("amber"), true, 44));
  const int advance = QFontMetrics(wide->_font()).horizontalAdvance(long_text);
  ASSERT_GT(advance + 40, 100);
  EXPECT_EQ(wide->sizeHint(), QSize(advance + 40, 44));

  // Turned secondary later: the next size hint measures in the secondary font.
  wide->_primary = false;
  EXPECT_EQ(wide->_font().pixelSize(), 12);
  EXPECT_EQ(wide->_font().weight(), QFont::Normal);
  EXPECT_EQ(wide->sizeHint().width(), std::max(100, QFontMetrics(wide->_font()).horizontalAdvance(long_text) + 40));
}

TEST(PopupKitButtons, CtaFillsByState) {
  struct Row {
    const char* accent;
    bool primary;
    State state;
    const char* fill;
  };
  const Row rows[] = {
      {"green", true, State::Rest, "#39FF14"},    {"green", true, State::Hover, "#50ff30"},
      {"green", true, State::Down, "#28cc0e"},    {"red", true, State::DownHover, "#cc4444"},
      {"red", true, State::Rest, "#ff5555"},      {"amber", true, State::Hover, "#ffc933"},
      {"purple", true, State::Rest, "#39FF14"},   {"purple", true, State::Down, "#28cc0e"},
      {"green", false, State::Rest, "#1a1a1a"},   {"green", false, State::Hover, "#2a2a2a"},
      {"red", false, State::Down, "#151515"},     {"red", false, State::DownHover, "#151515"},
  };
  for (const Row& r : rows) {
    detail::Cta b(QStringLiteral("Go"), QLatin1String(r.accent), r.primary);
    const QImage img = paint_in(&b, r.state);
    EXPECT_EQ(rgb_of(img.pixelColor(8, 18)), QColor(QLatin1String(r.fill)))
        << r.accent << " primary " << r.primary << " state " << static_cast<int>(r.state);
    EXPECT_EQ(img.pixelColor(8, 18).alpha(), 255);
  }
}

TEST(PopupKitButtons, SecondaryBorderOnlyLightUnderThePointer) {
  const std::pair<State, const char*> rows[] = {
      {State::Rest, "#2a2a2a"}, {State::Down, "#2a2a2a"}, {State::Hover, "#666666"}, {State::DownHover, "#2a2a2a"}};
  for (auto [state, border] : rows) {
    detail::Cta b(QStringLiteral("Cancel"), QStringLiteral("green"), false);
    const QImage img = paint_in(&b, state);
    // The 1 px pen runs along the 0.5 inset, covering the outermost pixel column and row.
    EXPECT_EQ(rgb_of(img.pixelColor(50, 0)), QColor(QLatin1String(border))) << static_cast<int>(state);
  }
}

TEST(PopupKitButtons, DisabledLooksAlikeForBothKinds) {
  detail::Cta primary(QStringLiteral("Go"), QStringLiteral("red"), true);
  detail::Cta secondary(QStringLiteral("Go"), QStringLiteral("red"), false);
  const QImage a = paint_in(&primary, State::Disabled);
  const QImage b = paint_in(&secondary, State::Disabled);
  EXPECT_EQ(a.pixelColor(8, 18), QColor(255, 255, 255, 10));
  EXPECT_EQ(a.pixelColor(8, 18), b.pixelColor(8, 18));
  EXPECT_NE(primary._font().pixelSize(), secondary._font().pixelSize());
}

TEST(PopupKitButtons, CloseCrossStates) {
  detail::CloseX x;
  EXPECT_EQ(x.size(), QSize(30, 30));
  EXPECT_EQ(x.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(x.text().isEmpty());
  EXPECT_FALSE(x._hover);

  QImage rest = render(&x);
  EXPECT_EQ(rest.pixelColor(4, 15).alpha(), 0);  // nothing behind the cross
  EXPECT_EQ(rgb_of(rest.pixelColor(15, 15)), QColor(QStringLiteral("#b4b8b4")));

  QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
  QApplication::sendEvent(&x, &enter);
  EXPECT_TRUE(x._hover);
  QImage hover = render(&x);
  EXPECT_EQ(hover.pixelColor(4, 15).alpha(), 28);
  EXPECT_EQ(hover.pixelColor(15, 15), QColor(255, 255, 255));

  x.setDown(true);
  QImage down = render(&x);
  EXPECT_EQ(down.pixelColor(4, 15).alpha(), 55);
  EXPECT_EQ(down.pixelColor(1, 15).alpha(), 0);  // the smaller disc when down
  EXPECT_EQ(rgb_of(down.pixelColor(15, 15)).name(), QColor(QStringLiteral("#9a9e9a")).name());

  x.setDown(false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&x, &leave);
  EXPECT_FALSE(x._hover);
}
