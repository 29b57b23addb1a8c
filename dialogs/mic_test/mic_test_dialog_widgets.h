// The microphone test's painted widgets, stacked top to bottom in its window: the title band,
// the verdict strip (state pill, one line of advice, the level in dB), the level scope (about
// five seconds of level history over the three zones, a 30-segment meter with a peak-hold
// mark) and the detail row (the measured device and whether the user hears themselves).
//
// The widgets measure nothing and run no timers: the dialog writes their public fields and
// calls `update`. Everything here runs on the GUI thread. Fonts, metrics, paths and the
// gradient are built afresh in every paint.
#pragma once

#include <array>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/palette.h"

namespace vorlix::mic_test_dialog {

// --- Palette ---
inline constexpr const char* BG = "#0b0b0b";
inline constexpr const char* SURFACE = "#101010";
inline constexpr const char* BORDER = "#1f1f1f";
inline constexpr const char* BORDER_HI = "#2a2a2a";
inline constexpr const char* TEXT_PRIMARY = "#ececec";
inline constexpr const char* TEXT_SECOND = "#a0a0a0";
inline constexpr const char* TEXT_MUTED = "#5c5c5c";
inline constexpr const char* GREEN = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* AMBER = "#FFB347";
inline constexpr const char* RED = "#FF5D5D";

// --- Level limits, dB relative to full scale ---
inline constexpr double DB_FLOOR = -60.0;  // bottom of every scale; silence
inline constexpr double DB_QUIET = -42.0;  // lowest level of the ideal zone
inline constexpr double DB_LOUD = -12.0;   // lowest level of the too-loud zone

// --- Verdicts ---
struct StateText {
  const char* key;
  const char* label;
  const char* advice;  // empty for "error": the strip shows the error text instead
  const char* colour;
};
inline constexpr std::array<StateText, 5> STATES{{
    {"idle", "NO INPUT", "Waiting for audio from your microphone.", TEXT_MUTED},
    {"quiet", "TOO QUIET", "Others may struggle to hear you. Raise your mic volume.", AMBER},
    {"good", "SOUNDING GOOD", "Your level is in the ideal range for voice chat.", GREEN},
    {"loud", "TOO LOUD", "Your voice may distort. Lower your mic volume.", RED},
    {"error", "DEVICE ERROR", "", RED},
}};
// The entry of `key`; any other key reads as "idle".
const StateText& state_text(const QString& key);

// Position of `db` on the scales: 0 at DB_FLOOR and below, 1 at 0 dB and above.
double _norm(double db);
// A new colour for the zone of `db`: RED from DB_LOUD up, GREEN from DB_QUIET up, else AMBER.
QColor _zone_color(double db);

namespace detail {

// The title band: the pop-up kit's header with the title "Microphone Test".
class Header : public QWidget {
 public:
  explicit Header(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The level as the strip writes it: no decimals, the sign of -0.4 kept ("-0").
QString level_text(double db);

}  // namespace detail

// The verdict banner.
class StatusStrip : public QWidget {
 public:
  explicit StatusStrip(QWidget* parent = nullptr);

  QString state = QStringLiteral("idle");  // a key of STATES
  double level = DB_FLOOR;                 // the dialog's smoothed level
  QString error_text;                      // the device error, or empty

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The level history card with its meter.
class LevelScope : public QWidget {
 public:
  static constexpr int SAMPLES = 150;
  static constexpr int SEGMENTS = 30;

  explicit LevelScope(QWidget* parent = nullptr);

  std::vector<double> values;  // oldest first, always SAMPLES long, unclamped
  double level = DB_FLOOR;
  double peak_hold = DB_FLOOR;
  bool active = false;  // set once the level first rose above -55 dB
  bool error = false;   // the dialog holds a device error

  // Appends `db` and keeps the newest SAMPLES values.
  void push(double db);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The pass-through chip's value while it carries nothing: the microphone is not there, the
// engine's stream into the cable is down, or the hear-yourself stream failed otherwise.
inline constexpr char LOST_NO_MICROPHONE[] = "Lost - no microphone";
inline constexpr char LOST_CABLE_DOWN[] = "Lost - cable stream down";
inline constexpr char LOST_STREAM_FAILED[] = "Lost - stream failed";
inline constexpr char SOURCE_AWAY[] = " (not connected)";  // after the measured device's name while it is away

// The two chips under the scope.
class DetailRow : public QWidget {
 public:
  explicit DetailRow(QWidget* parent = nullptr);

  QString source;            // display name of the measured device
  bool source_away = false;  // the measured device has gone: its chip says so, without the green dot
  bool passthrough = false;  // whether the microphone goes to the headphones
  bool lost = false;         // the pass-through is on but carries nothing right now
  QString lost_text = QString::fromLatin1(LOST_NO_MICROPHONE);  // the chip's value while lost: why

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::mic_test_dialog
