// The remix lab's piece rows: empty, four pieces (one open on its trim view, one highlighted
// while the mix plays, one playing alone) and the drop marker between two rows.
#include <cmath>
#include <memory>

#include <QApplication>

#include "editor/mix_rows.h"
#include "editor/support/mix_pieces.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
using namespace vorlix::screenshots;

namespace {

std::unique_ptr<te::MixRows> rows(int n, int sel = -1) {
  auto r = std::make_unique<te::MixRows>();
  const char* labels[] = {"THIS CLIP", "P3 \u00b7 SLOT 5", "P1 \u00b7 SLOT 0", "P2 \u00b7 SLOT 9"};
  const char* effects[] = {"none", "echo", "pitch_up", "reverse"};
  for (int i = 0; i < n; ++i) {
    auto seg = vorlix::test::tone_piece(QString::fromUtf8(labels[i % 4]), 1.5 + 0.5 * i);
    seg->effect = effects[i % 4];
    if (i == 1) {
      seg->start = 0.4;
      seg->end = 1.6;
      seg->volume = 150;
    }
    r->segments.push_back(seg);
  }
  r->sel = sel;
  r->resize(560, n ? 150 + 62 * n + (sel >= 0 ? 150 : 0) : 140);
  r->refresh();
  return r;
}

const Register remix_shots([](const Register::Add& add) {
  add("remix_rows_empty", [] { return on_plate(rows(0).get()); });
  add("remix_rows", [] {
    auto r = rows(4, 1);
    r->set_playing(2);
    r->set_piece_playing(3);
    return on_plate(r.get());
  });
  add("remix_rows_drop_marker", [] {
    auto r = rows(3);
    on_plate(r.get());  // lays the rows out
    r->_drop_idx = 2;
    return on_plate(r.get());
  });
});

}  // namespace
