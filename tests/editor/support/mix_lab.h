// A trim editor with its remix lab on real slot files, the players playing into a journal and
// the engine replaced by a recording stand-in; pieces made from constant samples.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <stdexcept>

#include "editor/mix_rows.h"
#include "editor/mix_save.h"
#include "editor/source_list.h"
#include "editor/support/editor_window.h"
#include "kit/upload_drop_down.h"

namespace vorlix::test {

// The engine as the lab reaches it, as a journal.
struct FakeMixEngine {
  struct Live {
    std::size_t samples;
    int channels;
    double rate, gain;
  };
  std::vector<Live> plays;
  int stops = 0;
  std::vector<int> reloads, volume_reloads;
  bool running = true;
  std::optional<std::string> error;  // the live play throws it

  trim_editor::MixEngine seam() {
    return {[this](const std::vector<float>& clip, int ch, double rate, double gain) {
              if (error) throw std::runtime_error(*error);
              if (!running) return false;
              plays.push_back({clip.size(), ch, rate, gain});
              return true;
            },
            [this] { ++stops; }, [this](int s) { reloads.push_back(s); },
            [this](int s) { volume_reloads.push_back(s); }};
  }
};

// What the save pop-up offered first.
struct SaveOffer {
  int profile = 0, slot = 0;
  QString current;  // the item marked " (Current)"
};

// The next save pop-up (looked for from `owner`'s event loop) gets profile p and slot s picked
// and Save pressed, or Cancel when p is 0; `offer` is set to what it offered first.
inline void answer_save(QObject* owner, std::optional<SaveOffer>& offer, int p, int s) {
  auto* t = new QTimer(owner);
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, &offer, p, s] {
    auto* d = qobject_cast<trim_editor::MixSaveDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    t->stop();
    SaveOffer seen{d->pc->currentIndex() + 1, d->sc->currentIndex(), {}};
    for (int i = 0; i < d->pc->count(); ++i)
      if (d->pc->itemText(i).endsWith(" (Current)")) seen.current = d->pc->itemText(i);
    offer = seen;
    if (!p) {
      d->reject();
      return;
    }
    d->pc->setCurrentIndex(p - 1);
    d->sc->setCurrentIndex(s);
    d->_ok();
  });
  t->start();
}

class MixLab : public EditorWindow {
 protected:
  FakeMixEngine engine;
  std::unique_ptr<trim_editor::TrimEditorDialog> w;

  void SetUp() override {
    EditorWindow::SetUp();
    write_wav(slot(1), tone_wav(0.0, 1.0));
    w = open(1);
    ASSERT_TRUE(w && !w->load_failed);
    lab(*w);
  }
  // The engine stand-in on an editor's lab.
  void lab(trim_editor::TrimEditorDialog& d) {
    d.mix_engine = engine.seam();
    ASSERT_TRUE(d.strip);
  }
  // A whole-mix preview on the headphones and the mix in the chat.
  void preview_and_live() {
    w->_mix_toggle_live();
    w->_mix_toggle_piece(0);
    ASSERT_TRUE(w->_mix_live);
    ASSERT_EQ(w->_mix_mode, "piece");
  }
  void TearDown() override { w.reset(); }

  // A piece of `frames` frames of `value` at the editor's rate, mono.
  std::shared_ptr<trim_editor::MixSegment> piece(std::size_t frames, float value = 0.5f,
                                                 const char* label = "P") const {
    return std::make_shared<trim_editor::MixSegment>(
        QString::fromLatin1(label),
        std::make_shared<const trim_editor::EditorClip<float>>(trim_editor::flat_clip(std::vector<float>(frames, value))),
        w->mix_rate());
  }
  void pieces(std::vector<std::shared_ptr<trim_editor::MixSegment>> list) {
    w->strip->segments = std::move(list);
    w->strip->sel = -1;
    w->strip->refresh();
  }
};

}  // namespace vorlix::test
