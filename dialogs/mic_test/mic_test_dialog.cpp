/*
 * Shows a live microphone level with a verdict of idle, quiet, good, loud or error. Audio levels
 * arrive in _on_level, which just records the newest target and peak; the 33 ms timer runs _tick,
 * which eases the shown level towards that target, settles the verdict and hands both to the scope
 * and the status strip. Device findings reach _tick through look_, under its mutex. Closing, done
 * and the destructor all run _shutdown, so it must bear being called more than once. The free
 * functions at the end open the dialog over a backdrop and pass passthrough changes to open ones.
 */
#include "dialogs/mic_test/mic_test_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/clock.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/popup_kit.h"

namespace vorlix::mic_test_dialog {

namespace engine = vorlix_engine_embeddable;

namespace {

constexpr int kTickMs = 33;
constexpr double kIdleDb = -55.0;     // below: no input; above: the scope goes live
constexpr double kNoAudioS = 0.5;     // without a block for longer, the target is the floor
constexpr double kPeakHoldS = 0.3;    // how long a block peak is held
// How long a verdict stands before another may replace it, so the text does not flicker near a
// threshold.
constexpr double kVerdictHoldS = 0.35;
constexpr double kRise = 0.45, kFall = 0.12;
// At 33 ms a tick this is about 18 dB per second.
constexpr double kMarkFall = 0.6;     // dB per tick

QString css(const char* colour) { return QLatin1String(colour); }

}  // namespace

MicTestDialog::MicTestDialog(QWidget* parent, std::optional<int> mic_idx_, std::optional<int> head_idx_,
                             std::optional<int> capture_idx_, bool passthrough_enabled_, AudioAccess access)
    : SheetFrame(parent),
      mic_idx(mic_idx_),
      head_idx(head_idx_),
      capture_idx(capture_idx_),
      passthrough_enabled(passthrough_enabled_),
      access_(std::move(access)) {
  audio_signals = new AudioSignals(this);
  // Same thread: the levels already reach the GUI thread through the queue.
  connect(audio_signals, &AudioSignals::level, this, &MicTestDialog::_on_level);

  setWindowTitle(QStringLiteral("Microphone Test"));
  setModal(false);
  setFixedSize(600, 634);
  setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { background: transparent; border: none; }")
                    .arg(css(BG)));

  // The widgets must exist before the timers start, since _tick writes to scope, status and
  // details without a null check.
  _build();
  _start_test();

  _timer = new QTimer(this);
  connect(_timer, &QTimer::timeout, this, &MicTestDialog::_tick);
  _timer->start(kTickMs);
  _device_timer = new QTimer(this);
  connect(_device_timer, &QTimer::timeout, this, &MicTestDialog::_look_at_devices);
  _device_timer->start(DEVICE_LOOK_MS);
}

// Covers a dialog that is deleted without having been closed.
MicTestDialog::~MicTestDialog() { _shutdown(); }

void MicTestDialog::_build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::Header(this));

  auto* body = new QWidget(this);
  auto* body_layout = new QVBoxLayout(body);
  body_layout->setContentsMargins(28, 22, 28, 18);
  body_layout->setSpacing(0);
  status = new StatusStrip(body);
  scope = new LevelScope(body);
  details = new DetailRow(body);
  body_layout->addWidget(status);
  body_layout->addSpacing(14);
  body_layout->addWidget(scope);
  body_layout->addSpacing(14);
  body_layout->addWidget(details);
  body_layout->addStretch(1);
  root->addWidget(body, 1);

  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("micFooter"));
  // Lets a bare QWidget paint its style sheet box, here the line along the top.
  footer->setAttribute(Qt::WA_StyledBackground, true);
  footer->setFixedHeight(64);
  footer->setStyleSheet(
      QStringLiteral("#micFooter { background: transparent; border-top: 1px solid %1; }").arg(css(BORDER)));
  auto* footer_layout = new QHBoxLayout(footer);
  footer_layout->setContentsMargins(28, 0, 28, 0);
  auto* tip = new QLabel(QStringLiteral("Speak as you would in-game and aim to stay in the ideal range."), footer);
  tip->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(TEXT_MUTED)));
  footer_layout->addWidget(tip);
  footer_layout->addStretch();
  auto* done_btn = new QPushButton(QStringLiteral("Done"), footer);
  done_btn->setObjectName(QStringLiteral("done_btn"));
  done_btn->setFixedSize(104, 34);
  // Together with keyPressEvent this keeps Enter from pressing Done.
  done_btn->setAutoDefault(false);
  done_btn->setDefault(false);
  done_btn->setCursor(Qt::ArrowCursor);
  done_btn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #000; border: none; border-radius: 6px; "
                                         "font-size: 11px; font-weight: 700; font-family: 'Segoe UI'; }\n"
                                         "QPushButton:hover { background: #52ff2a; }\n"
                                         "QPushButton:pressed { background: #28cc00; }")
                              .arg(css(GREEN)));
  connect(done_btn, &QPushButton::clicked, this, &QWidget::close);
  footer_layout->addWidget(done_btn);
  root->addWidget(footer);

  details->source = source_name();
  _show_passthrough();
}

