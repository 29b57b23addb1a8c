// Sheet headers: painted onto a caller's widget, or built as a ready widget.
#include <QTimer>
#include <QVBoxLayout>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace {

// Produces the top of a sheet in two forms. paint_header draws the glow, kicker, title and
// ornament straight onto a widget, so it belongs inside that widget's paint event, and it keeps
// the widget repainting through a named child timer. sheet_header and logo_title stack child
// widgets in a box from header_box instead and leave the animation to LogoBadge; their result has
// no parent, so the caller must take it over.
constexpr const char* kHeaderTimerName = "_pk_logo_timer";

QFont kicker_font() {
  QFont f(QString::fromLatin1(FONT), 8);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
  return f;
}

// A transparent widget with a vertical box of the given margins and no spacing.
std::pair<QWidget*, QVBoxLayout*> header_box(const QMargins& margins) {
  auto* w = new QWidget;
  w->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(margins);
  lay->setSpacing(0);
  return {w, lay};
}

}  // namespace

void paint_header(QWidget* widget, const QString& kicker, const QString& title, const QString& accent) {
  // This runs at every paint, so the timer is looked up by name and created once; without the
  // check each repaint would add another.
  if (!widget->findChild<QTimer*>(QLatin1String(kHeaderTimerName), Qt::FindDirectChildrenOnly)) {
    auto* timer = new QTimer(widget);
    timer->setObjectName(QLatin1String(kHeaderTimerName));
    timer->setInterval(40);
    QObject::connect(timer, &QTimer::timeout, widget, qOverload<>(&QWidget::update));
    timer->start();
  }
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int w = widget->width();
  draw_logo_glow(p, w / 2.0, 50, accent);
  // From here on, y is counted from 10 pixels above the bottom of the logo strip.
  p.translate(0, HEADER_LOGO_H - 10);
  p.setFont(kicker_font());
  p.setPen(_qcolor(accent));
  if (!kicker.isEmpty()) p.drawText(QRectF(0, 16, w, 16), Qt::AlignCenter, kicker.toUpper());
  // Without a kicker the title moves up 10 pixels into part of the room it would have taken.
  const double ty = kicker.isEmpty() ? 26 : 36;
  const int lh = _draw_title_line(p, title, 0, ty, w, accent);
  _draw_ornament(p, 0, ty + lh + 9, w, accent);
  p.end();
}

QWidget* sheet_header(const QString& title, const HeaderOptions& opts) {
  auto [w, lay] = header_box(QMargins(32, 6, 32, 16));
  const Qt::Alignment align = opts.left ? Qt::AlignLeft : Qt::AlignHCenter;
  lay->addWidget(new detail::LogoBadge(opts.accent));
  if (!opts.kicker.isEmpty()) {
    lay->addWidget(_label(opts.kicker.toUpper(), 8, detail::rgb_text(opts.accent),
                          {.bold = true, .wrap = false, .align = align, .spacing = 2.6}));
    lay->addSpacing(6);
  }
  lay->addWidget(new TitleBlock(title, opts.accent, opts.left));
  if (!opts.subtitle.isEmpty()) {
    lay->addSpacing(6);
    QLabel* sub = _label(opts.subtitle, 10, QStringLiteral("#aaaeaa"), {.align = align, .rich = opts.rich_subtitle});
    // A QLabel detects the format by itself, so a plain subtitle containing tags could be rendered
    // as markup; this shows it literally.
    if (!opts.rich_subtitle) sub->setTextFormat(Qt::PlainText);
    lay->addWidget(sub);
  }
  return w;
}

QWidget* logo_title(const QString& title, const QString& accent) {
  auto [w, lay] = header_box(QMargins(0, 0, 0, 0));
  lay->addWidget(new detail::LogoBadge(accent));
  lay->addWidget(new TitleBlock(title, accent));
  return w;
}

}  // namespace vorlix::popup_kit
