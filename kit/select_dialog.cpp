// The selection pop-up: layout, picking rules, fitting its height, ending, and show_select.
#include "kit/select_dialog.h"

#include <stdexcept>

#include <QHBoxLayout>
#include <QShowEvent>

#include "kit/plain_text.h"
#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace {

// `parent`, once every option has its key and label: a malformed list stops the
// construction before anything is built.
QWidget* checked_parent(const std::vector<SelectOption>& options, QWidget* parent) {
  // An empty list passes this check and gives a dialog without cards. The index in the message
  // counts from 0, so a bad first entry is reported as option 0.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].size() < 2)
      throw std::runtime_error("selection option " + std::to_string(i) + " needs a key and a label");
  return parent;
}

}  // namespace

// The option check sits in the base-class initialiser because that runs before any member or
// widget exists. The rest builds from top to bottom: heading, cards, starting selection, buttons.
// The first _refresh_ok comes last because it needs both the cards and _ok.
SelectDialog::SelectDialog(QWidget* parent, const QString& title, const QString& subtitle,
                           const std::vector<SelectOption>& options, const SelectOptions& opts, bool blur,
                           bool allow_cancel)
    : DismissablePopup(checked_parent(options, parent), allow_cancel),
      accent_name(detail::palette_accent(opts.accent)),
      multi(opts.multi),
      _allow_cancel(allow_cancel) {
  // showEvent calls _blur_show whatever was asked for, so the caller's `blur` choice reaches it
  // only through this pointer.
  _blur_parent = blur ? parent : nullptr;
  setWindowTitle(title);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // The sheet's outline cuts its corners off; without a translucent window those corners would
  // show as filled triangles.
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  // The width must be settled here, since showEvent works out the height from it.
  setFixedWidth(opts.width);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addSpacing(26);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(32, 0, 32, 0);
  head->setSpacing(0);
  head->addWidget(_label(multi ? QStringLiteral("CHOOSE ANY") : QStringLiteral("CHOOSE ONE"), 8, detail::rgb_text(accent_name),
                         {.bold = true, .wrap = false, .spacing = 2.6}));
  head->addSpacing(6);
  // The title is a name (the program's own or a caller's), never markup; the subtitle is rich text.
  head->addWidget(kit::set_plain_text(_label(QString(), 16, QStringLiteral("#f6f7f6"), {.bold = true}), shown_title(title)));
  if (!subtitle.isEmpty()) {
    head->addSpacing(8);
    head->addWidget(_label(subtitle, 10, QStringLiteral("#aaaeaa"), {.rich = true}));
  }
  root->addLayout(head);
  root->addSpacing(18);

  body = new QVBoxLayout;
  body->setContentsMargins(32, 0, 32, 0);
  body->setSpacing(8);
  for (const SelectOption& o : options) {
    // Description and tag are read only when the list is long enough: {"a", "Alpha"} leaves both
    // empty, and a third item fills the description alone.
    auto* card = new kit::OptionCard(o[0], o[1],
                                     {.look = kit::OptionCard::Look::flat,
                                      .desc = o.size() > 2 ? o[2] : QString(),
                                      .tag = o.size() > 3 ? o[3] : QString(),
                                      .accent_name = accent_name,
                                      .multi = multi});
    connect(card, &kit::OptionCard::clicked, this, [this, card] { _card_clicked(card); });
    connect(card, &kit::OptionCard::double_clicked, this, [this, card] { _card_double(card); });
    body->addWidget(card);
    _cards.push_back(card);
  }
  root->addLayout(body);

  QStringList picked = opts.selected;
  // Single mode starts on the first option when the caller names none. A named key that matches no
  // card is not replaced by this default, so nothing is checked and OK starts disabled.
  if (!multi && picked.isEmpty() && !options.empty()) picked = {options.front()[0]};
  for (kit::OptionCard* card : _cards) card->setChecked(picked.contains(card->key));

  root->addSpacing(22);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(32, 0, 32, 28);
  row->setSpacing(10);
  row->addStretch(1);
  if (allow_cancel) {
    _cancel = new detail::Cta(opts.cancel_text, accent_name, false);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take the Enter key.
    // Turning that off leaves Enter to _ok.
    _cancel->setAutoDefault(false);
    connect(_cancel, &QPushButton::clicked, this, &SelectDialog::reject);
    row->addWidget(_cancel, 0);
  }
  _ok = new detail::Cta(opts.ok_text, accent_name, true);
  _ok->setDefault(true);
  connect(_ok, &QPushButton::clicked, this, &SelectDialog::accept);
  row->addWidget(_ok, 0);
  root->addLayout(row);
  _refresh_ok();
}

// Multi mode flips only the clicked card. Single mode sets each card anew, which unchecks the
// former pick and keeps a card checked when it is clicked again, so a click cannot leave single
// mode empty.
void SelectDialog::_card_clicked(kit::OptionCard* card) {
  if (multi) {
    card->setChecked(!card->isChecked());
  } else {
    for (kit::OptionCard* c : _cards) c->setChecked(c == card);
  }
  _refresh_ok();
}

// Accepting here goes past the OK button and its enabled state, so it relies on a pick having been
// made. Multi mode does nothing more with a double click, since the user may still be choosing.
void SelectDialog::_card_double(kit::OptionCard*) {
  // The press that began the double click has picked the card already.
  if (!multi) accept();
}

// Must run after each change to the checks. Unticking the last card in multi mode disables OK, so
// the button cannot confirm an empty choice.
void SelectDialog::_refresh_ok() {
  bool any = false;
  for (const kit::OptionCard* c : _cards) any = any || c->isChecked();
  _ok->setEnabled(any);
  _ok->update();
}

// Walks the cards, not the order of clicks: with options a, b, c, ticking c and then a gives a, c.
QStringList SelectDialog::selected_keys() const {
  QStringList keys;
  for (const kit::OptionCard* c : _cards)
    if (c->isChecked()) keys.append(c->key);
  return keys;
}

// The pulse is fixed at 0.0, where the sine term is 0 and the glow's strength is 58 before it is
// rounded down to its step. The sheet therefore stays still and needs no timer.
void SelectDialog::paintEvent(QPaintEvent*) { paint_sheet(this, accent_name, 0.0); }

void SelectDialog::showEvent(QShowEvent* e) {
  QLayout* root = layout();
  // The layout is brought up to date before it is asked for a height, so that wrapped text counts
  // with its real number of lines. A result of zero or less leaves the height as it was.
  root->activate();
  const int h = root->totalHeightForWidth(width());
  if (h > 0) setFixedHeight(h);
  QDialog::showEvent(e);
  _blur_show();
}

SelectResult show_select(QWidget* parent, const QString& title, const QString& subtitle,
                         const std::vector<SelectOption>& options, const SelectOptions& opts) {
  SelectDialog dlg(parent, title, subtitle, options, opts);
  // The dialog lives on the stack, so its cards still exist after exec returns and can be read.
  // Dismissal gives the empty answer in both modes.
  if (dlg.exec() != QDialog::Accepted) return std::monostate{};
  const QStringList keys = dlg.selected_keys();
  if (opts.multi) return keys;
  // front() needs a non-empty list, so an accepted dialog without a pick is answered like a
  // cancelled one.
  if (keys.isEmpty()) return std::monostate{};
  return keys.front();
}

}  // namespace vorlix::popup_kit
