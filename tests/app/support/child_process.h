// A real child process for tests: started with arguments, its standard input and output
// connected to pipes, reaped (and killed if still running) when the object goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vorlix::testing {

class ChildProcess {
 public:
  struct Options {
    std::string cwd;               // working folder, empty: the test's own
    std::optional<uid_t> run_as;   // switch to this user before exec (needs root)
  };

  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // One line of the child's output without its line end; nullopt at end of output or after
  // `timeout_s` seconds.
  std::optional<std::string> read_line(double timeout_s = 20.0);
  // Closes the child's standard input (the helper then ends normally).
  void close_stdin();
  // Waits for the child to end; its raw wait status.
  int wait();
  bool reaped() const { return reaped_; }

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  bool reaped_ = false;
};

// The helper program built beside the tests.
std::string instance_helper_path();

}  // namespace vorlix::testing