// Runs on each tick, so a loss or recovery shows up without a signal. With passthrough off, loss
// stays none and no reason is shown.
void MicTestDialog::_show_passthrough() {
  PassthroughLoss loss = PassthroughLoss::none;
  if (passthrough_enabled) {
    try {
      // A function supplied through access_ replaces the engine's own health report.
      if (access_.passthrough_loss) {
        loss = access_.passthrough_loss();
      } else {
        const engine::StreamHealth health = engine::stream_health();
        loss = health.microphone_away ? PassthroughLoss::microphone
               : health.cable_down    ? PassthroughLoss::cable
                                      : PassthroughLoss::none;
      }
    } catch (...) {
      loss = PassthroughLoss::none;  // nothing known of a loss: the setting is shown
    }
  }
  // The microphone's absence first: it is what the user can mend.
  const QString no_microphone = QString::fromLatin1(LOST_NO_MICROPHONE);
  QString why;
  if (passthrough_enabled && (_passthrough_failure == no_microphone || loss == PassthroughLoss::microphone))
    why = no_microphone;
  else if (loss == PassthroughLoss::cable)
    why = QString::fromLatin1(LOST_CABLE_DOWN);
  else if (passthrough_enabled)
    why = _passthrough_failure;
  const bool lost = !why.isEmpty();
  // Repaints on a change alone. The old lost_text stays in place while nothing is lost, which is
  // why it is compared only when lost is true.
  if (details->passthrough == passthrough_enabled && details->lost == lost && (!lost || details->lost_text == why))
    return;
  details->passthrough = passthrough_enabled;
  details->lost = lost;
  if (lost) details->lost_text = why;
  details->update();
}

// Leaves _smoothed alone, so the easing speed depends on the timer and not on how often blocks
// arrive.
void MicTestDialog::_on_level(double rms_db, double peak_db) {
  const double now = common::monotonic();
  _last_audio = now;
  _target_db = rms_db;
  // A louder peak replaces the held one at once, a softer one after 0.3 s. With -6 dB held, a -12
  // dB block 0.1 s later is ignored, but one 0.31 s later is taken.
  if (peak_db > _peak_db || now - _peak_time > kPeakHoldS) {
    _peak_db = peak_db;
    _peak_time = now;
  }
}

// The order decides overlaps: below -55 dB the result is idle even with a clipping peak, and a low
// average with a peak above PEAK_CLIP is loud, not quiet.
QString MicTestDialog::_classify(double db, double peak) const {
  if (db < kIdleDb) return QStringLiteral("idle");
  if (db > DB_LOUD || peak > PEAK_CLIP) return QStringLiteral("loud");
  if (db < DB_QUIET) return QStringLiteral("quiet");
  return QStringLiteral("good");
}

