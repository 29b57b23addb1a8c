// Trim editor windows on real slot files: a private data folder (APPDATA points into it),
// WAV files written and read with libsndfile, and a stand-in for the one-shot playback that
// records what the players hand over.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/trim_editor_dialog.h"
#include "platform/support/temp_dir.h"
#include "editor/support/notice_answers.h"

namespace vorlix::test {

namespace fs = std::filesystem;

struct Wav {
  std::vector<double> data;  // interleaved
  int channels = 1;
  int rate = 48000;
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::size_t frames() const { return data.size() / static_cast<std::size_t>(channels); }
};

inline void write_wav(const fs::path& p, const Wav& w) {
  SF_INFO info{};
  info.samplerate = w.rate;
  info.channels = w.channels;
  info.format = w.format;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_double(f, w.data.data(), static_cast<sf_count_t>(w.frames()));
  sf_close(f);
}

inline Wav read_wav(const fs::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return {};
  Wav w;
  w.channels = info.channels;
  w.rate = info.samplerate;
  w.format = info.format;
  w.data.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_double(f, w.data.data(), info.frames);
  sf_close(f);
  return w;
}

// `seconds` of silence, then `tone_seconds` of a sine at `level`, then `tail` of silence, in
// every channel (the right one at half level).
inline Wav tone_wav(double seconds, double tone_seconds, double tail = 0.0, int channels = 1, int rate = 48000,
                    double freq = 440.0, double level = 0.5) {
  Wav w;
  w.channels = channels;
  w.rate = rate;
  const auto lead = static_cast<std::size_t>(seconds * rate), tone = static_cast<std::size_t>(tone_seconds * rate),
             end = static_cast<std::size_t>(tail * rate);
  w.data.assign((lead + tone + end) * static_cast<std::size_t>(channels), 0.0);
  for (std::size_t i = 0; i < tone; ++i) {
    const double s = level * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c)
      w.data[(lead + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = c ? 0.5 * s : s;
  }
  return w;
}

// The one-shot playback as a journal.
struct FakeOneShot {
  struct Play {
    std::vector<float> samples;
    int channels;
    std::optional<int> device;
  };
  std::vector<Play> plays;
  int stops = 0;
  bool sounding = false;

  trim_editor::OneShotOutput seam() {
    return {[this](std::vector<float> s, int ch, double, std::optional<int> dev) {
              plays.push_back({std::move(s), ch, dev});
              sounding = true;
            },
            [this] {
              ++stops;
              sounding = false;
            }};
  }
};

class EditorWindow : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path bank;
  FakeOneShot out;
  NoticeAnswers notices;

  void SetUp() override {
    ::setenv("APPDATA", dir.path.c_str(), 1);
    bank = dir.path / "Vorlix" / "profiles" / "profile_2_data";
    fs::create_directories(bank);
  }

  fs::path slot(int k, const std::string& suffix = ".wav") const {
    return bank / ("slot" + std::to_string(k) + suffix);
  }

  // An editor on slot `k` whose players play into the journal.
  std::unique_ptr<trim_editor::TrimEditorDialog> open(int k, QWidget* parent = nullptr,
                                                      std::optional<int> head = std::nullopt) {
    auto w = std::make_unique<trim_editor::TrimEditorDialog>(k, QString::fromStdString(bank.string()), parent, head);
    if (w->player) w->player->output = out.seam();
    if (w->mix_player) w->mix_player->output = out.seam();
    return w;
  }
};

}  // namespace vorlix::test
