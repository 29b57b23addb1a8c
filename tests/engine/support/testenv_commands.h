// What scripts/testenv does to the running test environment, for the integration tests (the
// benchmarks do not change their environment).
#pragma once

#include <cstdlib>
#include <string>

#include "test_paths.h"

namespace vorlix::test {

// scripts/testenv's `command` on this test's environment (`args` after its folder, each with
// a space before it); its exit status.
inline int testenv(const std::string& command, const std::string& args = "") {
  const char* dir = std::getenv("VORLIX_TESTENV");
  if (!dir) return -1;
  return std::system(("bash " VORLIX_SOURCE_DIR "/scripts/testenv " + command + " " + dir + args + " >/dev/null").c_str());
}

// The microphone's source taken off the server for as long as it lives, as a headset pulled
// out, and brought back (as the default source) at the end of its scope however that ends.
class MicrophoneAway {
 public:
  MicrophoneAway() : taken_(testenv("unplug-microphone") == 0) {}
  ~MicrophoneAway() { bring_back(); }
  MicrophoneAway(const MicrophoneAway&) = delete;
  MicrophoneAway& operator=(const MicrophoneAway&) = delete;
  bool taken() const { return taken_; }
  // True when it is back (or was never taken).
  bool bring_back() {
    if (!taken_) return true;
    taken_ = false;
    return testenv("plug-microphone") == 0;
  }

 private:
  bool taken_;
};

}  // namespace vorlix::test
