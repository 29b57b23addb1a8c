// The remix lab's clip library: one row per slot clip of the chosen profile (slot badge,
// mini waveform, duration, a play button and an add button), and the drag source of library
// clips. The list only reports clicks; its owner fills it and acts on them.
#pragma once

#include <QListWidget>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace vorlix::trim_editor {

// Item data roles of a library row: the library entry ("profile", "slot", "path",
// "duration", as an ordered_json object), and its 40 peaks (a QVariantList of doubles). The
// size hint role holds the row's 236 x 52 size.
inline constexpr int ENTRY_ROLE = Qt::UserRole;
inline constexpr int PEAKS_ROLE = Qt::UserRole + 1;

// The play and add buttons of a row rectangle, play first: both 26 x 26, centred on the
// row's middle line, add 34 px in from the right edge and play 32 px left of it.
std::pair<QRect, QRect> _row_buttons(const QRect& r);

// The drag payload of a library entry: one line of ASCII JSON, members in their order.
QByteArray library_drag_payload(const nlohmann::ordered_json& entry);

class SourceList : public QListWidget {
  Q_OBJECT

 signals:
  void add_requested(const nlohmann::ordered_json& entry);
  void preview_requested(const nlohmann::ordered_json& entry);

 public:
  explicit SourceList(QWidget* parent = nullptr);

  // Marks the row of `path` as previewing (empty: none) and repaints.
  void set_playing(const QString& path);

  QPoint _hover{-1, -1};                              // viewport position, (-1, -1) outside
  std::optional<std::pair<QString, QString>> _pressed;  // (kind "play"/"add", entry path)
  QString playing_path;

  // Drags the current row out as a library clip (copy only); nothing without a current row.
  void startDrag(Qt::DropActions supported) override;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A left press on a row's button: remembered, and true; anything else false.
  bool press_button(QMouseEvent* event);
};

namespace detail {

// Paints a library row completely (nothing of the base painting).
class SourceDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit SourceDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace detail

}  // namespace vorlix::trim_editor
