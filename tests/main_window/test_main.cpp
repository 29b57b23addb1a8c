// Main-window widget tests run with an application object on the offscreen platform; the
// integration tests run theirs on the test environment's X display. Both point the data,
// runtime and configuration folders at a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <QApplication>

#include "app/support/private_folders.h"

int main(int argc, char** argv) {
  const auto root = vorlix::testing::use_private_folders("vorlix_main_window_test");
  if (!root) return 1;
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
  std::filesystem::remove_all(*root, ec);
  return rc;
}
