// The notice dialog: message splitting, bullet sorting, layout, panel, buttons and pulse.
#include "kit/notice_dialog.h"

#include <cmath>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>

#include "common/qt_text.h"
#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

namespace {
// Turns a title, a message and a set of options into a framed modal notice. The constructor cuts
// the message with split_message, escapes it with as_text unless it is markup, and sorts the later
// paragraphs into text and list rows, which _panel lays out. A timer started there drives _tick,
// which advances the phase used by the sheet and the emblem. showEvent fixes the height from the
// finished layout, and done and closeEvent both stop the timer and drop the blur. The buttons are
// built without connections, so the caller connects them before running the dialog.
template <std::size_t N>
QString lookup(const std::array<std::pair<const char*, const char*>, N>& table, const QString& key,
               const char* fallback) {
  for (const auto& [k, v] : table)
    if (key == QLatin1String(k)) return QString::fromUtf8(v);
  return QString::fromUtf8(fallback);
}
}  // namespace

QString kicker_for(const QString& icon) { return lookup(KICKERS, icon, "NOTICE"); }
QString default_icon_for(const QString& accent) { return lookup(DEFAULT_ICON, accent, "tick"); }

const QRegularExpression& BULLET() {
  // White space must follow the marker: "- fan" matches, while "-5 dB" stays ordinary text. The
  // Unicode option lets \s take in characters such as the no-break space.
  static const QRegularExpression re(QStringLiteral("^\\s*(?:[\u2022\u00b7\u2013\\-\\*]|\u2192)\\s+"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

}  // namespace detail

std::pair<QString, QStringList> split_message(const QString& message) {
  static const QRegularExpression run(QStringLiteral("(?:<br\\s*/?>\\s*){2,}"),
                                      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression single(QStringLiteral("<br\\s*/?>"), QRegularExpression::UseUnicodePropertiesOption);
  QString text = message.trimmed();
  // Runs go first: with single breaks replaced before them, "A<br> <br>B" would become "A\n \nB",
  // which holds no "\n\n" to cut at. In this order "A<br><br>B<br>C" gives "A" as the first part
  // and "B\nC" as the rest.
  text.replace(run, QStringLiteral("\n\n"));
  text.replace(single, QStringLiteral("\n"));
  const qsizetype cut = text.indexOf(QStringLiteral("\n\n"));
  const QString first = cut < 0 ? text : text.left(cut);
  QStringList rest;
  if (cut >= 0) {
    for (const QString& piece : text.mid(cut + 2).split(QStringLiteral("\n\n"))) {
      // Three or more newlines in a row leave a stray newline or an empty piece; the trim and the
      // check drop both.
      const QString kept = piece.trimmed();
      if (!kept.isEmpty()) rest.append(kept);
    }
  }
  return {first.trimmed(), rest};
}

// Works in one pass over the source, so the '&' of an entity just written is not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". Text must pass through here once, since a second call would
// make the entities themselves visible.
QString as_text(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('&'))
      out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<'))
      out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>'))
      out += QLatin1String("&gt;");
    else
      out += c;
  }
  return out;
}

QString shown_title(const QString& title) { return common::py_isupper(title) ? common::py_title(title) : title; }

// accent_name must stay declared before icon in the class, because an empty opts.icon is filled by
// a lookup on accent_name.
NoticeDialog::NoticeDialog(QWidget* parent, const QString& title, const QString& message, const NoticeOptions& opts,
                           bool markup)
    : Draggable(parent),
      emblem_pixmap(opts.emblem_pixmap),
      accent_name(QString::fromLatin1(popup_kit::_acc(opts.accent).name)),
      icon(opts.icon.isEmpty() ? detail::default_icon_for(accent_name) : opts.icon) {
  _blur_parent = opts.blur ? parent : nullptr;

  // The window title keeps the caller's spelling, not that of shown_title: _popup_already_open
  // compares this string exactly.
  setWindowTitle(title);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  setFixedWidth(opts.width);

  // The message is cut at its paragraph breaks first (a "<br>" run is a break in either
  // form); then text stays text in the rich-text labels.
  auto [first, further] = split_message(message);
  if (!markup) {
    first = as_text(first);
    for (QString& para : further) para = as_text(para);
  }
  QStringList items;
  for (const QString& item : opts.items) items.append(as_text(item));
  QStringList paragraphs;
  for (const QString& para : further) {
    QStringList lines;
    for (const QString& line : para.split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty()) lines.append(line);
    // One line without a marker keeps the whole paragraph as text: "- a\n- b" becomes the rows "a"
    // and "b", while "Steps:\n- a" stays a paragraph with a "<br>" in it.
    bool bulleted = !lines.isEmpty();
    for (const QString& line : lines) bulleted = bulleted && detail::BULLET().match(line).hasMatch();
    if (bulleted) {
      // A plain message was escaped above, so these lines must not go through as_text again. They
      // land after the caller's own items.
      for (const QString& line : lines) items.append(line.mid(detail::BULLET().match(line).capturedLength()).trimmed());
    } else {
      QString joined = para;
      paragraphs.append(joined.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
  }

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::Emblem(this, this));

  auto* head = new QVBoxLayout;
  head->setContentsMargins(32, 0, 32, 0);
  head->setSpacing(0);
  const QString kicker = (opts.kicker.isEmpty() ? detail::kicker_for(icon) : opts.kicker).toUpper();
  // The words above the message are shown as text too, never taken for markup.
  auto plain = [](QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  head->addWidget(plain(_label(kicker, 8, detail::rgb_text(accent_name), {.bold = true, .wrap = false, .spacing = 2.6})));
  head->addSpacing(6);
  head->addWidget(plain(_label(shown_title(title), 16, QStringLiteral("#f6f7f6"), {.bold = true})));
  if (!first.isEmpty()) {
    head->addSpacing(8);
    head->addWidget(_label(first, 10, QStringLiteral("#aaaeaa"), {.rich = true}));
  }
  root->addLayout(head);

  body = new QVBoxLayout;
  body->setContentsMargins(32, 0, 32, 0);
  body->setSpacing(10);
  if (!items.isEmpty() || !paragraphs.isEmpty()) {
    body->addSpacing(10);
    if (!opts.heading.isEmpty())
      body->addWidget(plain(_label(opts.heading.toUpper(), 8, QStringLiteral("#8c908c"),
                                   {.bold = true, .wrap = false, .align = Qt::AlignLeft, .spacing = 1.8})));
    body->addWidget(_panel(paragraphs, items));
  }
  root->addLayout(body);
  root->addSpacing(22);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(32, 0, 32, 28);
  row->setSpacing(10);
  const auto n = static_cast<int>(opts.buttons.size());
  for (int i = 0; i < n; ++i) {
    auto* b = new detail::Cta(opts.buttons[i], accent_name, i == n - 1);
    // An auto-default button would take over Enter whenever it had the focus, overriding the
    // default chosen below.
    b->setAutoDefault(false);
    row->addWidget(b, 0);
    buttons.push_back(b);
  }
  // An index outside 0 to n - 1 matches no button, which leaves the row without a default.
  const int default_index = opts.default_index.value_or(n - 1);
  for (int i = 0; i < n; ++i) buttons[static_cast<std::size_t>(i)]->setDefault(i == default_index);
  // The leading stretch pushes the buttons to the right; a single button gets a second stretch
  // behind it and so sits in the middle.
  row->insertStretch(0, 1);
  if (n == 1) row->addStretch(1);
  root->addLayout(row);

  _timer = new QTimer(this);
  _timer->setInterval(40);
  connect(_timer, &QTimer::timeout, this, &NoticeDialog::_tick);
  _timer->start();
}

QFrame* NoticeDialog::_panel(const QStringList& paragraphs, const QStringList& items) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("noticePanel"));
  // The object name in the selector keeps the border and fill off the labels inside, since QLabel
  // is itself a QFrame.
  panel->setStyleSheet(QStringLiteral(
      "QFrame#noticePanel { background: rgba(0,0,0,0.38); border: 1px solid rgba(255,255,255,0.07); "
      "border-radius: 6px; }"));
  auto* lay = new QVBoxLayout(panel);
  lay->setContentsMargins(16, 6, 16, 6);
  lay->setSpacing(0);

  // Icons such as "?" and "i" have no row marker of their own here and fall back to the dot.
  const QString marker = icon == QLatin1String("tick") || icon == QLatin1String("x") || icon == QLatin1String("!")
                             ? icon
                             : QStringLiteral("dot");
  qsizetype length = 0;
  QList<QWidget*> rows;
  for (const QString& para : paragraphs) {
    // Counts code points of the escaped text, so an emoji adds 1 but "&amp;" adds 5.
    length += para.toUcs4().size();
    QLabel* label = _label(para, 9, QStringLiteral("#c8ccc8"), {.align = Qt::AlignLeft, .rich = true});
    label->setContentsMargins(0, 10, 0, 10);
    rows.append(label);
  }
  for (const QString& item : items) {
    length += item.toUcs4().size();
    auto* r = new QWidget;
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 10, 0, 10);
    h->setSpacing(13);
    h->addWidget(new detail::Marker(accent_name, marker), 0, Qt::AlignTop);
    h->addWidget(_label(item, 10, QStringLiteral("#f2f4f2"), {.align = Qt::AlignLeft, .rich = true}), 1);
    rows.append(r);
  }

  auto* inner = new QWidget;
  auto* il = new QVBoxLayout(inner);
  il->setContentsMargins(0, 0, 0, 0);
  il->setSpacing(0);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (i > 0) il->addWidget(hairline());
    il->addWidget(rows[i]);
  }
  // Exactly 420 still goes in directly; from 421 on, the rows scroll within at most 210 pixels.
  // Either way `inner` gets a parent that deletes it.
  if (length > detail::PANEL_SCROLL_CHARS) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(210);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { background: "
        "transparent; }"));
    style_scrollbars(scroll);
    scroll->setWidget(inner);
    lay->addWidget(scroll);
  } else {
    lay->addWidget(inner);
  }
  return panel;
}

