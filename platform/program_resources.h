// Where the files that come with the program lie, worked out from the running executable.
#pragma once

#include <filesystem>

namespace vorlix::platform {

// The name of the file that a build folder holds at its top: one line, the absolute path of
// the source tree's resources folder. A program or test run from its build finds its
// resources through it; nothing of the build's paths is compiled into the program, so an
// installed copy never looks into the folder it was built in.
inline constexpr const char* BUILD_RESOURCES_MARKER = "vorlix-build-resources.txt";

// The resources folder of the executable `executable`: the first folder that exists of
//   1. <its folder>/../share/vorlix/resources   (an installed program)
//   2. <its folder>/resources                   (a self-contained folder)
//   3. the folder named by BUILD_RESOURCES_MARKER in its folder or the nearest folder above
//      it that holds one                        (a program run from its build)
// and the first one when none exists (empty for an empty `executable`).
std::filesystem::path program_resources_folder(const std::filesystem::path& executable);

// program_resources_folder() of the running executable (/proc/self/exe), worked out once.
const std::filesystem::path& program_resources_folder();

}  // namespace vorlix::platform
