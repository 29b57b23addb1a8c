/*
 * Checks the glass look in two ways: by the text of the style sheets for buttons and menus, and by
 * the pixels of rendered panels and frames. The pixel tests mostly avoid fixed colours: they
 * render the same widgets at the same places over a known flat backdrop and compare single points
 * of both pictures. A few looser checks on colour and alpha make sure that the matching pictures
 * show something real. The helpers build the backdrops and place the panels, which belong to the
 * window they are put in.
 */
#include <gtest/gtest.h>

#include <utility>

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "kit/support/glass_backdrop.h"
#include "kit/support/widget_image.h"
#include "main_window/glass/glass_frames.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/glass/panel.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::BackdropWindow;
using vorlix::test::widget_image;

namespace {

// A backdrop whose left part up to x = `split` is red and whose rest is blue.
QPixmap split_backdrop(int split) {
  // Blue is laid down first and red painted over columns 0 to split - 1, so column `split` itself
  // is the first blue one.
  QPixmap pm(320, 240);
  pm.fill(QColor(0, 0, 200));
  QPainter p(&pm);
  p.fillRect(0, 0, split, 240, QColor(200, 0, 0));
  return pm;
}

QPixmap flat_backdrop(const QColor& c) {
  QPixmap pm(320, 240);
  pm.fill(c);
  return pm;
}

Panel* panel_in(QWidget* parent, const QRect& geometry) {
  auto* panel = new Panel();
  panel->setParent(parent);
  panel->setGeometry(geometry);
  panel->show();  // a re-parented widget stays hidden until shown
  return panel;
}

}  // namespace

TEST(GlassStyles, ButtonKindsPickTheirColours) {
  const QString idle = _glass_btn_qss();
  EXPECT_TRUE(idle.contains("border-radius: 5px; font-size: 13px; font-weight: bold;"));
  EXPECT_TRUE(idle.contains("color: #b0b0b0;"));
  EXPECT_TRUE(idle.contains("border: 1px solid rgba(255,255,255,60); color: #e8e8e8;"));
  // An unknown or empty kind is no error: it gives the same sheet as the default.
  EXPECT_EQ(_glass_btn_qss("no such kind"), idle);
  EXPECT_EQ(_glass_btn_qss(""), idle);

  const QString slot = _glass_btn_qss("slot", 13, 600);
  EXPECT_TRUE(slot.contains("border-radius: 5px; font-size: 13px; font-weight: 600;"));
  EXPECT_TRUE(slot.contains("color: #e8e8e8;"));
  EXPECT_TRUE(slot.contains("border: 1px solid rgba(57,255,20,200); color: #39FF14;"));
  const QString fav = _glass_btn_qss("slot_fav", 13, 600);
  // Shows that a favourite differs from a plain slot only in its resting text colour. The border
  // line is part of the pattern because the same green also appears in the hover rule, which must
  // stay as it is.
  EXPECT_EQ(QString(fav).replace("color: #39FF14;\n    border: 1px solid rgba(255,255,255,20);",
                                 "color: #e8e8e8;\n    border: 1px solid rgba(255,255,255,20);"),
            slot);

  const QString active = _glass_btn_qss("active");
  EXPECT_TRUE(active.startsWith(
      "QPushButton {\n"
      "    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,30), stop:1 rgba(57,255,20,72));\n"
      "    color: #39FF14;\n"
      "    border: 1px solid rgba(57,255,20,215);\n"
      "    border-radius: 5px; font-size: 13px; font-weight: bold;\n"
      "}\n"
      "QPushButton:hover {\n"));
  EXPECT_TRUE(active.endsWith(
      "QPushButton:pressed {\n"
      "    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0,0,0,90), stop:1 rgba(57,255,20,40));\n"
      "}\n"));
}

TEST(GlassStyles, MenuShapeAndQtAcceptsTheSheets) {
  // Keeps only the text before the first closing brace, the menu's own rule, so that borders in
  // later rules such as the selected item cannot affect the checks.
  const QString menu_rule_attached = _menu_qss(true).section('}', 0, 0);
  const QString menu_rule_free = _menu_qss(false).section('}', 0, 0);
  EXPECT_TRUE(menu_rule_attached.contains("border-top: none; border-radius: 0px;"));
  EXPECT_FALSE(menu_rule_free.contains("border-top"));
  EXPECT_TRUE(menu_rule_free.contains("border-radius: 0px;"));
  EXPECT_TRUE(_menu_qss().contains("QMenu::item:selected {\n    background: rgba(255,255,255,22);\n"
                                   "    border-left: 3px solid #39FF14;\n    color: #ffffff;\n}\n"));

  // The active sheet really styles a button: its border is the bright green.
  QPushButton button("P1");
  button.setStyleSheet(_glass_btn_qss("active"));
  button.resize(80, 30);
  // The middle of the top edge of an 80 x 30 button. The border's alpha of 215 lets some
  // background through, hence the loose limits: over black its green would still be about 215,
  // over white its blue about 57.
  const QColor border = widget_image(button).pixelColor(40, 0);
  EXPECT_GT(border.green(), 150);
  EXPECT_LT(border.blue(), 80);
}

