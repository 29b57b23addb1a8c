// The spotlight tour overlay: its steps, navigation by keys, clicks and the step bar, the
// watch on the host's size, and the fading end.
#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWheelEvent>

#include "app/tour_host.h"
#include "tour/gui_tour.h"

namespace vorlix::gui_tour {

GuidedTourOverlay::GuidedTourOverlay(QWidget* main_window_, std::optional<std::filesystem::path> appdir_, bool replay_,
                                     std::optional<std::vector<TourStep>> steps, std::function<void()> on_done)
    : QWidget(main_window_),
      main_window(main_window_),
      appdir(std::move(appdir_)),
      replay(replay_),
      _steps(steps && !steps->empty() ? *steps : TOUR_STEPS()),
      _custom(steps.has_value()),
      _on_done(std::move(on_done)),
      _total(static_cast<int>(_steps.size())) {
  if (main_window) setGeometry(main_window->rect());
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);

  _card = new detail::TourCard(_total, this);
  connect(_card->prev_btn, &QPushButton::clicked, this, [this] { _go_prev(); });
  connect(_card->next_btn, &QPushButton::clicked, this, [this] { _go_next(); });
  connect(_card->skip_btn, &QPushButton::clicked, this, [this] { _finish_tour(); });
  connect(_card->segments, &detail::Segments::clicked, this, [this](int i) { _jump(i); });

  _card_fx = new QGraphicsOpacityEffect(_card);
  _card_fx->setOpacity(0.0);
  _card->setGraphicsEffect(_card_fx);
  _fx_anim = new QPropertyAnimation(_card_fx, "opacity", this);
  _fx_anim->setDuration(220);
  _fx_anim->setEasingCurve(QEasingCurve::OutCubic);
  _move_anim = new QPropertyAnimation(_card, "pos", this);
  _move_anim->setDuration(280);
  _move_anim->setEasingCurve(QEasingCurve::OutCubic);

  _pulse_timer = new QTimer(this);
  connect(_pulse_timer, &QTimer::timeout, this, [this] { _tick_pulse(); });
  _hole_timer = new QTimer(this);
  connect(_hole_timer, &QTimer::timeout, this, [this] { _tick_hole(); });

  if (main_window) main_window->installEventFilter(this);
  hide();
  // Timers owned by the overlay die with it: a host closed before the start calls nothing.
  QTimer::singleShot(150, this, [this] { _start(); });
}

GuidedTourOverlay::~GuidedTourOverlay() = default;

void GuidedTourOverlay::_start() {
  if (_total == 0) {
    // No steps to show (the main tour's table is empty): the tour ends at once.
    _finish_tour();
    return;
  }
  QPointer<GuidedTourOverlay> self(this);
  show();
  raise();
  setFocus();
  _go_to_step(0, false);
  if (!self) return;
  _pulse_timer->start(33);
}

void GuidedTourOverlay::_go_to_step(int index, bool animate) {
  if (_total == 0 || !_card) return;
  QPointer<GuidedTourOverlay> self(this);
  const int change = ++_change;
  index = std::clamp(index, 0, _total - 1);
  _step = index;
  // A copy: the events processed below may run another step change.
  const TourStep step = _steps[static_cast<std::size_t>(index)];
  if (!_show_tab(step.tab) || !self || !_card) return;
  // A step change run by those events has shown its own step: it stands.
  if (change != _change) return;

  detail::TourCard& card = *_card;
  card.section_lbl->setText(step.section);
  card.count_lbl->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(_total));
  card.title->setText(step.title);
  card.desc->setText(step.desc);
  card.desc->setVisible(!step.desc.isEmpty());
  if (!step.bullets.isEmpty()) {
    card.bullets->set_items(step.bullets);
    card.bullets->show();
  } else {
    card.bullets->hide();
  }
  card.segments->set_index(index);
  card.prev_btn->setEnabled(index > 0);
  const bool last = index == _total - 1;
  card.next_btn->setText(last ? QStringLiteral("Finish") : QStringLiteral("Next"));
  card.skip_btn->setVisible(!last);
  if (_custom) card.skip_btn->setText(QStringLiteral("Skip"));
  card.fit_height();
  if (!self || !_card || change != _change) return;

  const ResolvedTarget target = _resolve_target(step.target);
  if (!self || !_card || change != _change) return;
  _target_hole = _spotlight_rect(target);

  if (animate && !_hole.isNull() && !_target_hole.isNull()) {
    _anim_from = _hole;
    _anim_t = 0.0;
    _hole_timer->start(16);
  } else {
    _hole = _target_hole;
    _anim_t = 1.0;
    _hole_timer->stop();
  }
  _place_card(animate);
  update();
  setFocus();
}

