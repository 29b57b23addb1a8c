// The wobble settings dialog on the offscreen platform, and the preview waveform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "dialogs/effect_settings/preview_waveform.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "kit/wave_slider.h"
#include "dialogs/support/preview_support.h"
#include "dialogs/support/open_notices.h"

namespace vorlix::test {
namespace {

namespace ws = wobble_settings_qt;
namespace fs = std::filesystem;

// Drives the dialog through a settings file on disk: a test plants JSON with store(), builds the
// dialog, moves sliders or clicks buttons, and compares what stored() reads back. The dialog takes
// its values from the file while it is built, so store() has to run first. Slider positions are
// tenths, so 73 on the rate slider is 7.3 Hz. The waveform tests need no file: they check the bar
// geometry as plain functions, then paint the widget into an image and probe single pixels.
class WobbleDialog : public DataFolderTest {
 protected:
  fs::path cfg() const { return appdir / "wobble_settings.json"; }
  void store(const std::string& json) {
    fs::create_directories(appdir);
    std::ofstream(cfg(), std::ios::binary) << json;
  }
  // Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
  // comparison. Binary mode rules out line-end translation, as the tests compare \r\n exactly.
  std::string stored() const {
    std::ifstream in(cfg(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(WobbleDialog, StoredValuesOpenAtTheirTruncatedPositions) {
  struct Case {
    const char* json;
    int rate, depth;
    const char* rate_text;
    const char* depth_text;
  };
  // The case without a file must come first, because a file stored by one round stays for the
  // next. A position is the value times ten, cut to a whole number and held in range: 5.25 gives
  // 52, 0.3 gives 3 and so the depth minimum 5, 20 gives 200 and so 120. The label follows the
  // position, hence 5.2 Hz.
  const Case cases[] = {
      {nullptr, 50, 45, "5.0 Hz", "4.5 st"},
      {R"({"wobble_rate_hz": 5.25, "wobble_depth": 0.3})", 52, 5, "5.2 Hz", "0.5 st"},
      {R"({"wobble_rate_hz": 20, "wobble_depth": -3})", 120, 5, "12.0 Hz", "0.5 st"},
      // Not a number: the key's default; a number beyond the slider: its end, as the engine plays it.
      {R"({"wobble_rate_hz": "7", "wobble_depth": null})", 50, 45, "5.0 Hz", "4.5 st"},
      {R"({"wobble_rate_hz": 1e300, "wobble_depth": true})", 120, 45, "12.0 Hz", "4.5 st"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json ? c.json : "no file");
    if (c.json) store(c.json);
    ws::WobbleSettingsDialog dlg;
    EXPECT_EQ(dlg._rate_slider->value(), c.rate);
    EXPECT_EQ(dlg._depth_slider->value(), c.depth);
    EXPECT_EQ(dlg._rate_value_lbl->text(), QString::fromUtf8(c.rate_text));
    EXPECT_EQ(dlg._depth_value_lbl->text(), QString::fromUtf8(c.depth_text));
  }
}

TEST_F(WobbleDialog, EverySavedPositionOpensAgainWhereItWas) {
  ws::WobbleSettingsDialog dlg;
  // Depth goes down to 5 but rate only to 10, so the rate is held at 10 for the first rounds.
  // Since opening truncates, a stored tenth that came back a hair too small would open one
  // position lower.
  for (int p = 5; p <= 120; ++p) {
    dlg._depth_slider->setValue(p);
    dlg._rate_slider->setValue(std::max(10, p));
    ASSERT_TRUE(ws::save_wobble_settings({{"wobble_rate_hz", dlg._rate_slider->value() / 10.0},
                                          {"wobble_depth", dlg._depth_slider->value() / 10.0}}));
    ws::WobbleSettingsDialog again;
    ASSERT_EQ(again._depth_slider->value(), p);
    ASSERT_EQ(again._rate_slider->value(), std::max(10, p));
  }
}

TEST_F(WobbleDialog, SaveWritesTheSlidersAndKeepsOtherMembers) {
  store(R"({"wobble_rate_hz": 20, "extra": 1})");
  // Depth is absent from the file and opens at its default, which is why the saved text below
  // holds a 4.5 that was never set.
  ws::WobbleSettingsDialog dlg;
  dlg.show();
  QSignalSpy finished(&dlg, &QDialog::finished);
  dlg._rate_slider->setValue(73);
  EXPECT_EQ(dlg._rate_value_lbl->text(), "7.3 Hz");
  EXPECT_EQ(stored(), R"({"wobble_rate_hz": 20, "extra": 1})") << "moving a slider writes nothing";
  dlg._save_btn->click();
  EXPECT_EQ(stored(), "{\r\n  \"wobble_rate_hz\": 7.3,\r\n  \"wobble_depth\": 4.5,\r\n  \"extra\": 1\r\n}");
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(WobbleDialog, ResetThenCancelLeavesTheFile) {
  store(R"({"wobble_rate_hz": 9.0, "wobble_depth": 2.0})");
  ws::WobbleSettingsDialog dlg;
  dlg.show();
  QSignalSpy finished(&dlg, &QDialog::finished);
  // Reset moves only the sliders, 90 to 50 and 20 to 45; the file still holds 9.0 and 2.0 when
  // Cancel closes the dialog.
  dlg._reset_btn->click();
  EXPECT_EQ(dlg._rate_slider->value(), 50);
  EXPECT_EQ(dlg._depth_slider->value(), 45);
  EXPECT_EQ(dlg._depth_value_lbl->text(), "4.5 st");
  dlg._cancel_btn->click();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Rejected);
  EXPECT_EQ(stored(), R"({"wobble_rate_hz": 9.0, "wobble_depth": 2.0})");
}

TEST_F(WobbleDialog, AFailedSaveIsToldAndStaysOpenWithTheNewValues) {
  store(R"({"wobble_rate_hz": 9.0})");
  // Only the file loses its write permission, not the folder, so swapping in a new file would
  // still work. The save has to respect the permission of the file itself.
  fs::permissions(cfg(), fs::perms::owner_read);
  ws::WobbleSettingsDialog dlg;
  dlg.show();
  dlg._depth_slider->setValue(100);
  ::testing::internal::CaptureStdout();
  dlg._save_btn->click();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("[SETTINGS] Could not save wobble_settings.json: "),
            std::string::npos);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg._depth_slider->value(), 100);
  EXPECT_EQ(stored(), R"({"wobble_rate_hz": 9.0})");
  // A notice names the file and the reason.
  const QStringList told = vorlix::testing::open_notices("Settings Not Saved");
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains("wobble_settings.json") && told[0].contains("read-only")) << told[0].toStdString();
  vorlix::testing::close_open_notices();
  // Once the file can be written, a second Save writes and closes.
  fs::permissions(cfg(), fs::perms::owner_all);
  dlg._save_btn->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_NE(stored().find("\"wobble_depth\": 10.0"), std::string::npos);
}

TEST_F(WobbleDialog, BuiltIdleAndSized) {
  ws::WobbleSettingsDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), "Wobble Effect Settings");
  EXPECT_FALSE(dlg.isModal());
  EXPECT_TRUE(dlg._play_btn->isEnabled());
  EXPECT_FALSE(dlg._stop_btn->isEnabled());
  EXPECT_EQ(dlg._rate_slider->minimum(), 10);
  EXPECT_EQ(dlg._depth_slider->maximum(), 120);
  EXPECT_EQ(dlg._save_btn->size(), QSize(100, 34));
  dlg.show();
  EXPECT_EQ(dlg.width(), 500);
  // The height follows the content: the footer ends 20 px above the bottom edge.
  EXPECT_EQ(dlg.height() - dlg._save_btn->mapTo(&dlg, QPoint(0, 34)).y(), 20);
  EXPECT_EQ(dlg._waveform->height(), 64);
}

// ---- waveform ----------------------------------------------------------------------------

TEST(PreviewWaveform, BarLayoutByWidth) {
  // 60 bars share the width less 16 px at each side, in whole pixels: (452 - 32) / 60 is 7, and
  // bar 59 starts at 429 so that its slot ends at 436, which is 452 - 16. Widths of 92 to 151 give
  // 1 and narrower ones 0, while the bar width stays at 2.
  EXPECT_EQ(ws::bar_layout(452).spacing, 7);
  EXPECT_EQ(ws::bar_layout(452).bar_w, 7);
  EXPECT_EQ(16 + 59 * ws::bar_layout(452).spacing, 429);
  for (int w = 92; w <= 151; ++w) {
    EXPECT_EQ(ws::bar_layout(w).spacing, 1) << w;
    EXPECT_EQ(ws::bar_layout(w).bar_w, 2) << w;
  }
  for (int w = 32; w <= 91; ++w) {
    EXPECT_EQ(ws::bar_layout(w).spacing, 0) << w;
    EXPECT_EQ(ws::bar_layout(w).bar_w, 2) << w;
  }
}

TEST(PreviewWaveform, BarsAtAPhase) {
  struct Case {
    int i;
    double phase;
    int h, alpha;
  };
  // The 32 passed below is the middle of a 64 px high widget. Bar 7 at phase 0.08 gives the 25 px
  // that the painting test looks for after one tick.
  const Case cases[] = {{0, 0.08, 9, 185}, {7, 0.08, 25, 212}, {22, 0.08, 10, 250}, {30, 0.0, 7, 255}, {0, 0.0, 7, 180}};
  for (const Case& c : cases) {
    const ws::Bar b = ws::bar_at(c.i, c.phase, 32);
    EXPECT_EQ(b.half_h, c.h) << c.i;
    EXPECT_EQ(b.alpha, c.alpha) << c.i;
  }
}

QImage paint(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::black);
  w.render(&img);
  return img;
}

