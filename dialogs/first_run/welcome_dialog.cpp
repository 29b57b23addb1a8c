// The welcome screen's dialog, its flag file and the helpers its widgets share.
#include "dialogs/first_run/welcome_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "common/clock.h"
#include "common/json_file.h"
#include "dialogs/first_run/welcome_dialog_feature_card.h"
#include "dialogs/first_run/welcome_dialog_hero.h"
#include "dialogs/first_run/welcome_dialog_stepper.h"
#include "common/print_line.h"

namespace vorlix::welcome_dialog {

namespace fs = std::filesystem;

namespace {
constexpr const char* MARKER = ".welcome_shown";
}

double _ease(double t) {
  // Limiting first makes times outside the run give exactly 0 or 1. Halfway, t = 0.5 gives 1 -
  // 0.125 = 0.875, so most of the movement comes early.
  const double c = std::max(0.0, std::min(1.0, t));
  return 1.0 - std::pow(1.0 - c, 3.0);
}

bool check_welcome_shown(const fs::path& appdir) {
  // Any lookup error, such as denied access, sets ec instead of throwing and counts as not shown.
  std::error_code ec;
  // Any kind of entry counts, a dangling link included.
  return fs::symlink_status(appdir / MARKER, ec).type() != fs::file_type::not_found && !ec;
}

void mark_welcome_shown(const fs::path& appdir) {
  std::string error;
  if (!common::write_file_atomic(appdir / MARKER, "shown", &error)) {
    common::print_line("[WELCOME] Could not write flag: " + error);
  }
}

namespace detail {
void ElapsedClock::start() { _t0 = common::monotonic(); }

qint64 ElapsedClock::elapsed() const {
  if (!_t0) return 0;
  // Whole milliseconds; the microsecond rounding keeps a difference of seconds that is a
  // whole number of milliseconds from dropping one to floating-point error.
  const double us = std::round((common::monotonic() - *_t0) * 1e6);
  // A difference of 0.0329999999 s is rounded to 33000 microseconds and gives 33; flooring it
  // directly would give 32. 0.0339 s still gives 33.
  return static_cast<qint64>(std::floor(us / 1000.0));
}
}  // namespace detail

// Builds the sheet at rest; showEvent starts the clock, the timer and the card reveals.
WelcomeDialog::WelcomeDialog(const fs::path& appdir_, QWidget* parent)
    : GlassDialog(parent, QStringLiteral("Vorlix"), QString(), 760, QStringLiteral("green"), QString(), std::nullopt,
                  false),
      appdir(appdir_) {
  setWindowTitle(QStringLiteral("Welcome to Vorlix"));
  // The banner takes the header's place.
  _head->hide();

  hero = new detail::Hero;
  // The unchecked cast needs the sheet's outer layout to be a QVBoxLayout. Inserting the banner
  // also makes this dialog its parent.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, hero);

  body->setContentsMargins(26, 4, 26, 4);
  body->setSpacing(12);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(12);
  for (size_t i = 0; i < FEATURES.size(); ++i) {
    const Feature& f = FEATURES[i];
    auto* card = new detail::FeatureCard(QString::fromUtf8(f.icon), QString::fromUtf8(f.title),
                                         QString::fromUtf8(f.body));
    cards.push_back(card);
    // Fills two columns row by row: card 2 goes to row 1, column 0.
    grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
  }
  body->addLayout(grid);

  QStringList steps;
  for (const char* s : SETUP_STEPS) steps << QString::fromUtf8(s);
  stepper = std::make_unique<detail::Stepper>(steps);
  stepper->hide();

  footer->setContentsMargins(26, 8, 26, 22);
  auto* note = new QLabel(QStringLiteral("Quick setup  \u00b7  about 2 minutes"));
  note->setStyleSheet(QStringLiteral("color: #8a8e8a; font-size: 11px; background: transparent;"));
  footer->addWidget(note);
  footer->addStretch();

  go = primary(QStringLiteral("Get Started"), 170);
  go->setObjectName(QStringLiteral("go"));
  go->setFixedHeight(40);
  go->setDefault(true);
  connect(go, &QPushButton::clicked, this, &QDialog::accept);
  glow = new QGraphicsDropShadowEffect(go);
  glow->setColor(QColor(RGB[0], RGB[1], RGB[2], 255));
  glow->setOffset(0, 0);
  glow->setBlurRadius(10);
  // The button owns the effect; setting another one would delete it and leave `glow` dangling.
  go->setGraphicsEffect(glow);
  footer->addWidget(go);

  _timer = new QTimer(this);
  connect(_timer, &QTimer::timeout, this, &WelcomeDialog::_tick);
}

// Defined here because the header only declares Stepper, and unique_ptr needs the complete type to
// delete it.
WelcomeDialog::~WelcomeDialog() = default;

void WelcomeDialog::paintEvent(QPaintEvent*) { onboarding_ui::paint_sheet(this, _rgb); }

void WelcomeDialog::showEvent(QShowEvent* e) {
  GlassDialog::showEvent(e);
  // Hidden and shown again, the animation simply goes on.
  if (_started) return;
  _started = true;
  _clock.start();
  _timer->start(33);
  // The four cards get 350, 480, 610 and 740.
  for (size_t i = 0; i < cards.size(); ++i) cards[i]->reveal(350 + 130 * static_cast<int>(i));
}

void WelcomeDialog::_tick() {
  // Each frame is computed from elapsed time, not from a tick count, so late ticks do not slow the
  // animation.
  const double t = static_cast<double>(_clock.elapsed()) / 1000.0;
  hero->t = t;
  hero->update();
  // Runs from 1.0 s to 2.8 s: at 1.9 s the ratio is 0.5 and prog is 0.875.
  stepper->prog = _ease((t - 1.0) / 1.8);
  stepper->update();
  // The sine moves the radius between 12 and 34, one pulse in about 2.4 s.
  glow->setBlurRadius(12 + 22 * (0.5 + 0.5 * std::sin(2.6 * t)));
}

void WelcomeDialog::done(int r) {
  // QDialog's accept() and reject() both come through done(), so either one stops the frames.
  _timer->stop();
  GlassDialog::done(r);
}

void show_welcome_dialog(const fs::path& appdir, QWidget* parent) {
  {
    // The inner scope destroys the dialog before the flag is written; the result of exec() is not
    // used.
    WelcomeDialog dlg(appdir, parent);
    dlg.exec();
  }
  mark_welcome_shown(appdir);
}

}  // namespace vorlix::welcome_dialog
