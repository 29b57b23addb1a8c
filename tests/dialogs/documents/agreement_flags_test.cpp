// Document versions and the version-stamped acceptance flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "dialogs/support/program_folders.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
namespace accept = eula_privacy_accept_dialog;
using testing::put;
using testing::slurp;

const std::string kEula(accept::EULA_FILE);
const std::string kPrivacy(accept::PRIVACY_FILE);

// Returns what `run` prints to standard output. Googletest allows one capture at a time, so `run`
// must not start another. A failed expectation inside `run` prints its message into the captured
// text as well.
std::string capture(const std::function<void()>& run) {
  ::testing::internal::CaptureStdout();
  run();
  return ::testing::internal::GetCapturedStdout();
}

TEST(DocumentVersion, FirstSixLinesUnanchoredCaseSensitive) {
  struct Case {
    std::optional<QString> text;
    std::optional<QString> version;
  };
  const QString ls = QChar(0x2028), ps = QChar(0x2029);
  // In the two long cases each separator must split for "Version 9" to land on line seven and be
  // ignored; a single missed one would leave it on line six, where it is found. "\r\n" counts as
  // one break. "Version 1..2" gives "1" because the number stops where no digit follows the dot.
  // The broken-up literals keep a hex escape from swallowing the letter after it.
  const std::vector<Case> cases = {
      {QString::fromUtf8("Vorlix \xE2\x80\x93 Doc\nVersion 1.2.0 \xE2\x80\x93 Effective Date: 1 May 2026\n"), "1.2.0"},
      {"Title\nversion 1.2.0\n", std::nullopt},                              // lower case
      {"1\n2\n3\n4\n5\n6\nVersion 1.2.0\n", std::nullopt},                    // seventh line
      {"\n\n\n\n\nVersion 7\n", "7"},                                          // blank lines count
      {"Version 2.0-beta", "2.0"},
      {"Version  3", "3"},
      {"Our Version 4.5 text", "4.5"},
      {"Version 1..2", "1"},
      {"Versions 1.0", std::nullopt},
      {"a\rb\r\nc\x0b" "d\x0c" "e\x1c" "f\x1dVersion 9", std::nullopt},      // every boundary splits
      {"a" + ls + "b" + ps + "c" + QChar(0x85) + "d\x1e" "e\nf\nVersion 9", std::nullopt},
      {"a" + ls + "Version 8", "8"},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accept::_doc_version(c.text), c.version) << c.text.value_or("<null>").toStdString();
  }
}

using AgreementFlags = testing::ProgramFoldersTest;

TEST_F(AgreementFlags, SearchFoldersAndResourcePath) {
  using Dirs = std::vector<fs::path>;
  // The order matters: documents are looked for beside the executable first, then in the resource
  // folder.
  EXPECT_EQ(accept::_search_dirs(), (Dirs{exe, res}));
  // Nothing was put there, so the path is formed without asking whether the file exists. It
  // prefers the resource folder, and falls back to the executable's when there is no other.
  EXPECT_EQ(accept::resource_path("images/x.png"), res / "images/x.png");
  use_folders(true, false);
  EXPECT_EQ(accept::resource_path("x"), exe / "x");
  // Without folders of its own the program has no documents: the working folder never stands in.
  use_folders(false, false);
  EXPECT_EQ(accept::_search_dirs(), Dirs{});
  EXPECT_EQ(accept::resource_path("x"), fs::path());
}

TEST_F(AgreementFlags, NeverTheWorkingFoldersCopy) {
  // A copy in the working folder is the only one at this point, so an empty result proves that it
  // is not read.
  put(cwd / kEula, "Version 3.0\n");
  EXPECT_EQ(accept::_read_text_file(kEula), std::nullopt);
  put(res / kEula, "Version 2.0\n");
  EXPECT_EQ(accept::_read_text_file(kEula), "Version 2.0\n");
  // A directory under the document's name exists but cannot be read as a file, so the search must
  // go on to the next folder. The inner expectation checks the text, the outer one the silence.
  fs::create_directory(exe / kEula);  // unreadable: passed over without a word
  EXPECT_EQ(capture([&] { EXPECT_EQ(accept::_read_text_file(kEula), "Version 2.0\n"); }), "");
  EXPECT_EQ(accept::_read_text_file("absent.txt"), std::nullopt);
}

TEST_F(AgreementFlags, FirstStartReportsOnlyTheAgreementFlag) {
  // Both flags are missing, yet one line is printed: the check stops at the first flag that fails.
  std::string out = capture([&] { EXPECT_FALSE(accept::check_agreements_accepted(data)); });
  EXPECT_EQ(out, "[EULA] .eula_accepted: not found in " + data.string() + "\n");
}

TEST_F(AgreementFlags, TheBuiltInDocumentsAreVersioned) {
  // No document files anywhere: both texts come from the built-in copies.
  EXPECT_EQ(accept::current_versions(), std::pair(std::optional<QString>("1.2.0"), std::optional<QString>("1.2.0")));
}

