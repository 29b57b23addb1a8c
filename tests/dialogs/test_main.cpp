// Dialog tests run with an application object and with the data and configuration folders
// (the registry among them) in a private temporary folder. The unit tests use the offscreen
// platform and the simulated keyboard; the integration tests (the program whose name ends
// in "_itest") show real windows on the test environment's display and read its keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

#include "platform/keyboard_hook_sim.h"

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/vorlix_dialogs_main_XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  if (!root) return 1;
  const std::string base = root;
  for (const char* sub : {"appdata", "config"}) std::filesystem::create_directories(base + "/" + sub);
  ::setenv("APPDATA", (base + "/appdata").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  ::unsetenv("VORLIX_REGISTRY_FILE");
  const bool on_display = std::string(argv[0]).ends_with("_itest");
  if (on_display) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vorlix::platform::keyboard_hook::simulated::install();
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
