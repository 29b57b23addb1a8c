// The library notices: the sheet's size and cards, where the licence list is looked for and
// that only the first one found is handed to the desktop, the backdrop, and the plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#include "dialogs/support/url_opener.h"
#include "dialogs/documents/info_sheets.h"
#include "dialogs/documents/third_party_notice_dialog.h"
#include "kit/popup_kit.h"
#include "kit/support/modal.h"
#include "dialogs/support/program_folders.h"

namespace vorlix {
namespace {

namespace tpn = third_party_notice_dialog;
namespace fs = std::filesystem;
using testing::answer_next_modal;

// The expected list in the sheet test relies on two orders: the cards as findChildren lists them,
// and the heading as the first label inside its card. A card must hold at least one label, since
// value(0) is null for an empty list.
QStringList card_texts(QWidget* dlg) {
  QStringList out;
  for (auto* card : dlg->findChildren<QFrame*>(QStringLiteral("legalCard")))
    out.append(card->findChildren<QLabel*>().value(0)->text());
  return out;
}

TEST(ThirdPartyNotice, SheetIs640WideAndAsHighAsItsContent) {
  tpn::ThirdPartyNoticeDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Third Party Notice"));
  // Equal minimum and maximum sizes mean that the user cannot resize the sheet.
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  EXPECT_EQ(dlg.width(), 640);
  EXPECT_EQ(dlg.height(), std::max(dlg.content->totalHeightForWidth(640), dlg.content->totalMinimumSize().height()));
  EXPECT_EQ(dlg.styleSheet(), QStringLiteral("QLabel { background: transparent; border: none; }"));
  EXPECT_EQ(dlg._blur_parent, nullptr);
  ASSERT_NE(dlg._x, nullptr);

  EXPECT_EQ(card_texts(&dlg), QStringList({"Qt 6", "VB-Audio Virtual Cable", "Other Open Source Components"}));
  const QString components = dlg.findChild<QLabel*>(QStringLiteral("componentList"))->text();
  EXPECT_TRUE(components.startsWith(QStringLiteral("Also included: libsoxr, libsndfile, XInput2, PortAudio, ")));
  // Only the start and the end of the sentence are pinned, so names in between may change without
  // touching this test.
  EXPECT_TRUE(components.endsWith(QStringLiteral(
      "nlohmann-json, the Orbitron font and others. Full licence texts and source links are in "
      "THIRD-PARTY-LICENSES.txt.")));
  auto* links = dlg.findChild<QLabel*>(QStringLiteral("toolkitLinks"));
  EXPECT_TRUE(links->openExternalLinks());
  EXPECT_TRUE(links->text().contains(QStringLiteral(">Source code</a>&nbsp;&nbsp;|&nbsp;&nbsp;<a ")));
}

TEST(ThirdPartyNotice, FittedHeightGrowsWithWrappedTextAtTheFixedWidth) {
  // Each call measures a sheet of its own, because fitting fixes the size and a second text would
  // otherwise meet the limits of the first.
  auto fitted = [](const QString& text) {
    popup_kit::SheetDialog sheet;
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    sheet.content->addWidget(label);
    sheet.content->addStretch();
    info_sheets::fit_height(&sheet, sheet.content, 640);
    EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
    EXPECT_GE(sheet.height(), sheet.content->totalMinimumSize().height());
    EXPECT_EQ(sheet.width(), 640);
    return sheet.height();
  };
  const int one_line = fitted(QStringLiteral("Short."));
  const int many = fitted(QStringLiteral("A sentence that wraps at the sheet's width. ").repeated(40));
  // The long text is 44 characters times 40, or 1,760, so at 640 pixels it has to add more than
  // ten lines of the default font.
  EXPECT_GT(many, one_line + 10 * QFontMetrics(QFont()).height());
}

TEST(ThirdPartyNotice, PlainTextHasElevenLinesAndNoFinalBreak) {
  const QString text = tpn::get_third_party_notice_text();
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Splitting keeps empty parts, so eleven entries mean ten breaks. The assertion stops the test
  // before the fixed indexes below could run past the end.
  ASSERT_EQ(lines.size(), 11);
  EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
  EXPECT_EQ(lines[0], QStringLiteral("Third Party Notice"));
  EXPECT_EQ(lines[7], QStringLiteral("LGPL v3 license:"));
  EXPECT_EQ(lines[8], QString::fromLatin1(tpn::LGPL3_URL));
  EXPECT_EQ(lines[5], QString::fromLatin1(tpn::QT_SOURCE_URL));
  for (int i : {1, 3, 6, 9}) EXPECT_TRUE(lines[i].isEmpty()) << i;
}

// Routes file links into `log` while a test runs, so opening the licence list leaves a text entry
// to compare and starts no desktop program.
class LicenseListTest : public testing::ProgramFoldersTest {
 protected:
  void SetUp() override {
    ProgramFoldersTest::SetUp();
    opener = std::make_unique<testing::UrlOpener>(&log);
    // Qt keeps only the bare pointer and calls the slot by its name, so the opener has to stay
    // alive until the handler is unset.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), opener.get(), "open");
  }
  void TearDown() override {
    // Unset before the opener is destroyed, or Qt would be left with a dangling handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    opener.reset();
    ProgramFoldersTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup. The folder must already exist.
  static void put_list(const fs::path& dir) { std::ofstream(dir / tpn::LICENSE_FILE_NAME) << "licences\n"; }
  QString opened(const fs::path& dir) const {
    return QStringLiteral("open ") + QUrl::fromLocalFile(QString::fromStdString((dir / tpn::LICENSE_FILE_NAME).string())).toString();
  }

  // Declared before the opener, which holds its address: members are destroyed in reverse order,
  // so the log outlives its user.
  QStringList log;
  std::unique_ptr<testing::UrlOpener> opener;
};

TEST_F(LicenseListTest, OnlyTheProgramsOwnFirstListIsOpenedOnce) {
  // The order is the priority: the program's folder comes before the resource folder.
  EXPECT_EQ(tpn::_license_folders(), (std::vector<fs::path>{exe, res}));
  // One in the working folder is never the program's.
  put_list(cwd);
  tpn::_open_license_file();
  EXPECT_TRUE(log.isEmpty());

  put_list(res);
  tpn::_open_license_file();
  EXPECT_EQ(log, QStringList({opened(res)}));

  log.clear();
  // Both folders now hold a list, and the single entry expected below shows that the search ends
  // at the first hit.
  put_list(exe);
  tpn::_open_license_file();
  EXPECT_EQ(log, QStringList({opened(exe)}));

  // A folder of that name is not the list: the next candidate is taken.
  log.clear();
  // The file has to go first, as a folder cannot be created under a name that a file still holds.
  fs::remove(exe / tpn::LICENSE_FILE_NAME);
  fs::create_directory(exe / tpn::LICENSE_FILE_NAME);
  tpn::_open_license_file();
  EXPECT_EQ(log, QStringList({opened(res)}));
}

TEST_F(LicenseListTest, TheButtonOpensTheListAndLeavesTheSheetOpen) {
  put_list(res);
  tpn::ThirdPartyNoticeDialog dlg;
  dlg.show();
  dlg.findChild<QPushButton*>(QStringLiteral("openLicenseList"))->click();
  QApplication::processEvents();
  EXPECT_EQ(log, QStringList({opened(res)}));
  EXPECT_TRUE(dlg.isVisible());
  dlg.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Direct children of `w` that are shown, the sheet itself left out.
int shown_children(QWidget* w) {
  int n = 0;
  // Each test adds 0 or 1. isVisible also needs the parent itself to be shown, hence the show()
  // before the first count.
  for (auto* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) n += c->isVisible() && !qobject_cast<QDialog*>(c);
  return n;
}

TEST(ThirdPartyNotice, BackdropOnlyOverAParentAndGoneAfterwards) {
  QWidget parent;
  parent.resize(700, 500);
  parent.show();
  const int before = shown_children(&parent);
  // No count can be -1, so a callback that never ran fails the comparison with `before` + 1.
  int during = -1;
  QWidget* sheet_parent = &parent;
  // The answer is set up before the sheet opens, because `during` is checked as soon as the call
  // below returns.
  answer_next_modal<tpn::ThirdPartyNoticeDialog>([&](tpn::ThirdPartyNoticeDialog* dlg) {
    during = shown_children(&parent);
    sheet_parent = dlg->parentWidget();
    dlg->_x->click();
  });
  tpn::show_third_party_notice(&parent);
  // The sheet is left out of the count, so the one extra child is the backdrop.
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(shown_children(&parent), before);

  answer_next_modal<tpn::ThirdPartyNoticeDialog>([&](tpn::ThirdPartyNoticeDialog* dlg) {
    sheet_parent = dlg->parentWidget();
    dlg->reject();
  });
  tpn::show_third_party_notice();
  EXPECT_EQ(sheet_parent, nullptr);
}

}  // namespace
}  // namespace vorlix
