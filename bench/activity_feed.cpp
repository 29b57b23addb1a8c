// What a new activity line costs the GUI thread: add_message and then one whole paint of a
// feed showing 40 rows (during the slide-in this paint repeats every 16 ms). Beside it, a
// widget of the same size that draws the same tag, text and time strings plainly (no
// elision, no fading, no wash or separators). A second pair adds hostile lines in turn (a
// 10,000-character line, control characters, right-to-left text).
//
//   bench_activity_feed
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include "bench/bench_support.h"
#include "main_window/glass/activity_feed.h"

namespace {

using vorlix::vorlix_gui_qt::ActivityFeed;

constexpr int kW = 420;
constexpr int kRows = ActivityFeed::MAX_ITEMS;
constexpr int kH = kRows * (ActivityFeed::ROW_H + ActivityFeed::ROW_GAP);

std::vector<QString> ordinary_lines() {
  return {"[09:41] Recorded to Profile 2, Slot 5", "[09:42] Played Profile 2, Slot 5 - Local",
          "[09:43] Paused Profile 2, Slot 5", "[09:44] Playback stopped", "[09:45] Slot 3 saved as favorite",
          "[09:47] Switched to Profile 4", "[09:48] Engine stopped", "[09:40] Engine started"};
}

std::vector<QString> hostile_lines() {
  return {"[10:00] " + QString(10000, u'W'), QString::fromUtf8("[10:00] bell\a tab\t cr\rlf\nend"),
          QString::fromUtf8("[10:00] \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u0645\u0631\u062d\u0628\u0627 "
                            "\u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u05e9\u05dc\u05d5\u05dd")};
}

// The same strings drawn plainly where the feed draws them.
class PlainRows : public QWidget {
 public:
  explicit PlainRows(const ActivityFeed& feed) : feed_(feed) { resize(kW, kH); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont tag("Segoe UI", 7, QFont::Bold), text("Segoe UI", 9), time("Consolas", 8);
    int y = 0;
    for (const auto& row : feed_.items()) {
      p.setFont(tag);
      p.drawText(QRect(10, y, 50, 28), Qt::AlignVCenter, row.kind);
      p.setFont(text);
      p.drawText(QRect(62, y, kW - 120, 28), Qt::AlignVCenter, row.text);
      p.setFont(time);
      p.drawText(QRect(kW - 50, y, 42, 28), Qt::AlignVCenter, row.time);
      y += 30;
    }
  }

 private:
  const ActivityFeed& feed_;
};

void paint(QWidget& w, QImage& target) {
  target.fill(Qt::transparent);
  w.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

void run(benchmark::State& state, const std::vector<QString>& lines, bool plain) {
  ActivityFeed feed;
  feed.resize(kW, kH);
  for (int i = 0; i < kRows; ++i) feed.add_message(ordinary_lines()[i % ordinary_lines().size()]);
  PlainRows reference(feed);
  QImage target(kW, kH, QImage::Format_ARGB32_Premultiplied);
  std::size_t i = 0;
  for (auto _ : state) {
    feed.add_message(lines[i++ % lines.size()]);
    paint(plain ? static_cast<QWidget&>(reference) : feed, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_feed_add_and_paint(benchmark::State& state) { run(state, ordinary_lines(), false); }
void BM_reference_plain_texts(benchmark::State& state) { run(state, ordinary_lines(), true); }
void BM_feed_add_and_paint_hostile(benchmark::State& state) { run(state, hostile_lines(), false); }
void BM_reference_plain_texts_hostile(benchmark::State& state) { run(state, hostile_lines(), true); }

}  // namespace

BENCHMARK(BM_feed_add_and_paint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_plain_texts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_feed_add_and_paint_hostile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_plain_texts_hostile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
