// Editor tests run with an application object on the offscreen platform (the players' timers
// and the widgets need one), with the data, runtime and configuration folders pointed at a
// private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>


#include "app/support/private_folders.h"
#include "app/support/run_in_application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display and no folders.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const auto root = vorlix::testing::use_private_folders("vorlix_editor_test");
  if (!root) return 1;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return vorlix::testing::run_in_application(argc, argv, *root);
}
