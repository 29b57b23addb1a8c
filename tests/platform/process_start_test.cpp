// What a program that we start inherits: the user's environment, never the id of a stream of
// ours that an open under way leaves in PULSE_PROP for a moment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process_start.h"

namespace vorlix::platform {
namespace {

// PULSE_PROP as a stream's open sets it while the test runs; the process's value comes back.
class StreamIdInTheEnvironment : public ::testing::Test {
 protected:
  std::optional<std::string> before;
  std::filesystem::path dir;

  void SetUp() override {
    if (const char* v = std::getenv("PULSE_PROP")) before = v;
    dir = std::filesystem::temp_directory_path() / ("vorlix_process_start_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string users = users_pulse_properties().value_or("");
    ::setenv("PULSE_PROP", (users + (users.empty() ? "" : " ") + "application.id='vorlix.cable'").c_str(), 1);
  }
  void TearDown() override {
    if (before) {
      ::setenv("PULSE_PROP", before->c_str(), 1);
    } else {
      ::unsetenv("PULSE_PROP");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // What the user had, as a started program's shell prints it.
  static std::string users_as_printed() { return users_pulse_properties().value_or("(unset)"); }

  // The file's text once a started program has written it whole (a line end last), or "".
  static std::string wait_for(const std::filesystem::path& file) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      if (!s.empty() && s.back() == '\n') return s.substr(0, s.size() - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

TEST_F(StreamIdInTheEnvironment, TheEnvironmentForAStartedProgramHoldsTheUsersValueAlone) {
  const std::vector<std::string> env = user_environment();
  const long props = std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PULSE_PROP="); });
  if (users_pulse_properties()) {
    EXPECT_EQ(props, 1);
    EXPECT_NE(std::find(env.begin(), env.end(), "PULSE_PROP=" + *users_pulse_properties()), env.end());
  } else {
    EXPECT_EQ(props, 0);
  }
  // Everything else is the process's own.
  const char* path = std::getenv("PATH");
  ASSERT_TRUE(path);
  EXPECT_NE(std::find(env.begin(), env.end(), std::string("PATH=") + path), env.end());
}

TEST_F(StreamIdInTheEnvironment, AProgramStartedMeanwhileGetsTheUsersValueAndItsOwnVariables) {
  const std::filesystem::path out = dir / "env.txt";
  std::string error;
  ASSERT_TRUE(start_detached("/bin/sh",
                             {"-c", "printf '%s|%s\\n' \"${PULSE_PROP-(unset)}\" \"$VORLIX_TEST_EXTRA\" > \"$1\"", "sh",
                              out.string()},
                             {{"VORLIX_TEST_EXTRA", "kept"}}, &error))
      << error;
  EXPECT_EQ(wait_for(out), users_as_printed() + "|kept");
}

}  // namespace
}  // namespace vorlix::platform
