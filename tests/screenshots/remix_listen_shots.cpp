// The remix lab's save pop-up over the editor's size of window: a slot that holds a clip
// (amber note) and an empty slot.
#include <filesystem>
#include <memory>

#include "editor/mix_save.h"
#include "editor/trim_editor_slot_files.h"
#include "main_window/controls/upload_drop_down.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
namespace fs = std::filesystem;
using namespace vorlix::screenshots;

namespace {

// A profile folder beside the others with slot 2 holding a clip.
fs::path profiles_root() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / "vorlix_remix_listen_shots";
    fs::create_directories(r / "profile_1_data");
    std::FILE* f = std::fopen((r / "profile_1_data" / "slot2.wav").c_str(), "w");
    if (f) std::fclose(f);
    return r;
  }();
  return root;
}

QImage save_dialog(int slot) {
  std::unique_ptr<QWidget> window(sample_window(900, 820));
  auto* d = new te::MixSaveDialog(window.get(), 1, slot, [](int p) {
    return profiles_root() / ("profile_" + std::to_string(p) + "_data");
  });
  d->adjustSize();
  return over_parent(window.get(), d);
}

const Register remix_listen_shots([](const Register::Add& add) {
  add("remix_save_dialog_replace", [] { return save_dialog(2); });
  add("remix_save_dialog_empty", [] { return save_dialog(5); });
});

}  // namespace
