// The command line's way back out of the cable setup: "vorlix --remove-cables".
#include <exception>

#include "platform/virtual_cables.h"
#include "common/print_line.h"

namespace vorlix::platform::virtual_cables {

// Gives 0 only when no error was gathered. What was done is written before the errors, so a
// removal that got only part of the way still shows its progress.
int remove_cables_command(std::FILE* out, std::FILE* err) {
  Removal r;
  try {
    r = make_virtual_cables()->remove();
  } catch (const std::exception& e) {
    // The throw leaves r empty, so this error is the one line printed and neither closing sentence
    // appears.
    r.errors.push_back(e.what());
  }
  for (const auto& line : r.done) common::write_line(out, line);
  if (r.done.empty() && r.errors.empty())
    common::write_line(out, "Nothing to remove: the sound server has no Vorlix cables and your files hold nothing of the "
                            "cable setup.");
  else if (r.errors.empty())
    common::write_line(out, "The Vorlix cables are gone, for this session and for the next login.");
  for (const auto& e : r.errors) common::write_line(err, "Could not finish: " + e);
  std::fflush(out);
  std::fflush(err);
  return r.errors.empty() ? 0 : 1;
}

}  // namespace vorlix::platform::virtual_cables
