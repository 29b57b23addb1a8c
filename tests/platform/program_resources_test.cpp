#include "platform/program_resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vorlix::platform::program_resources_folder;

// An installed copy finds share/vorlix/resources beside its bin folder, a self-contained
// folder its own resources/, a program of a build folder the source tree that the marker at
// the top of the build names; the first candidate stands when none exists.
TEST(ProgramResources, InstalledThenBesideThenTheBuildMarker) {
  vorlix::test::TempDir tmp;
  const fs::path& root = tmp.path;
  for (const char* dir : {"prefix/bin", "prefix/share/vorlix/resources", "loose/resources", "src/resources",
                          "build/tests/app", "build/bin", "elsewhere/bin"})
    fs::create_directories(root / dir);
  std::ofstream(root / "build" / vorlix::platform::BUILD_RESOURCES_MARKER) << (root / "src/resources").string() << "\n";
  struct Case {
    const char* exe;
    const char* expected;
  };
  const Case cases[] = {
      {"prefix/bin/vorlix", "prefix/share/vorlix/resources"},
      {"loose/vorlix", "loose/resources"},
      {"build/vorlix", "src/resources"},
      {"build/tests/app/tests_app_test", "src/resources"},
      {"elsewhere/bin/vorlix", "elsewhere/share/vorlix/resources"},  // nothing found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(program_resources_folder(root / c.exe), root / c.expected);
  }
  EXPECT_EQ(program_resources_folder(fs::path()), fs::path());
}

// The program of this build (the test itself) finds the source tree's resources.
TEST(ProgramResources, TheRunningTestFindsTheSourceTree) {
  const fs::path& folder = program_resources_folder();
  EXPECT_TRUE(fs::is_directory(folder / "images")) << folder;
}
