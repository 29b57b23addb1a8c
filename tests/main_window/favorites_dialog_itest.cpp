// The favorites dialog's previews on the test environment's virtual devices: heard on the
// headphones at the file's own rate, one at a time, silenced by a close, and ended at once on
// a device that cannot be opened.
// The engine's device helpers come first: its state header must be read before Qt's keywords.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QTest>

#include "dialogs/support/widget_waits.h"
#include "editor/favorites_dialog.h"
#include "platform/support/audio_fixtures.h"

namespace vorlix::test {
namespace {

namespace fd = favorites_dialog;
using testing::wait_for;

double level(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

class FavoritesPreviewDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    ASSERT_TRUE(pa::initialize());
    head = device("Headphones", false);
    ASSERT_TRUE(head);
    // A 44.1 kHz stereo tone for the favorite, a 48 kHz mono one of another pitch in the slot.
    test_audio::write_sndfile(dir / "fav.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                              test_audio::sine(44100, 2, 2.0, 440, 0.5));
    test_audio::write_sndfile(dir / "rec.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                              test_audio::sine(48000, 1, 2.0, 660, 0.5));
  }
  std::unique_ptr<fd::FavoritesDialog> open(std::optional<int> device_idx) {
    fd::FavoritesDialogOptions o;
    o.slot = 2;
    o.has_fav = o.has_slot = true;
    o.fav_path = dir / "fav.wav";
    o.slot_path = dir / "rec.wav";
    o.get_headphone_device = [device_idx] { return device_idx; };
    auto d = std::make_unique<fd::FavoritesDialog>(o, &window);
    d->show();
    return d;
  }

  test_audio::TempDir dir;
  QWidget window;
  std::optional<int> head;
};

TEST_F(FavoritesPreviewDevices, APreviewIsHeardAtTheFilesOwnRateAndEndsByItself) {
  Recorder headphones("Headphones Monitor", 6.0);
  auto d = open(head);
  d->fav_card->play_btn->click();
  ASSERT_TRUE(wait_for([&] { return d->_active == nullptr; }, 6000));  // the 2 s clip ended
  const std::vector<float> heard = headphones.span(0, headphones.frames());
  std::size_t first = 0;
  while (first < heard.size() && std::fabs(heard[first]) < 0.05f) ++first;
  ASSERT_LT(first + 48000, heard.size());
  const auto tone = std::vector<float>(heard.begin() + first + 4800, heard.begin() + first + 43200);
  EXPECT_NEAR(frequency_of(tone), 440.0, 4.0);  // 44.1 kHz played as 48 kHz would be 479 Hz
  EXPECT_NEAR(level(tone), 0.5 / std::sqrt(2.0), 0.05);
}

TEST_F(FavoritesPreviewDevices, TheOtherCardAndEscapeSilenceThePreview) {
  Recorder headphones("Headphones Monitor", 8.0);
  auto d = open(head);
  d->fav_card->play_btn->click();
  headphones.wait(0.8);
  d->slot_card->play_btn->click();  // the favorite stops, the recording plays
  headphones.wait(0.8);
  const std::size_t at = headphones.frames();
  headphones.wait(0.4);
  EXPECT_NEAR(frequency_of(headphones.span(at, headphones.frames())), 660.0, 5.0);
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->_overlay, nullptr);
  headphones.wait(0.3);  // what was on its way out
  const std::size_t after = headphones.frames();
  headphones.wait(0.5);
  EXPECT_LT(level(headphones.span(after, headphones.frames())), 0.005);
}

TEST_F(FavoritesPreviewDevices, ADeviceThatCannotBeOpenedEndsThePreviewAtOnce) {
  auto d = open(9999);
  d->fav_card->play_btn->click();
  EXPECT_TRUE(wait_for([&] { return d->_active == nullptr; }, 500));
  // Closed while its thread reports: the dialog waits for the thread, the report goes nowhere.
  d->slot_card->play_btn->click();
  d.reset();
}

}  // namespace
}  // namespace vorlix::test
