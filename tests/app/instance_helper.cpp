// A stand-in for a second copy of the program, started by the single-instance and
// autostart tests as a real separate process.
//   hold          take the guard, print "can_run=<0|1>", stay until standard input closes,
//                 then end normally (so the exit handler runs)
//   check         take the guard, print "can_run=<0|1>", end
//   kill <pid>    print "closed=<0|1>" for kill_instance_by_pid(pid)
//   idle          print "ready", stay until standard input closes
//   startup-set <enable> <minimized>   print "ok=<0|1>" for startup_set
//   startup-tip   print "tip=<text>" for startup_tool_tip
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/single_instance.h"
#include "app/startup.h"

using namespace vorlix::vorlix_gui_qt;

namespace {
void wait_for_stdin_close() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" || mode == "check") {
    InstanceCheck r = check_single_instance();
    std::printf("can_run=%d\n", r.can_run ? 1 : 0);
    if (mode == "hold") wait_for_stdin_close();
    return 0;
  }
  if (mode == "kill" && argc > 2) {
    std::printf("closed=%d\n", kill_instance_by_pid(std::atoll(argv[2])) ? 1 : 0);
    return 0;
  }
  if (mode == "idle") {
    std::printf("ready\n");
    wait_for_stdin_close();
    return 0;
  }
  if (mode == "startup-set" && argc > 3) {
    std::printf("ok=%d\n", startup_set(std::strcmp(argv[2], "1") == 0, std::strcmp(argv[3], "1") == 0) ? 1 : 0);
    return 0;
  }
  if (mode == "startup-tip") {
    std::printf("tip=%s\n", startup_tool_tip().toStdString().c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown mode\n");
  return 2;
}
