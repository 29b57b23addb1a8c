// Shell tests run with an application object (offscreen) for queued signals, and with the
// data, runtime and configuration folders pointed at a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>

#include "app/support/private_folders.h"

int main(int argc, char** argv) {
  const auto root = vorlix::testing::use_private_folders("vorlix_app_test");
  if (!root) return 1;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  vorlix::testing::remove_private_folders(*root);
  return rc;
}
