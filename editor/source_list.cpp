// The clip library list, its row painting and its drag.
#include "editor/source_list.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/palette.h"
#include "common/json_file.h"
#include "editor/trim_editor.h"

namespace vorlix::trim_editor {

namespace {

using json = nlohmann::ordered_json;

QColor green(int alpha) { return QColor(57, 255, 20, alpha); }

// Yields an empty object when the role holds nothing that converts to JSON, so callers can run
// find() on the result without a check of their own.
json entry_of(const QModelIndex& index) {
  const QVariant v = index.data(ENTRY_ROLE);
  return v.canConvert<json>() ? v.value<json>() : json::object();
}

// An entry whose path is missing or not a string gives an empty QString. Press, release and
// painting all identify a row by this value.
QString path_of(const json& entry) {
  const auto it = entry.find("path");
  return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

// The delegate draws from these rectangles and the mouse handlers hit-test against them, so a
// click area stays where its button is painted. A 236 x 52 row at (0, 0) has right = 235 and cy =
// (0 + 51) / 2 = 25, which puts add at x 201 and play at x 169, both at y 12, with 6 px between
// them.
std::pair<QRect, QRect> _row_buttons(const QRect& r) {
  const int right = r.left() + r.width() - 1;
  const int cy = (r.top() + r.bottom()) / 2;
  const QRect add(right - 34, cy - 13, 26, 26);
  const QRect play(add.left() - 32, cy - 13, 26, 26);
  return {play, add};
}

QByteArray library_drag_payload(const json& entry) {
  json ordered = json::object();
  // ordered_json keeps insertion order, so this array fixes the member order whatever order the
  // entry had. Keys the entry lacks are left out, and members not named here are dropped.
  for (const char* key : {"profile", "slot", "path", "duration"})
    if (entry.contains(key)) ordered[key] = entry.at(key);
  return QByteArray::fromStdString(common::dump_compact_style(ordered));
}

SourceList::SourceList(QWidget* parent) : QListWidget(parent) {
  setMouseTracking(true);
  // Mouse events reach the viewport, which without tracking would report moves only while a button
  // is held, and the hover highlight would not follow the cursor.
  viewport()->setMouseTracking(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setViewMode(QListView::ListMode);
  // Left-to-right flow with wrapping sets as many rows side by side as the width allows, and
  // Adjust lays them out again on every resize.
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setDragEnabled(true);  // a static movement turns dragging off
  setDefaultDropAction(Qt::CopyAction);
  setSpacing(5);
  // The view does not take ownership of a delegate; the parent passed here is what deletes it.
  setItemDelegate(new detail::SourceDelegate(this));
  setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"));
}

void SourceList::set_playing(const QString& path) {
  playing_path = path;
  viewport()->update();
}

// The delegate reads _hover to light the button under the cursor. The whole viewport is repainted
// because the button just left has to change as well as the one just entered.
void SourceList::mouseMoveEvent(QMouseEvent* event) {
  _hover = event->position().toPoint();
  viewport()->update();
  QListWidget::mouseMoveEvent(event);
}

void SourceList::leaveEvent(QEvent* event) {
  _hover = QPoint(-1, -1);
  viewport()->update();
  QListWidget::leaveEvent(event);
}

// Remembers the button kind and the entry's path, not the item, so the release handler holds no
// pointer that could go stale if the list is refilled while the mouse is down.
bool SourceList::press_button(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPoint pos = event->position().toPoint();
  QListWidgetItem* item = itemAt(pos);
  if (!item) return false;
  const auto [play, add] = _row_buttons(visualItemRect(item));
  const QString path = path_of(entry_of(indexFromItem(item)));
  if (play.contains(pos))
    _pressed = {QStringLiteral("play"), path};
  else if (add.contains(pos))
    _pressed = {QStringLiteral("add"), path};
  else
    return false;
  viewport()->update();
  return true;
}

// A press on a button is kept from the view, so it does not select the row; presses elsewhere go
// on to normal selection and dragging.
void SourceList::mousePressEvent(QMouseEvent* event) {
  if (!press_button(event)) QListWidget::mousePressEvent(event);
}

// Qt delivers two quick clicks as press, release, double click, release. Treating the third as a
// press makes two quick clicks on add emit add_requested twice.
void SourceList::mouseDoubleClickEvent(QMouseEvent* event) {
  // Each click of a double click counts on its own: never the view's double-click handling.
  if (!press_button(event)) QListWidget::mousePressEvent(event);
}

void SourceList::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed) {
    QListWidget::mouseReleaseEvent(event);
    return;
  }
  // Copied out and cleared before any of the early returns below, so a release away from the
  // button still ends the pressed look.
  const auto [kind, path] = *_pressed;
  _pressed.reset();
  viewport()->update();
  const QPoint pos = event->position().toPoint();
  QListWidgetItem* item = itemAt(pos);
  if (!item) return;
  // The signals carry a reference to this local copy, which stays valid even if a directly
  // connected slot refills the list.
  const json entry = entry_of(indexFromItem(item));
  // The click counts only if the row under the cursor still has the pressed path; the test below
  // also wants the same button. Pressing play and releasing on add does nothing.
  if (path_of(entry) != path) return;
  const auto [play, add] = _row_buttons(visualItemRect(item));
  if (kind == QStringLiteral("play") && play.contains(pos))
    emit preview_requested(entry);
  else if (kind == QStringLiteral("add") && add.contains(pos))
    emit add_requested(entry);
}

void SourceList::startDrag(Qt::DropActions) {
  QListWidgetItem* item = currentItem();
  if (!item) return;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(MIX_MIME), library_drag_payload(entry_of(indexFromItem(item))));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // The drag picture is the row as the delegate paints it now, held by its middle.
  const QPixmap pixmap = viewport()->grab(visualItemRect(item));
  drag->setPixmap(pixmap);
  drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
  // Blocks until the drag ends. The resulting action is not looked at, since a copy leaves the row
  // in the list.
  drag->exec(Qt::CopyAction);
}

namespace detail {

// An item's own size hint wins; one without a hint gets the offered width and a height of 46.
QSize SourceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant hint = index.data(Qt::SizeHintRole);
  if (hint.isValid()) return hint.toSize();
  return QSize(option.rect.width(), 46);
}

void SourceDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect;
  const json entry = entry_of(index);
  const QVariantList peaks = index.data(PEAKS_ROLE).toList();
  const auto* view = qobject_cast<const SourceList*>(option.widget);
  // Painted for any other kind of widget, the row falls back to no hover, no press and nothing
  // playing.
  const QPoint hover = view ? view->_hover : QPoint(-1, -1);
  const auto pressed = view ? view->_pressed : std::nullopt;
  const QString playing_path = view ? view->playing_path : QString();
  const auto [play, add] = _row_buttons(r);
  const int cy = (r.top() + r.bottom()) / 2;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  QPainterPath body;
  // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp under
  // antialiasing.
  body.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p->fillPath(body, QColor(option.state & QStyle::State_MouseOver ? "#171717" : "#101010"));
  p->setPen(QPen(option.state & QStyle::State_Selected ? green(140) : QColor("#1f1f1f"), 1));
  p->setBrush(Qt::NoBrush);
  p->drawPath(body);

