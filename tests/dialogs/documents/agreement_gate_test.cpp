// The acceptance gate: its kicker and step, the closing rules, acceptance, the decline
// confirmation, the tabs, and how a document becomes its scrolling page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>

#include "dialogs/documents/builtin_documents.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "kit/support/modal.h"
#include "dialogs/support/program_folders.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
namespace accept = eula_privacy_accept_dialog;
using onboarding_ui::GlassDialog;
using testing::answer_next_modal;
using testing::put;
using testing::slurp;

// The confirmation that "Decline" and the cross open, answered by the button `name`.
void answer_confirmation(const char* name, bool* seen = nullptr) {
  // The handler runs later, inside the confirmation's modal loop, so `name` and `seen` must stay
  // valid until then. `name` has to be the object name of one of the confirmation's buttons, as
  // the click goes straight to what findChild returns.
  answer_next_modal<GlassDialog>([name, seen](GlassDialog* d) {
    EXPECT_EQ(d->objectName(), QStringLiteral("declineConfirmation"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Agreement Required"));
    EXPECT_EQ(d->accent_name, QStringLiteral("amber"));
    EXPECT_EQ(d->width(), 470);
    if (seen) *seen = true;
    d->findChild<QPushButton*>(QString::fromLatin1(name))->click();
  });
}

// The next gate to run modally, handed to `act`.
void answer_gate(std::function<void(accept::EulaPrivacyAcceptDialog*)> act) {
  // The gate and its confirmation are both GlassDialogs, so the type waited for cannot tell them
  // apart; the cast below does, and ends the handler if the wrong one turned up.
  answer_next_modal<GlassDialog>([act](GlassDialog* d) {
    auto* gate = dynamic_cast<accept::EulaPrivacyAcceptDialog*>(d);
    ASSERT_NE(gate, nullptr);
    act(gate);
  });
}

// Gives the text a reader would see: tags vanish, entities such as &lt; become characters and <br>
// becomes a line break.
QString plain(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

// Cards come back in the order they were added to the page, so an index follows the order of
// sections in the document.
QList<QFrame*> cards(QWidget* page) {
  return page->findChildren<QFrame*>(QStringLiteral("agreementCard"));
}

// The step bar has no meta-object of its own: counted by its C++ type.
int step_bars(const QWidget& w) {
  int n = 0;
  for (QWidget* c : w.findChildren<QWidget*>())
    if (dynamic_cast<onboarding_ui::detail::StepBar*>(c)) ++n;
  return n;
}

using AgreementGate = testing::ProgramFoldersTest;

TEST_F(AgreementGate, FirstRunShowsTheStepLaterStartsTheUpdateKicker) {
  accept::EulaPrivacyAcceptDialog first(data, nullptr, true);
  ASSERT_NE(first.kicker_lbl, nullptr);
  EXPECT_EQ(first.kicker_lbl->text(), QString::fromUtf8("SETUP  \u00b7  STEP 1 OF 5"));
  EXPECT_EQ(first.windowTitle(), QStringLiteral("Vorlix - License & Privacy Agreement"));
  EXPECT_EQ(first.size(), QSize(900, 720));

  accept::EulaPrivacyAcceptDialog later(data, nullptr, false);
  ASSERT_NE(later.kicker_lbl, nullptr);
  EXPECT_EQ(later.kicker_lbl->text(), QStringLiteral("AGREEMENT UPDATE"));
  EXPECT_EQ(step_bars(later), 0);
  EXPECT_EQ(step_bars(first), 1);
  // Acceptance is open from the start; it does not wait for scrolling or for a visit to the second
  // tab.
  EXPECT_TRUE(later.accept_btn->isDefault());
  EXPECT_TRUE(later.accept_btn->isEnabled());
}

TEST_F(AgreementGate, EscapeAndCloseDoNothingTheCrossAsksAndGoBackKeepsEverything) {
  accept::EulaPrivacyAcceptDialog dlg(data);
  dlg.show();
  // Moves off the first page, so that finding page 1 at the end proves that going back did not
  // reset the tabs.
  dlg._show_page(1);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  // QWidget::close() returns false when the widget refuses the close event.
  EXPECT_FALSE(dlg.close());
  EXPECT_TRUE(dlg.isVisible());

  ASSERT_NE(dlg._x_btn, nullptr);
  bool asked = false;
  // Set before the click, because the click opens the confirmation modally and returns only once
  // it has been answered.
  answer_confirmation("goBack", &asked);
  dlg._x_btn->click();
  EXPECT_TRUE(asked);
  // Cleared so that the second check cannot pass on the answer given to the cross.
  asked = false;
  answer_confirmation("goBack", &asked);
  dlg.decline_btn->click();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.pages->currentIndex(), 1);
  EXPECT_FALSE(dlg.exit_code);
  EXPECT_FALSE(fs::exists(data / ".eula_accepted"));
}

TEST_F(AgreementGate, AcceptingWithoutOpeningThePolicyWritesBothFlags) {
  answer_gate([](accept::EulaPrivacyAcceptDialog* d) {
    EXPECT_EQ(d->pages->currentIndex(), 0);
    d->accept_btn->click();
  });
  // An empty result means that the program may go on. The handler saw page 0 and went straight to
  // accepting, yet the policy's flag is written too.
  EXPECT_EQ(accept::show_eula_privacy_accept_dialog(data), std::nullopt);
  EXPECT_EQ(slurp(data / ".eula_accepted"), "1.2.0");
  EXPECT_EQ(slurp(data / ".privacy_accepted"), "1.2.0");
  EXPECT_TRUE(accept::check_agreements_accepted(data));
}

TEST_F(AgreementGate, ExitVorlixEndsTheStepWithCodeZeroAndLeavesTheFlags) {
  put(data / ".eula_accepted", "1.0.0");
  put(data / ".privacy_accepted", "1.0.0");
  // The handlers are nested on purpose. The one for the confirmation is set only while the gate is
  // already running; set earlier, it could catch the gate itself, which is a GlassDialog as well.
  answer_gate([](accept::EulaPrivacyAcceptDialog* d) {
    answer_confirmation("exitVorlix");
    d->decline_btn->click();
  });
  // Here the optional holds 0, an exit code, which is not the same as the empty result of
  // acceptance. A caller must test whether there is a value, not whether it is zero.
  EXPECT_EQ(accept::show_eula_privacy_accept_dialog(data, nullptr, false), std::optional<int>(0));
  EXPECT_EQ(slurp(data / ".eula_accepted"), "1.0.0");
  EXPECT_EQ(slurp(data / ".privacy_accepted"), "1.0.0");
}

TEST_F(AgreementGate, APillStaysCheckedWhenClickedAgain) {
  accept::EulaPrivacyAcceptDialog dlg(data);
  EXPECT_TRUE(dlg._pill_eula->isChecked());
  // A checkable button on its own would switch off at a second click, leaving no tab marked for
  // the page on show.
  dlg._pill_eula->click();  // the page already shown
  EXPECT_TRUE(dlg._pill_eula->isChecked());
  EXPECT_FALSE(dlg._pill_priv->isChecked());
  EXPECT_EQ(dlg.pages->currentIndex(), 0);
  dlg._pill_priv->click();
  EXPECT_EQ(dlg.pages->currentIndex(), 1);
  EXPECT_TRUE(dlg._pill_priv->isChecked());
  EXPECT_FALSE(dlg._pill_eula->isChecked());
  dlg._pill_priv->click();
  EXPECT_TRUE(dlg._pill_priv->isChecked());
  EXPECT_EQ(dlg.pages->currentIndex(), 1);
}

TEST(AgreementPage, TheBuiltInAgreementGivesItsIntroductionAndNineteenCards) {
  // The length is passed along with the data, so the conversion does not depend on a terminating
  // zero.
  const QString text = QString::fromUtf8(document_files::builtin_eula_document().data(),
                                         static_cast<qsizetype>(document_files::builtin_eula_document().size()));
  // The page is built without a parent, so the unique_ptr owns it and its child labels die with
  // it.
  std::unique_ptr<QWidget> page(accept::_build_scroll_tab(text));
  auto* intro = page->findChild<QLabel*>(QStringLiteral("docIntro"));
  ASSERT_NE(intro, nullptr);
  const QStringList lines = intro->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QString::fromUtf8("Vorlix \u2013 End-User License Agreement (EULA)"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Version 1.2.0")));
  EXPECT_TRUE(intro->styleSheet().contains(QStringLiteral("italic")));
  EXPECT_EQ(cards(page.get()).size(), 19);
}

TEST(AgreementPage, HeadingsIntroductionAndBodies) {
  struct Case {
    QString text;
    bool intro;
    QStringList titles;
  };
  // A line that starts with a number and a full stop opens a new card, even in lower case and in
  // the middle of a body, as the third case shows. Text before the first such line is the
  // introduction; without any heading the whole text is, and there are no cards.
  const Case cases[] = {
      {"Only an introduction\n\nwith two lines\n", true, {}},
      {"1. First\nbody\n2. Second\n", false, {"1. First", "2. Second"}},
      {"Intro\n1. Rules\nOne rule.\n2. also a heading inside a body\nmore\n", true,
       {"1. Rules", "2. also a heading inside a body"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QWidget> page(accept::_build_scroll_tab(c.text));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("docIntro")) != nullptr, c.intro) << c.text.toStdString();
    QStringList titles;
    for (QFrame* card : cards(page.get()))
      titles << card->findChild<QLabel*>(QStringLiteral("sectionTitle"))->text();
    EXPECT_EQ(titles, c.titles) << c.text.toStdString();
  }
  // A heading followed directly by the next one gives a card with its title alone.
  std::unique_ptr<QWidget> page(accept::_build_scroll_tab("1. First\n2. Second\nbody\n"));
  // An empty body gets no label at all, rather than one with empty text.
  EXPECT_EQ(cards(page.get())[0]->findChild<QLabel*>(QStringLiteral("sectionBody")), nullptr);
  EXPECT_NE(cards(page.get())[1]->findChild<QLabel*>(QStringLiteral("sectionBody")), nullptr);
}

TEST(AgreementPage, BodiesShowLinksAndTheirTextAsWritten) {
  // Wraps the content in a single section, so the first "sectionBody" found is the one under test.
  // The text is returned by value because the label is destroyed with the page on return.
  auto body = [](const QString& content) {
    std::unique_ptr<QWidget> page(accept::_build_scroll_tab("1. S\n" + content));
    auto* label = page->findChild<QLabel*>(QStringLiteral("sectionBody"));
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    return label->text();
  };
  // Paragraphs run together; an address starts a new line and keeps the full stop after it.
  const QString web = body("First paragraph.\n\nSee https://vorlix.example/privacy. Then more.");
  EXPECT_TRUE(web.contains(QStringLiteral(
      "<br><a href=\"https://vorlix.example/privacy.\" style=\"color:#39FF14;\">https://vorlix.example/privacy.</a>")));
  // The blank line between paragraphs has become a space, and the space before the address stays
  // in front of the break, hence "See " followed by a new line.
  EXPECT_EQ(plain(web), QStringLiteral("First paragraph. See \nhttps://vorlix.example/privacy. Then more."));

  // The bracketed form shows only its text and keeps the address in the href. Unlike a bare web
  // address it stays within its line.
  const QString mail = body("Write to [our support](mailto:support@vorlix.example) today.");
  EXPECT_TRUE(mail.contains(
      QStringLiteral("<a href=\"mailto:support@vorlix.example\" style=\"color:#39FF14;\">our support</a>")));
  EXPECT_EQ(plain(mail), QStringLiteral("Write to our support today."));

  // The label shows rich text, so these characters must be escaped first. Unescaped, "<b>" would
  // be taken as a tag and be missing from the plain text.
  EXPECT_EQ(plain(body("If a < b & c > d, <b>nothing</b> is markup.")),
            QStringLiteral("If a < b & c > d, <b>nothing</b> is markup."));
}

}  // namespace
}  // namespace vorlix
