// The welcome screen's animated banner: equaliser bars along the bottom, the logo on its
// glow at the left, and the kicker, shimmering title, tagline and underline at the right.
// It has no timer: everything it paints follows from its clock value `t` and its size.
#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace vorlix::welcome_dialog::detail {

// The intro's eased progress at `t`: bars, glow and logo; text opacity and its slide in px;
// the underline's length in px.
struct Intro {
  double intro, ta, slide, underline;
};
Intro intro_at(double t);

// Equaliser bar `i` (0 to 55) at `t` in a banner of w x h: its rectangle and its top alpha.
struct Bar {
  QRectF rect;
  int alpha;
};
Bar bar_at(int i, double t, double w, double h);

// The title gradient's 15 colours at `t`, left to right.
std::array<QColor, 15> shimmer_stops(double t);

class Hero : public QWidget {
 public:
  static constexpr int H = 210;
  static constexpr const char* TAGLINE = "Replay the moment. Right into the chat.";

  explicit Hero(QWidget* parent = nullptr);

  double t = 0.0;
  std::optional<QPixmap> _logo;

  // The title's font and its advance, which the shimmer gradient spans.
  static QFont _title_font();
  static double _title_advance();

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::welcome_dialog::detail
