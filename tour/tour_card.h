// The building blocks of the guided tour's card: the tour's sheet and buttons, the chevron
// bullets, the clickable step bar and the card itself. GUI thread only.
#pragma once

#include <optional>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "app/palette.h"
#include "kit/onboarding_ui.h"

namespace vorlix::gui_tour {

// The tour's accent green, as text for style sheets and as red, green, blue.
inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr onboarding_ui::Rgb ACCENT_RGB{57, 255, 20};
// Alpha of the black veil over the blurred picture outside the spotlight.
inline constexpr int DIM_ALPHA = 172;
inline constexpr int CARD_W = 372;
// Distance kept between the card and the window's edges or the spotlight.
inline constexpr int CARD_MARGIN = 18;
// Corner cut of every tour sheet (the first-run kit's own sheets cut 14).
inline constexpr int CARD_CUT = 12;

// The kit's glass sheet with the tour's cut, opaque; from inside `widget`'s paint event.
void _paint_sheet(QWidget* widget, const onboarding_ui::Rgb& rgb = ACCENT_RGB,
                  std::optional<double> hairline_y = std::nullopt);

// The kit's button in green that never takes keyboard focus, so only a click presses it.
QPushButton* _btn(const QString& text, bool primary = false, int height = 34, int min_w = 96);

namespace detail {

// A painted right-pointing chevron, 12 x 16: a typed triangle frays at this size.
class BulletMark : public QWidget {
 public:
  explicit BulletMark(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Rich-text lines, each behind a chevron that stays beside its first line.
class BulletList : public QWidget {
 public:
  explicit BulletList(QWidget* parent = nullptr);

  // Replaces every row: the old ones vanish at once and are freed by the event loop.
  void set_items(const QStringList& items);

  QVBoxLayout* _lay;
};

// Progress bar made of one segment per step. Click a segment to jump to that step.
class Segments : public QWidget {
  Q_OBJECT

 public:
  explicit Segments(int total, QWidget* parent = nullptr);

  // Taken as given: the bar paints whatever index it is told.
  void set_index(int i);
  // Segment width and the gap between segments; together they fill the bar exactly.
  std::pair<double, int> _seg_w() const;
  // The segment under x (bar coordinates): a gap belongs to the segment before it.
  int _hit(double x) const;

  int _total;
  int _index = 0;

 signals:
  void clicked(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
};

// The glass card beside the spotlight: section and counter, title, text, points, step bar,
// Skip, Back and Next, and the key legend. It sizes itself to its content at CARD_W.
class TourCard : public QWidget {
 public:
  explicit TourCard(int total, QWidget* parent = nullptr);

  // Height for the current content at CARD_W; measured twice, since a label's wrapped
  // height is only right once the first pass has laid it out.
  void fit_height();

  QVBoxLayout* lay;
  QLabel* section_lbl;
  QLabel* count_lbl;
  onboarding_ui::MarkTitle* title;
  QLabel* desc;
  BulletList* bullets;
  Segments* segments;
  QPushButton* skip_btn;
  QPushButton* prev_btn;
  QPushButton* next_btn;
  onboarding_ui::KeyHint* hint;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace detail

}  // namespace vorlix::gui_tour
