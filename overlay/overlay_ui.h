// The in-game overlay: its options and accents, and the view that lays out and paints the
// overlay as a card (labelled rows under a header) or a bar (one slim strip). Everything here
// runs on the GUI thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QWidget>

#include "common/json_file.h"
#include "overlay/overlay_state.h"

namespace vorlix::vorlix_gui_qt {
class Config;
}

namespace vorlix::overlay_ui {

using common::json;

// --- Options ---

// The 24 options in their order, name to default; the type of the default (boolean, integer
// or text) is the option's type. Each is stored in the settings as "overlay_" + name.
extern const json DEFAULTS;

// A complete option set read from the settings: every option of DEFAULTS in its order,
// converted to its type (booleans by truth value, integers from integers, booleans, reals
// truncated or texts spelling a whole number; anything else the default), the integers clamped
// to their ranges and the choices checked exactly. `accent` is taken as stored. Bad values
// are never an error and nothing is written back.
json load_style(const vorlix_gui_qt::Config& cfg);

// --- Accents and colours ---

struct AccentPreset {
  const char* key;
  const char* color;
  const char* label;
};
// The eight accent presets, in the order of the colour swatches.
extern const std::array<AccentPreset, 8> ACCENTS;
// Preset key to colour text.
extern const std::map<QString, QString> _ACCENT_HEX;

// The colour of an accent value: a preset's colour, else the text as Qt reads colour names,
// else the palette's accent green.
QColor accent_color(const json& name);

inline constexpr const char* FONT = "Segoe UI";
inline const QColor RED = QColor(0xff, 0x55, 0x55);

inline constexpr int CARD_W = 280;
inline constexpr int PAD = 14;  // margin round the sheet for its glow, on every side
inline constexpr int ROW_H = 22;
inline constexpr int SLOT_H = 30;
inline constexpr int HEAD_H = 24;
inline constexpr int BAR_H = 36;

// A font of `px` pixels: the title family (read at each call) when `title`, else FONT; a
// non-zero `spacing` adds that many pixels between letters.
QFont _font(int px, bool bold = false, double spacing = 0.0, bool title = false);
// `c` with its alpha `a` truncated and clamped to 0 to 255.
QColor _alpha(const QColor& c, double a);
// The opaque blend of `a` toward `b` by `t`, each channel truncated.
QColor _mix(const QColor& a, const QColor& b, double t);

// --- View ---

class OverlayView : public QWidget {
  Q_OBJECT

 public:
  struct Row {
    QString kind;  // "kv" or "slots"
    QString key;
    QString label;
    bool operator==(const Row&) const = default;
  };
  struct BarItem {
    QString kind;  // "logo", "status", "kv" or "slots"
    QString label;
    QString value;
    bool operator==(const BarItem&) const = default;
  };
  struct BarMeasure {
    std::vector<BarItem> items;
    std::vector<int> widths;
    int width = 0;
  };

  explicit OverlayView(QWidget* parent = nullptr);

  json opts;           // the options in force (a copy of DEFAULTS at first)
  OverlayState state;  // what is shown
  // Highlight levels, 0 to 1, keyed "capture" and "playback", and the slot each belongs to.
  std::map<QString, double> flash{{QStringLiteral("capture"), 0.0}, {QStringLiteral("playback"), 0.0}};
  std::map<QString, std::optional<int>> flash_slot{{QStringLiteral("capture"), std::nullopt},
                                                   {QStringLiteral("playback"), std::nullopt}};
  // The last slot a record named as played; kept through records that name none.
  std::optional<int> last_played_slot;

  // Keeps its own copy of `options`, fits and repaints.
  void set_options(const json& options);
  // Keeps the record, follows its played slot, refits in the bar layout, repaints.
  void set_state(const OverlayState& s);
  // Starts the "capture" or "playback" highlight at 1.0 on `slot` (none: no pip lights up).
  void trigger_flash(const QString& kind, std::optional<int> slot = std::nullopt);

