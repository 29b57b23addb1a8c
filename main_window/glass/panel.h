// The titled glass card of the main window's tabs: a soft drop shadow, the frosted glass
// fill with its cut-corner outline, an optional title and a thin divider under the header
// row.
//
// The shadow is a picture made once per card size and drawn by a sibling widget stacked just
// under the card (it follows the card's geometry, visibility and stacking), not a graphics
// effect: an effect on the card would render the card and all its children offscreen and
// blur them again at every repaint of anything inside it.
#pragma once

#include <initializer_list>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVBoxLayout>

namespace vorlix::vorlix_gui_qt {

class Panel : public QFrame {
  Q_OBJECT
 public:
  // A non-empty title becomes the card's heading and its header. `compact` is accepted
  // for callers written against it and changes nothing: the card has one set of margins.
  explicit Panel(const QString& title = QString(), bool compact = false);
  ~Panel() override;

  // The look of the shadow: as a drop shadow of the card's outline with these values.
  static constexpr int kShadowBlur = 30;
  static constexpr int kShadowDy = 6;
  static constexpr int kShadowAlpha = 140;
  // The shadow's picture for a card of `size`, covering shadow_rect(size) (kept per size).
  static QPixmap shadow_picture(const QSize& size);
  // Where the shadow lies, in the card's own coordinates.
  static QRect shadow_rect(const QSize& size);
  // The widget drawing the shadow (a sibling under the card), none while the card has no parent.
  QWidget* shadow_widget() const { return shadow_; }

  // The card's vertical box layout (the widget's own layout, typed).
  QVBoxLayout* layout() const { return layout_; }

  // The widgets of the header row, as a whole; none clears the header. The panel does not
  // own them (the caller places them, normally in layout()).
  void set_header(std::initializer_list<QWidget*> widgets);
  void set_header(const std::vector<QWidget*>& widgets);

  // y of the header divider, or 0 when there is none.
  int _header_bottom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Geometry, picture and visibility; the stacking too when `restack`.
  void _sync_shadow(bool restack);

  QVBoxLayout* layout_;
  std::vector<QPointer<QWidget>> _header_widgets;
  QPointer<QWidget> shadow_;
};

}  // namespace vorlix::vorlix_gui_qt
