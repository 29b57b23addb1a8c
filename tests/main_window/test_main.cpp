// Main-window widget tests run with an application object on the offscreen platform; the
// integration tests run theirs on the test environment's X display. Both point the data,
// runtime and configuration folders at a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QApplication>

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/vorlix_main_window_test_XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  if (!root) return 1;
  const std::string base = root;
  for (const char* sub : {"appdata", "runtime", "config", "cache"}) std::filesystem::create_directories(base + "/" + sub);
  std::filesystem::permissions(base + "/runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ::setenv("APPDATA", (base + "/appdata").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  // Without a display the integration tests still list themselves, and fail on their own
  // check of the platform rather than take the whole run down.
  const char* display = std::getenv("DISPLAY");
  const bool on_display = std::string_view(VORLIX_TEST_KIND) == "itest" && display && *display;
  ::setenv("QT_QPA_PLATFORM", on_display ? "xcb" : "offscreen", 1);

  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
