// The segment strip: its geometry, what presses emit, the drag start, card moves and
// library drops through real drag events built from QMimeData, and pixel probes of the
// cards, the add card, the tip and the drop bar.
#include "editor/segment_strip.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>

#include "editor/trim_editor.h"
#include "support/qt_printers.h"
#include "support/strip_segments.h"
#include "support/widget_events.h"

using namespace vorlix::trim_editor;
using vorlix::test::fill_strip;
using vorlix::test::has_pixel;
using vorlix::test::order_of;
using vorlix::test::Piece;
using vorlix::test::press;

namespace {

const QColor kGreen("#39FF14");

// Everything the strip emits, in order: "selected(1)", "changed", ...
struct Signals {
  QStringList seen;
  std::vector<std::pair<nlohmann::ordered_json, int>> dropped;
  explicit Signals(SegmentStrip& s) {
    QObject::connect(&s, &SegmentStrip::selected, [this](int i) { seen << QString("selected(%1)").arg(i); });
    QObject::connect(&s, &SegmentStrip::removed, [this](int i) { seen << QString("removed(%1)").arg(i); });
    QObject::connect(&s, &SegmentStrip::changed, [this] { seen << "changed"; });
    QObject::connect(&s, &SegmentStrip::add_clicked, [this] { seen << "add_clicked"; });
    QObject::connect(&s, &SegmentStrip::library_dropped, [this](const nlohmann::ordered_json& info, int i) {
      seen << QString("library_dropped(%1)").arg(i);
      dropped.emplace_back(info, i);
    });
  }
};

struct Strip {
  SegmentStrip strip;
  Signals sig{strip};
  explicit Strip(int n, int width = 0) {
    fill_strip(strip, n);
    if (width) strip.resize(width, strip.height());
  }
  Piece& piece(int i) { return static_cast<Piece&>(*(*strip.segments)[static_cast<std::size_t>(i)]); }
};

std::unique_ptr<QMimeData> mime(const char* format, const QByteArray& payload) {
  auto m = std::make_unique<QMimeData>();
  m->setData(format, payload);
  return m;
}

// A drag enter, move or drop at `pos`, as the drag machinery delivers it; whether the
// strip accepted it. Moves and drops reach the widget that accepted the drag's entry, so
// they are preceded by one.
bool drag_event(QWidget& w, QEvent::Type type, QPoint pos, const QMimeData* data) {
  QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  if (type == QEvent::DragEnter) return enter.isAccepted();
  if (type == QEvent::DragMove) {
    QDragMoveEvent e(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
  }
  QDropEvent e(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
  return e.isAccepted();
}
bool drop(QWidget& w, QPoint pos, const QMimeData* data) { return drag_event(w, QEvent::Drop, pos, data); }

// A point in gap k of a strip with cards (0 before the first card).
QPoint in_gap(int k) { return QPoint(k == 0 ? 7 : 1 + 168 * k, 70); }

// Lit green (a bar, a line), and any green tint over the dark (a glow, a faint border).
bool greenish(QRgb c) { return qGreen(c) - qRed(c) > 100; }
bool tinted(QRgb c) { return qGreen(c) - qRed(c) >= 10; }
bool greenish_in(const QImage& img, QRect area) {
  area &= img.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (greenish(img.pixel(x, y))) return true;
  return false;
}

// What the strip paints over the dark plate its owner gives it.
const QColor kPlate(14, 15, 14);
QImage painted(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(kPlate);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

}  // namespace

TEST(SegmentStrip, ConstructionAndGeometry) {
  SegmentStrip s;
  EXPECT_EQ(s.minimumHeight(), 136);
  EXPECT_EQ(s.maximumHeight(), 136);
  EXPECT_TRUE(s.acceptDrops());
  EXPECT_TRUE(s.hasMouseTracking());
  EXPECT_EQ(s.minimumWidth(), 0);  // until the owner's first refresh
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.sel, -1);
  EXPECT_EQ(s.playing, -1);
  EXPECT_EQ(s.card_rect(0), QRect(14, 12, 142, 112));
  EXPECT_EQ(s.card_rect(3), QRect(518, 12, 142, 112));
  EXPECT_EQ(s._close_rect(1), QRect(299, 18, 18, 18));

  // Minimum widths: room for one more card while there is room for another piece.
  const std::pair<int, int> widths[] = {{0, 170}, {1, 338}, {2, 506}, {15, 2690}, {16, 2690}, {20, 3362}};
  for (const auto& [n, w] : widths) {
    fill_strip(s, n);
    EXPECT_EQ(s.minimumWidth(), w) << n;
  }

  fill_strip(s, 3);
  const std::pair<QPoint, int> at[] = {{{14, 12}, 0}, {{155, 123}, 0}, {{156, 60}, -1}, {{182, 60}, 1},
                                       {{400, 124}, -1}, {{500, 11}, -1}, {{600, 60}, -1} /* add card */};
  for (const auto& [p, i] : at) EXPECT_EQ(s._index_at(p), i) << p.x() << "," << p.y();
  // Gaps by the cards' centres (x 84, 252, 420); the height plays no part.
  const std::pair<QPoint, int> gaps[] = {{{0, 0}, 0},   {{83, 500}, 0}, {{84, 60}, 1},
                                         {{251, 60}, 1}, {{252, 60}, 2}, {{420, -9}, 3}, {{2000, 60}, 3}};
  for (const auto& [p, k] : gaps) EXPECT_EQ(s._drop_index(p), k) << p.x();
}

TEST(SegmentStrip, PressesOutsideTheCardsAskForANewPieceOnlyWhereTheyShould) {
  struct Case {
    int pieces;
    int width;
    QPoint pos;
    bool add;
  };
  const Case cases[] = {
      {0, 600, {5, 5}, true},       {0, 600, {300, 68}, true},  {0, 600, {590, 130}, true},
      {3, 0, {589, 68}, true},      {3, 0, {518, 12}, true},    {3, 0, {169, 68}, false},
      {3, 0, {5, 68}, false},       {3, 0, {300, 130}, false},  {3, 900, {700, 68}, false},
      {15, 0, {2590, 68}, true},    {16, 0, {169, 68}, true},   {16, 0, {5, 5}, true},
      {16, 0, {2680, 68}, true},    {16, 3000, {2720, 68}, true},  {20, 0, {169, 68}, true},
  };
  for (const Case& c : cases) {
    Strip s(c.pieces, c.width);
    press(s.strip, c.pos);
    EXPECT_EQ(s.sig.seen, c.add ? QStringList{"add_clicked"} : QStringList{}) << c.pieces << " " << c.pos.x() << ","
                                                                            << c.pos.y();
  }
  Strip empty(0, 600);
  press(empty.strip, {300, 68}, Qt::RightButton);
  press(empty.strip, {300, 68}, Qt::MiddleButton);
  EXPECT_TRUE(empty.sig.seen.isEmpty());
}

TEST(SegmentStrip, PressesOnCardsSelectOrRemove) {
  Strip s(3);
  s.strip.sel = 0;
  // The close cross of another card: only the request to remove it.
  press(s.strip, s.strip._close_rect(1).center());
  EXPECT_EQ(s.sig.seen, QStringList{"removed(1)"});
  EXPECT_EQ(s.strip.sel, 0);
  EXPECT_FALSE(s.strip._press);
  EXPECT_EQ(s.strip.count(), 3);

  s.sig.seen.clear();
  press(s.strip, {260, 80});
  EXPECT_EQ(s.sig.seen, QStringList{"selected(1)"});
  EXPECT_EQ(s.strip.sel, 1);
  ASSERT_TRUE(s.strip._press);
  EXPECT_EQ(*s.strip._press, std::make_pair(QPoint(260, 80), 1));
  vorlix::test::release(s.strip, {260, 80});
  EXPECT_FALSE(s.strip._press);
  press(s.strip, {200, 40});  // the selected card again: nothing to report
  EXPECT_EQ(s.sig.seen, QStringList{"selected(1)"});
  EXPECT_TRUE(s.strip._press);
  press(s.strip, {260, 80}, Qt::RightButton);
  EXPECT_EQ(s.sig.seen, QStringList{"selected(1)"});
}

TEST(SegmentStrip, HoverFollowsThePointer) {
  Strip s(2);
  vorlix::test::move_to(s.strip, {200, 60}, Qt::NoButton);
  EXPECT_EQ(s.strip._hover, 1);
  EXPECT_FALSE(s.strip._hover_add);
  vorlix::test::move_to(s.strip, {400, 60}, Qt::NoButton);
  EXPECT_EQ(s.strip._hover, -1);
  EXPECT_TRUE(s.strip._hover_add);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&s.strip, &leave);
  EXPECT_EQ(s.strip._hover, -1);
  EXPECT_FALSE(s.strip._hover_add);
}

TEST(SegmentStrip, ADragStartsBeyondTenPixels) {
  Strip s(3);
  const QPoint at(260, 80);
  press(s.strip, at);
  // Held moves up to a Manhattan length of 10 keep the press; a move without the button
  // never drags.
  vorlix::test::move_to(s.strip, at + QPoint(5, 5));
  vorlix::test::move_to(s.strip, at + QPoint(-10, 0));
  vorlix::test::move_to(s.strip, at + QPoint(30, 0), Qt::NoButton);
  ASSERT_TRUE(s.strip._press);
  EXPECT_TRUE(s.strip.findChildren<QDrag*>().isEmpty());

  vorlix::test::move_to(s.strip, at + QPoint(6, 5));
  EXPECT_FALSE(s.strip._press);
  EXPECT_EQ(s.strip._drop, -1);
  const auto drags = s.strip.findChildren<QDrag*>();
  ASSERT_EQ(drags.size(), 1);
  const QDrag* drag = drags.first();
  EXPECT_EQ(drag->mimeData()->formats(), QStringList{SEG_MIME});
  EXPECT_EQ(drag->mimeData()->data(SEG_MIME), "1");
  EXPECT_EQ(drag->supportedActions(), Qt::MoveAction);
  EXPECT_EQ(drag->pixmap().size(), QSize(142, 112));
  EXPECT_EQ(drag->hotSpot(), QPoint(71, 56));
  EXPECT_EQ(drag->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            vorlix::test::painted(s.strip).copy(s.strip.card_rect(1)));
  // One drag per press.
  vorlix::test::move_to(s.strip, at + QPoint(60, 0));
  EXPECT_EQ(s.strip.findChildren<QDrag*>().size(), 1);
}

TEST(SegmentStrip, CardMovesReorderInPlaceAndReport) {
  struct Case {
    int src, gap;
    const char* order;
    int sel;
  };
  const Case cases[] = {{0, 2, "BAC", 1}, {2, 0, "CAB", 0}, {1, 1, "ABC", 1}, {1, 2, "ABC", 1},
                        {0, 3, "BCA", 2}, {0, 0, "ABC", 0}};
  for (const Case& c : cases) {
    Strip s(3);
    const auto shared = s.strip.segments;  // the owner's own list
    const auto data = mime(SEG_MIME, QByteArray::number(c.src));
    EXPECT_TRUE(drop(s.strip, in_gap(c.gap), data.get()));
    EXPECT_EQ(order_of(s.strip), c.order) << c.src << "->" << c.gap;
    EXPECT_EQ(s.strip.segments, shared);
    EXPECT_EQ(s.strip.sel, c.sel);
    EXPECT_EQ(s.sig.seen, (QStringList{"changed", QString("selected(%1)").arg(c.sel)}));
    EXPECT_EQ(s.strip._drop, -1);
  }
  // Straight calls clamp the gap.
  Strip s(3);
  s.strip.move_segment(0, 99);
  EXPECT_EQ(order_of(s.strip), "BCA");
  s.strip.move_segment(2, -5);
  EXPECT_EQ(order_of(s.strip), "ABC");
}

TEST(SegmentStrip, BadCardPayloadsMoveNothing) {
  // Unreadable: the drop is refused.
  for (const QByteArray& payload : {QByteArray("x"), QByteArray(""), QByteArray("1.5"), QByteArray("0x1"),
                                    QByteArray("\xff\x31"), QByteArray("1 2")}) {
    Strip s(3);
    s.strip._drop = 2;
    const auto data = mime(SEG_MIME, payload);
    EXPECT_FALSE(drop(s.strip, in_gap(2), data.get())) << payload.toHex().constData();
    EXPECT_EQ(order_of(s.strip), "ABC");
    EXPECT_TRUE(s.sig.seen.isEmpty());
    EXPECT_EQ(s.strip._drop, -1);
  }
  // Readable but no such card: accepted, nothing moves.
  for (const QByteArray& payload : {QByteArray("3"), QByteArray("-1"), QByteArray("99999999999"),
                                    QByteArray("-2147483649")}) {
    Strip s(3);
    const auto data = mime(SEG_MIME, payload);
    EXPECT_TRUE(drop(s.strip, in_gap(2), data.get())) << payload.constData();
    EXPECT_EQ(order_of(s.strip), "ABC");
    EXPECT_TRUE(s.sig.seen.isEmpty());
  }
  // Digits with blanks around them read as the number.
  Strip s(3);
  const auto data = mime(SEG_MIME, " 0\n");
  EXPECT_TRUE(drop(s.strip, in_gap(2), data.get()));
  EXPECT_EQ(order_of(s.strip), "BAC");
}

TEST(SegmentStrip, LibraryDropsHandOnTheEntry) {
  Strip s(3);
  const auto entry = mime(MIX_MIME, R"({"path": "/x/slot1.wav", "name": "Slot 1", "dur": 2.5})");
  EXPECT_TRUE(drop(s.strip, in_gap(1), entry.get()));
  EXPECT_EQ(s.sig.seen, QStringList{"library_dropped(1)"});
  ASSERT_EQ(s.sig.dropped.size(), 1u);
  EXPECT_EQ(s.sig.dropped[0].first.dump(), R"({"path":"/x/slot1.wav","name":"Slot 1","dur":2.5})");
  EXPECT_EQ(order_of(s.strip), "ABC");

  for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray("3"), QByteArray("{"),
                                QByteArray(""), QByteArray("{\"a\": \"\xff\"}")}) {
    Strip t(3);
    const auto data = mime(MIX_MIME, bad);
    EXPECT_FALSE(drop(t.strip, in_gap(0), data.get())) << bad.constData();
    EXPECT_TRUE(t.sig.seen.isEmpty());
  }

  // Data offering both formats is a card move.
  Strip both(3);
  auto data = mime(SEG_MIME, "0");
  data->setData(MIX_MIME, R"({"path": "a"})");
  EXPECT_TRUE(drop(both.strip, in_gap(2), data.get()));
  EXPECT_EQ(both.sig.seen, (QStringList{"changed", "selected(1)"}));
}

