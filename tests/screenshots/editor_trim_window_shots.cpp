// The trim editor window on a slot recording: as opened, with the flags moved while it plays,
// and on its second page.
#include <sndfile.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <vector>

#include "editor/trim_editor_dialog.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
using namespace vorlix::screenshots;

namespace {

// 3 s of a speech-like stereo swell at 44.1 kHz after a short silence, as slot 3 of profile 1.
QString write_slot(const QTemporaryDir& tmp) {
  const QString bank = tmp.filePath(QStringLiteral("profile_1_data"));
  QDir().mkpath(bank);
  constexpr int rate = 44100;
  std::vector<double> data;
  for (int i = 0; i < 3 * rate; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = t < 0.3 ? 0.0 : 0.2 + 0.7 * std::fabs(std::sin(t * 2.3)) * (0.6 + 0.4 * std::sin(t * 9.0));
    const double s = env * std::sin(2 * M_PI * 180.0 * t);
    data.insert(data.end(), {s, 0.8 * s});
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const QByteArray path = (bank + QStringLiteral("/slot3.wav")).toLocal8Bit();
  if (SNDFILE* f = sf_open(path.constData(), SFM_WRITE, &info)) {
    sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size() / 2));
    sf_close(f);
  }
  return bank;
}

QImage editor(const std::function<void(te::TrimEditorDialog&)>& state = {}) {
  QTemporaryDir tmp;
  te::TrimEditorDialog w(3, write_slot(tmp));
  // Silent players: a picture makes no sound.
  const te::OneShotOutput quiet{[](std::vector<float>, int, double, std::optional<int>) {}, [] {}};
  w.player->output = quiet;
  w.mix_player->output = quiet;
  if (state) state(w);
  return render_window(&w);
}

const Register editor_trim_window_shots([](const Register::Add& add) {
  add("editor_trim_window", [] { return editor(); });
  add("editor_trim_window_playing", [] {
    return editor([](te::TrimEditorDialog& w) {
      w.waveform->set_trim_range(0.6, 2.1);
      w._update_trim_labels();
      w._play();
      w._on_playback_position(1.25);
      w.volume_slider->setValue(150);
    });
  });
  add("editor_trim_window_remix_page", [] {
    return editor([](te::TrimEditorDialog& w) { w._set_tab(1); });
  });
});

}  // namespace
