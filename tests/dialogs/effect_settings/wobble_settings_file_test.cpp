// The wobble settings file: its exact bytes, what loading keeps and refuses, and the
// engine's wobble reading what the dialog saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "engine/vorlix_engine_embeddable.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace ws = wobble_settings_qt;
namespace fs = std::filesystem;

// Works on the settings file as raw bytes: put() plants one, bytes_of() reads it back, and the
// load and save functions run between them. Those functions take no path and find the folder
// through APPDATA, so cfg() has to name a file in that same folder. Loading lays the stored
// members over the defaults, which puts the two known keys ahead of others whatever their order on
// disk, and saving writes that order out.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class WobbleFile : public DataFolderTest {
 protected:
  fs::path cfg() const { return appdir / "wobble_settings.json"; }
};

TEST_F(WobbleFile, SavedBytes) {
  struct Case {
    const char* name;
    ws::Settings settings;
    std::string bytes;
  };
  const Case cases[] = {
      {"defaults", ws::DEFAULT_SETTINGS(), "{\r\n  \"wobble_rate_hz\": 5.0,\r\n  \"wobble_depth\": 4.5\r\n}"},
      {"shortest float and whole floats", {{"wobble_rate_hz", 7.3}, {"wobble_depth", 12.0}},
       "{\r\n  \"wobble_rate_hz\": 7.3,\r\n  \"wobble_depth\": 12.0\r\n}"},
      {"integer kept, text escaped",
       {{"wobble_rate_hz", 5.0}, {"wobble_depth", 8}, {"note", "\xc3\xa9t\xc3\xa9"}},
       "{\r\n  \"wobble_rate_hz\": 5.0,\r\n  \"wobble_depth\": 8,\r\n  \"note\": \"\\u00e9t\\u00e9\"\r\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ws::save_wobble_settings(c.settings));
    EXPECT_EQ(bytes_of(cfg()), c.bytes);
  }
}

TEST_F(WobbleFile, LoadOverlaysTheStoredMembersInOrder) {
  // The dumps are compared because they also show member order and whether a number is 9 or 9.0.
  EXPECT_EQ(ws::load_wobble_settings().dump(), ws::DEFAULT_SETTINGS().dump());
  EXPECT_FALSE(fs::exists(appdir)) << "loading creates nothing";

  put(cfg(), R"({"extra": [1, "x"], "wobble_depth": 8, "wobble_rate_hz": 9})");
  ws::Settings s = ws::load_wobble_settings();
  EXPECT_EQ(s.dump(), R"({"wobble_rate_hz":9,"wobble_depth":8,"extra":[1,"x"]})");
  EXPECT_TRUE(s["wobble_depth"].is_number_integer());
  // A load and a save keep the extra member after the two known ones.
  ASSERT_TRUE(ws::save_wobble_settings(s));
  EXPECT_EQ(bytes_of(cfg()),
            "{\r\n  \"wobble_rate_hz\": 9,\r\n  \"wobble_depth\": 8,\r\n  \"extra\": [\r\n    1,\r\n    \"x\"\r\n  ]\r\n}");
}

TEST_F(WobbleFile, InvalidFilesGiveTheDefaultsAndStay) {
  // Where a text holds a rate it is 9.0 and not the default 5.0, so a value taken from a damaged
  // file would show. 42 and null are valid JSON but no object, and are refused as well.
  const std::string bad[] = {
      "\xef\xbb\xbf{\"wobble_rate_hz\": 9.0}",  // byte-order mark
      "{\"wobble_rate_hz\": 9.0, \"x\": \"\xff\"}",  // not UTF-8
      "42", "\"text\"", "null", "[1, 2]", "{\"wobble_rate_hz\": 9.0",  // torn
  };
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    put(cfg(), b);
    EXPECT_EQ(ws::load_wobble_settings().dump(), ws::DEFAULT_SETTINGS().dump());
    EXPECT_EQ(bytes_of(cfg()), b);
  }
}

TEST_F(WobbleFile, SaveCreatesTheFolderAndRefusesAReadOnlyFile) {
  ::setenv("APPDATA", (root / "a" / "b").c_str(), 1);
  // The test makes neither a nor b, so saving has to create the whole chain down to Vorlix.
  ASSERT_TRUE(ws::save_wobble_settings(ws::DEFAULT_SETTINGS()));
  EXPECT_TRUE(fs::exists(root / "a" / "b" / "Vorlix" / "wobble_settings.json"));

  ::setenv("APPDATA", root.c_str(), 1);
  put(cfg(), "{\"wobble_rate_hz\": 9.0}");
  fs::permissions(cfg(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(ws::save_wobble_settings(ws::DEFAULT_SETTINGS()));
  EXPECT_EQ(bytes_of(cfg()), "{\"wobble_rate_hz\": 9.0}");

  // Text that is no UTF-8 cannot be written: nothing is.
  fs::permissions(cfg(), fs::perms::owner_all);
  // The file is writable again by now, so this refusal comes from the text alone, and the earlier
  // content must survive it.
  EXPECT_FALSE(ws::save_wobble_settings({{"wobble_rate_hz", 5.0}, {"bad", "\xff"}}));
  EXPECT_EQ(bytes_of(cfg()), "{\"wobble_rate_hz\": 9.0}");
  EXPECT_EQ(fs::directory_iterator(appdir)->path().filename(), "wobble_settings.json") << "no temporary file left";
}

TEST_F(WobbleFile, TheEngineReadsWhatWasSaved) {
  ASSERT_TRUE(ws::save_wobble_settings({{"wobble_rate_hz", 7.3}, {"wobble_depth", 0.5}}));
  const auto w = vorlix_engine_embeddable::read_wobble_settings();
  // Neither value is a default of the settings file, 5.0 or 4.5, so falling back to those would
  // fail here.
  EXPECT_DOUBLE_EQ(w.rate_hz, 7.3);
  EXPECT_DOUBLE_EQ(w.depth, 0.5);
}

}  // namespace
}  // namespace vorlix::test
