// The gentle check before going on without the setup guide: a recommendation, not a block.
#include "dialogs/audio_setup/setup_video_card.h"

namespace vorlix::setup_video_card {

SkipGuideDialog::SkipGuideDialog(QWidget* parent)
    : GlassDialog(parent, QStringLiteral("Skip the Setup Guide?"),
                  QStringLiteral("Setup includes audio routing across several apps and settings, which is where most "
                                 "people run into trouble. The guide walks through it step by step, so we recommend "
                                 "watching it first."),
                  500, QStringLiteral("amber"), QString(), std::nullopt, /*blur=*/false, /*closable=*/false) {
  setWindowTitle(QStringLiteral("Vorlix Setup Guide"));
  // The caller reads this after exec() has returned, so it must hold a value even if neither
  // button was used.
  watch_clicked = false;

  auto* skip = onboarding_ui::button(QStringLiteral("Continue Without It"), false, QStringLiteral("green"), 36, 150);
  // Accepted stands for skipping the guide here, not for watching it.
  connect(skip, &QPushButton::clicked, this, &QDialog::accept);
  auto* watch = primary(QStringLiteral("Watch the Guide"), 140);
  watch->setDefault(true);
  connect(watch, &QPushButton::clicked, this, [this] { _watch(); });

  footer->addStretch(1);
  footer->addWidget(skip);
  footer->addWidget(watch);
}

// done(0) gives the same result as QDialog::Rejected, so the result alone cannot tell this button
// from a plain dismissal. The flag makes the difference and is set before the modal run ends.
void SkipGuideDialog::_watch() {
  watch_clicked = true;
  done(0);
}

}  // namespace vorlix::setup_video_card
