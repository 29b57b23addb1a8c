// Settings files no reader can take, found at the start: larger or nested deeper than a
// settings file may be, they are kept aside with a line each; any other file, damaged or
// not, is left to its readers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/files.h"
#include "main_window/console/unusable_settings.h"

namespace fs = std::filesystem;
using vorlix::testing::slurp;

TEST(UnusableSettings, TooDeepTooLargeOrTooManyMembersAreKeptAsideAndTheRestLeftAlone) {
  const fs::path app = fs::temp_directory_path() / ("vorlix_unusable_" + std::to_string(::getpid()));
  fs::remove_all(app);
  fs::create_directories(app / "profiles");
  auto put = [&](const std::string& rel, const std::string& bytes) { vorlix::testing::put(app / rel, bytes); };
  const std::string deep = "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
  const std::string large = "{\"x\": \"" + std::string(5 << 20, ' ') + "\"}";
  put("config.json", deep);
  put("config.json.bad", "an earlier damaged copy");
  put("hotkeys.json", large);
  put("profiles/profile_2.json", deep);
  auto members = [](int n) {
    std::string out = "{\"k0\": 0";
    for (int i = 1; i < n; ++i) out += ", \"k" + std::to_string(i) + "\": 0";
    return out + "}";
  };
  put("profiles/profile_4.json", "{\"hotkeys\": " + members(5001) + "}");
  put("profiles/profile_5.json", "{\"hotkeys\": " + members(5000) + "}");
  // Left to their readers: within the bounds (broken or not), not a settings file, the
  // import's own journal.
  put("profiles/profile_3.json", "{\"cut\": ");
  put("keyboard_layout.json", "{\"layout\": \"full\"}");
  put("profiles/profile_1_data.json.wav", deep);
  put(".import_journal.json", deep);

  std::vector<std::string> lines = vorlix::unusable_settings::keep_aside(app);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[DATA] config.json could not be read (the document nests more than 64 levels deep); kept it "
                       "as config.json.bad.1 and using the defaults",
                       "[DATA] hotkeys.json could not be read (it is larger than 4 MB); kept it as hotkeys.json.bad "
                       "and using the defaults",
                       "[DATA] profile_2.json could not be read (the document nests more than 64 levels deep); kept "
                       "it as profile_2.json.bad and using the defaults",
                       "[DATA] profile_4.json could not be read (an object of the document has more than 5000 "
                       "members); kept it as profile_4.json.bad and using the defaults",
                   }));
  EXPECT_TRUE(slurp(app / "config.json.bad.1") == deep);
  EXPECT_EQ(slurp(app / "config.json.bad"), "an earlier damaged copy");
  EXPECT_TRUE(slurp(app / "hotkeys.json.bad") == large);
  EXPECT_TRUE(slurp(app / "profiles" / "profile_2.json.bad") == deep);
  for (const char* gone : {"config.json", "hotkeys.json", "profiles/profile_2.json"}) EXPECT_FALSE(fs::exists(app / gone));
  for (const char* kept : {"profiles/profile_3.json", "profiles/profile_5.json", "keyboard_layout.json",
                           "profiles/profile_1_data.json.wav",
                           ".import_journal.json"})
    EXPECT_TRUE(fs::exists(app / kept)) << kept;
  // Once aside, nothing more to say.
  EXPECT_TRUE(vorlix::unusable_settings::keep_aside(app).empty());
  fs::remove_all(app);
}

// Only the program's own files, by their names and inside the data folder itself: a profiles
// folder that is a link out of it leads to the user's files, and a file of the program's
// that is not a regular file (a named pipe) is moved without being opened.
TEST(UnusableSettings, OnlyTheProgramsOwnFilesAndNeverThroughALink) {
  const fs::path root = fs::temp_directory_path() / ("vorlix_unusable_link_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path app = root / "Vorlix", elsewhere = root / "notes";
  fs::create_directories(app);
  fs::create_directories(elsewhere);
  const std::string deep = "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
  for (const char* name : {"profile_1.json", "deep.json", "notes_big.json"}) vorlix::testing::put(elsewhere / name, deep);
  fs::create_directory_symlink(elsewhere, app / "profiles");
  vorlix::testing::put(app / "deep.json", deep);
  vorlix::testing::put(app / "rap_settings.json", deep);
  fs::create_symlink(elsewhere / "deep.json", app / "keyboard_layout.json");
  ASSERT_EQ(::mkfifo((app / "hotkeys.json").c_str(), 0600), 0);

  std::vector<std::string> lines = vorlix::unusable_settings::keep_aside(app);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[DATA] hotkeys.json could not be read (it is not a regular file); kept it as hotkeys.json.bad "
                       "and using the defaults",
                       "[DATA] rap_settings.json could not be read (the document nests more than 64 levels deep); "
                       "kept it as rap_settings.json.bad and using the defaults",
                   }));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(app / "hotkeys.json.bad")));
  for (const char* name : {"profile_1.json", "deep.json", "notes_big.json"}) EXPECT_TRUE(slurp(elsewhere / name) == deep);
  EXPECT_TRUE(fs::is_symlink(app / "keyboard_layout.json"));
  EXPECT_TRUE(slurp(app / "deep.json") == deep);
  fs::remove_all(root);
}
