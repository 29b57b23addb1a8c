// The favorites dialog's pieces: its colours, the cut-corner outline, the header, the glass
// card background, the round play button, the signal object of the preview threads, the bar
// waveform and the clip card. GUI thread only, except Signals::done (emitted by the preview
// threads, delivered on the GUI thread).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QPainterPath>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/palette.h"

class QLabel;

namespace vorlix::favorites_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* BG = "#0b0b0b";
inline constexpr const char* TEXT_PRI = "#e8e8e8";
inline constexpr const char* TEXT_SEC = "#7a7a7a";

// A rectangle w x h at the origin with all four corners chamfered by `cut` (not clamped).
QPainterPath _cut_path(double w, double h, double cut);

// Samples of a clip: `channels` values per frame, interleaved, in -1..1.
struct Samples {
  std::vector<float> data;
  int channels = 1;
  std::size_t frames() const { return channels > 0 ? data.size() / static_cast<std::size_t>(channels) : 0; }
};
using Audio = std::shared_ptr<const Samples>;  // null: no clip

namespace detail {

class Signals : public QObject {
  Q_OBJECT
 signals:
  // The token of a preview whose playback has ended.
  void done(int token);
};

class FavHeader : public QWidget {
  Q_OBJECT
 public:
  explicit FavHeader(int slot, QWidget* parent = nullptr);
  const int _slot;
  QString title() const { return QStringLiteral("Slot %1").arg(_slot); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class PlayButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PlayButton(int size = 48, QWidget* parent = nullptr);
  void set_active(bool v);
  // Fill and edge alpha of the ring in a state.
  static std::pair<int, int> ring_alphas(bool active, bool hover, bool down);

  bool _active = false;
  bool _hover = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
};

class GlassCard : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class MiniWaveform : public QWidget {
  Q_OBJECT
 public:
  explicit MiniWaveform(QWidget* parent = nullptr);
  void load(Audio audio, std::optional<double> sr);
  void set_position(double pos);
  void _build_cache(int bars);

  Audio _audio;
  double _pos = 0.0;
  std::optional<std::vector<double>> _cache;
  int _cache_w = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class ClipCard : public GlassCard {
  Q_OBJECT
 public:
  ClipCard(const QString& title, Audio audio, std::optional<double> sr, const QString& empty_text,
           const QString& action_text, bool primary, bool action_enabled, std::function<void()> on_play,
           std::function<void()> on_action, std::function<void()> on_delete = nullptr, QWidget* parent = nullptr);

  void set_playing(bool v);
  void set_position(double frac);

  Audio audio;
  std::optional<double> sr;
  double duration = 0.0;
  QLabel* dur_label = nullptr;
  PlayButton* play_btn = nullptr;
  MiniWaveform* wave = nullptr;
  QPushButton* action = nullptr;
  QPushButton* delete_btn = nullptr;  // null without a clip or a delete callback
  QLabel* dot = nullptr;
  QLabel* title_label = nullptr;
  QLabel* placeholder = nullptr;  // null with a clip
};

}  // namespace detail

}  // namespace vorlix::favorites_dialog
