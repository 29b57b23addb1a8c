// The editor's animated title (mid-sweep, at rest, with its sheen), the strip of remix
// pieces (empty, three pieces with one selected and one playing, sixteen, a drop bar shown),
// the clip library and the pieces' mini waveforms.
#include <cmath>
#include <memory>

#include <QTimer>

#include "editor/mini_wave.h"
#include "editor/mix_segment.h"
#include "editor/segment_strip.h"
#include "editor/source_list.h"
#include "editor/support/strip_segments.h"
#include "editor/sweep_reveal_widget.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
using namespace vorlix::screenshots;

namespace {

// A title stopped in its first frame, for the shot to set the moment it shows.
std::unique_ptr<te::SweepRevealWidget> title() {
  auto w = std::make_unique<te::SweepRevealWidget>(QStringLiteral("REMIX LAB"));
  w->timer->stop();
  w->resize(420, 50);
  on_plate(w.get());  // the first paint anchors the sweep
  return w;
}

// A speech-like peak shape, different for each seed.
std::vector<float> peaks(int seed) {
  std::vector<float> p(48);
  for (int b = 0; b < 48; ++b) {
    const double burst = std::fabs(std::sin((b + seed * 7) * 0.35));
    p[b] = static_cast<float>(0.15 + 0.8 * burst * (0.6 + 0.4 * std::sin(b * 1.7 + seed)));
  }
  return p;
}

void fill(te::SegmentStrip& s, int n) {
  static const char* labels[] = {"THIS CLIP", "SLOT 3 - AIRHORN", "LIBRARY: VICTORY ROYALE SOUNDBOARD", "SLOT 7"};
  static const char* effects[] = {"none", "pitch_up", "echo", "robot", "stutter", "reverse"};
  s.segments->clear();
  for (int i = 0; i < n; ++i) {
    auto p = std::make_shared<vorlix::test::Piece>();
    p->label_ = labels[i % 4];
    p->peaks_ = peaks(i);
    p->duration_ = 3.0 + i % 3;
    p->start_ = i % 3 == 1 ? 0.75 : 0.0;
    p->end_ = i % 3 == 1 ? p->duration_ - 1.0 : p->duration_;
    p->trimmed_ = i % 3 == 1;
    p->out_length_ = p->end_ - p->start_;
    p->effect_ = effects[i % 6];
    s.segments->push_back(p);
  }
  s.refresh();
  s.resize(std::max(s.minimumWidth(), 720), s.height());
}

// A strip of `n` pieces with the selection, the playing piece and the drop gap given.
QImage strip_shot(int n, int sel = -1, int playing = -1, int drop = -1) {
  te::SegmentStrip s;
  fill(s, n);
  s.sel = sel;
  s.playing = playing;
  s._drop = drop;
  return on_plate(&s);
}

// The clip library of one profile: four slots, one selected, one previewing, the pointer on
// a third row's add button.
QImage library_shot() {
  te::SourceList list;
  const double durations[] = {3.2, 12.75, 0.4, 28.0};
  const int slot_numbers[] = {0, 3, 4, 9};
  for (int i = 0; i < 4; ++i) {
    nlohmann::ordered_json e;
    e["profile"] = 1;
    e["slot"] = slot_numbers[i];
    e["path"] = "/data/slot" + std::to_string(slot_numbers[i]) + ".wav";
    e["duration"] = durations[i];
    auto* item = new QListWidgetItem;
    item->setData(te::ENTRY_ROLE, QVariant::fromValue(e));
    QVariantList pk;
    const std::vector<float> p = peaks(i);
    for (int k = 0; k < 40; ++k) pk << static_cast<double>(p[static_cast<std::size_t>(k)]);
    item->setData(te::PEAKS_ROLE, pk);
    item->setData(Qt::SizeHintRole, QSize(236, 52));
    list.addItem(item);
  }
  list.resize(540, 200);
  list.setCurrentRow(0);
  list.set_playing(QStringLiteral("/data/slot3.wav"));
  list.show();
  list._hover = te::_row_buttons(list.visualItemRect(list.item(2))).second.center();
  return on_plate(&list);
}

// Mini waveforms: untrimmed, the middle half kept, the end cut, zero duration.
QImage mini_waves_shot() {
  std::vector<float> d(48000);
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    d[i] = static_cast<float>((0.2 + 0.8 * std::fabs(std::sin(t * 7.0))) * std::sin(t * 2 * M_PI * 150.0));
  }
  auto audio = std::make_shared<const te::EditorClip<float>>(te::flat_clip(std::move(d)));
  static std::vector<std::shared_ptr<te::MixSegment>> pieces;
  pieces.clear();
  for (auto [a, b] : {std::pair{0.0, 1.0}, {0.25, 0.75}, {0.0, 0.6}}) {
    auto seg = std::make_shared<te::MixSegment>(QStringLiteral("PIECE"), audio, 48000);
    seg->start = a;
    seg->end = b;
    pieces.push_back(seg);
  }
  pieces.push_back(std::make_shared<te::MixSegment>(QStringLiteral("EMPTY"),
                                                    std::make_shared<const te::EditorClip<float>>(), 48000));
  std::vector<QWidget*> widgets;
  for (const auto& seg : pieces) widgets.push_back(new te::detail::MiniWave(seg));
  return row_on_plate(widgets);
}

const Register editor_remix_shots([](const Register::Add& add) {
  add("editor_title_mid_sweep", [] {
    auto w = title();
    w->sweep_position = *w->text_start_x + w->text_width() / 2;
    return on_plate(w.get());
  });
  add("editor_title_at_rest", [] {
    auto w = title();
    w->animation_complete = true;
    return on_plate(w.get());
  });
  add("editor_title_sheen", [] {
    auto w = title();
    w->animation_complete = true;
    w->_start_shine();
    w->shine_position = *w->text_start_x + w->text_width() / 3;
    return on_plate(w.get());
  });
  add("editor_strip_empty", [] { return strip_shot(0); });
  add("editor_strip_three_selected_playing", [] { return strip_shot(3, 1, 2); });
  add("editor_strip_sixteen", [] { return strip_shot(16, 4); });
  add("editor_strip_drop_bar", [] { return strip_shot(3, 0, -1, 2); });
  add("editor_remix_library", [] { return library_shot(); });
  add("editor_remix_mini_waves", [] { return mini_waves_shot(); });
});

}  // namespace
