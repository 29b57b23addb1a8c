// The pop-up kit: the shared dark look of every pop-up and tool window (accent palette,
// fonts, slow glow pulse, the cut-corner sheet, the blurred backdrop), its standard pop-ups
// and the pieces they are built from. Everything here runs on the GUI thread; the module's
// state (reduced motion, the title family, the logo cache) is read and written there only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <utility>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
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
namespace detail {
// The accent's colour as a style-sheet text, "rgb(r,g,b)".
QString rgb_text(const QString& name);
}  // namespace detail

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
// Alpha of the sheet's glow centre at `pulse`: the whole part of 58 + 16 sin(2 pi pulse), down
// to a multiple of SHEET_GLOW_STEP. A whole sheet with everything on it is painted again for
// each step of its breath, about three times a second, not at every tick of its timer.
inline constexpr int SHEET_GLOW_STEP = 8;
int sheet_glow_alpha(double pulse);
// The whole sheet drawn afresh on `p` (w x h at its origin), as paint_sheet paints it from
// kept layers.
void paint_sheet_afresh(QPainter& p, int w, int h, const QString& accent_name, double pulse, double cut = CUT);
}  // namespace detail

// --- Backdrop ---

// Covers `parent` with a blurred, darkened snapshot of itself (or, when that picture cannot
// be made, a black veil at alpha 160): a child of `parent` over its whole rectangle, shown
// and raised. A null parent gives nullptr.
QWidget* _create_blur_overlay(QWidget* parent);
// Hides the backdrop, takes it off its window and deletes it (later); nullptr does nothing.
void _remove_overlay(QWidget* overlay);

namespace detail {
// The backdrop's picture made from a snapshot: blurred, darkened, with the snapshot's
// device-pixel ratio; a null pixmap when it cannot be made.
QPixmap backdrop_pixmap(const QPixmap& snapshot);
// `image` blurred with a Gaussian of deviation `sigma` (pixels of the image; meant for a few
// pixels and more) and its red, green and blue scaled by `brightness`, as a new RGBA8888
// image of the same size; a null image when it cannot be made.
QImage gaussian_blur(const QImage& image, double sigma, double brightness = 1.0);
}  // namespace detail

// --- Glyphs ---

// Strokes the dark status glyph `icon` ("tick", "x", "!", "i"; the question mark for any
// other name) centred on (cx, cy), scaled to a disc of `radius`. Leaves its pen and brush set.
void draw_glyph(QPainter& p, const QString& icon, double cx, double cy, double radius);

// --- Logo ---

inline constexpr int HEADER_LOGO_H = 96;

// The logo ("images/icon.png", else "images/vorlix.png" of the resources) scaled to `height`
// pixels high, or a null pixmap when none loads. Read from disk once per height, absence
// included.
QPixmap _logo_pixmap(int height = 64);

// Halo, ring and logo about (cx, cy) on the slow shared pulse. Leaves the ring's pen set and
// no brush.
void draw_logo_glow(QPainter& p, double cx, double cy, const QString& accent = QStringLiteral("green"));

namespace detail {
// Height -> logo at that height (a null pixmap: none was found).
std::map<int, QPixmap>& logo_cache();

struct GlowLook {
  int halo_alpha;      // at the centre
  int halo_mid_alpha;  // at half the radius
  double ring_radius;
};
inline constexpr double HALO_RADIUS = 46.0;
// The halo and ring at `pulse` (0 to 1).
GlowLook glow_look(double pulse);
// Halo and ring about (cx, cy) in the accent's colour at `pulse`.
void draw_halo_and_ring(QPainter& p, double cx, double cy, const QString& accent, double pulse);
// The emblem's pulse from its host's phase: 0.5 while motion is reduced.
double emblem_pulse(double host_phase);
}  // namespace detail

// --- Notices ---

// Kicker word per icon code ("NOTICE" for any other code) and icon per accent ("tick" for any
// other accent).
inline constexpr std::array<std::pair<const char*, const char*>, 5> KICKERS{{
    {"tick", "DONE"}, {"!", "HEADS UP"}, {"x", "ERROR"}, {"?", "CONFIRM"}, {"i", "INFO"}}};
inline constexpr std::array<std::pair<const char*, const char*>, 3> DEFAULT_ICON{{
    {"green", "tick"}, {"amber", "!"}, {"red", "x"}}};

namespace detail {
QString kicker_for(const QString& icon);
QString default_icon_for(const QString& accent);
// A bulleted line: optional white space, one bullet sign, at least one white space.
const QRegularExpression& BULLET();
}  // namespace detail

// The message's first paragraph and its further (non-empty) paragraphs. Paragraphs part at
// an empty line or at two or more "<br>" tags; a single tag becomes a line feed.
std::pair<QString, QStringList> split_message(const QString& message);

// The title as a notice shows it: an all-capitals title ("SAVE FAILED") in title case
// ("Save Failed"), any other unchanged.
QString shown_title(const QString& title);

// --- Title block ---

QFont _title_font();
// The words of `text` wrapped to `width` in `fm`; never empty (one empty line at least).
QStringList _wrap_lines(const QFontMetrics& fm, const QString& text, double width);
// One line of title text in capitals in the band x .. x + w, top at y; returns the line height.
int _draw_title_line(QPainter& p, const QString& text, double x, double y, double w, const QString& accent,
                     bool left = false);
// The accent rule with its diamond, top at y, centred in the band (or starting at x).
void _draw_ornament(QPainter& p, double x, double y, double w, const QString& accent, bool left = false);

// --- Sheet headers ---

// Paints logo glow, kicker, title and ornament onto `widget` from its paintEvent; gives the
// widget one 40 ms repaint timer at its first paint.
void paint_header(QWidget* widget, const QString& kicker, const QString& title,
                  const QString& accent = QStringLiteral("green"));

struct HeaderOptions {
  QString subtitle = QString();
  QString kicker = QString();
  QString accent = QStringLiteral("green");
  bool left = false;
  // False for a subtitle made of text from outside (a download's manifest): drawn as it
  // stands, never as markup.
  bool rich_subtitle = true;
};
// A new header widget without a parent: logo strip, kicker, title block, subtitle.
QWidget* sheet_header(const QString& title, const HeaderOptions& opts = {});
// A new bare header widget without a parent: logo strip and title block.
QWidget* logo_title(const QString& title, const QString& accent = QStringLiteral("green"));

}  // namespace vorlix::popup_kit

#include "kit/popup_kit_buttons.h"
#include "kit/popup_kit_logo.h"
#include "kit/popup_kit_mixins.h"
#include "kit/tick_box.h"
#include "kit/title_block.h"
#include "kit/notice_dialog.h"

// The selection pop-up with its option cards, and the sheet windows.
#include "kit/select_dialog.h"
#include "kit/sheet_dialog.h"