  QSize content_size() const;
  void fit_to_content();

  std::vector<Row> _rows() const;
  QSize _card_size() const;
  std::vector<BarItem> _bar_items() const;
  BarMeasure _bar_measure() const;
  // "<slot>  <time>" of the last capture ("capture") or playback (any other key); "-" before one.
  QString _slot_text(const QString& key) const;

  // --- Painting: content units (pixels at scale 100), origin at the sheet's top left ---

  // The sheet's outline in the chosen corner style, grown outward by `grow` on every side.
  QPainterPath _shape(double w, double h, double grow = 0.0) const;
  // The shared slow breath, 0 to 1 over 2.4 s on the monotonic clock; 0.5 with reduced motion.
  static double _pulse();
  // The sheet (halo, fill, glow, border, top line), then the card or the bar, all drawn
  // afresh. A paint of the widget draws the same picture with the sheet from kept layers.
  void _draw(QPainter& p, double w, double h);
  // Layer `layer` of the sheet: 0 the halo and the fill, 1 the glow at strength `glow_a`
  // (clipped to the sheet), 2 the border and the top line.
  void _draw_sheet_layer(QPainter& p, double w, double h, const QColor& acc, int layer, double glow_a) const;
  // The card's rows or the bar's items.
  void _draw_content(QPainter& p, double w, double h, const QColor& acc);
  void _draw_logo(QPainter& p, double x, double y, const QColor& acc) const;
  // The status dot and "LIVE"/"OFFLINE"; ends at `align_right_edge` when given. Returns the
  // width used: 14 + the word's advance.
  int _draw_status(QPainter& p, double x, double cy, const QColor& acc,
                   std::optional<double> align_right_edge = std::nullopt) const;
  void _draw_grip(QPainter& p, double x, double y) const;
  void _draw_pips(QPainter& p, double x, double cy, double pip, double gap, const QColor& acc, bool digits) const;
  void _draw_card(QPainter& p, double w, double h, const QColor& acc);
  void _draw_value(QPainter& p, const QString& key, double x1, double y, const QColor& acc, const QFont& val_f,
                   double flash_level) const;
  void _draw_bar(QPainter& p, double w, double h, const QColor& acc);

  // Typed reads of `opts`; a missing or mistyped value reads as its default.
  bool opt_bool(const char* name) const;
  int opt_int(const char* name) const;
  QString opt_text(const char* name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The sheet changes only with the size and a few options, yet its halo, fill and glow
  // are large antialiased shapes that cost milliseconds to draw: they are drawn once into
  // pictures of the widget's size and laid on at every paint (the glow with the pulse's
  // strength as opacity).
  struct SheetKey {
    QSize size;
    QSize content;  // two content widths can round to one widget size below 100 %
    qreal dpr = 0;
    int scale = 0;
    QString corners, layout;
    QRgb accent = 0;
    int bg = 0;
    bool glow = false;
    bool operator==(const SheetKey&) const = default;
  };
  struct SheetLayers {
    SheetKey key;
    QImage under, glow, over;
  };
  std::optional<SheetLayers> _sheet;
  void _paint_sheet_layers(QPainter& p, const QColor& acc);
};

namespace detail {
// A whole number from a stored value (an integer, a boolean, a real truncated, a text that
// spells a whole number), or nothing when it has none. Values beyond 64 bits saturate: the
// caller clamps.
std::optional<long long> to_whole(const json& v);

// The numbers the painters use, in one place each.
int ring_alpha(int ring, bool glow, double bg);                // halo ring 1 to 8
int fill_alpha(double bg);                                     // the sheet's gradient
double glow_strength(bool running, double pulse, double bg);  // alpha at the glow's centre
double pip_radius(double pip);
struct PipColors {
  QColor fill, edge, ink;
};
PipColors pip_colors(bool filled, double fc, double fp, const QColor& acc);
}  // namespace detail

}  // namespace vorlix::overlay_ui
