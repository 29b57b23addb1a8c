// The setup roadmap's painting.
#include "dialogs/first_run/welcome_dialog_stepper.h"

#include <QPainter>

#include "dialogs/first_run/welcome_dialog.h"

namespace vorlix::welcome_dialog::detail {

namespace {
// Just over half of a label's 120 px box, so the outer labels stay inside the widget: the first
// box starts at x = 2.
constexpr double MARGIN = 62.0;
constexpr double TRACK_Y = 16.0;
}  // namespace

Stepper::Stepper(const QStringList& steps_, QWidget* parent) : QWidget(parent), steps(steps_) { setFixedHeight(58); }

// Spaces the nodes evenly between the margins: three steps at w = 524 give 62, 262 and 462. The
// division by n - 1 rules out a single step.
std::vector<double> Stepper::_centres(double w) const {
  std::vector<double> xs;
  const int n = static_cast<int>(steps.size());
  for (int i = 0; i < n; ++i) xs.push_back(MARGIN + (w - 2 * MARGIN) * i / (n - 1));
  return xs;
}

// Interpolates between the outer centres, so the list must not be empty. With the centres above,
// prog = 0.5 gives 262, which lights the second node; prog = 0 already lights the first.
double Stepper::_fill_x(double w) const {
  const std::vector<double> xs = _centres(w);
  return xs.front() + (xs.back() - xs.front()) * prog;
}

void Stepper::paintEvent(QPaintEvent*) {
  // Returns before _centres and _fill_x are called with too few steps for them.
  if (steps.size() < 2) return;
  const auto [r, g, b] = RGB;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const std::vector<double> xs = _centres(width());
  const double x0 = xs.front(), x1 = xs.back();

  p.setPen(QPen(QColor(255, 255, 255, 34), 2));
  p.drawLine(QPointF(x0, TRACK_Y), QPointF(x1, TRACK_Y));

  const double fill_x = _fill_x(width());
  QLinearGradient grad(x0, 0, x1, 0);
  grad.setColorAt(0, QColor(r, g, b, 230));
  grad.setColorAt(1, QColor(r, g, b, 230));
  p.setPen(QPen(QBrush(grad), 2));
  p.drawLine(QPointF(x0, TRACK_Y), QPointF(fill_x, TRACK_Y));

  QFont label = font();
  label.setPixelSize(11);
  label.setWeight(QFont::DemiBold);
  QFont number = label;
  number.setWeight(QFont::Black);
  const QColor accent(r, g, b);
  for (size_t i = 0; i < xs.size(); ++i) {
    const double x = xs[i];
    // Uses the same fill_x as the line, so nodes and line can't disagree.
    const bool lit = _lit(fill_x, x);
    // Top 4 and height 24 put the node's centre at y = 16, on the track.
    const QRectF node(x - 12, 4.0, 24, 24);
    if (lit) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(r, g, b, 40));
      p.drawEllipse(QRectF(x - 15, 1.0, 30, 30));
    }
    // The fill is opaque in both states and hides the track running behind the node.
    p.setBrush(lit ? accent : QColor(20, 22, 20));
    p.setPen(QPen(lit ? accent : QColor(255, 255, 255, 60), 1.5));
    p.drawEllipse(node);
    p.setFont(number);
    p.setPen(QColor(lit ? "#041004" : "#8a8e8a"));
    p.drawText(node, Qt::AlignCenter, QString::number(i + 1));
    p.setFont(label);
    p.setPen(QColor(lit ? "#dfe3df" : "#7d817d"));
    p.drawText(QRectF(x - 60, 32.0, 120, 20), Qt::AlignCenter, steps[static_cast<int>(i)]);
  }
}

}  // namespace vorlix::welcome_dialog::detail