TEST(SegmentStrip, DragsAreAcceptedByFormatAndShowTheDropBar) {
  Strip s(3, 700);
  const auto other = mime("text/plain", "1");
  EXPECT_FALSE(drag_event(s.strip, QEvent::DragEnter, {100, 60}, other.get()));
  EXPECT_FALSE(drag_event(s.strip, QEvent::DragMove, {100, 60}, other.get()));
  EXPECT_EQ(s.strip._drop, -1);
  for (const char* format : {SEG_MIME, MIX_MIME}) {
    const auto data = mime(format, "0");
    EXPECT_TRUE(drag_event(s.strip, QEvent::DragEnter, {100, 60}, data.get())) << format;
  }

  const auto data = mime(SEG_MIME, "0");
  const std::pair<QPoint, int> bars[] = {{{20, 60}, 7}, {{100, 60}, 169}, {{300, 60}, 337}, {{600, 60}, 505}};
  for (const auto& [pos, x] : bars) {
    ASSERT_TRUE(drag_event(s.strip, QEvent::DragMove, pos, data.get()));
    const QImage img = painted(s.strip);
    EXPECT_EQ(img.pixel(x, 70), kGreen.rgb()) << x;
    EXPECT_EQ(img.pixel(x, 10), kGreen.rgb()) << x;  // the bar, y 8 .. 127
    EXPECT_EQ(img.pixel(x, 125), kGreen.rgb()) << x;
    EXPECT_FALSE(has_pixel(img, QRect(x - 1, 0, 3, 8), kGreen)) << x;  // only the glow above
    EXPECT_TRUE(tinted(img.pixel(x, 7))) << x;
    EXPECT_NE(img.pixel(x + 3, 70), kGreen.rgb()) << x;
  }
  QDragLeaveEvent leave;
  QApplication::sendEvent(&s.strip, &leave);
  EXPECT_EQ(s.strip._drop, -1);
  EXPECT_FALSE(has_pixel(painted(s.strip), QRect(505, 0, 1, 136), kGreen));

  Strip empty(0, 600);
  ASSERT_TRUE(drag_event(empty.strip, QEvent::DragMove, {300, 60}, data.get()));
  EXPECT_EQ(empty.strip._drop, 0);
  EXPECT_EQ(painted(empty.strip).pixel(8, 70), kGreen.rgb());
}

