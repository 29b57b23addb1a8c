// The guided tour: a spotlight overlay that walks the user through a window step by step. It
// lays a blurred, darkened picture of the window over it, opens a sharp, pulsing hole over
// one control and sets a card with the step's texts and a step bar beside it. The main window
// runs its own tour over its tabs; other windows run short widget tours with steps of their
// own. Everything runs on the GUI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "tour/tour_card.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;
class QTimer;

namespace vorlix::gui_tour {

// What a step's target comes to: nothing (no spotlight), a widget of the host, or a
// rectangle in host coordinates.
using ResolvedTarget = std::variant<std::monostate, QPointer<QWidget>, QRect>;
// A target computed from the host when the step is shown.
using TargetFn = std::function<ResolvedTarget(QWidget* host)>;
// A step's target as given: none, a name the host has entered its widget under (see
// TourHost), or a function of the host.
using StepTarget = std::variant<std::monostate, QString, TargetFn>;

// One step of a tour.
struct TourStep {
  QString section;      // the card's label above the title
  QString title;
  QString desc;         // hidden when empty
  QStringList bullets;  // rich text; hidden when empty
  std::optional<int> tab;  // main tour: the tab to show (none: the tab shown now, tab 0 at first)
  StepTarget target;
  // Widget tours: brings the step's subject into view just before its picture is taken.
  std::function<void(QWidget* host)> before;
};

// The main window's tour; the tour steps are entered here by the module that writes them.
std::vector<TourStep>& TOUR_STEPS();
// The main window's steps as written for the build's web addresses now (TOUR_STEPS holds them
// from its first use on).
std::vector<TourStep> main_tour_steps();

// `pixmap` blurred with a Gaussian of deviation `radius` (pixels of the picture), with its size
// and device-pixel ratio; `pixmap` itself when it is null or cannot be blurred (reported).
QPixmap _blur_pixmap(const QPixmap& pixmap, double radius = 6);

// The rectangle in `mw`'s coordinates around its tab buttons, hidden ones too; none when it
// has no tab row.
std::optional<QRect> _tab_buttons_rect(QWidget* mw);

namespace detail {
// How the tour blurs a picture; tests replace it to make the blur fail.
using BlurFn = std::function<QImage(const QImage& rgba, double sigma)>;
BlurFn& blur_function();
// One "[TOUR] " line on standard output, flushed.
void report(const QString& line);
// The text of the exception being handled (from inside a catch block).
QString error_text();
}  // namespace detail

// The spotlight tour over one window, the host, whose child it is and with which it dies.
// It shows itself 150 ms after it is built and deletes itself after the tour.
class GuidedTourOverlay : public QWidget {
  Q_OBJECT

 public:
  // `appdir`: the data folder, where the main tour records that it was shown. `steps`: a
  // widget tour's own steps; without them (or with none) it runs TOUR_STEPS. `on_done`: called
  // once when a widget tour ends.
  GuidedTourOverlay(QWidget* main_window, std::optional<std::filesystem::path> appdir, bool replay = false,
                    std::optional<std::vector<TourStep>> steps = std::nullopt, std::function<void()> on_done = nullptr);
  ~GuidedTourOverlay() override;

  void _start();
  void _go_to_step(int index, bool animate = true);
  void _jump(int i);
  void _go_next();
  void _go_prev();
  void _finish_tour();
  void _cleanup();

  // Brings the step's part of the host into view and makes sure its pictures are taken.
  // False when the overlay was destroyed by the events processed on the way.
  bool _show_tab(std::optional<int> tab);
  bool _ensure_backdrop(int tab);
  ResolvedTarget _resolve_target(const StepTarget& target);
  // The spotlight for a resolved target: grown by 6 px and cut to the overlay; null for no
  // target, a hidden widget or one outside the host.
  QRectF _spotlight_rect(const ResolvedTarget& target) const;

  void _tick_hole();
  void _tick_pulse();
  void _place_card(bool animate);

  QPointer<QWidget> main_window;
  std::optional<std::filesystem::path> appdir;
  bool replay;
  std::vector<TourStep> _steps;
  bool _custom;
  std::function<void()> _on_done;
  int _step = 0;
  QRectF _hole;
  QRectF _target_hole;
  QRectF _anim_from;
  double _anim_t = 1.0;
  double _pulse = 0.0;
  std::map<int, QPixmap> _sharp;
  std::map<int, QPixmap> _blur;
  std::optional<int> _tab_shown;
  bool _finishing = false;
  int _total;
  QPointer<detail::TourCard> _card;
  QGraphicsOpacityEffect* _card_fx;
  QPropertyAnimation* _fx_anim;
  QPropertyAnimation* _move_anim;
  QTimer* _pulse_timer;
  QTimer* _hole_timer;
  // The closing fade: the overlay's opacity, from 1 to 0; the card fades with it.
  QPointer<QVariantAnimation> _fade_out;
  double _opacity = 1.0;
  // Counts step changes, so that a change made by the events processed inside another one
  // is not overwritten when that one goes on.
  int _change = 0;

  // What the main tour's end does: record the tour as shown in the data folder, and (first
  // run only) the follow-up after the overlay is gone. Empty: nothing.
  std::function<void(const std::filesystem::path& appdir)> mark_tour_shown;
  std::function<void(QWidget* host)> _post_tour;

 protected:
  bool eventFilter(QObject* obj, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

}  // namespace vorlix::gui_tour
