// The truth about the engine's streams while it runs: when the stream monitor finds the
// chat's microphone feed (the cable's stream) or the recording (the capture stream) dead, or
// the microphone away while the cable still carries the clips, the status pill says so
// instead of "Running", the activity feed tells when it went and when it is back, and a user
// whose window is in the tray gets the same as a tray notice.
#include <QLabel>

#include "app/config.h"
#include "common/truthy.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr int kStreamWatchMs = 1000;
constexpr int kTrayNoticeMs = 5000;

// The pill has room for a few words only; the feed's line tells the whole. Empty: running.
// With the cable's stream down the chat hears nothing at all (neither the microphone nor the
// clips), which the pill names as the cable, whatever the microphone does.
QString pill_text(const vorlix_engine_embeddable::StreamHealth& h) {
  if (h.cable_down && h.capture_down) return QStringLiteral("● Cable+Rec lost");
  if (h.cable_down) return QStringLiteral("● Cable lost");
  if (h.microphone_away && h.capture_down) return QStringLiteral("● No mic+Rec");
  if (h.microphone_away) return QStringLiteral("● No mic");
  if (h.capture_down) return QStringLiteral("● Rec lost");
  return {};
}

}  // namespace

void MainWindow::_watch_streams(bool on) {
  _shown_health = {};
  _mic_away_told = false;
  if (!on) {
    if (_stream_watch) _stream_watch->stop();
    return;
  }
  if (!_stream_watch) {
    _stream_watch = new QTimer(this);
    _stream_watch->setInterval(kStreamWatchMs);
    connect(_stream_watch, &QTimer::timeout, this, [this] { _check_stream_health(); });
  }
  _stream_watch->start();
  // A start that opened no stream to the cable is told at once, not a second later.
  _check_stream_health();
}

void MainWindow::_check_stream_health() {
  if (!engine_running) return;
  _warn_if_output_became_cable();
  if (!stream_health_source) return;
  const vorlix_engine_embeddable::StreamHealth now = stream_health_source();
  if (now == _shown_health) return;
  const vorlix_engine_embeddable::StreamHealth was = _shown_health;
  _shown_health = now;

  QStringList news;
  if (now.cable_down && !was.cable_down)
    news << QStringLiteral("Mic feed to the chat lost: others cannot hear you or your clips. Reconnecting...");
  if (!now.cable_down && was.cable_down) news << QStringLiteral("Mic feed to the chat is back");
  if (now.capture_down && !was.capture_down)
    news << QStringLiteral("Recording lost: captures are not saved until it is back. Reconnecting...");
  if (!now.capture_down && was.capture_down) news << QStringLiteral("Recording is back");
  // The microphone's absence is told once while the cable carries the clips (during a loss
  // of the cable the chat hears no clips either), and its return once, when it was told.
  if (now.microphone_away && !now.cable_down && !_mic_away_told) {
    news << QStringLiteral("Microphone not connected: the chat hears your clips but not your voice. Waiting for it...");
    _mic_away_told = true;
  }
  // With the pass-through switched off the engine no longer watches the microphone: its
  // absence ends without anything known of the device, so nothing is said.
  if (!now.microphone_away && _mic_away_told) {
    if (common::truthy(cfg->get("mic_passthrough", true))) news << QStringLiteral("Microphone is back");
    _mic_away_told = false;
  }
  for (const QString& line : news) log(line);

  if (status_label) {
    if (const QString pill = pill_text(now); !pill.isEmpty()) {
      status_label->setText(pill);
      status_label->setStyleSheet(
          QStringLiteral("color: #FFD700; font-size: 10px; font-weight: 600; background: transparent; border: none;"));
    } else {
      _show_engine_status(EngineStatus::Running);
    }
  }
  // The window out of sight (in the tray, minimised): the tray notice tells it.
  if (!news.isEmpty() && (!isVisible() || isMinimized()))
    _show_tray_message(QStringLiteral("Vorlix"), news.join(QLatin1Char('\n')), std::nullopt, kTrayNoticeMs);
}

}  // namespace vorlix::vorlix_gui_qt
