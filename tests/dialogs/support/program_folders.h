// A private set of program folders for the document tests: an executable folder, a resource
// folder, a working folder (the process moves into it) and a data folder, all empty at the
// start and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>

#include "app/support/files.h"
#include "dialogs/document_files.h"

namespace vorlix::testing {

class ProgramFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlix_dialogs_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    exe = root / "bin";
    res = root / "resources";
    cwd = root / "work";
    data = root / "data";
    for (const auto& d : {exe, res, cwd, data}) std::filesystem::create_directories(d);
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    use_folders(true, true);
  }

  void TearDown() override {
    document_files::set_program_folders_for_testing(std::nullopt);
    std::filesystem::current_path(old_cwd);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Which of the two program folders can be found.
  void use_folders(bool with_exe, bool with_res) {
    document_files::ProgramFolders f;
    if (with_exe) f.executable = exe;
    if (with_res) f.resources = res;
    document_files::set_program_folders_for_testing(f);
  }

  std::filesystem::path root, exe, res, cwd, data, old_cwd;
};

}  // namespace vorlix::testing
