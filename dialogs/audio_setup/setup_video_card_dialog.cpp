// The first-run screen "Watch the Setup Guide": the card, the hint that reports each attempt,
// the copy-link row for a browser that would not open, and the way on.
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>

#include "app/palette.h"
#include "dialogs/audio_setup/setup_video_card.h"

namespace vorlix::setup_video_card {

namespace ob = onboarding_ui;

// Builds the rows in the order they appear: card, hint, link row, footer. After that the card's
// clicked signal and the Continue button drive the dialog.
SetupVideoDialog::SetupVideoDialog(QWidget* parent)
    : GlassDialog(parent, QStringLiteral("Watch the Setup Guide"),
                  QStringLiteral("A quick video walkthrough of the setup. It opens in your browser, and you can "
                                 "carry on here afterwards."),
                  560, QStringLiteral("green"), QStringLiteral("BEFORE YOU START"), std::nullopt, /*blur=*/false,
                  /*closable=*/false) {
  setWindowTitle(QStringLiteral("Vorlix Setup Guide"));

  auto* card_row = new QHBoxLayout;
  card_row->addStretch(1);
  card = new VideoCard(440);
  card_row->addWidget(card);
  card_row->addStretch(1);
  body->addLayout(card_row);

  hint = new QLabel(QStringLiteral("Opens on YouTube"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hint->setStyleSheet(QStringLiteral("color: #6e726e; font-size: 12px;"));
  body->addWidget(hint);

  link_row = new QWidget;
  auto* link_lay = new QHBoxLayout(link_row);
  link_lay->setContentsMargins(0, 0, 0, 0);
  link_lay->setSpacing(8);
  // Read-only but still selectable, so the address can be copied by hand when the clipboard button
  // is no help.
  link_box = new QLineEdit(SETUP_VIDEO_URL());
  link_box->setReadOnly(true);
  link_box->setCursor(Qt::IBeamCursor);
  link_box->setFixedHeight(32);
  link_box->setStyleSheet(
      QStringLiteral("QLineEdit { background: #121212; color: #e8e8e8; border: 1px solid #3a3a3a; border-radius: 5px; "
                     "padding: 0px 8px; font-size: 12px; selection-background-color: %1; selection-color: #000; }")
          .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  link_lay->addWidget(link_box, 1);
  copy_btn = ob::button(QStringLiteral("Copy Link"), false, QStringLiteral("green"), 32, 90);
  connect(copy_btn, &QPushButton::clicked, this, [this] { _copy_link(); });
  link_lay->addWidget(copy_btn);
  // Hidden from the start; _on_watched() shows it after a failed attempt and hides it again after
  // a successful one.
  link_row->hide();
  body->addWidget(link_row);

  footer->addStretch(1);
  auto* go = primary(QStringLiteral("Continue to Setup"));
  go->setDefault(true);
  connect(go, &QPushButton::clicked, this, [this] { _continue(); });
  footer->addWidget(go);

  _watched = false;
  connect(card, &VideoCard::clicked, this, [this](bool opened) { _on_watched(opened); });
}

// Runs after every attempt the card reports. `_watched` is set on success and not cleared by a
// later failure, so one opened browser is enough for Continue to go straight on.
void SetupVideoDialog::_on_watched(bool opened) {
  if (opened) {
    _watched = true;
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
    hint->setText(QStringLiteral("Opened in your browser. Come back here and press Continue when you're ready."));
    link_row->hide();
    _refit();
  } else {
    hint->setStyleSheet(QStringLiteral("color: #ffb800; font-size: 12px;"));
    hint->setText(QStringLiteral("Couldn't open your browser. Copy this link and paste it into one yourself:"));
    link_row->show();
    _refit();
    // With the whole address focused and selected, the copy shortcut works at once.
    link_box->setFocus();
    link_box->selectAll();
  }
}

void SetupVideoDialog::_refit() {
  // The last call left minimum and maximum height equal. Both are released first, and activate()
  // then makes the layout take in the link row just shown or hidden before its height is asked
  // for.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  layout()->activate();
  // The hint wraps, so the height needed depends on the current width. Without a positive answer
  // the height stays unfixed.
  const int h = layout()->totalHeightForWidth(width());
  if (h > 0) setFixedHeight(h);
}

void SetupVideoDialog::_copy_link() {
  try {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard the button keeps its text, so "Copied" appears only after the text was
    // handed over.
    if (!clipboard) return;
    clipboard->setText(SETUP_VIDEO_URL());
    copy_btn->setText(QStringLiteral("Copied"));
    // Each click resets the text on its own timer, which goes with the button.
    auto* reset = new QTimer(copy_btn);
    reset->setSingleShot(true);
    reset->setInterval(_copy_reset_ms);
    QPushButton* btn = copy_btn;
    // The button is the context object, so the handler cannot run once it is gone. The timer
    // removes itself after firing, and by deleteLater() because it is still emitting its own
    // signal here.
    connect(reset, &QTimer::timeout, btn, [btn, reset] {
      btn->setText(QStringLiteral("Copy Link"));
      reset->deleteLater();
    });
    reset->start();
  } catch (...) {
  }
}

void SetupVideoDialog::_continue() {
  if (_watched) {
    accept();
    return;
  }
  // Reached only while no attempt has opened the browser. Accepting the check means going on
  // without the guide; any other way out of it leaves this dialog open.
  SkipGuideDialog check(this);
  if (check.exec() == QDialog::Accepted) {
    accept();
  } else if (check.watch_clicked) {
    // Takes the same path as a click on the card, so the result comes back through _on_watched()
    // and the user still has to press Continue.
    card->_activate();
  }
}

}  // namespace vorlix::setup_video_card
