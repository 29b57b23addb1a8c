// The acceptance gate: both documents on two tabs, "I Accept" that records the acceptance,
// "Decline" (and the cross) that asks and may end the program.
#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/palette.h"
#include "dialogs/documents/document_view.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"

namespace vorlix::eula_privacy_accept_dialog {

namespace fs = std::filesystem;

namespace {

constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
constexpr const char* TEXT_PRIMARY = "#e8e8e8";
constexpr const char* TEXT_SECONDARY = "#888888";

// The checked rule stands last so that it wins over the equally specific hover rule, and the
// active tab stays green under the mouse. The radius of 16 is half the pill's fixed height of 32,
// which makes the ends round.
const QString PILL_QSS =
    QStringLiteral(
        "QPushButton { background: rgba(255,255,255,8); color: #a8aca8; font-size: 12px; font-weight: 600; "
        "border: 1px solid rgba(255,255,255,22); border-radius: 16px; padding: 0px 18px; }\n"
        "QPushButton:hover { color: #e8e8e8; border-color: rgba(255,255,255,60); }\n"
        "QPushButton:checked { background: rgba(57,255,20,24); color: %1; border: 1px solid rgba(57,255,20,150); }")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

// Like the introduction and column around it, the card is built without a parent and adopted by
// the layout it is added to. Bodies here are always shown with links, unlike in the viewers, where
// the caller chooses.
QFrame* section_card(const document_files::Section& s) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("agreementCard"));
  card->setStyleSheet(QStringLiteral(
      "QFrame#agreementCard { background: rgba(255,255,255,8); border: 1px solid rgba(255,255,255,18); "
      "border-radius: 9px; }\nQLabel { background: transparent; border: none; }"));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(16, 12, 16, 14);
  lay->setSpacing(8);
  auto* title = new QLabel(s.number + QStringLiteral(". ") + s.title);
  title->setObjectName(QStringLiteral("sectionTitle"));
  title->setStyleSheet(
      QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(QLatin1String(ACCENT)));
  lay->addWidget(title);
  // The trimmed copy only decides whether there is a body to show. The label gets the untrimmed
  // text, whose outer white space rich text collapses anyway.
  const QString body = s.content.join(QLatin1Char('\n')).trimmed();
  if (!body.isEmpty()) {
    auto* label = new QLabel(document_files::linked_html(s.content.join(QLatin1Char('\n'))));
    label->setObjectName(QStringLiteral("sectionBody"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(TEXT_PRIMARY)));
    document_files::open_links_on_click(label);
    lay->addWidget(label);
  }
  return card;
}

}  // namespace

// Being checkable is what makes the ":checked" style apply. The pills share no exclusive group, so
// the dialog itself has to keep exactly one of them checked.
detail::TabPill::TabPill(const QString& text) : QPushButton(text) {
  setCheckable(true);
  setCursor(Qt::ArrowCursor);
  setFixedHeight(32);
  setStyleSheet(PILL_QSS);
}

document_files::SplitDocument _parse_sections(const QString& text) { return document_files::split_sections(text); }

// Splits the text and builds the whole page at once; nothing is loaded later while scrolling. The
// returned widget has no parent until the page stack takes it.
QWidget* _build_scroll_tab(const QString& text) {
  const document_files::SplitDocument doc = _parse_sections(text);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  // The shared scroll bar style is appended to the same string because a second setStyleSheet call
  // would replace the first.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                       "QScrollArea > QWidget > QWidget { background: transparent; }") +
                        onboarding_ui::SCROLLBAR_QSS);
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("docColumn"));
  auto* col = new QVBoxLayout(column);
  col->setSpacing(10);
  col->setContentsMargins(0, 0, 10, 0);  // keeps the cards clear of the scroll bar

  const QString intro = doc.intro.trimmed();
  if (!intro.isEmpty()) {
    auto* label = new QLabel(intro);
    label->setObjectName(QStringLiteral("docIntro"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-style: italic; background: transparent;")
                             .arg(QLatin1String(TEXT_SECONDARY)));
    col->addWidget(label);
    col->addSpacing(4);
  }
  for (const document_files::Section& s : doc.sections) col->addWidget(section_card(s));
  // Spare height goes below the last card, so a short document stays at the top.
  col->addStretch();
  scroll->setWidget(column);
  return scroll;
}