  const QRect badge(r.left() + 10, cy - 13, 26, 26);
  p->setPen(QPen(green(140), 1));
  p->setBrush(green(18));
  p->drawRoundedRect(badge, 7, 7);
  p->setPen(QColor(vorlix_gui_qt::ACCENT_GREEN));
  p->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
  const auto slot = entry.find("slot");
  const QString slot_text =
      slot != entry.end() && slot->is_number() ? QString::number(slot->get<long long>()) : QStringLiteral("?");
  p->drawText(badge, Qt::AlignCenter, slot_text);

  // For a 236 px row at x 0 the waveform runs from x0 = 47 to x1 = 119, giving 72 / 3 = 24 bars. A
  // row too narrow to leave space between badge and duration gets no waveform.
  const int x0 = badge.left() + badge.width() - 1 + 12, x1 = play.left() - 50;
  if (!peaks.isEmpty() && x1 > x0) {
    const int n = std::max((x1 - x0) / 3, 1);
    QPen pen(green(170), 1.6, Qt::SolidLine, Qt::RoundCap);
    p->setPen(pen);
    const double last = static_cast<double>(peaks.size() - 1);
    for (int i = 0; i < n; ++i) {
      // Spreads the bars evenly over the peaks by picking, not averaging. With 40 peaks and 24
      // bars, bar 1 takes peak 1 (39 / 23 = 1.69, cut) and bar 23 takes peak 39. The inner max
      // avoids dividing by zero when there is a single bar.
      const auto k = static_cast<qsizetype>(i * last / std::max(n - 1, 1));
      // Half the bar's height: 11 px at full level, and at least 1 px so silence still shows as a
      // mark.
      const double h = std::max(11.0 * peaks[k].toDouble(), 1.0);
      const int x = x0 + 3 * i;
      p->drawLine(QLine(x, static_cast<int>(cy - h), x, static_cast<int>(cy + h)));
    }
  }

