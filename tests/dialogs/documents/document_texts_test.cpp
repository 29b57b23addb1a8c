// The agreement documents: the folders searched, how a file is read, the built-in copies,
// the split into sections and the legacy acceptance flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QRegularExpression>

#include "dialogs/documents/builtin_documents.h"
#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"
#include "dialogs/support/program_folders.h"
#include "test_paths.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::slurp;

const std::string kEulaName = "End-User License Agreement (EULA).txt";
// Only the start of a warning is fixed here. The reason that follows differs by case, so the tests
// compare this as a prefix.
const std::string kWarning = "Warning: Could not load End-User License Agreement (EULA).txt: ";

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

using DocumentTexts = testing::ProgramFoldersTest;

TEST_F(DocumentTexts, OnlyTheProgramsOwnFoldersInOrder) {
  using Dirs = std::vector<fs::path>;
  // The order carries meaning, since the first folder with a readable copy decides the text.
  // Swapping the two would change which document the user sees.
  EXPECT_EQ(eula_dialog::_doc_dirs(), (Dirs{exe, res}));
  EXPECT_EQ(privacy_policy_dialog::_doc_dirs(), (Dirs{exe, res}));
  use_folders(true, false);  // no resource folder: the working folder never stands in for it
  EXPECT_EQ(eula_dialog::_doc_dirs(), (Dirs{exe}));
  use_folders(false, true);  // an executable folder that can't be found is left out
  EXPECT_EQ(eula_dialog::_doc_dirs(), (Dirs{res}));
}

// A plain TEST without the folder fixture, so the lookup runs against the real executable and
// resource folders of the test program instead of the temporary ones.
TEST(DocumentTextsInstalled, TheRealFoldersFindTheShippedDocuments) {
  std::vector<fs::path> dirs = eula_dialog::_doc_dirs();
  ASSERT_EQ(dirs.size(), 2u);
  // On Linux /proc/self/exe is a link to the running binary, and canonical() resolves it, so the
  // expected folder does not depend on how the test was started.
  EXPECT_EQ(dirs[0], fs::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(eula_dialog::get_eula_text().toStdString(),
            slurp(fs::path(VORLIX_SOURCE_DIR) / "resources" / kEulaName));
}

TEST(DocumentDecoding, StrictUtf8ByteOrderMarkAndLineEnds) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;  // nullopt: not valid UTF-8
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBFTitle\nBody\n", "Title\nBody\n"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only one mark is dropped
      {"a\r\nb\rc\n\r\n", "a\nb\nc\n\n"},
      {"", ""},
      {"en \xE2\x80\x93 dash, \xF0\x9F\x8E\xA7, \xF4\x8F\xBF\xBF", "en \xE2\x80\x93 dash, \xF0\x9F\x8E\xA7, \xF4\x8F\xBF\xBF"},
      {"\xFF\xFEV\0e\0", std::nullopt},  // UTF-16 with its mark
      {"bad \xC0\xAF", std::nullopt},    // overlong
      {"bad \xED\xA0\x80", std::nullopt},  // surrogate
      {"bad \xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"cut \xE2\x80", std::nullopt},
      {"lone \x80", std::nullopt},
  };
  // A failed decode must give nullopt and also a reason naming UTF-8, because that reason ends up
  // in the warning printed for an unreadable file. An empty input is a success with an empty text,
  // so the two outcomes must not be confused.
  for (const Case& c : cases) {
    std::string error;
    std::optional<QString> text = document_files::decode_text(c.bytes, &error);
    if (!c.text) {
      EXPECT_FALSE(text) << c.bytes;
      EXPECT_NE(error.find("UTF-8"), std::string::npos);
    } else {
      ASSERT_TRUE(text) << c.bytes << ": " << error;
      EXPECT_EQ(text->toStdString(), *c.text);
    }
  }
}

