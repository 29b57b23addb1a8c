// What the favorites dialog of one slot is given by the window that opens it: the two
// files, whether each exists, the three actions and the preview device.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace vorlix::favorites_dialog {

struct FavoritesDialogOptions {
  int slot = 0;
  bool has_fav = false;
  std::filesystem::path fav_path;
  bool has_slot = false;
  std::filesystem::path slot_path;
  // Each takes no arguments: the opener binds them to the slot.
  std::function<void()> on_save;
  std::function<void()> on_restore;
  std::function<void()> on_delete;
  // The output device for previews at that moment; nothing means the default output.
  // Called on the preview threads: it must read nothing but atomics.
  std::function<std::optional<int>()> get_headphone_device;
};

}  // namespace vorlix::favorites_dialog
