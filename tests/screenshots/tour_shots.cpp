// The guided tour: its card on a plate, filled for a middle step with points and for a last
// step; the spotlight overlay over a window with a target and without one.
#include <QCoreApplication>
#include <QElapsedTimer>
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

}  // namespace

static const Register tour_shots([](const Register::Add& add) {
  add("tour_card", [] { return card_shot(3); });
  add("tour_card_last", [] { return card_shot(16); });
});