TEST_F(DocumentTexts, ByteOrderMarkAndCrLfAreGoneFromTheSplit) {
  // Traced through: the mark is dropped and each CR LF becomes LF. The empty line before the
  // heading is left out of the introduction, while the one after the heading stays as the first
  // content entry. The LF after Text yields the last, empty entry.
  put(res / kEulaName, "\xEF\xBB\xBFVorlix \xE2\x80\x93 T\r\nVersion 1.0\r\n\r\n1. One\r\n\r\nText\r\n");
  QString text = eula_dialog::get_eula_text();
  EXPECT_FALSE(text.contains(QLatin1Char('\r')));
  document_files::SplitDocument doc = eula_dialog::parse_eula_sections(text);
  EXPECT_EQ(doc.intro, q("Vorlix \xE2\x80\x93 T\nVersion 1.0"));
  ASSERT_EQ(doc.sections.size(), 1);
  EXPECT_EQ(doc.sections[0].content, (QStringList{"", "Text", ""}));
}

TEST_F(DocumentTexts, UnreadableCopiesWarnOncePerFolderAndTheSearchGoesOn) {
  fs::create_directory(exe / kEulaName);                  // a folder of that name: read fails
  // The explicit length of 8 keeps the zero bytes in the string. Built from the literal alone, it
  // would end at the first of them.
  put(res / kEulaName, std::string("\xFF\xFEV\0e\0r\0", 8));  // UTF-16
  put(cwd / kEulaName, "from the working folder\n");
  ::testing::internal::CaptureStdout();
  QString text = eula_dialog::get_eula_text();
  std::string out = ::testing::internal::GetCapturedStdout();
  // No readable copy of the program's own: the built-in text, never the working folder's.
  EXPECT_NE(text, "from the working folder\n");
  EXPECT_FALSE(text.isEmpty());
  // One line for each folder in search order, the executable's first and the resource folder's
  // second, which is why the reasons below can be checked by index.
  QStringList lines = q(out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << out;
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith(q(kWarning))) << line.toStdString();
  EXPECT_TRUE(lines[0].contains("Is a directory"));
  EXPECT_TRUE(lines[1].contains("UTF-8"));
}

TEST_F(DocumentTexts, HugeFileIsUnreadable) {
  // The limit is inclusive: one byte over is refused with a warning, exactly the limit is read.
  // The two fill letters show which file supplied the text.
  put(exe / kEulaName, std::string(document_files::MAX_DOCUMENT_BYTES + 1, 'a'));
  put(res / kEulaName, std::string(document_files::MAX_DOCUMENT_BYTES, 'b'));
  ::testing::internal::CaptureStdout();
  QString text = eula_dialog::get_eula_text();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.size(), static_cast<qsizetype>(document_files::MAX_DOCUMENT_BYTES));
  EXPECT_TRUE(text.startsWith('b'));
  // rfind with position 0 can only match at the very start, so this is a prefix test, not a search
  // through the output.
  EXPECT_EQ(out.rfind(kWarning, 0), 0u) << out;
}