TEST(SegmentStrip, MiniWaveformLightsTheKeptRange) {
  Strip s(3);
  Piece& p = s.piece(1);
  p.duration_ = 4.0;
  p.start_ = 1.0;
  p.end_ = 3.0;
  Piece& whole = s.piece(2);
  whole.duration_ = 0.0;
  whole.start_ = 5.0;
  whole.end_ = 9.0;
  Piece& quiet = s.piece(0);
  quiet.peaks_ = std::vector<float>(10, 0.0f);
  const QImage img = painted(s.strip);

  // 48 bars across x 26 .. 143 of card 1 (left 182), centre line y 62.
  for (int b = 0; b < 48; ++b) {
    const int x = static_cast<int>(182 + 12 + b * (117.0 / 48) + 117.0 / 96);
    EXPECT_EQ(greenish(img.pixel(x, 62)), b >= 12 && b <= 35) << b;
    EXPECT_TRUE(greenish(img.pixel(static_cast<int>(350 + 12 + b * (117.0 / 48) + 117.0 / 96), 62))) << b;
  }
  // Peaks of 0 still draw bars of half height 1 (y 61 .. 63), nothing above them.
  for (int b = 0; b < 10; ++b) {
    const int x = static_cast<int>(14 + 12 + b * 11.7 + 5.85);
    EXPECT_TRUE(greenish(img.pixel(x, 62))) << b;
    EXPECT_EQ(img.pixel(x, 58), QColor("#101010").rgb()) << b;
  }
}

