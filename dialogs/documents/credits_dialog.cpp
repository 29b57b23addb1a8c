/*
 * Builds and runs the credits sheet. The constructor stacks a header, a scrolling column of cards
 * and a centred button in the `content` layout inherited from SheetDialog, and show_credits_dialog
 * runs the result modally. Each card is made by _credit_card as a loose frame that the column's
 * layout then adopts. The sheet keeps no pointers to its parts: Qt's parent chain ends up owning
 * the widgets and deletes them with the dialog.
 */
#include "dialogs/documents/credits_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "dialogs/documents/document_view.h"
#include "dialogs/documents/info_sheets.h"
#include "kit/popup_kit.h"

namespace vorlix::credits_dialog {

namespace {

// The selector "QScrollArea > QWidget > QWidget" reaches the widget set inside the viewport, so
// the column of cards paints no background of its own. Zero-height line buttons leave just the
// track and the handle visible.
const QString kScrollQss = QStringLiteral(
    "QScrollArea { border: none; background: transparent; }\n"
    "QScrollArea > QWidget > QWidget { background: transparent; }\n"
    "QScrollBar:vertical { background: rgba(10, 10, 10, 0.8); width: 8px; margin: 0px; border-radius: 4px; }\n"
    "QScrollBar::handle:vertical { background: rgba(57, 255, 20, 0.3); border-radius: 4px; min-height: 30px; }\n"
    "QScrollBar::handle:vertical:hover { background: rgba(57, 255, 20, 0.5); }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

QFont segoe(int pt, bool bold) {
  QFont f(QStringLiteral("Segoe UI"), pt);
  f.setBold(bold);
  return f;
}

}  // namespace

std::filesystem::path resource_path(const std::filesystem::path& rel) { return document_files::resource_file(rel); }

// Both labels get their parent through the card's layout, so the returned frame owns them. The
// frame itself has no owner until the caller puts it into a layout.
QFrame* _credit_card(const QString& name, const QString& body) {
  auto card = info_sheets::accent_card(QStringLiteral("creditCard"), QMargins(20, 16, 20, 16));
  auto* name_label = new QLabel(name);
  name_label->setObjectName(QStringLiteral("creditName"));
  name_label->setFont(segoe(12, true));
  name_label->setStyleSheet(
      QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(ACCENT)));
  card.layout->addWidget(name_label);
  auto* text = new QLabel(body);
  text->setObjectName(QStringLiteral("creditText"));
  text->setFont(segoe(10, false));
  text->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; line-height: 1.6;")
                          .arg(QLatin1String(TEXT_SECONDARY)));
  // Without wrapping, the text would ask for its whole length as one line and make the card far
  // wider than the sheet.
  text->setWordWrap(true);
  card.layout->addWidget(text);
  return card.frame;
}

CreditsDialog::CreditsDialog(QWidget* parent) : SheetDialog(parent, QStringLiteral("green"), false) {
  setWindowTitle(QStringLiteral("Credits"));
  // The size is fixed, so more or longer credits scroll inside the sheet instead of growing it.
  setFixedSize(600, 560);
  // Set on the dialog, this rule reaches labels at any depth; a label with its own style sheet,
  // like those on the cards, lets its own rules win.
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  info_sheets::set_icon_if_present(this, resource_path("images/icon.png"));

  popup_kit::HeaderOptions head;
  head.subtitle = QStringLiteral("The people and tools that made Vorlix possible.");
  head.kicker = QStringLiteral("THANK YOU");
  content->addWidget(popup_kit::sheet_header(QStringLiteral("Credits"), head));

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* body_lay = new QVBoxLayout(body);
  body_lay->setContentsMargins(32, 4, 32, 8);
  body_lay->setSpacing(14);

  auto* scroll = new QScrollArea;
  // Makes the column follow the viewport's width, from which the wrapped labels take their line
  // length.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(kScrollQss);
  popup_kit::style_scrollbars(scroll);

  auto* cards = new QWidget;
  cards->setObjectName(QStringLiteral("creditCards"));
  cards->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* cards_lay = new QVBoxLayout(cards);
  // The 10 pixels on the right leave a gap between the cards and the scroll bar.
  cards_lay->setContentsMargins(0, 0, 10, 0);
  cards_lay->setSpacing(14);
  cards_lay->addWidget(_credit_card(
      QString::fromUtf8(SUPPORTER_HANDLE),
      QStringLiteral("Huge thanks for your continuous support throughout development. From early ideas to testing and "
                     "feedback, your input helped shape Vorlix into what it is today.")));
  cards_lay->addWidget(_credit_card(QString::fromUtf8(TESTER_HANDLE),
                                    QStringLiteral("Special thanks for extensive testing, detailed feedback, and "
                                                   "helping improve core systems and features.")));
  cards_lay->addWidget(_credit_card(
      QStringLiteral("VB-Audio Software"),
      QStringLiteral("Vorlix would not be possible without the audio drivers developed by VB-Audio. Their tools form a "
                     "core part of the app's functionality and made this project achievable.")));
  // Takes up spare height below the last card; without it the cards would be stretched to fill a
  // tall viewport.
  cards_lay->addStretch();
  scroll->setWidget(cards);
  body_lay->addWidget(scroll);

  auto* close = popup_kit::cta(QStringLiteral("Close"), QStringLiteral("green"), true);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(32, 8, 32, 28);
  // The alignment keeps the button at its own width; without it the layout would stretch it across
  // the footer.
  footer->addWidget(close, 0, Qt::AlignHCenter);

  // Stretch 1 gives the spare height to the card area, so the footer stays at the bottom edge.
  content->addWidget(body, 1);
  content->addLayout(footer);
}

void show_credits_dialog(QWidget* parent) { info_sheets::run_over_backdrop<CreditsDialog>(parent); }

}  // namespace vorlix::credits_dialog
