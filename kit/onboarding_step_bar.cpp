// The setup-step bar.
#include <QPainter>
#include <QPainterPath>

#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui::detail {

StepBar::StepBar(int n, int total, const Rgb& rgb, QWidget* parent)
    : QWidget(parent), _n(n), _total(total), _rgb(rgb) {
  setFixedHeight(8);
}

void StepBar::paintEvent(QPaintEvent*) {
  // A bar of no steps has nothing to show.
  if (_total < 1) return;
  const auto [r, g, b] = _rgb;
  constexpr double gap = 4;
  const double seg_w = (width() - gap * (_total - 1)) / _total;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < _total; ++i) {
    QPainterPath seg;
    seg.addRoundedRect(QRectF(i * (seg_w + gap), 2, seg_w, 4), 2, 2);
    const QColor c = i + 1 == _n  ? QColor(r, g, b, 255)
                     : i + 1 < _n ? QColor(r, g, b, 110)
                                  : QColor(255, 255, 255, 30);
    p.fillPath(seg, c);
  }
  p.end();
}

}  // namespace vorlix::onboarding_ui::detail
