// The remix lab's piece rows: empty, four pieces (one open on its trim view, one highlighted
// while the mix plays, one playing alone) and the drop marker between two rows; the remix tab
// of the editor window with a library of three profiles and pieces added from it.
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "editor/mix_rows.h"
#include "editor/trim_editor_dialog.h"
#include "editor/support/mix_clips.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
using namespace vorlix::screenshots;

namespace {

// Builds `n` pieces whose labels and effects repeat after four, with row `sel` open, or none at
// -1.
std::unique_ptr<te::MixRows> rows(int n, int sel = -1) {
  auto r = std::make_unique<te::MixRows>();
  const char* labels[] = {"THIS CLIP", "P3 \u00b7 SLOT 5", "P1 \u00b7 SLOT 0", "P2 \u00b7 SLOT 9"};
  const char* effects[] = {"none", "echo", "pitch_up", "reverse"};
  for (int i = 0; i < n; ++i) {
    auto seg = vorlix::test::tone_piece(QString::fromUtf8(labels[i % 4]), 1.5 + 0.5 * i);
    seg->effect = effects[i % 4];
    // Piece 1 is 1.5 + 0.5 = 2.0 long and keeps 0.4 to 1.6, so one row shows a trimmed clip with a
    // changed volume.
    if (i == 1) {
      seg->start = 0.4;
      seg->end = 1.6;
      seg->volume = 150;
    }
    r->segments.push_back(seg);
  }
  r->sel = sel;
  // Leaves 62 for each row and 150 more for an open one: four rows with one open give 150 + 248 +
  // 150 = 548.
  r->resize(560, n ? 150 + 62 * n + (sel >= 0 ? 150 : 0) : 140);
  r->refresh();
  return r;
}

// A speech-like mono swell of `seconds` at 48 kHz.
void write_clip(const QString& path, double seconds, double pitch) {
  constexpr int rate = 48000;
  std::vector<double> data(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The swell stays between 0.2 and 0.8, so the samples can't clip in 16-bit PCM.
    data[i] = (0.2 + 0.6 * std::fabs(std::sin(t * 3.1))) * std::sin(2 * M_PI * pitch * t);
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info)) {
    // The count is in frames, which equals the number of samples because the file is mono.
    sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(f);
  }
}

QImage remix_window(bool added) {
  // Declared before the editor, so the folder is deleted after the editor is gone.
  QTemporaryDir tmp;
  for (int p : {1, 2, 4}) {
    const QString dir = tmp.filePath(QStringLiteral("profile_%1_data").arg(p));
    QDir().mkpath(dir);
    for (int k = 0; k < (p == 1 ? 5 : 2); ++k)
      write_clip(dir + QStringLiteral("/slot%1.wav").arg(k), 1.0 + 0.4 * k, 150.0 + 40 * k);
  }
  te::TrimEditorDialog w(2, tmp.filePath(QStringLiteral("profile_1_data")));
  const te::OneShotOutput quiet{[](std::vector<float>, int, double, std::optional<int>) {}, [] {}};
  // Both players get outputs that do nothing before the tab is switched, so taking the picture
  // makes no sound.
  w.player->output = quiet;
  w.mix_player->output = quiet;
  w._set_tab(1);
  if (added) {
    w._mix_add_clip(nlohmann::ordered_json{{"profile", 1}, {"slot", 3}});
    w._mix_add_clip(nlohmann::ordered_json{{"profile", 1}, {"slot", 0}});
    // The effect and the selection are written directly into the strip, so the rows and the
    // summary have to be refreshed by hand afterwards. Index 1 exists because two pieces were just
    // added.
    w.strip->segments[1]->effect = "echo";
    w.strip->sel = 1;
    w.strip->refresh();
    w._mix_update_summary();
  }
  return render_window(&w);
}

const Register remix_shots([](const Register::Add& add) {
  add("remix_rows_empty", [] { return on_plate(rows(0).get()); });
  add("remix_rows", [] {
    auto r = rows(4, 1);
    // Open, playing in the mix and playing alone fall on rows 1, 2 and 3, so no two states share a
    // row.
    r->set_playing(2);
    r->set_piece_playing(3);
    return on_plate(r.get());
  });
  add("remix_rows_drop_marker", [] {
    auto r = rows(3);
    on_plate(r.get());  // lays the rows out
    r->_drop_idx = 2;
    return on_plate(r.get());
  });
  add("remix_page", [] { return remix_window(false); });
  add("remix_page_pieces", [] { return remix_window(true); });
});

}  // namespace
