// The settings preview: the demo state, the backdrop's grid, the fitted scale and the timed
// demo flashes on an injected clock.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "common/clock.h"
#include "overlay/overlay_preview.h"
#include "overlay/support/paint_probe.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using namespace vorlix::testing;

namespace {

// The dialog's side of the preview: the edited option set, the stage and the view in it.
struct Rig {
  json S = ov::DEFAULTS;
  double now = 50.0;
  ov::detail::Stage stage;
  ov::OverlayView* preview = new ov::OverlayView;
  ov::SettingsPreview ctl{S, &stage, preview, nullptr, [this] { return now; }};
  Rig() {
    stage.setFixedSize(360, 400);
    auto* lay = new QVBoxLayout(&stage);
    lay->setContentsMargins(6, 26, 6, 6);
    lay->addWidget(preview, 1, Qt::AlignCenter);
  }
  // Ticks every 100 ms, 50 ms off the tenths as a real timer never lands on an exact phase,
  // from `from` up to `until` seconds of demo time; the flash levels after each tick.
  std::vector<std::pair<double, double>> run(double from, double until) {
    std::vector<std::pair<double, double>> levels;
    for (int k = static_cast<int>(std::lround(from * 10)); k <= std::lround(until * 10); ++k) {
      now = 50.05 + k / 10.0;
      ctl.preview_tick();
      levels.emplace_back(preview->flash.at("capture"), preview->flash.at("playback"));
    }
    return levels;
  }
};

}  // namespace

TEST(OverlayPreview, SampleStateValues) {
  const double before = vorlix::common::wall_time();
  const ov::OverlayState s = ov::sample_state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(std::get<long long>(s.profile), 3);
  EXPECT_NEAR(*s.cap_time, before - 12, 0.5);
  EXPECT_EQ(*s.play_time - *s.cap_time, 8.0);  // one clock reading
  EXPECT_EQ(s.cap_slot, 3);
  EXPECT_EQ(s.play_slot, 5);
  EXPECT_EQ(s.play_effect, "Wobble");
  EXPECT_EQ(s.uptime, 3725);
  EXPECT_EQ(s.slots_, (std::vector<bool>{true, true, false, true, false, true, true, false, false, true}));
  EXPECT_EQ(s.volume, 100);
  EXPECT_EQ(std::get<double>(s.buffer), 3.0);
  EXPECT_NEAR(static_cast<double>(s.tick), before, 1.0);
}

TEST(OverlayPreview, FitTable) {
  const struct {
    int cw, scale;
  } cases[] = {{280, 100}, {400, 81}, {600, 55}, {745, 45}, {746, 45}, {2000, 45}};
  for (const auto& c : cases) EXPECT_EQ(ov::detail::preview_fit(360, c.cw), c.scale) << c.cw;
  EXPECT_EQ(100 * 348 / (746 + 28), 44);  // 746 computes 44, shown at 45
}

TEST(OverlayPreview, EditedScaleAndLockNeverReachThePreview) {
  Rig rig;
  rig.S["scale"] = 150;
  rig.S["locked"] = true;
  rig.ctl.preview_options();
  EXPECT_EQ(rig.preview->opts["scale"], 100);
  EXPECT_EQ(rig.preview->opts["locked"], false);
  EXPECT_EQ(rig.preview->size(), QSize(308, 202));
  rig.S["layout"] = "bar";
  for (const char* k : {"show_volume", "show_buffer"}) rig.S[k] = true;
  rig.ctl.preview_options();
  const int cw = rig.preview->content_size().width();
  EXPECT_EQ(rig.preview->opts["scale"], ov::detail::preview_fit(360, cw));
  EXPECT_LT(rig.preview->opts["scale"].get<int>(), 100);
  EXPECT_EQ(rig.preview->opts["layout"], "bar");
}