TEST_F(DocumentTexts, AnEmptyEarlierFileWins) {
  // An empty file counts as read, not as missing. The search stops there without a warning, and
  // neither the later copy nor the built-in text replaces it.
  put(exe / "Privacy Policy.txt", "");
  put(res / "Privacy Policy.txt", "full text\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(privacy_policy_dialog::get_privacy_policy_text(), QString());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  document_files::SplitDocument doc = privacy_policy_dialog::parse_privacy_sections(QString());
  EXPECT_TRUE(doc.intro.isEmpty());
  EXPECT_TRUE(doc.sections.isEmpty());
}

TEST_F(DocumentTexts, NoFileGivesTheBuiltInCopies) {
  struct Case {
    // Loader, splitter and built-in text belong together in a row. intro_lines counts the lines
    // left after the split has dropped the empty ones, so it is smaller than the number of lines
    // above the first heading.
    std::function<QString()> load;
    std::function<document_files::SplitDocument(const QString&)> split;
    std::string_view builtin;
    int intro_lines, sections;
  };
  const std::vector<Case> cases = {
      {eula_dialog::get_eula_text, eula_dialog::parse_eula_sections, document_files::builtin_eula_document(), 3, 19},
      {privacy_policy_dialog::get_privacy_policy_text, privacy_policy_dialog::parse_privacy_sections,
       document_files::builtin_privacy_document(), 4, 17},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    QString text = c.load();
    // Having no file at all is a normal case and prints nothing. Warnings are kept for copies that
    // exist but can't be read.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(text.toStdString(), std::string(c.builtin));
    document_files::SplitDocument doc = c.split(text);
    EXPECT_EQ(doc.intro.split('\n').size(), c.intro_lines);
    // Must stop the test on a mismatch, as the loop below indexes up to the expected count.
    ASSERT_EQ(doc.sections.size(), c.sections);
    for (int i = 0; i < c.sections; ++i) {
      // Numbers are kept as text, so section i must carry the string for i + 1. For the licence
      // they run from 1 to 19 without a gap.
      EXPECT_EQ(doc.sections[i].number, QString::number(i + 1));
      EXPECT_FALSE(doc.sections[i].title.isEmpty());
    }
    EXPECT_EQ(doc.sections.back().content.back(), QString());
  }
}

TEST(DocumentSplit, HeadingsAndIntroduction) {
  using document_files::split_sections;
  // Blanks around a heading and several after the full stop.
  auto doc = split_sections("  12.   Title words  \nbody");
  ASSERT_EQ(doc.sections.size(), 1);
  // The blanks before the number, after the full stop and at the end of the title are all
  // stripped, leaving 12 and the bare title.
  EXPECT_EQ(doc.sections[0].number, "12");
  EXPECT_EQ(doc.sections[0].title, "Title words");
  EXPECT_EQ(doc.sections[0].content, QStringList{"body"});

  // Not headings: no blank after the stop, a stop alone, a parenthesis; they stay ordinary lines.
  doc = split_sections("1.Title\n1.\n1) Title\n");
  EXPECT_TRUE(doc.sections.isEmpty());
  // Without a heading all lines go to the introduction. The empty piece after the last LF is
  // dropped, so the text ends without a line break.
  EXPECT_EQ(doc.intro, "1.Title\n1.\n1) Title");

  // A year line is a heading; numbers are taken as written, repeated and out of order.
  doc = split_sections("Intro\n\n   indented intro\n3. C\nx\n2024. was a year\n3. C again\n007. Bond\n");
  // Empty lines vanish from the introduction, but the indentation of a line that has text is kept.
  EXPECT_EQ(doc.intro, "Intro\n   indented intro");
  ASSERT_EQ(doc.sections.size(), 4);
  QStringList numbers;
  for (const auto& s : doc.sections) numbers << s.number;
  // Comparing strings matters here: 007 keeps its zeros, and the second 3 makes a section of its
  // own instead of being merged with the first.
  EXPECT_EQ(numbers, (QStringList{"3", "2024", "3", "007"}));
  EXPECT_EQ(doc.sections[0].content, QStringList{"x"});
  EXPECT_EQ(doc.sections[1].title, "was a year");
  // The next heading follows at once, so there is no content entry at all. The last section
  // differs: the final LF leaves it one empty entry.
  EXPECT_TRUE(doc.sections[1].content.isEmpty());
  EXPECT_EQ(doc.sections[3].content, (QStringList{""}));  // the empty line after the final LF

  // Content lines stay unchanged, blanks and spaces included.
  doc = split_sections("1. A\n\n  spaced  \n\t\n");
  EXPECT_EQ(doc.sections[0].content, (QStringList{"", "  spaced  ", "\t", ""}));
}

TEST(ShippedDocuments, AreTheBuiltInCopiesWithTheirLayout) {
  struct Case {
    std::string file;
    std::string_view builtin;
    // Counts LF characters, which equals the number of lines because the text must end with one.
    int lines;
    QString title;
  };
  const std::vector<Case> cases = {
      {kEulaName, document_files::builtin_eula_document(), 84,
       q("Vorlix \xE2\x80\x93 End-User License Agreement (EULA)")},
      {"Privacy Policy.txt", document_files::builtin_privacy_document(), 95, q("Vorlix \xE2\x80\x93 Privacy Policy")},
  };
  static const QRegularExpression version_line(
      QStringLiteral("^Version 1\\.2\\.0 \u2013 Effective Date: \\d{1,2} "
                     "(January|February|March|April|May|June|July|August|September|October|November|December) "
                     "\\d{4}$"));
  for (const Case& c : cases) {
    std::string shipped = slurp(fs::path(VORLIX_SOURCE_DIR) / "resources" / c.file);
    // Byte for byte, so an edit to a shipped document has to be made in the built-in copy too. If
    // it adds or removes lines or sections, the counts in this table and in
    // NoFileGivesTheBuiltInCopies change with it.
    EXPECT_EQ(shipped, std::string(c.builtin)) << c.file;
    EXPECT_EQ(std::count(shipped.begin(), shipped.end(), '\n'), c.lines) << c.file;
    EXPECT_EQ(shipped.back(), '\n');
    EXPECT_EQ(shipped.find('\r'), std::string::npos);
    QString text = q(shipped);
    // Plain ASCII and the en dash are the only characters allowed, so a curly quote or a no-break
    // space pasted in from a word processor fails here, with its code in the message.
    for (QChar ch : text) EXPECT_TRUE(ch.unicode() < 0x80 || ch.unicode() == 0x2013) << c.file << " " << int(ch.unicode());
    QStringList lines = text.split('\n');
    EXPECT_EQ(lines[0], c.title);
    EXPECT_TRUE(version_line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");
    // Every section: heading, blank, one-line paragraphs split by single blanks, a blank before
    // the next heading and nothing after the last one.
    document_files::SplitDocument doc = document_files::split_sections(text);
    for (const auto& s : doc.sections) {
      // Two entries are needed so that the blank after the heading and the blank at the end are
      // separate ones. It also keeps front() and back() off an empty list.
      ASSERT_GE(s.content.size(), 2);
      EXPECT_EQ(s.content.front(), "");
      EXPECT_EQ(s.content.back(), "");
      for (int i = 1; i + 1 < s.content.size(); ++i) {
        // Text sits at odd indexes and blanks at even ones. For a content of blank, P1, blank, P2,
        // blank the loop visits 1 to 3: P1 is filled, 2 is empty, P2 is filled. Two blanks in a
        // row or a paragraph broken over two lines would shift the pattern and fail.
        EXPECT_EQ(s.content[i].isEmpty(), i % 2 == 0) << s.number.toStdString() << ": " << i;
        EXPECT_EQ(s.content[i], s.content[i].trimmed());
      }
    }
  }
  QStringList policy = q(slurp(fs::path(VORLIX_SOURCE_DIR) / "resources" / "Privacy Policy.txt")).split('\n');
  // With the title and the version line, these two make up the four introduction lines expected of
  // the built-in policy. The blanks at indexes 2 and 5 are dropped by the split.
  EXPECT_EQ(policy[3], "Developer: Vorlix Software");
  EXPECT_EQ(policy[4], QStringLiteral("Contact: support@vorlix.example"));
  EXPECT_EQ(policy[5], "");
}

TEST_F(DocumentTexts, LegacyFlags) {
  struct Twin {
    // Both documents follow the same contract and differ only in the file name and the error
    // prefix, so one loop covers the two pairs of functions.
    std::function<bool(const fs::path&)> check, mark;
    std::string file, error;
  };
  const std::vector<Twin> twins = {
      {eula_dialog::check_eula_accepted, eula_dialog::mark_eula_accepted, ".eula_accepted",
       "Error saving EULA acceptance: "},
      {privacy_policy_dialog::check_privacy_accepted, privacy_policy_dialog::mark_privacy_accepted,
       ".privacy_accepted", "Error saving Privacy Policy acceptance: "},
  };
  for (const Twin& t : twins) {
    EXPECT_FALSE(t.check(data));
    put(data / t.file, "");
    EXPECT_TRUE(t.check(data));  // any content counts, even none
    put(data / t.file, "1.2.0");
    EXPECT_TRUE(t.check(data));
    EXPECT_TRUE(t.mark(data));
    // Marking replaces what was there: the earlier 1.2.0 is gone, not appended to.
    EXPECT_EQ(slurp(data / t.file), "accepted");

    ::testing::internal::CaptureStdout();
    // The folder does not exist, so the write fails. That must be reported by the return value and
    // on standard output, and the folder must not be created on the way.
    EXPECT_FALSE(t.mark(data / "missing"));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(t.error, 0), 0u) << out;
    EXPECT_FALSE(fs::exists(data / "missing"));
  }
}

}  // namespace
}  // namespace vorlix
