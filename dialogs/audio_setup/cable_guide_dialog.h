// The cable guide that ships with the program: the README's section on the virtual cables
// (what the setup creates, how to choose the microphone in a chat program, how to take it all
// away again), compiled in at build time and shown in a sheet of the setup's look. "Open the
// Guide" shows it when the build names no web page for the guide.
#pragma once

#include <QLabel>
#include <QString>

#include "kit/onboarding_ui.h"

namespace vorlix::cable_guide_dialog {

// The guide's text (Markdown), as built into the program.
QString guide_markdown();

class CableGuideDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit CableGuideDialog(QWidget* parent = nullptr);

  QLabel* text = nullptr;
};

// Builds the sheet and runs it modally.
void show_cable_guide(QWidget* parent = nullptr);

}  // namespace vorlix::cable_guide_dialog
