/*
 * Shows the compiled-in Markdown guide as wrapped, selectable text in a scrolling modal sheet with
 * a single Close button, so opening it reads no document from disk.
 */
#include "dialogs/audio_setup/cable_guide_dialog.h"

#include <QPushButton>

#include "dialogs/cable_guide_text.h"

namespace vorlix::cable_guide_dialog {

QString guide_markdown() { return QString::fromUtf8(CABLE_GUIDE_MARKDOWN).trimmed(); }

CableGuideDialog::CableGuideDialog(QWidget* parent)
    : GlassDialog(parent, QStringLiteral("Virtual Cables Guide"),
                  QStringLiteral("The guide built into Vorlix: what the cable setup creates, how to choose the "
                                 "microphone in your chat program, and how to take the cables away again."),
                  640, QStringLiteral("green"), QStringLiteral("AUDIO DRIVER")) {
  setWindowTitle(QStringLiteral("Vorlix Audio Setup"));
  text = new QLabel;
  text->setObjectName(QStringLiteral("cable_guide_text"));
  // QLabel's automatic detection tells only rich text from plain, so without this the Markdown
  // marks would appear literally.
  text->setTextFormat(Qt::MarkdownText);
  text->setText(guide_markdown());
  text->setWordWrap(true);
  // This replaces the label's default flags, link clicks included: the text can be selected for
  // copying, but links in it do not react to the mouse.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;")
                          .arg(QLatin1String(onboarding_ui::TEXT_SECONDARY)));
  body->addWidget(onboarding_ui::scroll_panel(text, 420), 1);
  footer->addStretch();
  auto* close = primary(QStringLiteral("Close"), 100);
  close->setObjectName(QStringLiteral("close"));
  footer->addWidget(close);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void show_cable_guide(QWidget* parent) {
  CableGuideDialog guide(parent);
  guide.exec();
}

}  // namespace vorlix::cable_guide_dialog
