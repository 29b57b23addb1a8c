// Footer buttons, links, notes and the scroll panel: style-sheet widgets, painted by Qt.
#include <QFrame>

#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace detail {

QString primary_qss(const FlatFills& fills) {
  return QStringLiteral("QPushButton { background: %1; color: #000; border: none; border-radius: 5px; "
                        "font-size: 11px; font-weight: bold; padding: 0px 20px; }\n"
                        "QPushButton:hover { background: %2; }\n"
                        "QPushButton:pressed { background: %3; }\n"
                        "QPushButton:disabled { background: rgba(255,255,255,10); color: rgba(255,255,255,70); }")
      .arg(QLatin1String(fills.base), QLatin1String(fills.hover), QLatin1String(fills.pressed));
}

const QString SECONDARY_QSS = QStringLiteral(
    "QPushButton { background: #1a1a1a; color: #e8e8e8; border: 1px solid #2a2a2a; border-radius: 6px; "
    "font-size: 12px; font-weight: normal; padding: 0px 20px; }\n"
    "QPushButton:hover { background: #2a2a2a; border-color: #666; }\n"
    "QPushButton:pressed { background: #151515; }\n"
    "QPushButton:disabled { background: rgba(255,255,255,6); color: rgba(255,255,255,50); "
    "border: 1px solid rgba(255,255,255,12); }");

// A disabled link looks the same as an enabled one: it has no rule of its own.
const QString LINK_QSS = QStringLiteral(
    "QPushButton { background: transparent; color: #7d817d; border: none; "
    "font-size: 12px; font-weight: 600; padding: 0px 4px; }\n"
    "QPushButton:hover { color: #e8e8e8; }\n"
    "QPushButton:pressed { color: #9a9e9a; }");

}  // namespace detail

QPushButton* button(const QString& text, bool primary, const QString& accent_name, int height, int min_w) {
  auto* b = new QPushButton(text);
  b->setCursor(Qt::ArrowCursor);
  b->setFixedHeight(height);
  b->setMinimumWidth(min_w);
  b->setStyleSheet(primary ? detail::primary_qss(detail::flat_fills(accent_name)) : detail::SECONDARY_QSS);
  return b;
}

QPushButton* link_button(const QString& text) {
  auto* b = new QPushButton(text);
  b->setCursor(Qt::ArrowCursor);
  b->setFixedHeight(34);
  b->setStyleSheet(detail::LINK_QSS);
  return b;
}

QLabel* note_label(const QString& text, const QString& color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setStyleSheet(QStringLiteral("color: ") + color + QStringLiteral("; font-size: 11px;"));
  return label;
}

QScrollArea* scroll_panel(QWidget* widget, std::optional<int> max_height) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                     "QScrollArea > QWidget > QWidget { background: transparent; }") +
                      SCROLLBAR_QSS);
  if (widget) {
    area->setWidget(widget);
    widget->setStyleSheet(widget->styleSheet() + QStringLiteral(" background: transparent;"));
  }
  if (max_height && *max_height != 0) area->setMaximumHeight(*max_height);
  return area;
}

}  // namespace vorlix::onboarding_ui
