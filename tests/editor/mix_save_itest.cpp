// A remix saved at 44.1 kHz in stereo into a slot of the engine's active profile, taken up by
// the engine as the save tells it: the slot's hotkey play is the mix, at its length, pitch and
// saved volume, on the cable.
// The device helpers first: the engine's state has members named like Qt's keyword macros.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include "editor/mix_listen.h"
#include "editor/mix_save.h"
#include "engine/playback.h"

using namespace vorlix::trim_editor;
namespace test = vorlix::test;

namespace {

constexpr double kTone = 440.0, kLevel = 0.5;

class MixSaveDevices : public test::PlaybackDevices {};

TEST_F(MixSaveDevices, ASaved44kStereoMixIsWhatTheSlotPlays) {
  // Two pieces of 1 s each, 44.1 kHz stereo.
  std::vector<float> d(2 * 44100);
  for (std::size_t i = 0; i < 44100; ++i)
    d[2 * i] = d[2 * i + 1] = static_cast<float>(kLevel * std::sin(2 * M_PI * kTone * static_cast<double>(i) / 44100));
  const EditorClip<float> piece = frames_clip(std::move(d), 2);
  const auto mix = assemble_mix({&piece, &piece}, 44100);
  ASSERT_TRUE(mix);
  write_mix_into_slot(bank, 6, *mix, 44100, 50);
  const MixEngine eng = MixEngine::engine();
  eng.reload_slot(6);
  eng.reload_slot_volume(6);

  test::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  ASSERT_TRUE(test::wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames();
  vorlix::vorlix_engine_embeddable::play_slot(6);
  cable_out.wait(2.8);
  const auto rec = cable_out.span(c0, cable_out.frames());
  const double expected = 0.9 * kLevel * 0.5;
  EXPECT_NEAR(test::max_of(test::envelope(rec, kTone)), expected, 0.03);
  EXPECT_NEAR(test::seconds_above(rec, kTone, expected), 2.0, 0.25);
}

}  // namespace