void MicTestDialog::_tick() {
  std::optional<std::pair<bool, bool>> found;
  {
    // The lock is held just for the swap, and _on_devices runs after it is released. Emptying
    // found makes sure a result is handled once.
    std::lock_guard lk(look_->mu);
    found = std::exchange(look_->found, std::nullopt);
  }
  if (found) _on_devices(found->first, found->second);
  const double now = common::monotonic();
  // Without this the meter would freeze at the last level when blocks stop coming.
  if (now - _last_audio > kNoAudioS) _target_db = DB_FLOOR;

  const double k = _target_db > _smoothed ? kRise : kFall;
  _smoothed = _smoothed + (_target_db - _smoothed) * k;

  const double hold = scope->peak_hold;
  // The mark jumps up with the level and sinks slowly, but not below it. With the mark at -20 and
  // the level at -40 it moves to -20.6.
  scope->peak_hold = _smoothed > hold ? _smoothed : std::max(_smoothed, hold - kMarkFall);

  QString next;
  if (_error) {
    next = QStringLiteral("error");
  } else {
    // _peak_db keeps its value when no new block comes, so a peak of 0.3 s or older is replaced by
    // the floor here; otherwise one clip could hold the verdict at loud.
    const double recent_peak = now - _peak_time < kPeakHoldS ? _peak_db : DB_FLOOR;
    next = _classify(_smoothed, recent_peak);
    // A verdict younger than 0.35 s is kept. An error skips this wait and shows at once, but
    // leaving the error state is subject to it.
    if (next != _state && now - _state_since < kVerdictHoldS) next = _state;
  }
  if (next != _state) {
    _state = next;
    _state_since = now;
  }

  // Set once the level passes the idle threshold and not cleared here, so the scope stays live
  // through later silence.
  if (_smoothed > kIdleDb) scope->active = true;
  scope->error = _error.has_value();
  scope->level = _smoothed;
  scope->push(_smoothed);

  status->state = _state;
  status->level = _smoothed;
  status->error_text = _error.value_or(QString());

  scope->update();
  status->update();
  _show_passthrough();
}

void MicTestDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would look for a default button to press on Enter, so the key stops here; other keys
  // go on to the base class.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  SheetFrame::keyPressEvent(event);
}

void MicTestDialog::done(int result) {
  // Runs before the base class, which emits finished, so listeners find the test already shut
  // down.
  _shutdown();
  SheetFrame::done(result);
}

void MicTestDialog::closeEvent(QCloseEvent* event) {
  // A close of a window that is no longer open (after Done, Escape or the cross) only runs
  // the shutdown again: nobody is told a second time.
  const bool was_open = isVisible();
  _shutdown();
  event->accept();
  // The base closeEvent is not called, so finished is emitted by hand; rejected is not emitted on
  // this path.
  if (was_open) emit finished(0);
}

// --- Launch from the main window ---

MicTestDialog* open_mic_test(QWidget* main_window, std::optional<int> mic_idx, std::optional<int> head_idx,
                             int capture_idx, bool passthrough_enabled, std::vector<QPointer<QWidget>>& open_dialogs,
                             const std::function<void(const QString&)>& console_log, AudioAccess access) {
  auto* dlg = new MicTestDialog(main_window, mic_idx, head_idx, capture_idx, passthrough_enabled, std::move(access));
  open_dialogs.emplace_back(dlg);
  // Rejecting fires both signals: the first takes the backdrop away, the second finds none.
  auto overlay = std::make_shared<QPointer<QWidget>>(popup_kit::_create_blur_overlay(main_window));
  auto remove = [overlay] {
    popup_kit::_remove_overlay(overlay->data());
    *overlay = nullptr;
  };
  QObject::connect(dlg, &QDialog::finished, dlg, remove);
  QObject::connect(dlg, &QDialog::rejected, dlg, remove);
  dlg->show();
  if (console_log) console_log(QStringLiteral("[TEST] Microphone test window opened"));
  return dlg;
}

void update_passthrough_state_all(const std::vector<QPointer<QWidget>>& open_dialogs, bool enabled) {
  // The list may hold deleted dialogs and other kinds of window; the cast yields null for both and
  // they are skipped.
  for (const QPointer<QWidget>& w : open_dialogs)
    if (auto* dlg = qobject_cast<MicTestDialog*>(w.data())) dlg->update_passthrough_state(enabled);
}

}  // namespace vorlix::mic_test_dialog