TEST(PreviewWaveform, IdleLineThenBarsFromTheFirstTick) {
  ws::WaveformWidget w;
  w.resize(452, 64);
  EXPECT_EQ(w.height(), 64);
  QImage idle = paint(w);
  EXPECT_GT(idle.pixelColor(20, 32).red(), 0x18) << "the centre line";
  EXPECT_EQ(idle.pixelColor(20, 20), QColor(0x08, 0x08, 0x08));

  w.set_playing(true);
  EXPECT_TRUE(w._anim_timer->isActive());
  EXPECT_EQ(w._anim_timer->interval(), 40);
  EXPECT_EQ(w._phase, 0.0);
  // The tick is called by hand: no event loop runs here, so the 40 ms timer cannot move the phase
  // between the checks.
  w._tick();
  EXPECT_DOUBLE_EQ(w._phase, 0.08);
  QImage bars = paint(w);
  // Bar 7 (x 65 .. 70) reaches 25 px above the middle; its neighbour gap at x 71 stays dark.
  const QColor in_bar = bars.pixelColor(67, 32 - 20);
  EXPECT_GT(in_bar.green(), 200);
  EXPECT_LT(bars.pixelColor(67, 32 - 27).green(), 40);
  w.set_playing(true);
  EXPECT_DOUBLE_EQ(w._phase, 0.08) << "a restart keeps the phase";
  // Stopping, unlike a second start, sets the phase back to 0 and brings the centre line back.
  w.set_playing(false);
  EXPECT_FALSE(w._anim_timer->isActive());
  EXPECT_EQ(w._phase, 0.0);
  EXPECT_GT(paint(w).pixelColor(20, 32).red(), 0x18);
}

}  // namespace
}  // namespace vorlix::test
