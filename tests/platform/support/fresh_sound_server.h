// A second private sound server of the test environment, of the environment's kind
// (PulseAudio or PipeWire), started without the cables (as a session is before the cable
// setup), with a home folder of its own. While it lives, this process's sound-server clients
// and ALSA use it: PULSE_SERVER names it and ALSA_CONFIG_PATH its ALSA file, which reads the
// system's configuration and with it the user's files in that home, where the cable setup
// writes, as on a desktop; the variables are set back when it goes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/support/saved_env.h"
#include "platform/virtual_cables.h"
#include "test_paths.h"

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
    char tmpl[] = "/tmp/vorlix_vc_XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    home = dir / "userhome";
    std::filesystem::create_directories(home);
    paths = platform::virtual_cables::Paths::from_environment();
    paths.home = home;
    paths.config_home = home / ".config";
    try {
      start_server();
    } catch (...) {
      stop_server();  // whatever part of it started
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      throw;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", paths.config_home.c_str(), 1);
    ::setenv("PULSE_SERVER", address().c_str(), 1);
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  }
  ~FreshSoundServer() {
    stop_server();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // As at the next login: the server stopped and started again, now with what the cable
  // setup wrote for the next login in this home (PipeWire's drop-in file, or the lines of
  // PulseAudio's default.pa).
  void log_in_again() {
    stop_server();
    start_server({"--login-home", home.string()});
  }

  static bool pipewire() {
    const char* kind = std::getenv("VORLIX_TESTENV_SERVER");
    return kind && std::string(kind) == "pipewire";
  }
  FreshSoundServer(const FreshSoundServer&) = delete;
  FreshSoundServer& operator=(const FreshSoundServer&) = delete;

  std::string address() const { return "unix:" + (dir / "native").string(); }

 private:
  void start_server(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"bash", VORLIX_SOURCE_DIR "/scripts/testenv", "start", dir.string(), "--no-cables",
                                  "--server", pipewire() ? "pipewire" : "pulseaudio"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (run_program(args) != 0) throw std::runtime_error("the second sound server did not start");
  }
  void stop_server() { run_program({"bash", VORLIX_SOURCE_DIR "/scripts/testenv", "stop", dir.string()}); }

  // Put back after the destructor's body, once the server has stopped.
  vorlix::testing::SavedEnv saved_{"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER", "ALSA_CONFIG_PATH"};
};

}  // namespace vorlix::test
