#include "common/json_file.h"
#include "common/truthy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vorlix::common;
namespace fs = std::filesystem;

namespace {
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vorlix_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(JsonFile, SettingsStyleKeepsOrderAndEscapesNonAscii) {
  json j;
  j["zeta"] = 1;
  j["alpha"] = 1.0;
  j["name"] = "Kopfh\xc3\xb6rer";
  j["list"] = json::array({1, 2});
  j["empty"] = json::object();
  EXPECT_EQ(dump_settings_style(j),
            "{\n  \"zeta\": 1,\n  \"alpha\": 1.0,\n  \"name\": \"Kopfh\\u00f6rer\",\n"
            "  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(JsonFile, WriteIsAtomicAndReadBack) {
  TempDir d;
  fs::path p = d.path / "config.json";
  json j = {{"a", 1}};
  ASSERT_TRUE(write_json_file(p, j));
  auto r = read_json_file(p);
  ASSERT_TRUE(r.value);
  EXPECT_EQ((*r.value)["a"], 1);
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(d.path)) (void)e, ++files;
  EXPECT_EQ(files, 1);
  // Writing into a folder that does not exist fails with a message and touches nothing.
  std::string err;
  EXPECT_FALSE(write_file_atomic(d.path / "nope" / "x.json", "{}", &err));
  EXPECT_FALSE(err.empty());
}

TEST(JsonFile, ReadErrorsAreDistinct) {
  TempDir d;
  auto missing = read_json_file(d.path / "none.json");
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.value);

  std::ofstream(d.path / "bad.json") << "{not json";
  auto bad = read_json_file(d.path / "bad.json");
  EXPECT_FALSE(bad.missing);
  EXPECT_FALSE(bad.value);
  EXPECT_FALSE(bad.error.empty());

  std::ofstream(d.path / "bom.json") << "\xEF\xBB\xBF{\"a\": 2}";
  EXPECT_FALSE(read_json_file(d.path / "bom.json").value);
  auto bom = read_json_file(d.path / "bom.json", /*allow_bom=*/true);
  ASSERT_TRUE(bom.value);
  EXPECT_EQ((*bom.value)["a"], 2);
}

TEST(Truthy, LikeADynamicLanguage) {
  EXPECT_FALSE(truthy(json()));
  EXPECT_FALSE(truthy(json(0)));
  EXPECT_FALSE(truthy(json(0.0)));
  EXPECT_FALSE(truthy(json("")));
  EXPECT_FALSE(truthy(json::array()));
  EXPECT_FALSE(truthy(json::object()));
  EXPECT_FALSE(truthy(json(false)));
  EXPECT_TRUE(truthy(json("0")));
  EXPECT_TRUE(truthy(json(-1)));
  EXPECT_TRUE(truthy(json(0.1)));
  EXPECT_TRUE(truthy(json::array({0})));
}
