// The upload dialog's drop target: a dark rounded panel with a dashed border, a round
// upload icon, two lines of text and a row of format chips. It takes a drag that carries a
// local file with one of the five audio endings, lights up while such a drag is over it and
// hands the first such path to `on_drop`. It imports nothing and shows no message itself;
// presses pass on unaccepted, so the dialog can be dragged by the zone.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QPainter;

namespace vorlix::vorlix_gui_qt {

class DropZone : public QWidget {
  Q_OBJECT

 public:
  // The accepted endings, in the order of the chip row.
  static constexpr std::array<std::string_view, 5> EXTS = {".wav", ".mp3", ".ogg", ".flac", ".m4a"};

  explicit DropZone(QWidget* parent = nullptr);

  // The local paths among `urls` whose lower-cased names end in one of EXTS, in order and
  // with their case kept. A URL that is not a local file never counts.
  static QStringList _acceptable_paths(const QList<QUrl>& urls);

  // Called with the first acceptable path of a drop, once the zone looks idle again.
  std::function<void(const QString&)> on_drop = [](const QString&) {};
  // Set by the dialog to its browse action; the zone never calls it.
  std::function<void()> on_click = [] {};

  bool _active = false;  // an accepted drag is over the zone
  bool _hover = false;   // the pointer is over the zone
  // The border's dash offset in pen widths: the dashes stand still.
  double _offset = 0.0;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void _set_hover();
  void _set_idle();
  // Paints the current look (the painting steps) with `p` over the whole zone.
  void _paint_look(QPainter& p) const;
  // The three looks as painted for this size, pixel ratio and dash offset.
  std::array<QPixmap, 3> cache_;
  QSize cache_size_;
  qreal cache_dpr_ = 0.0;
  double cache_offset_ = 0.0;
};

}  // namespace vorlix::vorlix_gui_qt
