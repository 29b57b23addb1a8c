// A private registry store for the capture-method tests: empty at the start, removed after.
// `break_store` points the store at a place where nothing can be written.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vorlix::testing {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlix_method_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    ::setenv("VORLIX_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
  }

  void TearDown() override {
    ::unsetenv("VORLIX_REGISTRY_FILE");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The store's folder is a file, so no key can be created.
  void break_store() {
    std::ofstream(root / "blocked") << "a file, not a folder";
    ::setenv("VORLIX_REGISTRY_FILE", (root / "blocked" / "registry.json").c_str(), 1);
  }

  std::filesystem::path root;
};

}  // namespace vorlix::testing
