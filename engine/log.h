// The engine's line writer, which every area and the dialogs' previews print through.
#pragma once

#include "common/print_line.h"

namespace vorlix::vorlix_engine_embeddable {

using common::print_line;

}  // namespace vorlix::vorlix_engine_embeddable
