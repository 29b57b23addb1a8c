/*
 * Builds the About pop-up and paints the slogan line. The public constructor fetches the address
 * list once and hands it to the private one, so the button texts and the addresses they open come
 * from the same list in the same order. The kit's notice is set up from the options first; the
 * constructor body then connects and restyles its buttons, adds the close cross and, given a
 * support address, the mail line. Tagline stands apart from the dialog: its painting and
 * tagline_origin measure with one shared font, which keeps the drawn text centred.
 */
#include "dialogs/documents/about_dialog.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "dialogs/document_files.h"
#include "dialogs/documents/document_view.h"
#include "dialogs/documents/info_sheets.h"
#include "dialogs/web_addresses.h"
#include "kit/popup_kit.h"
#include "platform/shell.h"

namespace vorlix::about_dialog {

namespace fs = std::filesystem;

namespace {

QPixmap emblem() {
  // A picture must not keep the pop-up from opening: a null icon and an exception both end in an
  // empty pixmap.
  try {
    const QPixmap icon(QString::fromStdString(resource_path("images/icon.png").string()));
    if (icon.isNull()) return {};
    return icon.scaledToHeight(64, Qt::SmoothTransformation);
  } catch (...) {
    return {};  // the kit draws its own logo
  }
}

// The address buttons the build can offer: the web site and the community invite, each only
// when its address is given.
std::vector<std::pair<QString, QString>> address_buttons() {
  const web_addresses::Addresses a = web_addresses::current();
  std::vector<std::pair<QString, QString>> out;
  if (!a.website.isEmpty()) out.emplace_back(QStringLiteral("Website"), a.website);
  if (!a.community.isEmpty()) out.emplace_back(QStringLiteral("Discord"), a.community);
  return out;
}

popup_kit::NoticeOptions about_options(const std::vector<std::pair<QString, QString>>& addresses) {
  popup_kit::NoticeOptions o;
  o.accent = QStringLiteral("green");
  o.icon = QStringLiteral("i");
  o.kicker = QStringLiteral("ABOUT");
  // Whatever buttons the options start with are dropped, so that without addresses the row stays
  // empty.
  o.buttons.clear();
  for (const auto& [text, url] : addresses) o.buttons << text;
  o.width = 500;
  o.emblem_pixmap = emblem();
  o.blur = false;
  return o;
}

QFont tagline_font() {
  QFont f(QStringLiteral("Segoe UI"), 17, QFont::ExtraBold);
  // The spacing is part of the font, so the measured widths include it; measuring with any other
  // font would shift the slogan off centre.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  return f;
}

}  // namespace

fs::path resource_path(const fs::path& rel) {
  return document_files::resource_file(rel);
}

QString version_text(const QString& version) {
  return version.isEmpty() ? QString() : QStringLiteral("Version ") + version;
}

MailLink::MailLink(const QString& address, QWidget* parent) : QLabel(address, parent), _addr(address) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_Hover);
  // Gives the resting colour at once, as no leave event comes before the first enter.
  _set(false);
}

void MailLink::_set(bool hot) {
  const char* colour = hot ? ACCENT : TEXT_PRIMARY;
  setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(QLatin1String(colour)));
}

void MailLink::enterEvent(QEnterEvent*) { _set(true); }
void MailLink::leaveEvent(QEvent*) { _set(false); }

void MailLink::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) platform::shell::open_url(QStringLiteral("mailto:") + _addr);
  // Taken here in every case, so that a press on the address never drags the pop-up.
  e->accept();
}

AboutDialog::AboutDialog(QWidget* parent, const QString& version)
    : AboutDialog(parent, version, address_buttons()) {}

