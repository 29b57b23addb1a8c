// The first-run sheet kit: the look that the first-run screens, the audio setup dialogs and
// the guided tour build their windows from (glass sheet with cut corners, neon top line,
// slanted title mark, one accent colour per dialog), with its buttons, panels and painted
// widgets. GUI thread only; nothing here keeps state between calls.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include <QBoxLayout>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "app/palette.h"
#include "kit/popup_kit.h"

namespace vorlix::onboarding_ui {

// --- Palette ---

// Length of the 45-degree cut at each corner of a sheet.
inline constexpr int CARD_CUT = 14;

inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#a8aca8";
inline constexpr const char* TEXT_DIM = "#6e726e";

using Rgb = std::array<int, 3>;  // red, green, blue, 0 to 255

struct Palette {
  const char* name;
  Rgb rgb;  // what the kit draws in, with an alpha of its own
  const char* hex;  // what style sheets write; lighter than `rgb` for red
  const char* top;
  const char* bottom;
  const char* hover_top;
  const char* hover_bottom;
  const char* pressed;
  const char* ink;  // dark text on an accent fill
};

inline constexpr std::array<Palette, 3> ACCENTS{{
    {"green",
     {57, 255, 20},
     vorlix_gui_qt::ACCENT_GREEN,
     "#62ff3e",
     "#2fd40f",
     "#86ff68",
     "#3be81a",
     "#27b30c",
     "#041004"},
    {"amber", {255, 184, 0}, "#FFB800", "#ffd24a", "#e0a000", "#ffe07a", "#f0b000", "#c08800", "#1a1000"},
    {"red", {255, 68, 68}, "#FF5555", "#ff7070", "#e03030", "#ff8a8a", "#f04040", "#b82424", "#1a0404"},
}};

// The palette under exactly `name`; any other name (another case, an empty one) gives the
// green one. The entry of ACCENTS itself is returned.
const Palette& accent(const QString& name);

// Full path of a file that comes with the program (the shell's resource folder).
QString resource_path(const QString& rel);

// The shell's title family, read at every call so that the family program start loads is
// seen by every widget built after it; "Segoe UI" while it is empty.
QString title_family();

// Title family at `pt` points, bold, 2.4 px added after every character.
QFont kicker_font(int pt = 8);

// The outline of a w x h rectangle at (x, y) with all four corners chamfered by `cut`,
// clockwise from the right end of the top-left chamfer, closed. The default offset puts it
// on pixel centres.
QPainterPath cut_path(double w, double h, double cut = CARD_CUT, double x = 0.5, double y = 0.5);

// Paints a whole glass sheet on `widget` from its paint event, before anything else of that
// event: fill (at `alpha`), corner glow, the optional hairline at `hairline_y`, border and
// neon top line in `rgb`. Opens and ends its own painter.
void paint_sheet(QWidget* widget, const Rgb& rgb, std::optional<double> hairline_y = std::nullopt,
                 double cut = CARD_CUT, int alpha = 255);

// --- Buttons, links, notes, scroll panel ---

namespace detail {
// Fills of a primary button per accent: the pop-up kit's table, which is the same.
using popup_kit::FlatFills;
inline constexpr const std::array<FlatFills, 3>& FLAT = popup_kit::FLAT;
// The fills under an accent name, or the green ones.
using popup_kit::detail::flat_fills;

QString primary_qss(const FlatFills& fills);
extern const QString SECONDARY_QSS;
extern const QString LINK_QSS;
}  // namespace detail

// The program's one scroll-bar style (the pop-up kit's).
inline const QString& SCROLLBAR_QSS = popup_kit::SCROLL_QSS;

// A new footer button without a parent: fixed `height`, at least `min_w` wide, arrow cursor;
// primary is a flat block in the accent's colours, secondary dark grey with a thin border.
QPushButton* button(const QString& text, bool primary = false, const QString& accent_name = QStringLiteral("green"),
                    int height = 36, int min_w = 100);
// A new frameless grey text link, 34 px high.
QPushButton* link_button(const QString& text);
// A new small word-wrapped rich-text note.
QLabel* note_label(const QString& text, const QString& color = QString::fromLatin1(TEXT_DIM));
// A new frameless transparent scroll area holding `widget` (which it takes over), no
// horizontal bar, at most `max_height` px high when that is given and not 0.
QScrollArea* scroll_panel(QWidget* widget, std::optional<int> max_height = std::nullopt);

// --- Slanted-mark title ---

namespace detail {
struct MarkMeasures {
  int mark_h;
  int mark_w;
  int lean;
  int gap;
  int text_x;  // where the title starts
};
// The mark's measures for a font of the given cap height (left inset 3).
MarkMeasures mark_measures(int cap_height);
}  // namespace detail

// A slanted accent mark followed by the title in capitals, extra bold in the title family,
// shrunk in half points (not below 8) while it is wider than the room it has.
class MarkTitle : public QWidget {
 public:
  explicit MarkTitle(const QString& text, double pt = 12, const QString& accent_name = QStringLiteral("green"),
                     QWidget* parent = nullptr);