// On a first run the base gets the pair (1, 5) and an empty label; later runs pass "AGREEMENT
// UPDATE" and no pair. The lambda for the cross captures `this` while the base is still being
// built, so it may be called only after construction: _on_decline writes exit_code, a member that
// does not exist before then.
EulaPrivacyAcceptDialog::EulaPrivacyAcceptDialog(const fs::path& appdir_, QWidget* parent, bool first_run)
    : GlassDialog(parent, QStringLiteral("License & Privacy"),
                  QStringLiteral("Please read and accept the End-User License Agreement and Privacy Policy. "
                                 "You need to agree to both to use Vorlix."),
                  900, QStringLiteral("green"), first_run ? QString() : QStringLiteral("AGREEMENT UPDATE"),
                  first_run ? std::optional<std::pair<int, int>>({1, 5}) : std::nullopt, false, false, false,
                  [this] { _on_decline(); }),
      appdir(appdir_) {
  setWindowTitle(QStringLiteral("Vorlix - License & Privacy Agreement"));
  setFixedHeight(720);

  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(8);
  _pill_eula = new detail::TabPill(QStringLiteral("End-User License Agreement"));
  _pill_priv = new detail::TabPill(QStringLiteral("Privacy Policy"));
  // setChecked does not emit clicked, so this marks the tab without switching pages; the matching
  // page is chosen below.
  _pill_eula->setChecked(true);
  tabs->addWidget(_pill_eula);
  tabs->addWidget(_pill_priv);
  tabs->addStretch();
  body->addLayout(tabs);

  pages = new QStackedWidget;
  // The order of these two calls fixes the page numbers: 0 is the agreement, 1 the policy. The
  // click handlers and _show_page depend on it.
  pages->addWidget(_build_scroll_tab(_get_eula_text()));
  pages->addWidget(_build_scroll_tab(_get_privacy_text()));
  body->addWidget(pages, 1);
  pages->setCurrentIndex(0);

  // Listens to clicked rather than toggled, since _show_page changes the checked state itself and
  // would otherwise trigger the handlers again.
  connect(_pill_eula, &QPushButton::clicked, this, [this] { _show_page(0); });
  connect(_pill_priv, &QPushButton::clicked, this, [this] { _show_page(1); });

  auto* note = new QLabel(QStringLiteral("By clicking \"I Accept\" you confirm you have read and agree to both documents."));
  note->setObjectName(QStringLiteral("footerNote"));
  note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY)));
  footer->addWidget(note);
  footer->addStretch();
  decline_btn = onboarding_ui::button(QStringLiteral("Decline"), false, QStringLiteral("green"), 36, 100);
  connect(decline_btn, &QPushButton::clicked, this, [this] { _on_decline(); });
  footer->addWidget(decline_btn);
  accept_btn = primary(QStringLiteral("I Accept"), 140);
  // Makes Enter press this button unless another button that takes Enter has the focus.
  accept_btn->setDefault(true);
  connect(accept_btn, &QPushButton::clicked, this, [this] { _on_accept(); });
  footer->addWidget(accept_btn);
}

// Sets both pills on each call, even if the page stays the same. A click on the pill that is
// already checked first unchecks it; _show_page(1) then checks the policy pill again, so a tab is
// always marked.
void EulaPrivacyAcceptDialog::_show_page(int i) {
  pages->setCurrentIndex(i);
  _pill_eula->setChecked(i == 0);
  _pill_priv->setChecked(i == 1);
}

void EulaPrivacyAcceptDialog::_on_accept() {
  // The flags are written before the dialog ends, so by the time the gate returns to its caller
  // the attempt has been made.
  mark_agreements_accepted(appdir);
  accept();
}

// The dialog has both a parent and a unique_ptr. The pointer normally destroys it first, and Qt
// then removes it from the parent's children, so it is not deleted twice.
std::unique_ptr<onboarding_ui::GlassDialog> detail::decline_confirmation(QWidget* parent) {
  auto confirm = std::make_unique<onboarding_ui::GlassDialog>(
      parent, QStringLiteral("Agreement Required"),
      QStringLiteral("You must accept the License Agreement and Privacy Policy to use Vorlix. "
                     "If you don't agree, Vorlix can't be used."),
      470, QStringLiteral("amber"), QString(), std::nullopt, false);
  confirm->setObjectName(QStringLiteral("declineConfirmation"));
  confirm->setWindowTitle(QStringLiteral("Agreement Required"));
  // Pushes the two buttons to the right end of the footer.
  confirm->footer->addStretch();
  QPushButton* back = onboarding_ui::button(QStringLiteral("Go Back"), false, QStringLiteral("green"), 36, 100);
  back->setObjectName(QStringLiteral("goBack"));
  QObject::connect(back, &QPushButton::clicked, confirm.get(), &QDialog::reject);
  confirm->footer->addWidget(back);
  QPushButton* leave = confirm->primary(QStringLiteral("Exit Vorlix"), 150);
  leave->setObjectName(QStringLiteral("exitVorlix"));
  // Accepted here means that the user confirms leaving, the reverse of what it means for the gate;
  // _on_decline relies on this.
  QObject::connect(leave, &QPushButton::clicked, confirm.get(), &QDialog::accept);
  confirm->footer->addWidget(leave);
  return confirm;
}

void EulaPrivacyAcceptDialog::_on_decline() {
  // Made afresh at each decline; Go Back, its cross and Escape leave the gate as it was.
  if (detail::decline_confirmation(this)->exec() != QDialog::Accepted) return;
  // This value, not the dialog's result, tells the caller to end the program. Calling done
  // directly avoids reject, the route QDialog gives to Escape, which the gate is meant to ignore.
  exit_code = 0;
  done(QDialog::Rejected);
}

// The result of exec is not used. exit_code starts out as nullopt and is set only after a
// confirmed decline, so accepting leaves it empty and the program goes on.
std::optional<int> show_eula_privacy_accept_dialog(const fs::path& appdir, QWidget* parent, bool first_run) {
  EulaPrivacyAcceptDialog dlg(appdir, parent, first_run);
  dlg.exec();
  return dlg.exit_code;
}

}  // namespace vorlix::eula_privacy_accept_dialog
