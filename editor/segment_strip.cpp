// The card strip of remix pieces.
#include "editor/segment_strip.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

#include "common/json_file.h"
#include "common/pyformat.h"
#include "editor/trim_editor.h"

namespace vorlix::trim_editor {

namespace {

// Draws the remix pieces as a row of equal cards and turns clicks, drags and drops into signals or
// a new order. card_rect() is the one source of geometry for painting, hit tests and drop
// positions, so a card reacts where it is drawn. Pointer handlers store small state such as
// _hover, _press, _drop and sel and ask for a repaint, which reads it back. A card dragged within
// the strip travels as its index and ends in move_segment(), the one place here that edits the
// list; adding, removing and library drops go out as signals for the owner to carry out.
QFont ui_font(int points, bool bold = false) { return QFont(QStringLiteral("Segoe UI"), points, bold ? QFont::Bold : -1); }

// Used both to measure the elided label and to paint it; with two different fonts the cut would no
// longer fit the box.
QFont label_font() {
  QFont f = ui_font(7, true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  return f;
}

QPen round_pen(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap); }

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// Truncation toward zero for painting; what cannot be held (not finite, huge) lands far
// outside the widget instead.
int trunc_px(double v) {
  // Converting a double that int cannot hold is undefined, hence the bound before the cast. -3.7
  // becomes -3.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -1e6, 1e6));
}

// The payload as UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<QString> utf8_text(const QByteArray& bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works lazily: the bytes are converted by this assignment, so hasError() has an
  // answer only after it.
  QString text = decode(bytes);
  if (decode.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QString effect_pill_name(const std::string& effect) {
  const auto it = EFFECT_NAMES.find(effect);
  // An effect missing from the table shows its own key in capitals.
  return QString::fromStdString(it != EFFECT_NAMES.end() ? it->second : effect).toUpper();
}

QString elided_card_label(const QString& label) {
  // Eight pixels narrower than the box paint_card() gives the label, which is the card width less
  // 56.
  return QFontMetrics(label_font()).elidedText(label, Qt::ElideRight, SegmentStrip::CARD_W - 64);
}

SegmentStrip::SegmentStrip(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setMouseTracking(true);
  setFixedHeight(CARD_H + 2 * TOP);
}

void SegmentStrip::refresh() {
  // Counts the "Add a clip" card as well while there is room for another piece. Call this after
  // each change in the number of pieces, or the strip keeps its old minimum width.
  const int n = count() < MAX_SEGMENTS ? count() + 1 : count();
  setMinimumWidth(2 * PAD + std::max(n, 1) * CARD_W + std::max(n - 1, 0) * GAP);
  update();
}

QRect SegmentStrip::card_rect(int i) const { return QRect(PAD + i * (CARD_W + GAP), TOP, CARD_W, CARD_H); }

QRect SegmentStrip::_close_rect(int i) const {
  const QRect r = card_rect(i);
  return QRect(r.right() - 24, r.top() + 6, 18, 18);
}

int SegmentStrip::_index_at(QPoint pos) const {
  for (int i = 0; i < count(); ++i)
    if (card_rect(i).contains(pos)) return i;
  // Gaps, margins and the add card all count as no card.
  return -1;
}

int SegmentStrip::_drop_index(QPoint pos) const {
  for (int i = 0; i < count(); ++i)
    if (pos.x() < card_rect(i).center().x()) return i;
  return count();
}

bool SegmentStrip::_accepts(const QMimeData* data) const {
  return data && (data->hasFormat(MIX_MIME) || data->hasFormat(SEG_MIME));
}

void SegmentStrip::move_segment(int src, int idx) {
  const int n = count();
  if (src < 0 || src >= n) return;
  StripPieces& list = *segments;
  auto piece = std::move(list[static_cast<std::size_t>(src)]);
  list.erase(list.begin() + src);
  // `idx` counts gaps with the piece still in place, so removing it shifts the later ones down.
  // Moving A of A B C D to gap 2 inserts at 1 and gives B A C D; gaps 1 and 2 both leave B where
  // it was.
  if (idx > src) --idx;
  idx = std::clamp(idx, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + idx, std::move(piece));
  sel = idx;
  refresh();
  // List, selection and width are settled before either signal, so a handler can read the new
  // order.
  emit changed();
  emit selected(idx);
}

// ---- painting ----

void SegmentStrip::_paint_drop_bar(QPainter& p, double x) const {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(57, 255, 20, 60));
  p.drawRoundedRect(QRectF(x - 4, TOP - 6, 8, CARD_H + 12), 4, 4);
  p.setBrush(QColor(vorlix_gui_qt::ACCENT_GREEN));
  p.drawRoundedRect(QRectF(x - 1.5, TOP - 4, 3, CARD_H + 8), 1.5, 1.5);
}

void SegmentStrip::paint_empty(QPainter& p) {
  const QRectF r(PAD, TOP, width() - 2 * PAD, CARD_H);
  QPen dashed(QColor(255, 255, 255, 40), 1);
  dashed.setDashPattern({4, 4});
  p.setPen(dashed);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, 10, 10);
  p.setPen(QColor("#6a6a6a"));
  p.setFont(ui_font(10));
  p.drawText(r, Qt::AlignCenter,
             QStringLiteral("Your clip is empty.  Click here or press + on a clip below to add your first piece."));
  if (_drop >= 0) _paint_drop_bar(p, PAD - 6);
}

void SegmentStrip::paint_card(QPainter& p, int i, QPoint cursor) {
  const QRect r = card_rect(i);
  const bool is_selected = i == sel;
  const bool is_playing = i == playing;
  // The half-pixel inset centres the 1 px outline on pixels, which keeps it sharp under
  // antialiasing.
  const QPainterPath card = rounded(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10);
  if (is_selected) p.fillPath(rounded(QRectF(r).adjusted(-2, -2, 2, 2), 12), QColor(57, 255, 20, 22));
  p.fillPath(card, QColor(is_selected ? "#0e1a0c" : "#101010"));
  // Playing wins over selected for the outline; the green fill still marks the selection.
  if (is_playing)
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.6));
  else if (is_selected)
    p.setPen(QPen(QColor(57, 255, 20, 230), 1.6));
  else
    p.setPen(QPen(QColor("#262626"), 1));
  p.drawPath(card);

  p.setFont(ui_font(9, true));
  p.setPen(QColor(vorlix_gui_qt::ACCENT_GREEN));
  p.drawText(QRect(r.left() + 10, r.top() + 6, 16, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::number(i + 1));

  const StripPiece* piece = (*segments)[static_cast<std::size_t>(i)].get();
  // A null piece still gets its card, number and cross.
  if (piece) {
    p.setFont(label_font());
    p.setPen(QColor(is_selected ? "#a0a0a0" : "#7a7a7a"));
    p.drawText(QRect(r.left() + 26, r.top() + 6, r.width() - 56, 18), Qt::AlignLeft | Qt::AlignVCenter,
               elided_card_label(piece->label()));
  }

  const QRect cr = _close_rect(i);
  const bool lit = _hover == i && cr.contains(cursor);
  p.setPen(round_pen(lit ? QColor("#ff6a6a") : QColor(255, 255, 255, 70), 1.6));
  const QPoint c = cr.center();
  p.drawLine(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
  p.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);

  if (piece) {
    paint_bars(p, i, *piece);

    const QRect frect(r.left() + 12, r.bottom() - 42, r.width() - 24, 16);
    p.setFont(ui_font(8));
    p.setPen(QColor("#9a9a9a"));
    // For a remix piece this length may render a stale effect first, in the middle of the paint.
    p.drawText(frect, Qt::AlignLeft | Qt::AlignVCenter, QString::number(piece->out_length(), 'f', 2) + "s");
    if (piece->trimmed()) {
      p.setPen(QColor(57, 255, 20, 170));
      p.drawText(frect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("trimmed"));
    }

    const std::string effect = piece->effect();
    if (effect != "none") {
      const QFont pf = ui_font(7, true);
      const QString name = effect_pill_name(effect);
      // The pill grows with the name and leaves 9 px on either side of it.
      const QRectF pill(r.left() + 12, r.bottom() - 23, QFontMetrics(pf).horizontalAdvance(name) + 18, 16);
      const QPainterPath path = rounded(pill, 8);
      p.fillPath(path, QColor(57, 255, 20, 22));
      p.setPen(QPen(QColor(57, 255, 20, 130), 1));
      p.drawPath(path);
      p.setFont(pf);
      p.setPen(QColor(vorlix_gui_qt::ACCENT_GREEN));
      p.drawText(pill, Qt::AlignCenter, name);
    }
  }

  if (i < count() - 1) {
    const double gx = r.right() + GAP / 2.0;
    const int gy = r.center().y();
    p.setPen(QPen(QColor(57, 255, 20, 130), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(trunc_px(gx - 3), gy - 5, trunc_px(gx + 3), gy);
    p.drawLine(trunc_px(gx + 3), gy, trunc_px(gx - 3), gy + 5);
  }
}

// Mini waveform: one bar per peak, the bars of the kept range lit, the others dim. The strip
// repaints whole on every pointer move, and the round-capped bars are most of that work, so
// each card's bars are painted into a layer of their own, again only when the piece's peaks or
// kept range change.
void SegmentStrip::paint_bars(QPainter& p, int i, const StripPiece& piece) {
  const QRect r = card_rect(i);
  BarLayer want;
  want.peaks = piece.peaks();
  const double duration = piece.duration();
  // Without a duration there is nothing to divide by, and the whole range counts as kept.
  want.ks = duration != 0 ? piece.start() / duration : 0.0;
  want.ke = duration != 0 ? piece.end() / duration : 1.0;
  want.dpr = p.device()->devicePixelRatioF();
  // Layers belong to card positions and are compared by content, so a reorder needs no reset: a
  // card that now shows other peaks repaints itself. The resize comes before the reference is
  // taken, as it may move the layers.
  if (_bar_layers.size() < static_cast<std::size_t>(count())) _bar_layers.resize(static_cast<std::size_t>(count()));
  BarLayer& layer = _bar_layers[static_cast<std::size_t>(i)];
  if (!layer.painted || layer.peaks != want.peaks || layer.ks != want.ks || layer.ke != want.ke ||
      layer.dpr != want.dpr) {
    layer = std::move(want);
    layer.painted = true;
    const int n = static_cast<int>(layer.peaks.size());
    const double x0 = r.left() + 12, x1 = r.right() - 12, y = r.top() + 50;
    const double step = (x1 - x0) / std::max(n, 1);
    struct Bar {
      int x, top, bottom;
      bool kept;
    };
    std::vector<Bar> bars;
    bars.reserve(static_cast<std::size_t>(n));
    int lo = height(), hi = 0;
    for (int b = 0; b < n; ++b) {
      // A bar is lit by its middle. With 48 peaks and a start at 0.25, bar 11 at 0.240 stays dim
      // and bar 12 at 0.260 is lit.
      const double frac = (b + 0.5) / n;
      const float peak = layer.peaks[static_cast<std::size_t>(b)];
      // A peak of 0.5 reaches 9 px up and down; silence still shows 1 px each way.
      const double h = std::max((std::isfinite(peak) ? peak : 0.0) * 18, 1.0);
      const double x = x0 + b * step + step / 2;
      bars.push_back({trunc_px(x), trunc_px(y - h), trunc_px(y + h), layer.ks <= frac && frac <= layer.ke});
      lo = std::min(lo, bars.back().top);
      hi = std::max(hi, bars.back().bottom);
    }
    // The rows the bars reach, their round caps and smoothing included, within the strip.
    layer.top = std::clamp(lo - 2, 0, height());
    const int rows = std::clamp(hi + 3, 0, height()) - layer.top;
    layer.image = QImage();
    if (!bars.empty() && rows > 0) {
      // The size is in device pixels, twice the logical one at ratio 2; setting the ratio next
      // lets the drawing below go on in logical units.
      layer.image = QImage(QSize(CARD_W, rows) * layer.dpr, QImage::Format_ARGB32_Premultiplied);
      layer.image.setDevicePixelRatio(layer.dpr);
      layer.image.fill(Qt::transparent);
      QPainter lp(&layer.image);
      lp.setRenderHint(QPainter::Antialiasing);
      // Bars were laid out in strip coordinates, while the image starts at the card's left edge
      // and the layer's top row.
      lp.translate(-r.left(), -layer.top);
      const QPen kept = round_pen(QColor(57, 255, 20, 235), 1.6), cut = round_pen(QColor(255, 255, 255, 40), 1.6);
      for (const Bar& bar : bars) {
        lp.setPen(bar.kept ? kept : cut);
        lp.drawLine(bar.x, bar.top, bar.x, bar.bottom);
      }
    }
  }
  if (!layer.image.isNull()) p.drawImage(QPoint(r.left(), layer.top), layer.image);
}

void SegmentStrip::paint_add_card(QPainter& p) {
  const QRectF ar(card_rect(count()));
  QPen dashed(QColor(57, 255, 20, _hover_add ? 120 : 70), 1.4);
  dashed.setDashPattern({4, 4});
  p.setPen(dashed);
  p.setBrush(QColor(57, 255, 20, _hover_add ? 20 : 8));
  p.drawRoundedRect(ar.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  const QPointF c = ar.center();
  p.setPen(round_pen(QColor(vorlix_gui_qt::ACCENT_GREEN), 2.2));
  p.drawLine(QPointF(c.x() - 9, c.y() - 10), QPointF(c.x() + 9, c.y() - 10));
  p.drawLine(QPointF(c.x(), c.y() - 19), QPointF(c.x(), c.y() - 1));
  p.setPen(QColor("#9a9e9a"));
  p.setFont(ui_font(9));
  p.drawText(QRectF(ar.left(), c.y() + 6, ar.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("Add a clip"));
}

void SegmentStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const int n = count();
  if (n == 0) {
    paint_empty(p);
    return;
  }
  // A paint event carries no pointer position, so the cross highlight asks for the current one.
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  for (int i = 0; i < n; ++i) paint_card(p, i, cursor);
  if (n < MAX_SEGMENTS) paint_add_card(p);
  if (sel >= 0 && sel < n) {
    const QRect sr = card_rect(sel);
    const int cx = sr.center().x();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(57, 255, 20, 230));
    p.drawPolygon(QPolygonF({QPointF(cx - 8, sr.bottom() + 3), QPointF(cx + 8, sr.bottom() + 3),
                             QPointF(cx, sr.bottom() + 11)}));
  }
  // The bar sits in the middle of the gap before card `_drop`; position 0 has no gap, so it goes
  // just left of the first card.
  if (_drop >= 0) _paint_drop_bar(p, _drop == 0 ? PAD - 7 : PAD + _drop * (CARD_W + GAP) - GAP / 2.0);
}

// ---- pointer ----

void SegmentStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int i = _index_at(pos);
  if (i < 0) {
    // Below the limit only the add card counts. An empty strip reacts anywhere, and so does the
    // free space of a full one, where no add card is drawn.
    if (count() >= MAX_SEGMENTS || card_rect(count()).contains(pos) || count() == 0) emit add_clicked();
    return;
  }
  if (_close_rect(i).contains(pos)) {
    emit removed(i);
    // Leaves before _press is set, so a press on the cross never starts a drag.
    return;
  }
  _press = std::make_pair(pos, i);
  if (i != sel) {
    sel = i;
    emit selected(i);
  }
  update();
}

void SegmentStrip::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int h = _index_at(pos);
  if (h != _hover) _hover = h;
  _hover_add = h < 0 && card_rect(count()).contains(pos);
  update();
  if (!(event->buttons() & Qt::LeftButton) || !_press) return;
  const auto [ppos, idx] = *_press;
  // Lets a slightly shaky click stay a click: 6 px across and 5 down add up to 11 and start the
  // drag.
  if ((pos - ppos).manhattanLength() <= 10) return;
  // Cleared before the drag, because its release may never reach mouseReleaseEvent() and a later
  // move would start another.
  _press.reset();
  auto* data = new QMimeData;
  data->setData(SEG_MIME, QByteArray::number(idx));
  auto* drag = new QDrag(this);  // Qt deletes it once the drag is over
  drag->setMimeData(data);
  const QPixmap picture = grab(card_rect(idx));
  drag->setPixmap(picture);
  drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
  // The drag runs its own event loop; the owner may delete the strip meanwhile.
  const QPointer<SegmentStrip> alive(this);
  drag->exec(Qt::MoveAction);
  if (!alive) return;
  // Removes the insertion bar however the drag ended, a cancelled one included.
  _drop = -1;
  update();
}

