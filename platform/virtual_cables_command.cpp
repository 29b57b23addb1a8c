// The command line's way back out of the cable setup: "vorlix --remove-cables".
#include <exception>

#include "platform/virtual_cables.h"

namespace vorlix::platform::virtual_cables {

int remove_cables_command(std::FILE* out, std::FILE* err) {
  Removal r;
  try {
    r = make_virtual_cables()->remove();
  } catch (const std::exception& e) {
    r.errors.push_back(e.what());
  }
  for (const auto& line : r.done) std::fprintf(out, "%s\n", line.c_str());
  if (r.done.empty() && r.errors.empty())
    std::fprintf(out, "Nothing to remove: the sound server has no Vorlix cables and your files hold nothing of the "
                      "cable setup.\n");
  else if (r.errors.empty())
    std::fprintf(out, "The Vorlix cables are gone, for this session and for the next login.\n");
  for (const auto& e : r.errors) std::fprintf(err, "Could not finish: %s\n", e.c_str());
  std::fflush(out);
  std::fflush(err);
  return r.errors.empty() ? 0 : 1;
}

}  // namespace vorlix::platform::virtual_cables