TEST(OverlayPreview, FlashesOncePerCycleAtTheirPhases) {
  Rig rig;
  rig.ctl.start(&rig.stage);
  EXPECT_EQ(rig.ctl.timer()->interval(), 100);
  EXPECT_TRUE(rig.ctl.timer()->isActive());
  const auto levels = rig.run(0.0, 6.4);
  // Tick k is at k / 10 + 0.05 s: capture from the first tick past 0.2 s into each 3.2 s
  // cycle (ticks 2 and 34), playback past 1.7 s (ticks 17 and 49); each fades by 0.0625 per
  // tick, its first tick included, and neither repeats within its cycle.
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const auto [c, p] = levels[k];
    const auto expect_level = [&](std::initializer_list<int> starts) {
      for (int s : starts)
        if (static_cast<int>(k) >= s && static_cast<int>(k) < s + 16) return 1.0 - 0.0625 * (static_cast<int>(k) - s + 1);
      return 0.0;
    };
    EXPECT_NEAR(c, expect_level({2, 34}), 1e-9) << "tick " << k;
    EXPECT_NEAR(p, expect_level({17, 49}), 1e-9) << "tick " << k;
  }
  EXPECT_EQ(rig.preview->flash_slot.at("capture"), 3);
  EXPECT_EQ(rig.preview->flash_slot.at("playback"), 5);
}

TEST(OverlayPreview, FlashOffStartsNothingAndLateTurnOnFiresBoth) {
  Rig rig;
  rig.ctl.start(nullptr);
  rig.run(0.0, 0.3);  // the capture flash of cycle 0 is under way
  const double under_way = rig.preview->flash.at("capture");
  EXPECT_GT(under_way, 0.0);
  rig.S["flash"] = false;
  auto levels = rig.run(0.4, 3.0);
  EXPECT_NEAR(levels.front().first, under_way - 0.0625, 1e-9);  // still fades
  for (const auto& [c, p] : levels) EXPECT_EQ(p, 0.0);
  EXPECT_EQ(levels.back().first, 0.0);
  // Turned on at phase 1.8 of cycle 1, whose flashes have not fired: both on one tick.
  levels = rig.run(3.1, 4.9);
  rig.S["flash"] = true;
  levels = rig.run(5.0, 5.0);
  EXPECT_EQ(levels.back(), std::make_pair(0.9375, 0.9375));
}

TEST(OverlayPreview, DemoTimesStayPutAndTheViewGetsAFreshState) {
  ::setenv("TZ", "UTC0", 1);
  Rig rig;
  rig.S["time_style"] = "ago";
  rig.ctl.preview_options();
  rig.ctl.start(nullptr);
  rig.run(0.0, 0.5);
  EXPECT_EQ(rig.preview->_slot_text("capture"), "3  12s ago");
  EXPECT_EQ(rig.preview->_slot_text("playback"), "5  4s ago");
  EXPECT_EQ(ov::fmt_uptime(static_cast<double>(rig.preview->state.uptime)), "01:02:05");
  EXPECT_EQ(rig.preview->last_played_slot, 5);
}

TEST(OverlayPreview, StageGridAndBackdrop) {
  EXPECT_EQ(ov::detail::Stage::grid_lines(60), (std::vector<int>{0, 28, 56}));
  EXPECT_EQ(ov::detail::Stage::grid_lines(56), (std::vector<int>{0, 28}));  // none at the far edge
  EXPECT_TRUE(ov::detail::Stage::grid_lines(0).empty());
  ov::detail::Stage stage;
  stage.resize(336, 168);
  QImage img(stage.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  stage.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  // A grid line (28, 84) brightens its pixels a little against the gradient beside it.
  const auto lum = [&](int x, int y) { const QColor c = img.pixelColor(x, y); return c.red() + c.green() + c.blue(); };
  EXPECT_GT(lum(27, 100) + lum(28, 100), lum(24, 100) + lum(31, 100) + 2);
  EXPECT_GT(lum(100, 83) + lum(100, 84), lum(100, 80) + lum(100, 87) + 2);
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);      // outside the rounded corner
  EXPECT_EQ(img.pixelColor(100, 100).alpha(), 255);
  // "PREVIEW" at the top left.
  EXPECT_TRUE(any_pixel(img, QRect(12, 8, 60, 16), [](const QColor& c) { return c.red() > 90; }));
}
