// Resetting a file's attributes "to normal" before the program replaces or deletes it, so
// that a read-only copy does not stand in the way: on Linux, the file is made writable
// for its owner (its other permission bits stay as they are).
#pragma once

#include <filesystem>
#include <string>

namespace vorlix::platform {

// True when the file is now writable for its owner. A missing file or a failed change
// gives false with the reason in `error`; nothing is thrown.
bool set_file_attributes_normal(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace vorlix::platform
