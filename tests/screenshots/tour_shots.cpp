// The guided tour: its card on a plate, filled for a middle step with points, for a last step
// and with the Settings and menu steps as this build writes them; the spotlight overlay over a
// window with a target and without one.
#include <map>

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include "app/tour_host.h"
#include "screenshots/shots.h"
#include "tour/gui_tour.h"

namespace tour = vorlix::gui_tour;
using namespace vorlix::screenshots;

namespace {

void fill(tour::detail::TourCard& card, int i, int n, const QString& section, const QString& title,
          const QString& desc, const QStringList& bullets) {
  card.section_lbl->setText(section);
  card.count_lbl->setText(QStringLiteral("%1 / %2").arg(i + 1).arg(n));
  card.title->setText(title);
  card.desc->setText(desc);
  card.bullets->set_items(bullets);
  card.bullets->setVisible(!bullets.isEmpty());
  card.segments->set_index(i);
  card.prev_btn->setEnabled(i > 0);
  card.next_btn->setText(i == n - 1 ? QStringLiteral("Finish") : QStringLiteral("Next"));
  card.skip_btn->setVisible(i < n - 1);
  card.fit_height();
}

QImage card_shot(int i) {
  tour::detail::TourCard card(17);
  if (i < 16)
    fill(card, i, 17, QStringLiteral("HOME"), QStringLiteral("Current Hotkeys"),
         QStringLiteral("The active hotkeys for your current profile."),
         {QStringLiteral("Hold your action key and press a number (0\u20139) to pick a slot."),
          QStringLiteral("Example: <b>Backspace + 5</b> saves to slot 5."),
          QStringLiteral("Change them in Preferences \u2192 Configure Hotkeys.")});
  else
    fill(card, i, 17, QStringLiteral("ALL SET"), QStringLiteral("You're Ready"),
         QStringLiteral("That's everything you need to get started."),
         {QStringLiteral("Replay this tour any time from <b>Info \u2192 Replay Tour</b>.")});
  return on_plate(&card);
}

// The card filled with the main tour's own step `i` (as this build writes it).
QImage step_shot(int i) {
  const tour::TourStep& s = tour::TOUR_STEPS().at(static_cast<std::size_t>(i));
  tour::detail::TourCard card(17);
  fill(card, i, 17, s.section, s.title, s.desc, s.bullets);
  return on_plate(&card);
}

// The sample window with a few panels entered under tour names and a tab row.
class Host : public QWidget, public vorlix::TourHost {
 public:
  Host() {
    window_ = sample_window(900, 620);
    window_->setParent(this);
    resize(window_->size());
    const char* captions[] = {"Home", "Settings", "Console"};
    for (int i = 0; i < 3; ++i) {
      auto* tab = new QLabel(QLatin1String(captions[i]), this);
      tab->setAlignment(Qt::AlignCenter);
      tab->setStyleSheet(QStringLiteral("color: #c4c8c4; background: #1c1f1c; border: 1px solid #2a2a2a;"));
      tab->setGeometry(220 + i * 96, 8, 88, 24);
      tabs_.push_back(tab);
    }
    auto* panel = new QFrame(this);
    panel->setStyleSheet(QStringLiteral("background: #242824; border: 1px solid #39FF14;"));
    panel->setGeometry(210, 150, 320, 90);
    names_[QStringLiteral("tour_engine_panel")] = panel;
  }
  std::optional<QPointer<QWidget>> tour_target(const QString& name) const override {
    const auto it = names_.find(name);
    if (it == names_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<QWidget*> tour_tab_buttons() const override { return tabs_; }

 private:
  QWidget* window_;
  std::vector<QWidget*> tabs_;
  std::map<QString, QPointer<QWidget>> names_;
};

// The overlay over the host at `step`, settled: hole in place, card faded in.
QImage overlay_shot(int step) {
  Host host;
  host.show();
  QCoreApplication::processEvents();
  std::vector<tour::TourStep> steps(3);
  steps[0].section = QStringLiteral("HOME");
  steps[0].title = QStringLiteral("Engine Control");
  steps[0].desc = QStringLiteral("This is the main switch for the whole app. Nothing is captured and your hotkeys "
                                 "won't work until Vorlix is on.");
  steps[0].target = QStringLiteral("tour_engine_panel");
  steps[1].section = QStringLiteral("NAVIGATION");
  steps[1].title = QStringLiteral("Home, Settings, Console");
  steps[1].desc = QStringLiteral("Three tabs along the top.");
  steps[1].bullets = {QStringLiteral("<b>Home</b> has everyday controls."),
                      QStringLiteral("<b>Settings</b> holds startup, device and capture options (next up).")};
  steps[1].target = tour::TargetFn([](QWidget* h) -> tour::ResolvedTarget {
    if (auto r = tour::_tab_buttons_rect(h)) return *r;
    return {};
  });
  steps[2].section = QStringLiteral("ALL SET");
  steps[2].title = QStringLiteral("You're Ready");
  steps[2].desc = QStringLiteral("That's everything you need to get started.");
  auto* o = new tour::GuidedTourOverlay(&host, std::nullopt, true, steps);
  o->_start();
  o->_go_to_step(step, false);
  o->_pulse_timer->stop();
  o->_pulse = 1.2;
  o->_fx_anim->stop();
  o->_card_fx->setOpacity(1.0);
  QCoreApplication::processEvents();
  // Not render(): offscreen, it draws the card's opacity effect at twice the card's offset.
  return host.grab().toImage();
}

}  // namespace

static const Register tour_shots([](const Register::Add& add) {
  add("tour_card", [] { return card_shot(3); });
  add("tour_card_last", [] { return card_shot(16); });
  add("tour_card_settings_misc", [] { return step_shot(14); });
  add("tour_card_menus", [] { return step_shot(15); });
  add("tour_overlay_panel", [] { return overlay_shot(0); });
  add("tour_overlay_tab_row", [] { return overlay_shot(1); });
  add("tour_overlay_no_target", [] { return overlay_shot(2); });
});
