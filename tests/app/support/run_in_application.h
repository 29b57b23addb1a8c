// The end of every Qt test program's main(): all tests run inside one application object,
// then the private temporary folder that the program's folders were pointed at goes.
#pragma once

#include <filesystem>

#include <QApplication>
#include <gtest/gtest.h>

#include "app/support/private_folders.h"

namespace vorlix::testing {

inline int run_in_application(int argc, char** argv, const std::filesystem::path& root) {
  int rc = 0;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  remove_private_folders(root);
  return rc;
}

}  // namespace vorlix::testing