TEST(SegmentStrip, MiniWaveformsFollowChangesOfTheirPieces) {
  Strip s(2);
  const auto bar = [](int card, int b, int n) { return static_cast<int>(14 + 168 * card + 12 + b * (117.0 / n) + 117.0 / (2 * n)); };
  painted(s.strip);
  // A new kept range, new peaks and a new order each show at the next paint.
  s.piece(0).start_ = 1.5;
  QImage img = painted(s.strip);
  EXPECT_FALSE(greenish(img.pixel(bar(0, 10, 48), 62)));
  EXPECT_TRUE(greenish(img.pixel(bar(0, 40, 48), 62)));
  s.piece(0).peaks_ = std::vector<float>(4, 1.0f);
  img = painted(s.strip);
  EXPECT_TRUE(greenish(img.pixel(bar(0, 3, 4), 45)));  // half height 18: y 44 .. 80
  EXPECT_FALSE(greenish(img.pixel(bar(0, 1, 4), 62)));
  s.strip.move_segment(0, 2);
  img = painted(s.strip);
  EXPECT_TRUE(greenish(img.pixel(bar(0, 10, 48), 62)));
  EXPECT_TRUE(greenish(img.pixel(bar(1, 3, 4), 45)));
  EXPECT_FALSE(greenish(img.pixel(bar(1, 1, 4), 62)));
  EXPECT_EQ(img.pixel(bar(0, 10, 48), 45), QColor("#101010").rgb());  // half height 9 at 0.5
}

