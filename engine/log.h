// The engine's line writer, which every area and the dialogs' previews print through.
#pragma once

#include <string_view>

namespace vorlix::vorlix_engine_embeddable {

// One line to standard output, followed by a line break, written whole even when threads
// print at once.
void print_line(std::string_view line);

}  // namespace vorlix::vorlix_engine_embeddable
