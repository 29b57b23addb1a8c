// A second private sound server of the test environment, started without the cable sinks
// (as a session is before the cable setup), with a home folder of its own. While it lives,
// this process's sound-server clients and ALSA use it: PULSE_SERVER names it, and
// ALSA_CONFIG_PATH its base file and the file the cable setup writes into that home. When it
// goes, the variables it changed are put back: an ALSA path naming its deleted files would
// leave PortAudio a device list that changes under it at the next start.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/virtual_cables.h"

extern char** environ;

namespace vorlix::test {

inline int run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FreshSoundServer {
 public:
  std::filesystem::path dir;
  std::filesystem::path home;
  platform::virtual_cables::Paths paths;

  FreshSoundServer() {
    for (const char* name : kChanged) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    char tmpl[] = "/tmp/vorlix_vc_XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    if (run_program({"bash", VORLIX_SOURCE_DIR "/scripts/testenv", "start", dir.string(), "--no-cables"}) != 0)
      throw std::runtime_error("the second sound server did not start");
    home = dir / "userhome";
    std::filesystem::create_directories(home);
    paths = platform::virtual_cables::Paths::from_environment();
    paths.home = home;
    paths.config_home = home / ".config";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", paths.config_home.c_str(), 1);
    ::setenv("PULSE_SERVER", address().c_str(), 1);
    const auto written = platform::virtual_cables::alsa_user_file(paths);
    ::setenv("ALSA_CONFIG_PATH", ((dir / "asound.conf").string() + ":" + written.string()).c_str(), 1);
  }
  ~FreshSoundServer() {
    for (std::size_t i = 0; i < std::size(kChanged); ++i) {
      if (saved_[i])
        ::setenv(kChanged[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kChanged[i]);
    }
    run_program({"bash", VORLIX_SOURCE_DIR "/scripts/testenv", "stop", dir.string()});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  FreshSoundServer(const FreshSoundServer&) = delete;
  FreshSoundServer& operator=(const FreshSoundServer&) = delete;

  std::string address() const { return "unix:" + (dir / "native").string(); }

 private:
  static constexpr const char* kChanged[] = {"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER", "ALSA_CONFIG_PATH"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace vorlix::test
