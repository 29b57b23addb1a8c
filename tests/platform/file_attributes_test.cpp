/*
 * Checks on real files that the helper adds the owner's write permission and leaves the other mode
 * bits alone, and that a missing file gives `false` and a message.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

using vorlix::platform::set_file_attributes_normal;
namespace fs = std::filesystem;

namespace {
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file type, so a regular file's 0100644 becomes 0644.
  return st.st_mode & 07777;
}
}  // namespace

TEST(FileAttributes, MakesTheFileWritableForItsOwnerOnly) {
  vorlix::test::TempDir dir;
  struct Case {
    mode_t before, after;
  };
  // Expected is the old mode with 0200 added: 0444 becomes 0644, while 0664 already has the bit
  // and stays.
  for (Case c : {Case{0444, 0644}, Case{0400, 0600}, Case{0000, 0200}, Case{0664, 0664}, Case{0555, 0755}}) {
    fs::path f = dir.path / "slot1.wav";
    std::ofstream(f) << "x";
    ASSERT_EQ(::chmod(f.c_str(), c.before), 0);
    std::string err;
    EXPECT_TRUE(set_file_attributes_normal(f, &err)) << err;
    EXPECT_EQ(mode_of(f), c.after) << std::oct << c.before;
    fs::remove(f);
  }
}

TEST(FileAttributes, MissingFileIsAFailureNotAnException) {
  vorlix::test::TempDir dir;
  std::string err;
  EXPECT_FALSE(set_file_attributes_normal(dir.path / "none.json", &err));
  EXPECT_NE(err.find("none.json"), std::string::npos);
  // The error text is optional; without it the result is the same.
  EXPECT_FALSE(set_file_attributes_normal(dir.path / "none.json"));
}
