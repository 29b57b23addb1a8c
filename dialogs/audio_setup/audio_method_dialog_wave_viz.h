// The small diagram on each capture-method card: "mixed" draws game sound and voice over each
// other on one lane, any other mode draws them on two lanes, game above voice. The strokes are
// a fixed pattern from two sines; only their brightness follows the card's selection.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace vorlix::audio_method_dialog::detail {

// Mini diagram: 'mixed' = one combined lane, 'clean' = voice on its own lane.
class WaveViz : public QWidget {
 public:
  explicit WaveViz(const QString& mode, QWidget* parent = nullptr);

  const QString _mode;
  bool _selected = false;

  // Stores the flag and repaints, also when it is unchanged.
  void setSelected(bool v);

  // Height factor of stroke `i` of a lane with `seed`, between 0.15 and 1.0.
  static double _h(int i, double seed);
  // One lane of round-capped strokes on a 5 px pitch from x0 up to x1, symmetric about cy.
  static void _lane(QPainter& p, int x0, int x1, double cy, double max_h, double seed, const QColor& color);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::audio_method_dialog::detail