  void setText(const QString& text);
  void set_accent(const QString& name);

  static QFont _make_font(double pt);

  // What the next paint uses at the current width.
  struct Layout {
    double pt;
    QFont font;
    detail::MarkMeasures m;
    int baseline;
    int top;
  };
  Layout _layout() const;

  QString _text;
  double _pt;
  Rgb _rgb;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// --- Setup-step bar and close cross ---

namespace detail {
// One 4-px-high rounded segment per step with 4-px gaps: done steps in the faded accent,
// the current one in the full accent, steps to come in faint white.
class StepBar : public QWidget {
 public:
  StepBar(int n, int total, const Rgb& rgb, QWidget* parent = nullptr);

  int _n;
  int _total;
  Rgb _rgb;

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace detail

// The close cross: the pop-up kit's, which looks and behaves the same.
using CloseX = popup_kit::detail::CloseX;

// --- Glass dialog ---

// The kit's modal frameless window: header (tag or setup step, slanted-mark title, subtitle,
// step bar, logo), the content column `body`, the button row `footer` and the close cross,
// painted as the glass sheet, over a blurred backdrop of its parent while it is open. It is
// dragged by any part of the sheet that no control takes. Not closable, it ends only through
// accept or done.
class GlassDialog : public popup_kit::detail::Draggable<popup_kit::detail::Blurred<QDialog>> {
  Q_OBJECT

 public:
  GlassDialog(QWidget* parent, const QString& title, const QString& subtitle = QString(), int width = 500,
              const QString& accent_name = QStringLiteral("green"), const QString& kicker = QString(),
              std::optional<std::pair<int, int>> step = std::nullopt, bool blur = true, bool closable = true,
              bool logo = false, std::function<void()> on_close = nullptr);
  // A dialog destroyed while its backdrop is laid takes the backdrop with it.
  ~GlassDialog() override;

  // A new main button in the dialog's accent, neither placed nor connected.
  QPushButton* primary(const QString& text, int min_w = 110);

  void done(int r) override;
  void reject() override;

  std::function<void()> _on_close_cb;
  QString accent_name;
  Rgb _rgb;
  bool _closable;
  QWidget* _head = nullptr;
  QLabel* kicker_lbl = nullptr;
  MarkTitle* title_widget = nullptr;
  QLabel* subtitle_lbl = nullptr;
  CloseX* _x_btn = nullptr;
  QVBoxLayout* body = nullptr;
  QHBoxLayout* footer = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void _x_clicked();
  void _drop_overlay() { _blur_drop(); }
};

// --- Option card: kit/option_card.h, the rounded look ---

// --- Info row, tick and arrow badges, key-cap hint ---

namespace detail {
// A square badge: the faintly filled accent ring, 1 px inside the edge, with a mark in it.
class Badge : public QWidget {
 public:
  Badge(const Rgb& rgb, int size, QWidget* parent);
  Rgb _rgb;

 protected:
  void paint_ring(QPainter& p) const;
};

// The ring with a drawn tick.
class TickBadge : public Badge {
 public:
  explicit TickBadge(const Rgb& rgb, int size = 26, QWidget* parent = nullptr) : Badge(rgb, size, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace detail

// The ring with a long bold arrow pointing right.
class ArrowBadge : public detail::Badge {
 public:
  explicit ArrowBadge(const Rgb& rgb, int size = 26, QWidget* parent = nullptr) : Badge(rgb, size, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override;
};

// One line of a step list in a faint rounded panel: a marker ("✓" a tick badge, "→" an
// arrow badge, any other text in an accent disc) at the top left, the bold title and the
// optional wrapped body beside it.
class InfoRow : public QFrame {
 public:
  InfoRow(const QString& marker, const QString& title, const QString& body,
          const QString& accent_name = QStringLiteral("green"), QWidget* parent = nullptr);
  InfoRow(int marker, const QString& title, const QString& body, const QString& accent_name = QStringLiteral("green"),
          QWidget* parent = nullptr);
};

// The centred key legend "< > to navigate · Esc to exit" in drawn key caps.
class KeyHint : public QWidget {
 public:
  explicit KeyHint(QWidget* parent = nullptr);

  // The inherited font at construction, 12 px demi-bold; later font changes do not reach it.
  QFont _font;

  static QRectF _cap(QPainter& p, double x, double w);
  static void _arrow(QPainter& p, const QRectF& rc, bool left);
  // Left edge of the line (negative when the widget is narrower than the line) and its width.
  std::pair<double, double> _extent() const;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::onboarding_ui
