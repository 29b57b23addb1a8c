// The remix lab's row of pieces: one self-painted card per piece in play order (number,
// label, close cross, mini waveform of the kept range, length, effect), a chevron between
// neighbours, and a dashed add card while there is room for another piece. The user selects,
// removes and reorders pieces here and drops library clips into a gap; the strip itself only
// reorders (move_segment) and reports everything else to its owner, which changes the list
// and calls refresh.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class QMimeData;
class QPainter;

namespace vorlix::trim_editor {

// What the strip reads of a remix piece, never writes. The remix lab's pieces implement it.
class StripPiece {
 public:
  virtual ~StripPiece() = default;
  virtual QString label() const = 0;
  // Peak levels of the whole source, 0 to 1, one per mini-waveform bar.
  virtual std::vector<float> peaks() const = 0;
  // Length of the source and the kept range within it, in seconds.
  virtual double duration() const = 0;
  virtual double start() const = 0;
  virtual double end() const = 0;
  // Effect key, "none" for no effect.
  virtual std::string effect() const = 0;
  // Length of the piece as it plays, in seconds, and whether its range was cut down.
  virtual double out_length() const = 0;
  virtual bool trimmed() const = 0;
};

using StripPieces = std::vector<std::shared_ptr<StripPiece>>;

class SegmentStrip : public QWidget {
  Q_OBJECT

 signals:
  // The user made piece `index` the selected one; also at the end of every card move, with
  // the piece's new index.
  void selected(int index);
  // The user pressed the close cross of piece `index`; the strip removes nothing.
  void removed(int index);
  // A card move reordered the pieces (sent also when the order stayed the same).
  void changed();
  // A library clip (its library entry) was dropped into gap `index`.
  void library_dropped(const nlohmann::ordered_json& info, int index);
  // The user asked for a new piece after the last one.
  void add_clicked();

 public:
  static constexpr int CARD_W = 142;
  static constexpr int CARD_H = 112;
  static constexpr int GAP = 26;
  static constexpr int PAD = 14;
  static constexpr int TOP = 12;

  explicit SegmentStrip(QWidget* parent = nullptr);

  // Sets the minimum width for the present number of pieces and repaints; the owner calls
  // it after every change of `segments`.
  void refresh();
  // Card slot `i` (slot count is the add card's place).
  QRect card_rect(int i) const;
  // Moves piece `src` into gap `idx` (0 before the first card, count after the last),
  // selects it and emits changed, then selected. An out-of-range `src` does nothing.
  void move_segment(int src, int idx);

  QRect _close_rect(int i) const;
  // The piece card containing `pos`, -1 for none (the add card is none).
  int _index_at(QPoint pos) const;
  // The gap a drop at `pos` goes into: before the first card whose centre lies right of it.
  int _drop_index(QPoint pos) const;
  bool _accepts(const QMimeData* data) const;
  void _paint_drop_bar(QPainter& p, double x) const;

  // The owner's list of pieces, which it may share with its own model: the strip reorders
  // it in place in move_segment and writes it nowhere else.
  std::shared_ptr<StripPieces> segments = std::make_shared<StripPieces>();
  int sel = -1;
  int playing = -1;
  int _drop = -1;
  std::optional<std::pair<QPoint, int>> _press;
  int _hover = -1;
  bool _hover_add = false;

  int count() const { return segments ? static_cast<int>(segments->size()) : 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void paint_empty(QPainter& p);
  void paint_card(QPainter& p, int i, QPoint cursor);
  void paint_bars(QPainter& p, int i, const StripPiece& piece);
  void paint_add_card(QPainter& p);

  // A card's mini-waveform bars as last painted, and what they show.
  struct BarLayer {
    bool painted = false;
    std::vector<float> peaks;
    double ks = 0.0, ke = 0.0, dpr = 1.0;
    int top = 0;  // the strip row of the image's first row
    QImage image;
  };
  std::vector<BarLayer> _bar_layers;  // by card index
};

// The effect's name as its pill shows it: the display name in capitals, or the key itself
// in capitals for an effect the editor does not know.
QString effect_pill_name(const std::string& effect);

// A card's label cut with an ellipsis to the 78 px it has room for.
QString elided_card_label(const QString& label);

}  // namespace vorlix::trim_editor