void SegmentStrip::mouseReleaseEvent(QMouseEvent*) { _press.reset(); }

void SegmentStrip::leaveEvent(QEvent* event) {
  _hover = -1;
  _hover_add = false;
  update();
  QWidget::leaveEvent(event);
}

// ---- dropping ----

void SegmentStrip::dragEnterEvent(QDragEnterEvent* event) {
  if (_accepts(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void SegmentStrip::dragMoveEvent(QDragMoveEvent* event) {
  if (!_accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  _drop = _drop_index(event->position().toPoint());
  update();
  event->acceptProposedAction();
}

void SegmentStrip::dragLeaveEvent(QDragLeaveEvent*) {
  _drop = -1;
  update();
}

void SegmentStrip::dropEvent(QDropEvent* event) {
  // Worked out afresh from the drop point, not taken from the last move.
  const int idx = _drop_index(event->position().toPoint());
  _drop = -1;
  const QMimeData* data = event->mimeData();
  // Data holding both formats is treated as a reorder.
  if (data->hasFormat(SEG_MIME)) {
    const auto text = utf8_text(data->data(SEG_MIME));
    const auto src = text ? common::parse_int(text->toStdString()) : std::nullopt;
    if (!src) {
      event->ignore();
      return;
    }
    // Far out of range still means no such card.
    move_segment(static_cast<int>(std::clamp<long long>(*src, -1, count())), idx);
  } else if (data->hasFormat(MIX_MIME)) {
    const auto text = utf8_text(data->data(MIX_MIME));
    nlohmann::ordered_json info;
    // Another program on the display may have made it: read within the bounds of any
    // outside document.
    try {
      if (text) info = common::parse_json_bounded(text->toStdString());
    } catch (...) {
      info = nullptr;
    }
    // A library entry is an object; anything else is as unreadable as bad JSON.
    if (!text || !info.is_object()) {
      event->ignore();
      return;
    }
    // Only the outer shape has been checked here; _mix_add_clip() tests the profile and slot
    // inside the entry.
    emit library_dropped(info, idx);
  }
  event->acceptProposedAction();
  update();
}

}  // namespace vorlix::trim_editor
