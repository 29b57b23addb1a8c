// The glass dialog: header, body and footer, the pulse, footer arrangement, backdrop; and
// the glass tick box.
#include "kit/glass_dialog.h"

#include <cmath>

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/palette.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The accent's name as the table has it, so that the painting and the kicker get a resolved name
// instead of the caller's text.
QString glass_name(const QString& accent) { return QString::fromUtf8(glass_accent(accent.toStdString()).name); }

// The icon's kicker word, or nothing for an icon without one.
QString kicker_word(const QString& icon) {
  for (const auto& [code, word] : popup_kit::KICKERS)
    if (icon == QLatin1String(code)) return QString::fromLatin1(word);
  // The null string makes the constructor leave the kicker label out.
  return QString();
}

QLabel* kicker_label(const QString& kicker, const QString& accent) {
  auto* label = new QLabel(kicker.toUpper());
  QFont font(QStringLiteral("Segoe UI"), 8);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  const auto& [r, g, b] = glass_accent(accent.toStdString()).rgb;
  label->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(r).arg(g).arg(b));
  return label;
}

}  // namespace

GlassDialog::GlassDialog(QWidget* parent, const QString& title, const QString& subtitle, int width,
                         const QString& accent, const QString& kicker, const QString& icon)
    : DismissablePopup(parent, true) {
  accent_name = glass_name(accent);
  this->icon = icon;
  setWindowTitle(common::py_title(title));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(width);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  _blur_parent = parent;

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  _head = new QWidget;
  auto* head = new QVBoxLayout(_head);
  head->setSpacing(0);
  head->setContentsMargins(32, icon.isEmpty() ? 6 : 0, 32, 16);
  // A kicker from the caller shows over the logo strip as well; only an empty one beside an icon
  // is filled in.
  QString shown_kicker = kicker;
  if (icon.isEmpty()) {
    head->addWidget(new popup_kit::detail::LogoBadge(accent_name));
  } else {
    head->addWidget(new popup_kit::detail::Emblem(this, this));
    if (shown_kicker.isEmpty()) shown_kicker = kicker_word(icon);
    _pulse_timer = new QTimer(this);
    connect(_pulse_timer, &QTimer::timeout, this, &GlassDialog::_pulse_tick);
    _pulse_timer->start(40);
  }
  if (!shown_kicker.isEmpty()) {
    head->addWidget(kicker_label(shown_kicker, accent_name));
    head->addSpacing(6);
  }
  head->addWidget(new popup_kit::TitleBlock(title, accent_name));
  if (!subtitle.isEmpty()) {
    head->addSpacing(6);
    auto* sub = new QLabel(subtitle);
    sub->setWordWrap(true);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setStyleSheet(QStringLiteral("color: #aaaeaa; font-size: 13px;"));
    head->addWidget(sub);
  }
  root->addWidget(_head);

  _close_x = new popup_kit::detail::CloseX(this);
  // The cross is in no layout, so it is placed by hand from the fixed width: 460 puts it at x =
  // 420. A dialog widened later would have to move it.
  _close_x->move(width - 40, 8);
  _close_x->raise();
  connect(_close_x, &QPushButton::clicked, this, &GlassDialog::reject);

  auto* body_host = new QWidget;
  body = new QVBoxLayout(body_host);
  body->setContentsMargins(32, 4, 32, 6);
  body->setSpacing(12);
  root->addWidget(body_host);

  auto* footer_host = new QWidget;
  footer = new QHBoxLayout(footer_host);
  footer->setContentsMargins(32, 16, 32, 28);
  footer->setSpacing(10);
  root->addWidget(footer_host);
}

// The button has no parent yet: until the caller puts it into a layout or under a widget, the
// caller owns it. The accent is resolved as the dialog's own is.
popup_kit::detail::Cta* GlassDialog::button(const QString& text, bool primary, const QString& accent) {
  auto* b = new popup_kit::detail::Cta(text, glass_name(accent), primary, nullptr, 36);
  b->setMinimumWidth(96);
  return b;
}

void GlassDialog::_pulse_tick() {
  // Asked at each tick while the timer runs on, so a change of the choice takes hold in an open
  // dialog.
  if (popup_kit::REDUCE_MOTION) return;
  // A full pulse takes 62.5 ticks of 40 ms, which is 2.5 seconds.
  _pulse = std::fmod(_pulse + 0.016, 1.0);
  update();
  for (auto* e : findChildren<popup_kit::detail::Emblem*>()) e->update();
}

void GlassDialog::paintEvent(QPaintEvent*) { popup_kit::paint_sheet(this, accent_name, _pulse); }

// Brings a footer of buttons to one arrangement, whatever stretches the caller added: a single
// button is centred, several stand at the right in their order. For example, stretch, A, stretch,
// B becomes stretch, A, B. Running it again at a later show gives the same result, as the old
// stretches are removed first.
void GlassDialog::_normalise_footer() {
  int buttons = 0;
  for (int i = 0; i < footer->count(); ++i) {
    QWidget* w = footer->itemAt(i)->widget();
    if (!w) continue;
    // Any other widget, such as a label or a tick box, means the caller arranged the row, and it
    // stays untouched.
    if (!qobject_cast<QPushButton*>(w)) return;
    ++buttons;
  }
  if (buttons == 0) return;
  // Backwards, because takeAt moves the later items down one index. It also hands over the item,
  // which must then be deleted here.
  for (int i = footer->count() - 1; i >= 0; --i)
    if (footer->itemAt(i)->spacerItem()) delete footer->takeAt(i);
  footer->insertStretch(0, 1);
  if (buttons == 1) footer->addStretch(1);
  // Arranged now, so that the first frame on screen already shows the new order.
  layout()->activate();
  footer->activate();
}

void GlassDialog::showEvent(QShowEvent* e) {
  // Done at the show and not in the constructor, since the caller fills the footer in between.
  _normalise_footer();
  QDialog::showEvent(e);
  // Raised again: the body and footer hosts became children after the constructor's raise and
  // would otherwise lie over the cross and take its clicks where they overlap.
  _close_x->raise();
  _blur_show();
}

GlassCheckBox::GlassCheckBox(const QString& text, const QString& /*accent*/, QWidget* parent)
    : TickBox(text, parent) {}

}  // namespace vorlix::vorlix_gui_qt
