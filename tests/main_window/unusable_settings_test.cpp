// Settings files no reader can take, found at the start: larger or nested deeper than a
// settings file may be, they are kept aside with a line each; any other file, damaged or
// not, is left to its readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/files.h"
#include "main_window/console/unusable_settings.h"

namespace fs = std::filesystem;
using vorlix::testing::slurp;

TEST(UnusableSettings, TooDeepOrTooLargeFilesAreKeptAsideAndTheRestLeftAlone) {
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
                   }));
  EXPECT_TRUE(slurp(app / "config.json.bad.1") == deep);
  EXPECT_EQ(slurp(app / "config.json.bad"), "an earlier damaged copy");
  EXPECT_TRUE(slurp(app / "hotkeys.json.bad") == large);
  EXPECT_TRUE(slurp(app / "profiles" / "profile_2.json.bad") == deep);
  for (const char* gone : {"config.json", "hotkeys.json", "profiles/profile_2.json"}) EXPECT_FALSE(fs::exists(app / gone));
  for (const char* kept : {"profiles/profile_3.json", "keyboard_layout.json", "profiles/profile_1_data.json.wav",
                           ".import_journal.json"})
    EXPECT_TRUE(fs::exists(app / kept)) << kept;
  // Once aside, nothing more to say.
  EXPECT_TRUE(vorlix::unusable_settings::keep_aside(app).empty());
  fs::remove_all(app);
}
