// Shell tests run with an application object (offscreen) for queued signals, and with the
// data, runtime and configuration folders pointed at a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/vorlix_app_test_XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  if (!root) return 1;
  std::string base = root;
  for (const char* sub : {"appdata", "runtime", "config", "cache"}) std::filesystem::create_directories(base + "/" + sub);
  std::filesystem::permissions(base + "/runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ::setenv("APPDATA", (base + "/appdata").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