void NoticeDialog::_tick() {
  if (REDUCE_MOTION) return;
  // At 40 ms a tick, steps of 0.016 add 0.4 a second, so the phase wraps about every 2.5 seconds.
  _pulse = std::fmod(_pulse + 0.016, 1.0);
  update();
  for (detail::Emblem* e : findChildren<detail::Emblem*>()) e->update();
}

void NoticeDialog::paintEvent(QPaintEvent*) { paint_sheet(this, accent_name, _pulse); }

void NoticeDialog::showEvent(QShowEvent* e) {
  if (QLayout* lay = layout()) {
    lay->activate();
    // Wrapped labels need more height the narrower they are, so the height is worked out for the
    // fixed width. A layout that has no height for width returns -1, which the check skips.
    const int h = lay->totalHeightForWidth(width());
    if (h > 0) setFixedHeight(h);
  }
  // The base class places the dialog relative to its parent, so the final height has to be set
  // before this call.
  QDialog::showEvent(e);
  _blur_show();
  setFocus();
}

// accept() and reject() both end here, so every button wired to them also stops the pulse and
// drops the blur.
void NoticeDialog::done(int r) {
  _timer->stop();
  _blur_drop();
  QDialog::done(r);
}

// Closing a visible dialog makes QDialog::closeEvent call reject(), which reaches done();
// _blur_drop therefore runs twice and has to tolerate that.
void NoticeDialog::closeEvent(QCloseEvent* e) {
  _timer->stop();
  _blur_drop();
  QDialog::closeEvent(e);
}

}  // namespace vorlix::popup_kit
