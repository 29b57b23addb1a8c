// The wobble preview on the test environment's virtual devices: it plays on the engine's
// headphone device (the default output before the engine's first start), never on the cable,
// swings at the rate and depth the sliders show, and falls silent soon after Stop.
// The engine's device helpers come first: its state header must be read before Qt's keywords.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <QPushButton>

#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "kit/wave_slider.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace ws = wobble_settings_qt;

double rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// Index of the first and one past the last sample louder than `level`.
std::pair<std::size_t, std::size_t> loud_span(const std::vector<float>& x, float level = 0.05f) {
  std::size_t first = x.size(), last = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > level) {
      first = std::min(first, i);
      last = i + 1;
    }
  return {first, last};
}

class WobblePreviewDevices : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    ASSERT_TRUE(pa::initialize());
    // An engine started by an earlier test of this program left its headphones as the
    // preview's device: each test starts as before the engine's first start.
    head_before = vorlix_engine_embeddable::state().head_out_idx.load();
    vorlix_engine_embeddable::state().head_out_idx.store(std::nullopt);
  }
  void TearDown() override {
    dlg.reset();
    vorlix_engine_embeddable::state().head_out_idx.store(head_before);
    DataFolderTest::TearDown();
  }
  void play(double seconds, int rate_tenths, int depth_tenths) {
    save_wav(slot1(), tone(static_cast<std::size_t>(seconds * kRate), 440.0, 0.5), 1, 48000);
    dlg = std::make_unique<ws::WobbleSettingsDialog>();
    dlg->_rate_slider->setValue(rate_tenths);
    dlg->_depth_slider->setValue(depth_tenths);
    dlg->_play_btn->click();
  }
  bool idle() { return wait_until([&] { return dlg->_play_btn->isEnabled(); }, 30.0); }

  std::unique_ptr<ws::WobbleSettingsDialog> dlg;
  std::optional<int> head_before;
};

TEST_F(WobblePreviewDevices, BeforeTheEngineStartsItPlaysOnTheDefaultOutput) {
  Recorder speakers("Speakers Monitor", 6.0), headphones("Headphones Monitor", 6.0);
  play(1.0, 50, 45);
  ASSERT_TRUE(idle());
  speakers.wait(0.3);
  EXPECT_GT(rms(speakers.span(0, speakers.frames())), 0.1);
  EXPECT_LT(rms(headphones.span(0, headphones.frames())), 0.005);
}

TEST_F(WobblePreviewDevices, TheHeadphonesHearTheSwingAndTheCableStaysSilent) {
  const auto head = device("Headphones", false);
  ASSERT_TRUE(head);
  vorlix_engine_embeddable::state().head_out_idx.store(head);  // as the engine's start leaves it
  Recorder headphones("Headphones Monitor", 10.0), cable("CABLE Output (VB-Audio Virtual Cable)", 10.0);
  play(3.0, 20, 120);  // 2 Hz, 12 semitones: between 220 and 880 Hz
  ASSERT_TRUE(idle());
  headphones.wait(0.3);
  const auto heard = headphones.span(0, headphones.frames());
  const auto [first, last] = loud_span(heard);
  ASSERT_LT(first, last);
  // The pitch per 20-ms window, and how often it rises through 440 Hz.
  std::vector<double> f;
  for (std::size_t at = first; at + 960 <= last; at += 960)
    f.push_back(frequency_of(std::vector<float>(heard.begin() + at, heard.begin() + at + 960)));
  ASSERT_GT(f.size(), 100u);
  EXPECT_GT(max_of(f), 700.0);
  EXPECT_LT(*std::min_element(f.begin(), f.end()), 300.0);
  int rises = 0;
  for (std::size_t i = 1; i < f.size(); ++i) rises += f[i - 1] < 440.0 && f[i] >= 440.0;
  EXPECT_GE(rises, 5);  // six swings in the clip's three seconds
  EXPECT_LE(rises, 7);
  EXPECT_LT(rms(cable.span(0, cable.frames())), 0.005);
}

TEST_F(WobblePreviewDevices, StopSilencesWithinThePollPlusTheDeviceLatency) {
  Recorder speakers("Speakers Monitor", 12.0);
  play(10.0, 50, 45);
  // Sound has arrived: stop it.
  ASSERT_TRUE(wait_until([&] {
    speakers.wait(0.02);
    return rms(speakers.span(speakers.frames() > 2400 ? speakers.frames() - 2400 : 0, speakers.frames())) > 0.1;
  }, 10.0));
  const std::size_t at_stop = speakers.frames();
  dlg->_stop_btn->click();
  ASSERT_TRUE(idle());
  speakers.wait(0.5);
  const auto heard = speakers.span(0, speakers.frames());
  const double tail = (double(loud_span(heard).second) - double(at_stop)) / kRate;
  std::printf("sound went on %.3f s after Stop\n", tail);
  EXPECT_LT(tail, 0.05 + 0.3);  // the poll, then what the device and the monitor hold
  ASSERT_TRUE(wait_until([&] { return dlg->_preview->last_run()->ended(); }));
}

}  // namespace
}  // namespace vorlix::test
