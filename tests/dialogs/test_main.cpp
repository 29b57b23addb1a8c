// Dialog tests run with an application object: the unit tests on the offscreen platform, the
// integration tests (their own program) on the test environment's display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display: the build lists them where none may be running.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const bool on_display = argc > 0 && std::string_view(argv[0]).ends_with("_itest");
  ::setenv("QT_QPA_PLATFORM", on_display ? "xcb" : "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
