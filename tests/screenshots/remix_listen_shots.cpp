// The remix lab while it is listened to: the whole mix playing (its row highlighted, the time in
// the summary), and a piece of the open row playing with its line while Play in Chat is on; the save
// pop-up over the editor's size of window: a slot that holds a clip (amber note) and an empty
// slot.
#include <sndfile.h>

#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "editor/mix_save.h"
#include "editor/trim_editor_dialog.h"
#include "editor/trim_editor_slot_files.h"
#include "kit/upload_drop_down.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
namespace fs = std::filesystem;
using namespace vorlix::screenshots;

namespace {

// A profile folder beside the others with slot 2 holding a clip, removed when the program ends.
fs::path profiles_root() {
  static QTemporaryDir dir(QString::fromStdString((fs::temp_directory_path() / "vorlix_remix_listen_shots_XXXXXX").string()));
  static const fs::path root = [] {
    const fs::path r = dir.path().toStdString();
    fs::create_directories(r / "profile_1_data");
    std::FILE* f = std::fopen((r / "profile_1_data" / "slot2.wav").c_str(), "w");
    if (f) std::fclose(f);
    return r;
  }();
  return root;
}

// 2.5 s of a swelling tone at 48 kHz as slot `k` of `bank`.
void write_slot(const fs::path& bank, int k, double freq) {
  constexpr int rate = 48000;
  std::vector<double> data(static_cast<std::size_t>(2.5 * rate));
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    data[i] = (0.2 + 0.7 * std::fabs(std::sin(t * (2.0 + k)))) * std::sin(2 * M_PI * freq * t);
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (SNDFILE* f = sf_open(vorlix::vorlix_engine_embeddable::SlotFiles(bank, k).recording().c_str(), SFM_WRITE, &info)) {
    sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(f);
  }
}

// The editor of slot 1 on its remix page with three pieces, silent, with the engine's live play
// taken without sound.
QImage lab(const std::function<void(te::TrimEditorDialog&)>& state) {
  QTemporaryDir tmp;
  const fs::path bank = fs::path(tmp.path().toStdString()) / "profile_1_data";
  fs::create_directories(bank);
  for (int k : {1, 4, 6}) write_slot(bank, k, 150.0 + 40 * k);
  te::TrimEditorDialog w(1, QString::fromStdString(bank.string()));
  const te::OneShotOutput quiet{[](std::vector<float>, int, double, std::optional<int>) {}, [] {}};
  w.player->output = quiet;
  w.mix_player->output = quiet;
  w.mix_engine.play_clip_live = [](const std::vector<float>&, int, double, double) { return true; };
  w.mix_engine.stop_clip_live = [] {};
  w._set_tab(1);
  const auto entry = [&](int k) {
    return nlohmann::ordered_json{{"profile", 1}, {"slot", k}, {"path", vorlix::vorlix_engine_embeddable::SlotFiles(bank, k).recording().string()},
                                  {"duration", 2.5}};
  };
  w._mix_add_clip(entry(4));
  w._mix_add_clip(entry(6));
  state(w);
  return render_window(&w);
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
  add("remix_lab_mix_playing", [] {
    return lab([](te::TrimEditorDialog& w) {
      w._mix_toggle_preview();
      w.mix_player->timer->stop();  // the picture holds the moment below
      w._mix_on_pos(3.1);
    });
  });
  add("remix_lab_piece_playing_live", [] {
    return lab([](te::TrimEditorDialog& w) {
      w._mix_toggle_live();
      w._mix_on_select(1);
      w._mix_toggle_piece(1);
      w.mix_player->timer->stop();
      w._mix_on_pos(0.9);
    });
  });
  add("remix_save_dialog_replace", [] { return save_dialog(2); });
  add("remix_save_dialog_empty", [] { return save_dialog(5); });
});

}  // namespace