TEST_F(AgreementFlags, StoredVersionsAgainstCurrentOnes) {
  struct Case {
    std::string eula_flag, privacy_flag;
    bool accepted;
    std::string out;
  };
  // Surrounding white space and a leading byte order mark are dropped, then the text must equal
  // the current version exactly; a newer "1.3.0" fails like an older one. The padded flag is 65 +
  // 5 = 70 bytes and would trim to "1.2.0", so its length has to be judged before trimming.
  const std::vector<Case> cases = {
      {"1.2.0", "1.2.0", true, ""},
      {"1.2.0\n", "\xEF\xBB\xBF" "1.2.0", true, ""},
      {"  1.2.0\r\n", "1.2.0", true, ""},
      {"accepted", "1.2.0", false, "[EULA] .eula_accepted: saved version 'accepted' does not match current '1.2.0'\n"},
      {"1.2", "1.2.0", false, "[EULA] .eula_accepted: saved version '1.2' does not match current '1.2.0'\n"},
      {"1.3.0", "1.2.0", false, "[EULA] .eula_accepted: saved version '1.3.0' does not match current '1.2.0'\n"},
      {"1.2.0", "1.1.0", false, "[EULA] .privacy_accepted: saved version '1.1.0' does not match current '1.2.0'\n"},
      // Not a flag of ours: too long, or not UTF-8. Not accepted, nothing to quote.
      {std::string(65, ' ') + "1.2.0", "1.2.0", false, ""},
      {"1.2.0\xFF", "1.2.0", false, ""},
  };
  for (const Case& c : cases) {
    // Both flags are rewritten in each round, so no case inherits a file from the one before.
    put(data / ".eula_accepted", c.eula_flag);
    put(data / ".privacy_accepted", c.privacy_flag);
    bool accepted = false;
    std::string out = capture([&] { accepted = accept::check_agreements_accepted(data); });
    EXPECT_EQ(accepted, c.accepted) << c.eula_flag << " / " << c.privacy_flag;
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(AgreementFlags, AcceptingWritesTheCurrentVersionsIntoBoth) {
  put(data / ".eula_accepted", "accepted");
  put(data / ".privacy_accepted", "1.2.0");
  EXPECT_FALSE(capture([&] { accept::check_agreements_accepted(data); }).empty());
  EXPECT_TRUE(accept::mark_agreements_accepted(data));
  // The file holds the bare version, with no line end after it.
  EXPECT_EQ(slurp(data / ".eula_accepted"), "1.2.0");
  EXPECT_EQ(slurp(data / ".privacy_accepted"), "1.2.0");
  EXPECT_EQ(capture([&] { EXPECT_TRUE(accept::check_agreements_accepted(data)); }), "");
}

TEST_F(AgreementFlags, DocumentsWithoutVersionPassAnyFlag) {
  // Both documents lie in the executable's folder; neither has a version the check sees.
  put(exe / kEula, "Title\nversion 1.2.0 in lower case\n");
  put(exe / kPrivacy, "1\n2\n3\n4\n5\n6\nVersion 1.2.0 on the seventh line\n");
  EXPECT_EQ(accept::current_versions(), std::pair(std::optional<QString>(), std::optional<QString>()));
  put(data / ".eula_accepted", "");
  put(data / ".privacy_accepted", "9.9.9");
  // Without a current version there is nothing to compare, so an empty flag and an unknown "9.9.9"
  // both pass.
  EXPECT_TRUE(accept::check_agreements_accepted(data));
  EXPECT_TRUE(accept::mark_agreements_accepted(data));
  // With no version to store, the word "accepted" is written. Once a document does carry a version
  // that word no longer matches, so the user is asked again.
  EXPECT_EQ(slurp(data / ".eula_accepted"), "accepted");
  EXPECT_EQ(slurp(data / ".privacy_accepted"), "accepted");
}

TEST_F(AgreementFlags, AnEmptyFirstCopyFallsBackToTheViewerLoader) {
  // The viewer's loader finds the same empty file first, so the policy has no version; a
  // full copy in the resource folder is not reached.
  put(exe / kPrivacy, "");
  put(res / kPrivacy, "Version 5.0\n");
  EXPECT_EQ(accept::_get_privacy_text(), QString());
  EXPECT_EQ(accept::current_versions().second, std::nullopt);
  EXPECT_EQ(accept::current_versions().first, "1.2.0");
  // With the empty copy gone from the first folder the resource folder's copy counts.
  fs::remove(exe / kPrivacy);
  // The same call now gives another answer, so the documents are read afresh each time and not
  // remembered.
  EXPECT_EQ(accept::current_versions().second, "5.0");
}

TEST_F(AgreementFlags, ASecondFlagThatCannotBeWrittenLeavesTheFirstNew) {
  put(data / ".eula_accepted", "1.0.0");
  put(data / ".privacy_accepted", "1.0.0");
  // Read-only permissions let the old flag be read but not replaced, which makes the second of the
  // two writes fail.
  fs::permissions(data / ".privacy_accepted", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  bool ok = true;
  std::string out = capture([&] { ok = accept::mark_agreements_accepted(data); });
  EXPECT_FALSE(ok);
  // rfind with position 0 tests for a prefix; the rest is the system's own error text and differs
  // between platforms.
  EXPECT_EQ(out.rfind("[EULA] Error saving acceptance flags: ", 0), 0u) << out;
  EXPECT_EQ(slurp(data / ".eula_accepted"), "1.2.0");
  EXPECT_EQ(slurp(data / ".privacy_accepted"), "1.0.0");
  // One new flag is not enough: the old privacy version still fails the check, so a half-finished
  // save leads to a new question and not to a silent pass. The capture only keeps the message out
  // of the test log.
  capture([&] { EXPECT_FALSE(accept::check_agreements_accepted(data)); });
}

TEST_F(AgreementFlags, AMissingDataFolderIsNotCreated) {
  std::string out = capture([&] { EXPECT_FALSE(accept::mark_agreements_accepted(data / "absent")); });
  EXPECT_EQ(out.rfind("[EULA] Error saving acceptance flags: ", 0), 0u) << out;
  EXPECT_FALSE(fs::exists(data / "absent"));
}

}  // namespace
}  // namespace vorlix
