// A piece's name that came from outside (a drop's payload names the profile it is from) in the
// remix lab's row, whose name label is rich text of the row's own: drawn as its characters,
// never as markup.
#include "editor/mix_rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>

#include "editor/support/mix_clips.h"

using namespace vorlix::trim_editor;
using vorlix::test::tone_piece;

TEST(MixRowsOutsideText, AMarkedUpPieceNameIsDrawnAsItsCharacters) {
  const QString name = QStringLiteral("P<font color=red>RED</font><b>3</b> \u00b7 SLOT 5");
  MixRows rows;
  rows.segments.push_back(tone_piece(name, 1.0));
  rows.resize(640, 400);
  rows.show();
  rows.refresh();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rows.layout()->activate();
  QApplication::processEvents();

  QLabel* label = nullptr;
  for (QLabel* l : rows.findChildren<QLabel*>())
    if (l->text().contains(QStringLiteral("Slot 5"))) label = l;
  ASSERT_NE(label, nullptr);
  QTextDocument shown;
  shown.setHtml(label->text());
  EXPECT_TRUE(shown.toPlainText().startsWith(QStringLiteral("P<Font Color=Red>Red</Font><B>3</B> \u00b7 Slot 5")))
      << shown.toPlainText().toStdString();

  QImage img(label->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(16, 16, 16));
  label->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      red += c.red() > 140 && c.green() < 90 && c.blue() < 90;
    }
  EXPECT_EQ(red, 0);
}
