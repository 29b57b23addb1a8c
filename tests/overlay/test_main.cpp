// Overlay tests run their widgets on the offscreen platform, with the data and configuration
// folders in a private temporary folder (the settings store writes there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>

#include "app/support/private_folders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const auto root = vorlix::testing::use_private_folders("vorlix_overlay_test");
  if (!root) return 1;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int rc = 0;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(*root, ec);
  return rc;
}
