// The in-game overlay: the card and the bar in each corner style, with the glow on and off,
// locked, and with the capture and playback flashes at full and half strength.
#include <memory>
#include <vector>

#include <QLinearGradient>
#include <QPainter>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/clock.h"
#include "overlay/overlay_controls.h"
#include "overlay/overlay_preview.h"
#include "overlay/overlay_ui.h"
#include "screenshots/shots.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using namespace vorlix::screenshots;

namespace {

// The capture and playback times are set back from the current clock, so the ages stay at 12 and 4
// whenever the pictures are taken. Both slot numbers point at entries that are true in `slots_`
// (index 3 and index 5), so each flash from view() lands on a filled slot.
ov::OverlayState sample() {
  ov::OverlayState s = ov::empty_state();
  const double now = vorlix::common::wall_time();
  s.running = true;
  s.profile = 2LL;
  s.cap_time = now - 12;
  s.cap_slot = 3;
  s.play_time = now - 4;
  s.play_slot = 5;
  s.play_effect = QStringLiteral("Pitch up");
  s.uptime = 3725;
  s.slots_ = {true, true, false, true, false, true, false, false, true, false};
  return s;
}

// Lays `changes` over a copy of the defaults, so a shot names just the options it is about. The
// flash strengths go straight into the view after its options and state, with 0.0 for no flash and
// 1.0 for a full one; their slots repeat those of sample() and must be kept in step with it.
std::unique_ptr<ov::OverlayView> view(std::initializer_list<std::pair<const char*, json>> changes,
                                      double capture = 0.0, double playback = 0.0) {
  auto v = std::make_unique<ov::OverlayView>();
  json o = ov::DEFAULTS;
  for (const auto& [k, val] : changes) o[k] = val;
  v->set_options(o);
  v->set_state(sample());
  v->flash["capture"] = capture;
  v->flash_slot["capture"] = 3;
  v->flash["playback"] = playback;
  v->flash_slot["playback"] = 5;
  return v;
}

// The views in a grid of `columns`, over a backdrop like a game scene, so the translucent
// sheet and its halo show.
QImage grid(const std::vector<std::unique_ptr<ov::OverlayView>>& views, int columns) {
  // Every cell takes the largest width and the largest height found, so views of different sizes
  // share a grid without overlapping.
  int cell_w = 0, cell_h = 0;
  for (const auto& v : views) {
    cell_w = std::max(cell_w, v->width());
    cell_h = std::max(cell_h, v->height());
  }
  // Rounds up so a part-filled last row still gets its space: 6 views in 3 columns give (6 + 2) /
  // 3 = 2 rows. `columns` must be above zero.
  const int rows = (static_cast<int>(views.size()) + columns - 1) / columns;
  QImage img(columns * cell_w + 24, rows * cell_h + 24, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, img.width(), img.height());
  g.setColorAt(0, QColor(70, 92, 110));
  g.setColorAt(0.5, QColor(120, 104, 80));
  g.setColorAt(1, QColor(40, 52, 44));
  // A new QImage holds undefined pixels; this opaque fill covers all of them before the
  // translucent views are blended on top.
  p.fillRect(img.rect(), g);
  // Each render() below opens a painter of its own on `img`, and a paint device takes one painter
  // at a time, so this one has to end first.
  p.end();
  for (std::size_t i = 0; i < views.size(); ++i) {
    const QPoint at(12 + static_cast<int>(i % columns) * cell_w, 12 + static_cast<int>(i / columns) * cell_h);
    // DrawChildren without DrawWindowBackground leaves out the widget's window background, which
    // would otherwise cover the gradient.
    views[i]->render(&img, at, QRegion(), QWidget::DrawChildren);
  }
  return img;
}

// The pointer moved over `at` of `w`, so it paints its hover.
void hover(QWidget* w, QPointF at) {
  // Qt discards a move with no button held when the widget has mouse tracking off, so this works
  // on widgets that turn it on.
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The settings preview: the stage with a view showing `changes`, run for one demo tick.
QImage stage_with(std::initializer_list<std::pair<const char*, json>> changes) {
  json S = ov::DEFAULTS;
  for (const auto& [k, val] : changes) S[k] = val;
  ov::detail::Stage stage;
  stage.setFixedSize(360, 400);
  auto* lay = new QVBoxLayout(&stage);
  lay->setContentsMargins(6, 26, 6, 6);
  auto* preview = new ov::OverlayView;
  // The alignment keeps the layout from stretching the preview over the whole stage.
  lay->addWidget(preview, 1, Qt::AlignCenter);
  double now = 10.0;
  // The controller reads time through this lambda, so changing `now` moves the demo on without
  // waiting. It is declared after `stage` and therefore destroyed before the widgets it points to.
  ov::SettingsPreview ctl(S, &stage, preview, nullptr, [&now] { return now; });
  ctl.preview_options();
  ctl.start(nullptr);
  now = 10.0 + 1.75;  // the capture flash under way, the playback flash just started
  ctl.preview_tick();
  return on_plate(&stage);
}

// The widgets are built inside the inner functions, not while this static object is constructed,
// because a QWidget can't exist before the application object.
const Register overlay_shots([](const Register::Add& add) {
  add("overlay_card_corners", [] {
    std::vector<std::unique_ptr<ov::OverlayView>> v;
    for (const char* c : {"cut", "round", "square"}) v.push_back(view({{"corners", c}}));
    return grid(v, 3);
  });
  add("overlay_bar_corners", [] {
    std::vector<std::unique_ptr<ov::OverlayView>> v;
    for (const char* c : {"cut", "round", "square"}) v.push_back(view({{"layout", "bar"}, {"corners", c}}));
    return grid(v, 1);
  });
  add("overlay_card_glow_off_locked", [] {
    std::vector<std::unique_ptr<ov::OverlayView>> v;
    v.push_back(view({{"glow", false}}));
    v.push_back(view({{"locked", true}, {"show_volume", true}, {"show_buffer", true}, {"accent", "violet"}}));
    return grid(v, 2);
  });
  add("overlay_flashes", [] {
    std::vector<std::unique_ptr<ov::OverlayView>> v;
    // Six views in three columns: the first row holds the cards, the second the bars.
    v.push_back(view({}, 1.0, 0.0));
    v.push_back(view({}, 0.0, 1.0));
    v.push_back(view({}, 0.5, 0.5));
    v.push_back(view({{"layout", "bar"}}, 1.0, 0.0));
    v.push_back(view({{"layout", "bar"}}, 0.0, 0.5));
    v.push_back(view({{"layout", "bar"}, {"glow", false}, {"locked", true}}, 0.5, 0.0));
    return grid(v, 3);
  });
  add("overlay_segment_hovered", [] {
    auto* seg = new ov::detail::Segment({{"cut", "Cut"}, {"round", "Rounded"}, {"square", "Square"}}, "round");
    seg->resize(210, 28);
    // x = 170 lies in the last third of the 210 width, away from the middle, where the chosen
    // "round" is listed.
    hover(seg, QPointF(170, 14));
    return row_on_plate({seg});
  });
  add("overlay_swatches", [] {
    auto* preset = new ov::detail::Swatches("amber");
    hover(preset, ov::detail::Swatches::box(2).center());
    auto* custom = new ov::detail::Swatches("#ff00aa");
    return row_on_plate({preset, custom}, 24);
  });
  add("overlay_preview_card", [] { return stage_with({{"scale", 150}, {"locked", true}}); });
  add("overlay_preview_bar", [] { return stage_with({{"layout", "bar"}, {"show_volume", true}}); });
});

}  // namespace
