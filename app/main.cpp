// The program: prepares the start-up names, then runs the start from the single-instance
// guard to the event loop.
#include <cstdio>
#include <exception>

#include "app/main_script.h"
#include "main_window/program_start.h"

int main(int argc, char** argv) {
  try {
    vorlix::vorlix_gui_qt::load_main_script();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Vorlix could not start: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "Vorlix could not start\n");
    return 1;
  }
  // The first-run screens and the guided tour join the start here as they are written.
  vorlix::vorlix_gui_qt::StartHooks hooks;
  return vorlix::vorlix_gui_qt::main(argc, argv, std::move(hooks));
}
