// The editor's page chooser: a fixed-size dark glass pill of labelled segments with a
// translucent green thumb that slides under the selected one. It paints, tracks the hovered
// segment, animates the thumb and reports presses; it knows nothing of pages.
#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

namespace vorlix::trim_editor {

class TabSwitch : public QWidget {
  Q_OBJECT

 signals:
  // The user pressed segment `index` with the left button (also the selected one).
  void changed(int index);

 public:
  TabSwitch(QStringList labels, QList<int> widths, QWidget* parent = nullptr);

  // Selects segment `i` from code: a 220-ms slide from where the thumb is, or a jump when
  // not animated or not visible; the selected segment at rest only snaps. Never emits.
  void set_index(int i, bool animate = true);

  void _on_anim(const QVariant& v);
  // Segment `i`'s rectangle: 4 px margins, segments side by side.
  QRectF _rect_of(int i) const;
  // The first segment containing `pos` (edges included), -1 for none.
  int _at(QPoint pos) const;

  QStringList _labels;
  QList<int> _widths;
  int _idx = 0;
  double _pos = 0.0;  // thumb position in segments: 0 under segment 0, 1 under segment 1
  int _hover = -1;
  QVariantAnimation* _anim;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF thumb_rect() const;
};

}  // namespace vorlix::trim_editor
