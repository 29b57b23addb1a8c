// One selectable card: a bold title, an optional tag chip and an optional description beside
// a pick mark, in one of two looks. The flat look is a row of the selection pop-up: square
// corners, an accent bar at the left edge when picked, a ring (pick one) or a tick box (pick
// any). The rounded look is a card of the onboarding dialogs: a rounded outline, a ring, a
// compact size, or a picture above the title with the ring in the corner. The card never
// changes its own picked state: it reports presses to its owner, who calls setChecked.
#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace vorlix::popup_kit::detail {

// The pick indicator centred on `c`: a ring of radius 8 with a dot of radius 4 when picked
// (pick one), or a 16 px box, filled and ticked in dark ink when picked (pick any); black
// at alpha 90 inside, outlined 1.4 px in the accent when picked, else in white at alpha 110.
// Leaves its pen and brush set.
void paint_pick_mark(QPainter& p, const QPointF& c, bool multi, bool checked, const QColor& accent);

}  // namespace vorlix::popup_kit::detail

namespace vorlix::kit {

class OptionCard : public QWidget {
  Q_OBJECT

 public:
  enum class Look { flat, rounded };

  struct Options {
    Look look = Look::rounded;
    QString desc;
    QString tag;
    QString accent_name = QStringLiteral("green");
    bool multi = false;             // flat look: a tick box instead of the ring
    bool compact = false;           // rounded look: smaller margins and title
    std::optional<QPixmap> image;   // rounded look: shown above the title (wins over compact)
  };

  OptionCard(const QString& key, const QString& title, Options options, QWidget* parent = nullptr);

  bool isChecked() const { return _checked; }
  // Stores the flag and repaints (also when it is unchanged); emits nothing.
  void setChecked(bool v);

  const QString key;  // held for the owner; the card never reads it
  const Look look;
  const bool multi;
  const bool _image_mode;
  const std::array<int, 3> _rgb;  // the accent
  bool _checked = false;
  bool _hover = false;

  // Centre of the pick mark at the current size.
  QPointF _ring_centre() const;

 signals:
  // A left press. On the rounded look the second press of a double-click is one more press.
  void clicked(const QString& key);
  // The second press of a left double-click, on the flat look only.
  void double_clicked(const QString& key);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _build_flat(const QString& title, const Options& o);
  void _build_rounded(const QString& title, const Options& o);
  void _paint_flat(QPainter& p);
  void _paint_rounded(QPainter& p);
};

}  // namespace vorlix::kit
