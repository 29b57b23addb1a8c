// What showing a huge release note costs the GUI thread: a pill click parses and renders the
// whole entry there.
//
// - Parse and render of a 1 MiB entry (about 10,000 items under 200 headers) into the viewer's
//   body, laid out at the viewer's width (the renderer draws the first MAX_RENDERED_ITEMS
//   items and counts the rest), beside one word-wrapped rich-text label holding the same text
//   laid out the same way. Aim: under 300 ms.
// - The parse alone, and rendering an entry of exactly MAX_RENDERED_ITEMS items, for scale.
//
//   QT_QPA_PLATFORM=offscreen bench_changelog --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "dialogs/updates/changelog_dialog.h"

namespace cl = vorlix::changelog_dialog;

namespace {

const QString& big_entry() {
  static const QString text = [] {
    QString t;
    int item = 0;
    for (int s = 0; t.size() < (1 << 20); ++s) {
      t += QStringLiteral("**%1:**\n").arg(s % 2 ? QStringLiteral("Fixed") : QStringLiteral("Added"));
      for (int i = 0; i < 50; ++i, ++item)
        t += QStringLiteral("- Area %1: a change that is described in about a hundred characters **of** text & more\n")
                 .arg(item);
    }
    return t;
  }();
  return text;
}

// The viewer's scrolling body at its width, shown, so layout happens as it does on screen.
struct Body {
  QScrollArea area;
  QWidget* body = new QWidget;
  QVBoxLayout* lay = new QVBoxLayout(body);
  Body() {
    area.setWidgetResizable(true);
    area.setWidget(body);
    area.resize(560, 500);
    area.show();
  }
  void clear() {
    while (QLayoutItem* it = lay->takeAt(0)) {
      delete it->widget();
      delete it;
    }
  }
  void settle() {
    lay->activate();
    body->adjustSize();
    QCoreApplication::processEvents();
  }
};

void BM_ParseAndRender_1MiB(benchmark::State& state) {
  Body b;
  for (auto _ : state) {
    cl::_render_changelog(b.lay, big_entry());
    b.lay->addStretch(1);
    b.settle();
    state.PauseTiming();
    b.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParseAndRender_1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Reference_OneLabel_1MiB(benchmark::State& state) {
  Body b;
  for (auto _ : state) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(cl::_item_html(big_entry()));
    b.lay->addWidget(label);
    b.settle();
    state.PauseTiming();
    b.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Reference_OneLabel_1MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Render_MaxItems(benchmark::State& state) {
  QString text = QStringLiteral("**Added:**\n");
  for (int i = 0; i < cl::MAX_RENDERED_ITEMS; ++i)
    text += QStringLiteral("- Area %1: a change that is described in about a hundred characters **of** text\n").arg(i);
  Body b;
  for (auto _ : state) {
    cl::_render_changelog(b.lay, text);
    b.settle();
    state.PauseTiming();
    b.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Render_MaxItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseOnly_1MiB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cl::_parse_changelog(big_entry()));
}
BENCHMARK(BM_ParseOnly_1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