// Panels carry a drop shadow, which Qt draws only when it renders the panel's parent: the
// probes read the window's picture at the panels' places.
TEST(PaintGlass, PanelsShowTheBackdropBehindThem) {
  // With the split at 150, the first panel (x 20 to 119) lies wholly on red, the second (170 to
  // 269) wholly on blue, and the third (100 to 199) across both.
  BackdropWindow window(split_backdrop(150));
  panel_in(&window, {20, 20, 100, 80});
  panel_in(&window, {170, 20, 100, 80});
  panel_in(&window, {100, 120, 100, 80});  // the split lies at its x = 50

  // The references hold the same three panels at the same places, so shadow, tint and edges are
  // equal and only the colour behind the glass can make a pixel differ.
  BackdropWindow all_red(flat_backdrop(QColor(200, 0, 0)));
  BackdropWindow all_blue(flat_backdrop(QColor(0, 0, 200)));
  for (BackdropWindow* w : {&all_red, &all_blue}) {
    panel_in(w, {20, 20, 100, 80});
    panel_in(w, {170, 20, 100, 80});
    panel_in(w, {100, 120, 100, 80});
  }
  const QImage got = widget_image(window), red = widget_image(all_red), blue = widget_image(all_blue);
  EXPECT_GT(window.ensured, 0);
  EXPECT_EQ(got.pixel(70, 60), red.pixel(70, 60));
  EXPECT_EQ(got.pixel(220, 60), blue.pixel(220, 60));
  // These points lie 5 pixels to either side of the split. A panel that read the backdrop from its
  // own corner and not from its place in the window would look up x = 55 for the second point and
  // show red.
  EXPECT_EQ(got.pixel(145, 160), red.pixel(145, 160));
  EXPECT_EQ(got.pixel(155, 160), blue.pixel(155, 160));
  // Without these two checks the comparisons above would also pass for a panel that ignores its
  // backdrop, as all three pictures would then be alike.
  EXPECT_GT(qRed(got.pixel(70, 60)), qBlue(got.pixel(70, 60)) + 20);
  EXPECT_GT(qBlue(got.pixel(220, 60)), qRed(got.pixel(220, 60)) + 20);
}

// A plain dialog offers no backdrop, so the glass must look as if it lay over a flat (14, 14, 15).
// The three probes are all inside the panel, which covers x 100 to 199 and y 120 to 199.
TEST(PaintGlass, FlatBaseOutsideABackdropWindow) {
  QDialog dialog;
  dialog.resize(320, 240);
  panel_in(&dialog, {100, 120, 100, 80});
  BackdropWindow dark(flat_backdrop(QColor(14, 14, 15)));
  panel_in(&dark, {100, 120, 100, 80});
  const QImage got = widget_image(dialog), ref = widget_image(dark);
  for (auto [x, y] : {std::pair{150, 160}, {120, 190}, {190, 130}}) EXPECT_EQ(got.pixel(x, y), ref.pixel(x, y));
  EXPECT_LT(qRed(got.pixel(150, 160)), 40);

  // A glass widget that is its own window has no backdrop behind it either.
  CutCornerFrame alone;
  alone.resize(100, 80);
  BackdropWindow dark2(flat_backdrop(QColor(14, 14, 15)));
  auto* inside = new CutCornerFrame(&dark2);
  // Placed at the window's origin, so that the same coordinates name the same point of the frame
  // in both pictures.
  inside->setGeometry(0, 0, 100, 80);
  EXPECT_EQ(widget_image(alone).pixel(50, 60), widget_image(dark2).pixel(50, 60));
}

TEST(GlassFrames, ContainerAccentAndPillOutline) {
  CutCornerFrame frame;
  frame.resize(300, 200);
  const QImage f = widget_image(frame);
  // Only the character of the accent is checked, strong green with little red, so blending at the
  // edge does not matter.
  const QColor accent = f.pixelColor(4, 1);
  EXPECT_GT(accent.green(), 200);
  EXPECT_LT(accent.red(), 120);
  EXPECT_GT(f.pixelColor(1, 1).alpha(), 0);  // square top-left corner: painted up to the edge
  EXPECT_EQ(f.pixelColor(298, 1).alpha(), 0);  // the top-right corner is cut

  detail::PillFrame pill;
  // At 85 x 22 the probes at x = 42 hit the middle, away from the rounded ends: y = 0 is the
  // outline and y = 11 the fill.
  pill.resize(85, 22);
  const QImage p = widget_image(pill);
  EXPECT_EQ(p.pixelColor(0, 0).alpha(), 0);        // rounded end
  EXPECT_GT(p.pixelColor(42, 0).alpha(), 0);       // outline along the top
  EXPECT_GT(p.pixelColor(42, 11).alpha(), 60);     // dark fill inside
}