AboutDialog::AboutDialog(QWidget* parent, const QString& version,
                         const std::vector<std::pair<QString, QString>>& addresses)
    : NoticeDialog(parent, QStringLiteral("Vorlix"), version_text(version), about_options(addresses)) {
  setWindowTitle(QStringLiteral("About Vorlix"));

  // Button i belongs to address i; the double bound keeps both lookups in range should the counts
  // differ.
  for (std::size_t i = 0; i < buttons.size() && i < addresses.size(); ++i) {
    // Copied into the click handler because `addresses` refers to a temporary list that is gone
    // once construction ends.
    const QString url = addresses[i].second;
    connect(buttons[i], &QPushButton::clicked, this, [url] { platform::shell::open_url(url); });
    buttons[i]->_primary = false;
    buttons[i]->setDefault(false);
    // Assigning `_primary` directly asks for no repaint by itself.
    buttons[i]->update();
  }

  // The kit's button row, last in the layout, starts with a stretch: one more at its end
  // centres the buttons.
  if (auto* root = qobject_cast<QVBoxLayout*>(layout()); root && root->count() > 0)
    if (auto* row = qobject_cast<QHBoxLayout*>(root->itemAt(root->count() - 1)->layout())) row->addStretch(1);

  // The cross is a child outside the layout, so it has to be placed by hand, here and after each
  // resize.
  _x = new popup_kit::detail::CloseX(this);
  connect(_x, &QPushButton::clicked, this, &QDialog::accept);
  popup_kit::detail::place_close_x(this, _x);

  // Without a support address the "Need help?" line is not offered.
  const QString mail = web_addresses::current().support_email;
  // Anything added to the constructor below this return would be skipped as well in a build
  // without the address.
  if (mail.isEmpty()) return;
  auto* support = new QHBoxLayout;
  support->setSpacing(6);
  support->addStretch(1);
  auto* help = new QLabel(QStringLiteral("Need help?"));
  help->setStyleSheet(QStringLiteral("color: #8a8e8a; font-size: 12px; background: transparent;"));
  support->addWidget(help);
  support->addWidget(new MailLink(mail));
  support->addStretch(1);
  body->addSpacing(4);
  // Until this call the row and its labels have no parent; adding the row to the dialog's layout
  // hands over their ownership.
  body->addLayout(support);
}

void AboutDialog::resizeEvent(QResizeEvent* e) {
  NoticeDialog::resizeEvent(e);
  // A resize may arrive before the constructor has made the cross.
  if (_x) popup_kit::detail::place_close_x(this, _x);
}

void show_about_dialog(QWidget* parent) { info_sheets::run_over_backdrop<AboutDialog>(parent); }

Tagline::Tagline(QWidget* parent) : QWidget(parent) {
  setFixedHeight(34);
  setAttribute(Qt::WA_TranslucentBackground);
}

QPointF detail::tagline_origin(double W, double H) {
  const QFontMetricsF fm(tagline_font());
  const double wa = fm.horizontalAdvance(QString::fromLatin1(TAGLINE_FIRST));
  const double wb = fm.horizontalAdvance(QString::fromLatin1(TAGLINE_LAST));
  // The baseline is set so that ascent and descent together sit in the middle. With W 500 and
  // widths 300 and 60, x is 70; with H 34, ascent 20 and descent 6, y is 24, so the text spans 4
  // to 30 and leaves 4 px above and below.
  return {(W - wa - wb) / 2.0, (H + fm.ascent() - fm.descent()) / 2.0};
}

void Tagline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = tagline_font();
  const QFontMetricsF fm(font);
  const QString first = QString::fromLatin1(detail::TAGLINE_FIRST);
  const QString last = QString::fromLatin1(detail::TAGLINE_LAST);
  const QPointF o = detail::tagline_origin(width(), height());

  // Outlines instead of drawn text let the same shapes serve as shadow, glow and gradient fill.
  // The second part starts where the first one's advance ends, its trailing space included.
  QPainterPath a;
  a.addText(o, font, first);
  QPainterPath b;
  b.addText(QPointF(o.x() + fm.horizontalAdvance(first), o.y()), font, last);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 90));
  // The shadow is the same outlines 1.5 px lower; the shift is undone afterwards, or the glow and
  // the fills would move down too.
  p.translate(0, 1.5);
  p.drawPath(a);
  p.drawPath(b);
  p.translate(0, -1.5);

  p.setBrush(Qt::NoBrush);
  // Three strokes overlap from wide and faint to narrow and stronger, so the glow builds up
  // towards the letters. The 9 px pen is centred on the outline and reaches 4.5 px outwards; the
  // inner half is covered by the green fill, which therefore has to come last.
  for (const auto& [pen_w, alpha] : {std::pair{9.0, 14}, std::pair{6.0, 26}, std::pair{3.0, 48}}) {
    p.setPen(QPen(QColor(57, 255, 20, alpha), pen_w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(b);
  }

  p.setPen(Qt::NoPen);
  // The gradient runs from the ascent line to the baseline; anything below the baseline keeps the
  // end colour.
  QLinearGradient white(QPointF(0, o.y() - fm.ascent()), QPointF(0, o.y()));
  white.setColorAt(0, QColor(QStringLiteral("#ffffff")));
  white.setColorAt(1, QColor(QStringLiteral("#c9cfc9")));
  p.fillPath(a, white);
  QLinearGradient green(QPointF(0, o.y() - fm.ascent()), QPointF(0, o.y()));
  green.setColorAt(0, QColor(QStringLiteral("#8dff6a")));
  green.setColorAt(1, QColor(QStringLiteral("#2fe00f")));
  p.fillPath(b, green);
}

}  // namespace vorlix::about_dialog
