// The Beatloom preview on the test environment's virtual devices: the loop plays on the
// engine's headphone device and never on the cable, a timed loop ends by itself, Stop
// silences it soon, and a device that cannot take the stream gives the dialog's message.
// The engine's device helpers come first: its state header must be read before Qt's keywords.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <QLabel>
#include <QPushButton>

#include "dialogs/effect_settings/beatloom_settings_preview.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "kit/tick_box.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace bs = beatloom_settings_qt;
namespace eng = vorlix_engine_embeddable;

double rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// One past the last sample louder than `level` (0 when none is).
std::size_t loud_end(const std::vector<float>& x, float level = 0.02f) {
  for (std::size_t i = x.size(); i > 0; --i)
    if (std::fabs(x[i - 1]) > level) return i;
  return 0;
}

class RapPreviewDevices : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    ASSERT_TRUE(pa::initialize());
    save_wav(slot1(), tone(48000 * 2, 440.0, 0.5), 1, 48000);
    const auto head = device("Headphones", false);
    ASSERT_TRUE(head);
    eng::state().head_out_idx.store(head);  // as the engine's start leaves it
  }
  void TearDown() override {
    dlg.reset();
    eng::state().head_out_idx.store(std::nullopt);
    DataFolderTest::TearDown();
  }
  void open(bool endless, int seconds) {
    dlg = std::make_unique<bs::RapSettingsDialog>();
    dlg->_tempo_auto->setChecked(false);
    dlg->_tempo->setValue(120);
    dlg->_endless->setChecked(endless);
    dlg->_length->setValue(seconds);
  }
  bool idle(double s = 30.0) {
    return run_ended_then(*dlg->_preview->last_run(), [&] { return dlg->_play_btn->isEnabled(); }, s);
  }

  std::unique_ptr<bs::RapSettingsDialog> dlg;
};

TEST_F(RapPreviewDevices, ATimedLoopPlaysOnTheHeadphonesOnlyAndEndsByItself) {
  Recorder headphones("Headphones Monitor", 16.0), cable("CABLE Output (VB-Audio Virtual Cable)", 16.0);
  open(false, 10);
  const auto started = std::chrono::steady_clock::now();
  dlg->_play_btn->click();
  ASSERT_TRUE(idle());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("a 10-s preview (five 2-s bars) took %.2f s\n", took);
  EXPECT_GT(took, 9.5);
  EXPECT_LT(took, 10.0 + 2.0 + 1.0) << "at most one bar more, plus the device";
  EXPECT_TRUE(dlg->_preview_msg->text().isEmpty());
  EXPECT_FALSE(dlg->_stop_btn->isEnabled());
  headphones.wait(0.3);
  const auto heard = headphones.span(0, headphones.frames());
  EXPECT_GT(rms(heard), 0.02);
  const std::size_t end = loud_end(heard);
  ASSERT_GT(end, 48000u);
  // The last bar fades: its final quarter second is far quieter than the loop's body.
  EXPECT_LT(rms(std::vector<float>(heard.begin() + std::ptrdiff_t(end - 12000), heard.begin() + std::ptrdiff_t(end))),
            0.5 * rms(std::vector<float>(heard.begin() + std::ptrdiff_t(end - 4 * 48000),
                                         heard.begin() + std::ptrdiff_t(end - 2 * 48000))));
  EXPECT_LT(rms(cable.span(0, cable.frames())), 0.005);
}

TEST_F(RapPreviewDevices, StopSilencesWithinThePollPlusTheDeviceLatency) {
  Recorder headphones("Headphones Monitor", 20.0);
  open(true, 30);
  dlg->_play_btn->click();
  ASSERT_TRUE(wait_until([&] {
    headphones.wait(0.02);
    const std::size_t n = headphones.frames();
    return rms(headphones.span(n > 4800 ? n - 4800 : 0, n)) > 0.02;
  }, 10.0));
  headphones.wait(1.0);  // well into the loop
  const std::size_t at_stop = headphones.frames();
  dlg->_stop_btn->click();
  ASSERT_TRUE(idle(5.0));
  EXPECT_TRUE(dlg->_preview_msg->text().isEmpty());
  headphones.wait(0.5);
  const double tail = (double(loud_end(headphones.span(0, headphones.frames()))) - double(at_stop)) / kRate;
  std::printf("sound went on %.3f s after Stop\n", tail);
  EXPECT_LT(tail, 0.05 + 0.3);  // the poll, then what the device and the monitor hold
}

TEST_F(RapPreviewDevices, AHeadphoneDeviceThatRefusesTheStreamGivesTheMessage) {
  // A capture-only device as the headphones: no mono float output can open on it.
  std::optional<int> capture_only;
  {
    auto lk = pa::lock_library();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount() && !capture_only; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info->maxOutputChannels == 0 && info->maxInputChannels > 0) capture_only = i;
    }
  }
  ASSERT_TRUE(capture_only);
  eng::state().head_out_idx.store(capture_only);
  open(true, 30);
  ::testing::internal::CaptureStdout();
  dlg->_play_btn->click();
  ASSERT_TRUE(idle(10.0));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[RAP PREVIEW] Error: ", 0), 0u) << out;
  EXPECT_EQ(dlg->_preview_msg->text(), bs::START_FAILED_MSG);
  EXPECT_EQ(dlg->_preview_msg->styleSheet(), QStringLiteral("color: #ff9a3c; font-size: 11px;"));
}

}  // namespace
}  // namespace vorlix::test