TEST(SegmentStrip, OddPiecesAreDrawnWithoutHarm) {
  Strip s(6);
  s.piece(0).peaks_.clear();
  s.piece(1).peaks_ = std::vector<float>(500, 1.0f);
  s.piece(2).peaks_ = {-3.0f, 2.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       1e30f};
  s.piece(3).duration_ = -2.0;
  s.piece(4).label_ = QString(10000, QChar(0x263A));
  s.piece(5).out_length_ = std::numeric_limits<double>::quiet_NaN();
  s.strip.sel = 6;  // the owner shortened the list: no tip
  s.strip.playing = 9;
  const QImage img = painted(s.strip);
  EXPECT_EQ(img.pixel(84, 30), img.pixel(84, 45));  // no bars without peaks
  EXPECT_FALSE(greenish_in(img, QRect(1080, 125, 25, 11)));  // where card 6's tip would be

  // More pieces than a remix holds: all drawn, no add card.
  Strip many(20);
  const QImage all = painted(many.strip);
  EXPECT_TRUE(has_pixel(all, QRect(many.strip.card_rect(19).topLeft(), QSize(30, 30)), kGreen));  // its number
  EXPECT_FALSE(has_pixel(all, many.strip.card_rect(20), kGreen));
}

TEST(SegmentStrip, EffectPillAndLabelTexts) {
  const std::pair<std::string, QString> names[] = {
      {"pitch_up", "PITCH UP"}, {"scramble", "SCRAMBLE"}, {"warp_drive", "WARP_DRIVE"}, {"none", "NO EFFECT"}};
  for (const auto& [key, name] : names) EXPECT_EQ(effect_pill_name(key), name) << key;

  const QFont lf = [] {
    QFont f("Segoe UI", 7, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return f;
  }();
  const QString long_label = "A VERY LONG LABEL OF A LIBRARY CLIP";
  const QString cut = elided_card_label(long_label);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(QFontMetrics(lf).horizontalAdvance(cut), 78);
  EXPECT_EQ(elided_card_label("CLIP"), "CLIP");

  // The pill is as wide as its name plus 18, from x 12 of the card; "none" has none.
  Strip s(3);
  s.piece(0).effect_ = "warp_drive";
  s.piece(1).effect_ = "pitch_up";
  const QImage img = painted(s.strip);
  const QFont pf("Segoe UI", 7, QFont::Bold);
  for (int i : {0, 1}) {
    const int left = 14 + 168 * i + 12;
    const int right = left + QFontMetrics(pf).horizontalAdvance(effect_pill_name(s.piece(i).effect_)) + 18;
    EXPECT_TRUE(tinted(img.pixel(right - 1, 108))) << i;  // the pill's border, y 100 .. 116
    EXPECT_FALSE(greenish_in(img, QRect(right + 1, 100, 4, 17))) << i;
    EXPECT_TRUE(has_pixel(img, QRect(left + 9, 101, right - left - 18, 14), kGreen)) << i;
  }
  EXPECT_FALSE(greenish_in(img, QRect(350 + 12, 100, 60, 17)));
}

TEST(SegmentStrip, CardLooksBySelectionAndPlaying) {
  Strip s(3);
  s.piece(1).trimmed_ = true;
  s.strip.sel = 1;
  s.strip.playing = 1;
  QImage img = painted(s.strip);
  // Card 1 (x 182 .. 323): white border, selected fill, glow around it, tip under it.
  EXPECT_GT(qRed(img.pixel(253, 12)), 180);
  EXPECT_GT(qBlue(img.pixel(253, 12)), 180);
  EXPECT_EQ(img.pixel(253, 40), QColor("#0e1a0c").rgb());
  EXPECT_TRUE(tinted(img.pixel(253, 10)));  // the glow
  EXPECT_TRUE(greenish(img.pixel(252, 128)));  // the tip, y 126 .. 134
  EXPECT_EQ(img.pixel(252, 135), kPlate.rgb());
  // Card 0: plain fill and border, no glow, no tip.
  EXPECT_EQ(img.pixel(84, 40), QColor("#101010").rgb());
  EXPECT_EQ(img.pixel(84, 10), kPlate.rgb());
  EXPECT_EQ(img.pixel(84, 128), kPlate.rgb());

  s.strip.playing = -1;  // selected alone: a green border
  img = painted(s.strip);
  EXPECT_TRUE(greenish(img.pixel(253, 12)));
  s.strip.playing = 0;  // playing alone: a white border on the plain fill
  img = painted(s.strip);
  EXPECT_GT(qBlue(img.pixel(84, 12)), 180);
  EXPECT_EQ(img.pixel(84, 40), QColor("#101010").rgb());

  // Chevrons between cards, none after the last; the add card after it.
  EXPECT_TRUE(greenish_in(img, QRect(165, 62, 7, 11)));  // (165, 62) -> (171, 67) -> (165, 72)
  EXPECT_TRUE(greenish_in(img, QRect(333, 62, 7, 11)));
  EXPECT_FALSE(greenish_in(img, QRect(501, 62, 7, 11)));
  EXPECT_TRUE(has_pixel(img, QRect(580, 48, 20, 20), kGreen));  // the plus at (589, 58)
}

TEST(SegmentStrip, TheCloseCrossLightsUnderThePointer) {
  Strip s(2);
  s.strip.show();
  const QPoint c = s.strip._close_rect(0).center();
  QCursor::setPos(s.strip.mapToGlobal(c));
  vorlix::test::move_to(s.strip, c, Qt::NoButton);
  const QColor red("#ff6a6a");
  EXPECT_TRUE(has_pixel(painted(s.strip), s.strip._close_rect(0), red));
  EXPECT_FALSE(has_pixel(painted(s.strip), s.strip._close_rect(1), red));
  QCursor::setPos(s.strip.mapToGlobal(QPoint(60, 80)));  // still on the card, off the cross
  EXPECT_FALSE(has_pixel(painted(s.strip), s.strip._close_rect(0), red));
}

TEST(SegmentStrip, TheEmptyStripAndTheFullOne) {
  Strip empty(0, 600);
  QImage img = painted(empty.strip);
  // A dim dashed box over the whole width, no add card.
  int lit = 0;
  for (int x = 300; x < 308; ++x) lit += img.pixel(x, 12) != kPlate.rgb();
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 8);
  lit = 0;
  for (int y = 12; y < 124; ++y) lit += img.pixel(586, y) != kPlate.rgb();  // its right side
  EXPECT_GT(lit, 30);
  EXPECT_FALSE(has_pixel(img, img.rect(), kGreen));

  Strip full(16, 2900);
  img = painted(full.strip);
  EXPECT_FALSE(has_pixel(img, full.strip.card_rect(16), kGreen));  // no add card
  Strip fifteen(15);
  img = painted(fifteen.strip);
  EXPECT_TRUE(has_pixel(img, fifteen.strip.card_rect(15), kGreen));
}