  p->setPen(QColor("#8a8a8a"));
  p->setFont(QFont(QStringLiteral("Segoe UI"), 8));
  const auto dur = entry.find("duration");
  const double seconds = dur != entry.end() && dur->is_number() ? dur->get<double>() : 0.0;
  p->drawText(QRect(play.left() - 46, r.top(), 42, r.height()), Qt::AlignRight | Qt::AlignVCenter,
              QString::number(seconds, 'f', 1) + QStringLiteral("s"));

  const QString path = path_of(entry);
  // Depends on the press alone, not on the cursor, so a held button keeps its pressed look until
  // release even when the mouse slides off it.
  const bool mine = pressed && pressed->second == path;
  const bool playing = playing_path == path;

  {  // Play button.
    const bool hovered = play.contains(hover);
    const bool held = mine && pressed->first == QStringLiteral("play");
    const QPointF c = QRectF(play).center();
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(255, 255, 255, held ? 55 : hovered ? 30 : 12));
    p->drawEllipse(QRectF(play));
    p->setBrush(QColor(playing ? vorlix_gui_qt::ACCENT_GREEN : hovered ? "#ffffff" : "#b0b0b0"));
    if (playing) {
      p->drawRoundedRect(QRectF(c.x() - 5, c.y() - 5, 3.4, 10), 1, 1);
      p->drawRoundedRect(QRectF(c.x() + 1.6, c.y() - 5, 3.4, 10), 1, 1);
    } else {
      QPainterPath tri;
      tri.moveTo(c.x() - 3, c.y() - 5);
      tri.lineTo(c.x() + 5, c.y());
      tri.lineTo(c.x() - 3, c.y() + 5);
      tri.closeSubpath();
      p->drawPath(tri);
    }
  }
  {  // Add button.
    const bool hovered = add.contains(hover);
    const bool held = mine && pressed->first == QStringLiteral("add");
    const QPointF c = QRectF(add).center();
    p->setPen(Qt::NoPen);
    p->setBrush(held ? QColor("#1fb80a") : hovered ? QColor(vorlix_gui_qt::ACCENT_GREEN) : green(40));
    p->drawEllipse(held ? QRectF(add).adjusted(1.5, 1.5, -1.5, -1.5) : QRectF(add));
    p->setPen(QPen(QColor(hovered || held ? "#000" : vorlix_gui_qt::ACCENT_GREEN), 2, Qt::SolidLine, Qt::FlatCap));
    p->drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
  }
  p->restore();
}

}  // namespace detail

}  // namespace vorlix::trim_editor
