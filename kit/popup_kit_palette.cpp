// Palette lookups, the slow pulse, glow timers, labels, the scrollbar style and the hairline.
#include <cmath>
#include <numbers>

#include <QTimer>

#include "common/clock.h"
#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

// Resolves accent names to colours and holds the motion and styling helpers. Every colour lookup
// goes through _acc, which falls back to the first accent, so an unknown name still yields a
// colour. _sheet_phase and _time_pulse both derive from the monotonic clock and PULSE_PERIOD,
// which keeps separate widgets in step without shared animation state, and REDUCE_MOTION holds
// both at a constant. The glow timer functions find their timer by object name, so no caller has
// to store it.
const Accent& _acc(const QString& name) {
  for (const Accent& a : ACCENTS)
    if (name == QLatin1String(a.name)) return a;
  return ACCENTS[0];
}

QColor _qcolor(const QString& name, int a) {
  const auto& rgb = _acc(name).rgb;
  return QColor(rgb[0], rgb[1], rgb[2], a);
}

const std::array<int, 3>& _acc_rgb(const QString& name) { return _acc(name).rgb; }

QString detail::rgb_text(const QString& name) {
  const auto& rgb = _acc(name).rgb;
  return QStringLiteral("rgb(%1,%2,%3)").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
}

void set_reduce_motion(bool on) { detail::reduce_motion = on; }

double _sheet_phase() {
  if (REDUCE_MOTION) return 0.0;
  // fmod keeps the sign of its first argument, so a negative clock reading can leave -0.25, which
  // the next line turns into 0.75.
  double phase = std::fmod(common::monotonic() / PULSE_PERIOD, 1.0);
  if (phase < 0.0) phase += 1.0;
  // A tiny negative remainder would round up to exactly 1.
  return phase >= 1.0 ? 0.0 : phase;
}

double _time_pulse() {
  if (REDUCE_MOTION) return 0.5;
  // Swings between 0 and 1 once per PULSE_PERIOD: 1 after a quarter of it, 0 after three quarters.
  return 0.5 + 0.5 * std::sin(common::monotonic() * 2.0 * std::numbers::pi / PULSE_PERIOD);
}

namespace {
constexpr const char* kGlowTimerName = "_glow_timer";

QTimer* glow_timer_of(QWidget* widget) {
  // Direct children only, so a timer belonging to a nested widget is not mistaken for this
  // widget's own.
  return widget->findChild<QTimer*>(QLatin1String(kGlowTimerName), Qt::FindDirectChildrenOnly);
}
}  // namespace

void _start_glow_timer(QWidget* widget) {
  if (!widget) return;
  QTimer* timer = glow_timer_of(widget);
  if (!timer) {
    timer = new QTimer(widget);
    timer->setObjectName(QLatin1String(kGlowTimerName));
    // Painted again only when the breath has moved on a step: the timer's ticks between
    // cost a look at the clock, not a paint of the whole sheet.
    QObject::connect(timer, &QTimer::timeout, widget, [widget, shown = -1]() mutable {
      const int now = detail::sheet_glow_alpha(_sheet_phase());
      // shown lives in the lambda between ticks, so a timer stopped and started again still
      // compares with the alpha of its last update.
      if (now == shown) return;
      shown = now;
      widget->update();
    });
  }
  timer->start(40);
}

void _stop_glow_timer(QWidget* widget) {
  if (!widget) return;
  // The timer is stopped but kept, so _start_glow_timer can find it and start it again without a
  // second connection.
  if (QTimer* timer = glow_timer_of(widget)) timer->stop();
}

QLabel* _label(const QString& text, int size, const QString& color, const LabelOptions& opts) {
  auto* label = new QLabel(text);
  QFont font(QString::fromLatin1(FONT), size);
  if (opts.bold) font.setWeight(QFont::Bold);
  if (opts.spacing && *opts.spacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, *opts.spacing);
  label->setFont(font);
  label->setWordWrap(opts.wrap);
  // Top alignment is added here, so opts.align should carry only the horizontal part.
  label->setAlignment(opts.align | Qt::AlignTop);
  if (opts.rich) label->setTextFormat(Qt::RichText);
  // color is pasted in as text, so it must be something a style sheet accepts, such as "#aaaeaa"
  // or the result of rgb_text.
  label->setStyleSheet(QStringLiteral("color: ") + color + QStringLiteral("; background: transparent; border: none;"));
  return label;
}

// The handle is one green at three strengths, alpha 70 at rest, 130 hovered and 210 pressed; the
// zero-sized line controls remove the arrow buttons.
const QString SCROLL_QSS = QStringLiteral(
    "\n"
    "QScrollBar:vertical { background: rgba(10,10,10,0.8); width: 8px; margin: 0px; border-radius: 4px; }\n"
    "QScrollBar::handle:vertical { background: rgba(57,255,20,70); border-radius: 4px; min-height: 30px; }\n"
    "QScrollBar::handle:vertical:hover { background: rgba(57,255,20,130); }\n"
    "QScrollBar::handle:vertical:pressed { background: rgba(57,255,20,210); }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n"
    "QScrollBar:horizontal { background: rgba(10,10,10,0.8); height: 8px; margin: 0px; border-radius: 4px; }\n"
    "QScrollBar::handle:horizontal { background: rgba(57,255,20,70); border-radius: 4px; min-width: 30px; }\n"
    "QScrollBar::handle:horizontal:hover { background: rgba(57,255,20,130); }\n"
    "QScrollBar::handle:horizontal:pressed { background: rgba(57,255,20,210); }\n"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }\n"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }\n");

void style_scrollbars(QWidget* widget) {
  if (!widget) return;
  // Appended so that the widget's existing rules survive. That text must consist of complete rules
  // with selectors, since bare declarations cannot be followed by these.
  widget->setStyleSheet(widget->styleSheet() + QLatin1Char('\n') + SCROLL_QSS);
}

QFrame* hairline() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.07); border: none;"));
  return line;
}

}  // namespace vorlix::popup_kit