void GuidedTourOverlay::_go_next() {
  if (_step < _total - 1)
    _go_to_step(_step + 1);
  else
    _finish_tour();
}

void GuidedTourOverlay::_go_prev() {
  if (_step > 0) _go_to_step(_step - 1);
}

void GuidedTourOverlay::_jump(int i) {
  if (i != _step) _go_to_step(i);
}

void GuidedTourOverlay::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      _go_next();
      return;
    case Qt::Key_Left:
      _go_prev();
      return;
    case Qt::Key_Escape:
      _finish_tour();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// Presses and the wheel stop here: the host under the veil cannot be used during the tour.
void GuidedTourOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }

void GuidedTourOverlay::wheelEvent(QWheelEvent* e) { e->accept(); }

bool GuidedTourOverlay::eventFilter(QObject* obj, QEvent* event) {
  if (obj == main_window && event->type() == QEvent::Resize && isVisible()) {
    setGeometry(main_window->rect());
    _sharp.clear();
    _blur.clear();
    _tab_shown.reset();
    QTimer::singleShot(0, this, [this] { _go_to_step(_step, false); });
  }
  return false;
}

void GuidedTourOverlay::_finish_tour() {
  if (_finishing) return;
  _finishing = true;
  QPointer<GuidedTourOverlay> self(this);
  if (_custom) {
    if (_on_done) {
      try {
        _on_done();
      } catch (...) {
      }
    }
  } else if (mark_tour_shown && appdir) {
    try {
      mark_tour_shown(*appdir);
    } catch (...) {
      detail::report(QStringLiteral("[TOUR] could not record the tour: ") + detail::error_text());
    }
  }
  if (!self) return;
  _pulse_timer->stop();
  _hole_timer->stop();

  // The card carries an opacity effect of its own, and effects do not nest: the overlay
  // paints itself at `_opacity` and takes the card's opacity down with it.
  _fx_anim->stop();
  const double card_from = _card_fx->opacity();
  auto* fade = new QVariantAnimation(this);
  fade->setDuration(250);
  fade->setEasingCurve(QEasingCurve::InCubic);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QVariantAnimation::valueChanged, this, [this, card_from](const QVariant& v) {
    _opacity = v.toDouble();
    _card_fx->setOpacity(card_from * _opacity);
    update();
  });
  connect(fade, &QVariantAnimation::finished, this, [this] {
    // What follows must not reach into the overlay, which is on its way out.
    const QPointer<QWidget> host = main_window;
    const auto post = replay ? std::function<void(QWidget*)>() : _post_tour;
    _cleanup();
    if (!post) return;
    try {
      post(host);
    } catch (...) {
      detail::report(QStringLiteral("[TOUR] follow-up failed: ") + detail::error_text());
    }
  });
  _fade_out = fade;
  fade->start();
}

void GuidedTourOverlay::_cleanup() {
  try {
    if (main_window) {
      main_window->removeEventFilter(this);
      if (auto* host = dynamic_cast<TourHost*>(main_window.data()); host && host->has_tab_switch())
        host->switch_tab(0);
    }
  } catch (...) {
  }
  hide();
  deleteLater();
}

}  // namespace vorlix::gui_tour
