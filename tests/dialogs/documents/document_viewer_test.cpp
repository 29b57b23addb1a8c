// The two agreement viewers: the sheet, the introduction and the cards, the privacy viewer's
// links, and that every way of closing gives yes.
#include <gtest/gtest.h>

#include <memory>

#include <QDate>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "dialogs/documents/document_view.h"
#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"
#include "kit/popup_kit.h"
#include "kit/support/modal.h"
#include "platform/shell.h"
#include "dialogs/support/program_folders.h"

namespace vorlix {
namespace {

namespace df = document_files;
using popup_kit::SheetDialog;
using testing::answer_next_modal;
using testing::put;

const df::ViewerTexts kEulaTexts{"Vorlix - License Agreement", "License Agreement", "Vorlix End-User License Agreement.",
                                 false};
// The last field switches the section bodies to rich text with links. With false, as in the
// licence texts above, the body keeps its plain line breaks.
const df::ViewerTexts kPrivacyTexts{"Vorlix - Privacy Policy", "Privacy Policy", "How Vorlix handles your data.", true};

// Builds the dialog without showing it. It has no parent that would delete it, so the unique_ptr
// is its owner.
std::unique_ptr<SheetDialog> viewer(const QString& text, const df::ViewerTexts& texts = kEulaTexts) {
  return std::unique_ptr<SheetDialog>(df::build_viewer(texts, df::split_sections(text)));
}

// The layout belongs to the dialog, so the pointer is good only while the caller keeps the dialog
// alive.
QVBoxLayout* column(SheetDialog* dlg) {
  return qobject_cast<QVBoxLayout*>(dlg->findChild<QWidget*>(QStringLiteral("docColumn"))->layout());
}

// The privacy viewer's one section body for `body`.
QLabel* privacy_body(std::unique_ptr<SheetDialog>& holder, const QString& body) {
  // The heading line in front makes the body the content of one section; without it the text would
  // land in the introduction. Assigning to holder destroys the previous dialog, so a label from an
  // earlier call must not be used again.
  holder = viewer("1. S\n" + body, kPrivacyTexts);
  return holder->findChild<QLabel*>(QStringLiteral("sectionBody"));
}

// Renders the markup and returns what a reader would see, so a test can check the visible text
// apart from the tags.
QString plain(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

TEST(DocumentViewer, TheSheetIsFixedOnTopModalWithoutParentOrBackdrop) {
  auto dlg = viewer("Intro\n1. A\nbody\n");
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Vorlix - License Agreement"));
  // Equal minimum and maximum sizes are what makes the sheet fixed; either one alone would still
  // let it be resized in one direction.
  EXPECT_EQ(dlg->minimumSize(), QSize(1100, 750));
  EXPECT_EQ(dlg->maximumSize(), QSize(1100, 750));
  EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(dlg->isModal());
  EXPECT_EQ(dlg->parent(), nullptr);
  EXPECT_EQ(dlg->_blur_parent, nullptr);
  ASSERT_NE(dlg->_x, nullptr);
  // The viewer's own scroll-bar rules come first, the kit's after them.
  const QString qss = dlg->styleSheet();
  EXPECT_TRUE(qss.startsWith(QStringLiteral("QLabel { color: #e8e8e8; }")));
  EXPECT_TRUE(qss.endsWith(QStringLiteral("\n") + popup_kit::SCROLL_QSS));
  EXPECT_NE(dlg->findChild<QFrame*>(QStringLiteral("docBox")), nullptr);
  auto* scroll = dlg->findChild<QScrollArea*>();
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  const QString notice = dlg->findChild<QLabel*>(QStringLiteral("docNotice"))->text();
  // The notice shows the current year, so the expected value is computed and the test does not
  // age.
  EXPECT_TRUE(notice.contains(QString::number(QDate::currentDate().year())));
  EXPECT_TRUE(notice.contains(QStringLiteral("Vorlix Software")));
}

TEST(DocumentViewer, IntroductionCardsAndStretch) {
  // An empty or blank introduction: no label and no gap, the first card at the top.
  for (const QString& text : {QStringLiteral("1. A\nbody\n"), QStringLiteral("   \n\t\n1. A\nbody\n")}) {
    auto dlg = viewer(text);
    QVBoxLayout* col = column(dlg.get());
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("docIntro")), nullptr);
    // Stops here on a wrong count, before items are taken by index.
    ASSERT_EQ(col->count(), 2);  // the card and the stretch
    EXPECT_EQ(col->itemAt(0)->widget()->objectName(), QStringLiteral("docSection"));
  }
  // No heading: the introduction, its 8 px gap and the stretch.
  auto only = viewer("Title\n\nJust words.\n");
  QVBoxLayout* col = column(only.get());
  ASSERT_EQ(col->count(), 3);
  auto* intro = qobject_cast<QLabel*>(col->itemAt(0)->widget());
  ASSERT_NE(intro, nullptr);
  // The empty line between the two was already dropped by the split, so the label shows them
  // directly below each other.
  EXPECT_EQ(intro->text(), QStringLiteral("Title\nJust words."));
  EXPECT_TRUE(intro->font().italic());
  EXPECT_EQ(col->itemAt(1)->spacerItem()->sizeHint().height(), 8);
  // A body of blank lines gives the title alone; the licence body keeps its line breaks.
  auto cards = viewer("1. Empty\n\n   \n2. Full\nline one\n\nline two\n");
  const auto sections = cards->findChildren<QFrame*>(QStringLiteral("docSection"));
  ASSERT_EQ(sections.size(), 2);
  // The content is made up of blank lines only, so no body label is created, not even an empty
  // one.
  EXPECT_EQ(sections[0]->findChild<QLabel*>(QStringLiteral("sectionBody")), nullptr);
  auto* body = sections[1]->findChild<QLabel*>(QStringLiteral("sectionBody"));
  // Traced: the content entries are line one, an empty one, line two and a last empty one from the
  // final LF. The inner blank survives and the trailing one is cut.
  EXPECT_EQ(body->text(), QStringLiteral("line one\n\nline two"));
  EXPECT_EQ(body->textFormat(), Qt::AutoText);
}

TEST(DocumentViewer, PrivacyBodiesLinkOnlyHttpsAndBracketedMail) {
  std::unique_ptr<SheetDialog> holder;
  QLabel* label = privacy_body(holder, "Visit http://old.example or www.vorlix.example, or mail a@b.example.");
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  // A plain http address, a bare www name and a mail address without brackets all stay ordinary
  // text, even though the label is rich text.
  EXPECT_FALSE(label->text().contains(QStringLiteral("<a ")));

  label = privacy_body(holder, "See [our site](https://vorlix.example) now.");
  EXPECT_EQ(label->text(), QStringLiteral("See [our site](<br><a href=\"https://vorlix.example)\" "
                                          "style=\"color:#39FF14;\">https://vorlix.example)</a> now."));
  EXPECT_EQ(plain(label->text()), QStringLiteral("See [our site](\nhttps://vorlix.example) now."));

  label = privacy_body(holder, "At https://vorlix.example/a<b>c</b>");
  // The address ends at the less-than sign, and the rest is escaped. Markup in a document is
  // therefore shown as typed and not rendered, while only the tags the viewer adds take effect.
  EXPECT_TRUE(label->text().contains(QStringLiteral(">https://vorlix.example/a</a>&lt;b&gt;c")));

  label = privacy_body(holder, "Mail [support](mailto:s@vorlix.example), 1 < 2 & 3.\n\nNext paragraph.");
  // The bracketed mail link shows just its label. The less-than sign and the ampersand come back
  // unchanged after escaping, and the blank line between the paragraphs shrinks to one space, as
  // line breaks count as white space in rich text.
  EXPECT_EQ(plain(label->text()), QStringLiteral("Mail support, 1 < 2 & 3. Next paragraph."));

  // A click hands the address to the desktop layer.
  QStringList opened;
  // The recorder takes the place of the real opener, so no mail program starts during the test. It
  // refers to the local list and must be taken out again before the test ends.
  platform::shell::set_opener_for_testing([&](const QString& u) {
    opened << u;
    return true;
  });
  // Emitting the signal stands in for a click. Of the two addresses only the mailto one may reach
  // the opener; the file address has to be dropped before it.
  emit label->linkActivated(QStringLiteral("mailto:s@vorlix.example"));
  emit label->linkActivated(QStringLiteral("file:///etc/passwd"));
  platform::shell::set_opener_for_testing(nullptr);
  EXPECT_EQ(opened, QStringList{QStringLiteral("mailto:s@vorlix.example")});
}

using DocumentViewerRun = testing::ProgramFoldersTest;

TEST_F(DocumentViewerRun, ResourcePathIsUnderTheResourceFolderElseTheExecutables) {
  // The relative path is joined to the resource folder when there is one and to the executable's
  // folder otherwise, the same for both viewers.
  EXPECT_EQ(eula_dialog::resource_path("images/vorlix.ico"), res / "images/vorlix.ico");
  EXPECT_EQ(privacy_policy_dialog::resource_path("images/vorlix.ico"), res / "images/vorlix.ico");
  use_folders(true, false);
  EXPECT_EQ(eula_dialog::resource_path("images/vorlix.ico"), exe / "images/vorlix.ico");
  EXPECT_EQ(privacy_policy_dialog::resource_path("images/vorlix.ico"), exe / "images/vorlix.ico");
}

TEST_F(DocumentViewerRun, EveryCloseGivesYes) {
  // A text of its own in the first folder searched makes the viewer recognisable by its
  // introduction, which the built-in copy does not have.
  put(exe / "End-User License Agreement (EULA).txt", "Own intro\n1. Only\nbody\n");
  // The button, the corner X and Escape. keyClick delivers the key straight to the dialog, so this
  // needs no keyboard focus from the window system.
  const std::function<void(SheetDialog*)> closes[] = {
      [](SheetDialog* d) { d->findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); },
      [](SheetDialog* d) { d->_x->click(); },
      [](SheetDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
  };
  for (const auto& close : closes) {
    bool seen = false;
    // Arranged anew in each round, since it answers only the next modal dialog. It has to come
    // before the show call, which is where the dialog appears.
    answer_next_modal<SheetDialog>([&](SheetDialog* d) {
      seen = d->findChild<QLabel*>(QStringLiteral("docIntro"))->text() == QStringLiteral("Own intro");
      close(d);
    });
    // True even after Escape, which closes the dialog with QDialog::Rejected: the return value
    // does not pass on the dialog's result.
    EXPECT_TRUE(eula_dialog::show_eula_dialog(data));
    // Guards against a run in which the callback was never called or a different text was shown;
    // seen stays false in both cases.
    EXPECT_TRUE(seen);
  }
  answer_next_modal<SheetDialog>([](SheetDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Vorlix - Privacy Policy"));
    // No policy file was written here, so the built-in copy is shown, and its 17 sections become
    // 17 cards.
    EXPECT_EQ(d->findChildren<QFrame*>(QStringLiteral("docSection")).size(), 17);
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_TRUE(privacy_policy_dialog::show_privacy_policy_dialog(data));
}

}  // namespace
}  // namespace vorlix
