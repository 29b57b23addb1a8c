/*
 * Reads the slot's recording and its favorite as mono clips, previews one of them at a time on a
 * thread of its own, and ends the dialog after a save, restore or delete. A click on a card's play
 * button goes through _toggle to _start, which gives a thread its own PreviewRun; the thread
 * reports its end through the shared Signals object. _token ties such a report to the current
 * preview: both _start and _stop raise it, so a late report no longer matches. Stopping only sets
 * the run's flag and event; the waiting for threads is left to the destructor.
 */
#include "editor/favorites_dialog.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QFileInfo>
#include <QIcon>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/resources.h"
#include "engine/streams/pa_stream.h"

namespace vorlix::favorites_dialog {

namespace fs = std::filesystem;
using detail::ClipCard;

namespace {

// How long the dialog's destruction waits for one preview thread (a stop ends it within a
// block; this only bounds a device that hangs).
constexpr double kJoinLimitS = 2.0;

}  // namespace

// Blocks its thread until the clip has played or the run is stopped. With no samples, no positive
// rate or no PortAudio it returns without a sound, and the caller sees an ordinary end.
void play_on_portaudio(PreviewRun& run) {
  std::optional<int> device;
  try {
    // A lookup that throws counts as no device, so the preview goes to the default output instead
    // of failing.
    if (run.device) device = run.device();
  } catch (...) {
    device.reset();
  }
  if (run.stop.load() || !run.samples || run.samples->empty() || run.rate <= 0) return;
  if (!pa::initialize()) return;
  pa::StreamParams params;
  params.output_channels = 1;
  params.output_device = device;
  params.sample_rate = run.rate;
  params.latency = pa::Latency::High;
  // Belongs to the callback alone.
  auto pos = std::make_shared<std::size_t>(0);
  const std::shared_ptr<const std::vector<float>> samples = run.samples;
  // The callback shares ownership of the samples and of its position but only borrows this flag,
  // so the run must live as long as the callback can be called.
  std::atomic<bool>* stop = &run.stop;
  std::shared_ptr<pa::Stream> stream = pa::open_stream(
      params, [samples, pos, stop](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                   PaStreamCallbackFlags) {
        if (stop->load(std::memory_order_relaxed)) {
          std::memset(out, 0, frames * sizeof(float));
          return static_cast<int>(paComplete);
        }
        // The last block is filled up with silence. With 1000 samples and blocks of 256, the
        // fourth block copies 232 samples, zeroes 24 and returns paComplete. The position never
        // passes the size, so the subtraction cannot wrap.
        const std::size_t n = std::min<std::size_t>(frames, samples->size() - *pos);
        std::memcpy(out, samples->data() + *pos, n * sizeof(float));
        std::memset(out + n, 0, (frames - n) * sizeof(float));
        *pos += n;
        return static_cast<int>(*pos >= samples->size() ? paComplete : paContinue);
      });
  // Closes the stream on each way out below, also when start throws. It is declared after the
  // stream and therefore runs before that pointer is released.
  struct Closer {
    std::shared_ptr<pa::Stream>& s;
    ~Closer() { pa::stop_and_close(s, pa::AfterFailedStop::leave_open); }
  } closer{stream};
  // Opening a device can take a while; a stop that came in meanwhile ends the run here, before
  // anything is heard.
  if (run.stop.load()) return;
  // From here the thread only waits. A stop sets the event and cuts the wait short, while the
  // natural end is noticed at the next 20 ms check.
  stream->start();
  while (stream->active() && !run.stop.load()) run.stopped.wait(0.02);
}

FavoritesDialog::FavoritesDialog(FavoritesDialogOptions o, QWidget* parent, PreviewPlay play)
    : SheetFrame(parent),
      _slot(o.slot),
      _has_fav(o.has_fav),
      _fav_path(std::move(o.fav_path)),
      _has_slot(o.has_slot),
      _on_save(std::move(o.on_save)),
      _on_restore(std::move(o.on_restore)),
      _on_delete(std::move(o.on_delete)),
      _get_headphone_device(std::move(o.get_headphone_device)),
      _play(std::move(play)) {
  // An empty path leaves _slot_path without a value, which _read treats like a missing file.
  if (!o.slot_path.empty()) _slot_path = std::move(o.slot_path);
  _blur_parent = parent;
  _overlay = nullptr;
  // Deleted on the GUI thread whoever lets go of it last.
  _signals = std::shared_ptr<detail::Signals>(new detail::Signals, [](detail::Signals* s) { s->deleteLater(); });
  setWindowTitle(QStringLiteral("Slot %1 Favorites").arg(_slot));
  setModal(false);
  setFixedWidth(440);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { background: transparent; color: %2; }")
                    .arg(BG, TEXT_PRI));
  try {
    const QString icon = vorlix_gui_qt::resource_path(QStringLiteral("images/vorlix.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  } catch (...) {
  }
  _build();
  // The signal is emitted on a preview thread while the dialog lives on the GUI thread, so Qt
  // queues the call, and drops it if the dialog is gone by then.
  connect(_signals.get(), &detail::Signals::done, this, &FavoritesDialog::_on_playback_done);
}

// All runs are told to stop before the first join, so the threads wind down side by side. The
// limit holds for each join: three hanging devices could take 6 seconds.
FavoritesDialog::~FavoritesDialog() {
  for (Running& r : _runs) {
    r.run->stop.store(true);
    r.run->stopped.set();
  }
  for (Running& r : _runs) r.thread->join(kJoinLimitS);
}

Clip FavoritesDialog::_read(const std::optional<fs::path>& path) {
  try {
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return {};
    SF_INFO info{};
    SNDFILE* f = sf_open(path->c_str(), SFM_READ, &info);
    if (!f) return {};
    struct Close {
      SNDFILE* f;
      ~Close() { sf_close(f); }
    } close{f};
    if (info.channels < 1 || info.samplerate <= 0) return {};
    const std::size_t ch = static_cast<std::size_t>(info.channels);
    auto mono = std::make_shared<Samples>();
    if (ch == 1) {
      // The header's frame count sizes the buffer and the count really read trims it, so a file
      // that is cut short still gives what it has. A file with no frames gives an empty clip, not
      // a missing one.
      mono->data.resize(static_cast<std::size_t>(info.frames));
      const sf_count_t got = sf_readf_float(f, mono->data.data(), info.frames);
      if (got < 0) return {};
      mono->data.resize(static_cast<std::size_t>(got));
    } else {
      std::vector<float> all(static_cast<std::size_t>(info.frames) * ch);
      const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
      if (got < 0) return {};
      mono->data.resize(static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < mono->data.size(); ++i) {
        // The mean, not the sum, keeps the result within the range of the channels: 0.5 and -0.1
        // become 0.2.
        double sum = 0.0;
        for (std::size_t c = 0; c < ch; ++c) sum += all[i * ch + c];
        mono->data[i] = static_cast<float>(sum / static_cast<double>(ch));
      }
    }
    return {std::move(mono), static_cast<double>(info.samplerate)};
  } catch (...) {
    return {};
  }
}

void FavoritesDialog::_build() {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(new detail::FavHeader(_slot));

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("favBody"));
  body->setAttribute(Qt::WA_StyledBackground, true);
  body->setStyleSheet(QStringLiteral("#favBody { background: transparent; }"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(22, 6, 22, 24);
  bl->setSpacing(12);

  const Clip slot_clip = _has_slot ? _read(_slot_path) : Clip{};
  const Clip fav_clip = _has_fav ? _read(_fav_path) : Clip{};

  // Takes the address of a callback member, which lives as long as the dialog. The card always
  // gets a filled function; whether the callback itself is empty is tested in _run_action.
  const auto action = [this](std::function<void()>* callback) {
    return [this, callback] { _run_action(*callback); };
  };
  // The play lambda reads slot_card at the click, because the member is not assigned until this
  // constructor call returns. An existing file that cannot be read shows "Preview unavailable" but
  // keeps its action enabled.
  slot_card = new ClipCard(
      QStringLiteral("IN SLOT %1 NOW").arg(_slot), slot_clip.audio, slot_clip.sr,
      _has_slot ? QStringLiteral("Preview unavailable") : QStringLiteral("Nothing recorded in this slot"),
      QStringLiteral("Save as Favorite"), true, _has_slot, [this] { _toggle(slot_card); }, action(&_on_save), nullptr);
  fav_card = new ClipCard(QStringLiteral("SAVED FAVORITE"), fav_clip.audio, fav_clip.sr,
                          _has_fav ? QStringLiteral("Preview unavailable") : QStringLiteral("No favorite saved yet"),
                          QStringLiteral("Restore to Slot"), false, _has_fav, [this] { _toggle(fav_card); },
                          action(&_on_restore), action(&_on_delete));
  bl->addWidget(slot_card);
  bl->addWidget(fav_card);
  lay->addWidget(body);
  connect(this, &QDialog::finished, this, [this](int) { _stop(); });
}

void FavoritesDialog::_run_action(const std::function<void()>& callback) {
  if (_closing_after_notice) return;
  _stop();
  // Windows open before the callback are remembered, so that only dialogs it has opened and left
  // visible count as notices.
  const QWidgetList before = QApplication::topLevelWidgets();
  if (callback) callback();
  // A notice that reports how the action went (saved, restored, failed) is read while this
  // dialog is still there; a question the action asked has already been answered.
  std::vector<QPointer<QWidget>> notices;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* notice = qobject_cast<QDialog*>(top);
    if (notice && notice != this && notice->isVisible() && !before.contains(top)) notices.emplace_back(notice);
  }
  if (notices.empty()) {
    accept();
    return;
  }
  _closing_after_notice = true;
  // Shared by the handlers of all notices: with two of them it starts at 2, and the dialog accepts
  // when the second is gone.
  auto open = std::make_shared<std::size_t>(notices.size());
  for (const QPointer<QWidget>& notice : notices) {
    // Finished, or deleted (also along with its parent): whichever comes first counts.
    auto counted = std::make_shared<bool>(false);
    const auto gone = [this, open, counted] {
      if (*counted) return;
      *counted = true;
      if (--*open == 0) accept();
    };
    connect(qobject_cast<QDialog*>(notice.data()), &QDialog::finished, this, gone);
    connect(notice.data(), &QObject::destroyed, this, gone);
  }
}

double FavoritesDialog::_now() const {
  if (clock) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FavoritesDialog::_toggle(ClipCard* card) {
  if (_active == card)
    _stop();
  else
    _start(card);
}

void FavoritesDialog::_start(ClipCard* card) {
  // Checked before _stop, so a card without a clip does not interrupt the preview that is running.
  if (!card || !card->audio) return;
  _stop();
  // If run 1 is replaced by a click on the other card, _stop raises the token to 2 and this line
  // to 3; the late report carrying 1 is then ignored.
  const int token = ++_token;
  _active = card;
  card->set_playing(true);
  card->set_position(0.0);
  _play_start = _now();
  _pos_timer = new QTimer(this);
  connect(_pos_timer, &QTimer::timeout, this, &FavoritesDialog::_update_position);
  _pos_timer->start(30);

  // Threads that have ended are forgotten.
  _runs.erase(std::remove_if(_runs.begin(), _runs.end(), [](const Running& r) { return !r.thread->is_alive(); }),
              _runs.end());
  auto run = std::make_shared<PreviewRun>();
  // The card holds interleaved frames of one channel: the dialog reads clips as mono.
  run->samples = std::shared_ptr<const std::vector<float>>(card->audio, &card->audio->data);
  run->rate = card->sr.value_or(0.0);
  run->token = token;
  run->device = _get_headphone_device;
  _current = run;
  // The thread gets its own shares of the run and the reporter and a copy of the player, never the
  // dialog, so it can outlast a join that timed out.
  std::shared_ptr<detail::Signals> reporter = _signals;
  PreviewPlay play = _play;
  auto thread = common::start_thread("FavPreview", [run, reporter, play] {
    try {
      play(*run);
    } catch (...) {
      // A device that cannot be opened or a stream error: the preview ends in silence.
    }
    // Sent after a failure too, otherwise the card would go on showing a preview that has ended.
    emit reporter->done(run->token);
  });
  _runs.push_back({run, thread});
}

// Does not wait for the thread: the run stays in _runs until a later _start finds it ended.
// Without an active card nothing happens, so repeated calls do no harm.
void FavoritesDialog::_stop() {
  ClipCard* c = _active;
  if (!c) return;
  ++_token;
  _active = nullptr;
  if (_current) {
    _current->stop.store(true);
    _current->stopped.set();
    _current.reset();
  }
  if (_pos_timer) {
    _pos_timer->stop();
    _pos_timer->deleteLater();
    _pos_timer = nullptr;
  }
  c->set_playing(false);
}

void FavoritesDialog::_update_position() {
  ClipCard* c = _active;
  if (!c || !_play_start || c->duration <= 0) return;
  // The position comes from the clock, not from the stream: 1.5 s into a 6 s clip gives 0.25. The
  // cap holds it at the end until the thread reports.
  c->set_position(std::min(1.0, (_now() - *_play_start) / c->duration));
}

// The natural end of a preview. It resets the same state as _stop, but has no thread left to
// signal.
void FavoritesDialog::_on_playback_done(int token) {
  if (token != _token || !_active) return;
  ClipCard* c = _active;
  _active = nullptr;
  _current.reset();
  if (_pos_timer) {
    _pos_timer->stop();
    _pos_timer->deleteLater();
    _pos_timer = nullptr;
  }
  c->set_playing(false);
}

void FavoritesDialog::showEvent(QShowEvent* e) {
  SheetFrame::showEvent(e);
  _blur_show();
}

void FavoritesDialog::done(int result) {
  _blur_drop();
  SheetFrame::done(result);
}

void FavoritesDialog::closeEvent(QCloseEvent* e) {
  // QDialog turns the close of a visible dialog into a reject, which leads to done, so the
  // backdrop can be dropped twice in one close.
  _blur_drop();
  SheetFrame::closeEvent(e);
}

}  // namespace vorlix::favorites_dialog
