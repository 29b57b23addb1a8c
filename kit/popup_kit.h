// The pop-up kit: the shared dark look of every pop-up and tool window (accent palette,
// fonts, slow glow pulse, the cut-corner sheet, the blurred backdrop), its standard pop-ups
// and the pieces they are built from. Everything here runs on the GUI thread; the module's
// state (reduced motion, the title family, the logo cache) is read and written there only.
#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPainterPath>
#include <QString>
#include <QWidget>

namespace vorlix::popup_kit {

// --- Palette ---

struct Accent {
  const char* name;
  std::array<int, 3> rgb;  // red, green, blue, 0 to 255
};

// The three accents, in this order; "green" is the default and the fallback of every name.
inline constexpr std::array<Accent, 3> ACCENTS{{
    {"green", {57, 255, 20}},
    {"amber", {255, 184, 0}},
    {"red", {255, 85, 85}},
}};

// The record under `name`, or the green record for any other name (a null text included).
// The same record is handed out at every call.
const Accent& _acc(const QString& name);
QColor _qcolor(const QString& name, int a = 255);
const std::array<int, 3>& _acc_rgb(const QString& name);

// --- Fonts ---

// Family of all body text. Asked for by name; on Linux the font matching substitutes it.
inline constexpr const char* FONT = "Segoe UI";
// Family of window titles: program start assigns the loaded title family once, before the
// main window is built. Title fonts read it at each use.
inline QString TITLE_FONT = QString::fromLatin1(FONT);

// --- Motion ---

namespace detail {
inline bool reduce_motion = false;
}
// Still pictures in every animation while true; written only by set_reduce_motion.
inline const bool& REDUCE_MOTION = detail::reduce_motion;
void set_reduce_motion(bool on);

inline constexpr double PULSE_PERIOD = 2.4;
// 0.5 + 0.5 sin(2 pi t / 2.4) on the monotonic clock; 0.5 while motion is reduced.
double _time_pulse();
// t / 2.4 modulo 1, in [0, 1); 0.0 while motion is reduced.
double _sheet_phase();

// The widget repaints every 40 ms from now on. A widget carries at most one such timer (a
// child, so it dies with the widget); starting again restarts its interval.
void _start_glow_timer(QWidget* widget);
// Stops the widget's repaint timer, if it has one; it stays for the next start.
void _stop_glow_timer(QWidget* widget);

// --- Labels, scroll bars, separator ---

struct LabelOptions {
  bool bold = false;
  bool wrap = true;
  Qt::Alignment align = Qt::AlignHCenter;
  bool rich = false;
  std::optional<double> spacing = std::nullopt;  // absolute letter spacing in pixels; 0 counts as none
};

// A new label without a parent: `FONT` at `size` points in `color` (a style-sheet colour),
// aligned to the top, on a transparent background.
QLabel* _label(const QString& text, int size, const QString& color, const LabelOptions& opts = {});

// The dark scrollbar rules (1,032 characters).
extern const QString SCROLL_QSS;
// Appends a line break and SCROLL_QSS to the widget's style sheet (each call once more).
void style_scrollbars(QWidget* widget);
// A new 1 px separator line without a parent.
QFrame* hairline();

// --- Sheet ---

inline constexpr int CUT = 18;

// The octagon of a w x h area with all four corners cut by `cut`, half a pixel inside the
// edges, clockwise from the left end of the top edge. Nothing is clamped.
QPainterPath sheet_path(double w, double h, double cut = CUT);

// Paints the whole sheet on `widget` (from its paintEvent): body, accent glow at `pulse`
// (one unit is one breath), border and top accent line. Opens and ends its own painter.
void paint_sheet(QWidget* widget, const QString& accent_name, double pulse = 0.0, double cut = CUT);

namespace detail {
// Alpha of the sheet's glow centre at `pulse`: the whole part of 58 + 16 sin(2 pi pulse).
int sheet_glow_alpha(double pulse);
}  // namespace detail

// --- Backdrop ---

// Covers `parent` with a blurred, darkened snapshot of itself (or, when that picture cannot
// be made, a black veil at alpha 160): a child of `parent` over its whole rectangle, shown
// and raised. A null parent gives nullptr.
QWidget* _create_blur_overlay(QWidget* parent);
// Hides the backdrop, takes it off its window and deletes it (later); nullptr does nothing.
void _remove_overlay(QWidget* overlay);

}  // namespace vorlix::popup_kit

#include "kit/popup_kit_buttons.h"
#include "kit/popup_kit_mixins.h"
#include "kit/tick_box.h"

// The selection pop-up with its option cards, and the sheet windows.
#include "kit/select_dialog.h"
#include "kit/sheet_dialog.h"
