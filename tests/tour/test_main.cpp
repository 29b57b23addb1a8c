// Tour tests run with an application object and with the data and configuration folders in a
// private temporary folder. The unit tests use the offscreen platform; the integration tests
// (the program whose name ends in "_itest") show real windows on the test environment's
// display and are driven by real keys and clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <QApplication>

#include "app/support/private_folders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display: the build lists them where none may be running.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const auto root = vorlix::testing::use_private_folders("vorlix_tour_test");
  if (!root) return 1;
  const bool on_display = argc > 0 && std::string_view(argv[0]).ends_with("_itest");
  ::setenv("QT_QPA_PLATFORM", on_display ? "xcb" : "offscreen", 1);
  int rc = 0;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(*root, ec);
  return rc;
}
