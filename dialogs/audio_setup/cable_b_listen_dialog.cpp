/*
 * Shows the CABLE-B listening guide and decides which of two sets of texts it carries. The
 * constructor fills in the texts for a missing loopback, fits the animation into the height they
 * leave, and then asks a thread whether the loopback is loaded. The answer arrives in
 * _show_loopback, which rewrites the same labels in place. The free function at the end owns the
 * modal run: backdrop, dialog, clean-up, and then the cable setup if the user chose it.
 */
#include "dialogs/audio_setup/cable_b_listen_dialog.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/resources.h"
#include "common/print_line.h"
#include "dialogs/document_files.h"
#include "kit/popup_kit.h"
#include "kit/thread_answer.h"
#include "platform/registry.h"
#include "platform/virtual_cables.h"

namespace vorlix::cable_b_listen_dialog {

namespace kit = popup_kit;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

namespace detail {

namespace {

// A phrase of a step in the accent, bold.
QString hi(const QString& phrase) {
  // Both values go in with one arg() call, so a percent sign in the phrase is not taken for
  // another marker. The result is HTML and needs a rich text label.
  return QStringLiteral("<span style='color:%1;font-weight:bold;'>%2</span>").arg(QLatin1String(ACCENT), phrase);
}

}  // namespace

// With its loopback loaded, the cable setup already plays CABLE-B Output on the default output
// (and writes it for every login): the steps say where it shows, to move it or turn it off.
// Without it nothing plays the cable: the steps turn a loopback on, as the setup would.
QString intro_text(bool loopback) {
  if (loopback)
    return QStringLiteral(
        "Vorlix's cable setup already plays CABLE-B Output on your default output (a <b>loopback</b>, back at "
        "every login), so you hear other players. Nothing to turn on; here is where to find it.");
  return QStringLiteral(
      "Nothing plays CABLE-B Output on your headset yet, so you cannot hear other players. Vorlix's cable "
      "setup turns on a <b>loopback</b> that plays it, as below.");
}

QString step_text(int number, bool loopback) {
  const QString cable = hi(QStringLiteral("CABLE-B Output (VB-Audio Cable B)"));
  if (loopback) {
    switch (number) {
      case 1:
        return QStringLiteral("Open <b>PulseAudio Volume Control</b> (pavucontrol) or your desktop's sound settings");
      case 2:
        return QStringLiteral("Go to the <b>Playback</b> tab");
      case 3:
        return QStringLiteral("Find the stream %1: this is how you hear other players").arg(cable);
      case 4:
        return QStringLiteral("Set it to play on %1, or mute it to %2. The change applies at once.")
            .arg(hi(QStringLiteral("your headset or speakers")), hi(QStringLiteral("turn it off")));
      default:
        // Numbers outside 1 to 4 give a null string. The dialog builds four rows and asks for
        // those numbers only.
        return QString();
    }
  }
  switch (number) {
    case 1:
      return QStringLiteral("Choose <b>%1</b> below: Vorlix's cable setup adds the loopback, and your sound "
                            "server plays the cable on your default output")
          .arg(QLatin1String(SET_UP_CABLES));
    case 2:
      return QStringLiteral("The setup also writes it for your next login: nothing to run or add to your startup "
                            "applications");
    case 3:
      return QStringLiteral("In <b>PulseAudio Volume Control</b> (pavucontrol), <b>Playback</b> tab, find the "
                            "loopback of %1")
          .arg(cable);
    case 4:
      return QStringLiteral("Set it to play on %1. This is how you will hear other players.")
          .arg(hi(QStringLiteral("your headset or speakers")));
    default:
      return QString();
  }
}

Badge::Badge(int number, QWidget* parent) : QWidget(parent), _num(QString::number(number)) { setFixedSize(24, 24); }

void Badge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(57, 255, 20, 20));
  p.setPen(QPen(QColor(57, 255, 20, 130), 1.2));
  // The circle is inset by 1 px so that its 1.2 px outline is not clipped: it reaches from about
  // 0.4 to 23.6 within the 24 px widget.
  p.drawEllipse(1, 1, 22, 22);
  QFont f(QString::fromLatin1(kit::FONT), 9);
  f.setBold(true);
  p.setFont(f);
  // The pen set earlier drew the translucent outline. The digit takes the opaque accent.
  p.setPen(QColor(QLatin1String(ACCENT)));
  p.drawText(rect(), Qt::AlignCenter, _num);
}

QScreen* guide_screen(QWidget* parent) {
  if (parent) {
    if (QScreen* s = parent->screen()) return s;
  }
  // Can be null when no screen is connected, so callers have to check the result.
  return QGuiApplication::primaryScreen();
}

QSize guide_size(int available_height) {
  // Takes 500 px off the screen height for the rest of the sheet, then clamps. 1080 gives 580, cut
  // to 454 (808 wide). 800 gives 300 (534 wide). 700 gives 200, raised to 260 (463 wide). A height
  // of 0 also ends at 260.
  const int h = std::max(260, std::min(454, available_height - 500));
  return QSize(static_cast<int>(std::lround(h * 808.0 / 454.0)), h);
}

QSize fit_guide(QSize wanted, int room) {
  // A size that fits is returned untouched and is never enlarged. The second test keeps a zero
  // height out of the division below.
  if (wanted.height() <= room || wanted.height() <= 0) return wanted;
  // With no room left, or less than none, the height stays at 1 px so the size remains valid.
  // Otherwise the width follows the height: 808 x 454 in a room of 227 becomes 404 x 227.
  const int h = std::max(1, room);
  return QSize(static_cast<int>(std::lround(h * static_cast<double>(wanted.width()) / wanted.height())), h);
}

}  // namespace detail

QWidget* _step(int number, const QString& text) {
  auto* row = new QWidget;
  row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);
  // The badge paints its number itself and holds no QLabel. That matters because the dialog finds
  // the step's text as the row's only label.
  lay->addWidget(new detail::Badge(number), 0, Qt::AlignVCenter);
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent; border: none;")
                           .arg(QLatin1String(TEXT_PRIMARY)));
  lay->addWidget(label, 1);
  return row;
}

CableBListenDialog::CableBListenDialog(Callback on_confirm, QWidget* parent, LoopbackCheck loopback_check,
                                       bool offer_setup)
    : SheetDialog(parent, QStringLiteral("green"), false, true), _on_confirm(std::move(on_confirm)) {
  setWindowTitle(QStringLiteral("Audio Setup"));
  setFixedSize(880, 760);

  const QString icon = resource_path(QStringLiteral("images/icon.png"));
  // Without the icon file the window keeps the icon it would have had anyway.
  if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));

  content->addWidget(kit::sheet_header(QStringLiteral("Listen To CABLE-B"),
                                       {.subtitle = QStringLiteral("Sound server setting so you can hear other players."),
                                        .kicker = QStringLiteral("AUDIO SETUP")}));

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(36, 0, 36, 12);
  bl->setSpacing(12);

  // Starts with the text for a missing loopback, as the steps below do, so intro and steps agree
  // until the answer arrives.
  _intro = new QLabel(detail::intro_text());
  _intro->setTextFormat(Qt::RichText);
  _intro->setWordWrap(true);
  _intro->setStyleSheet(
      QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(QLatin1String(TEXT_PRIMARY)));
  bl->addWidget(_intro);

  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("card"));
  card->setStyleSheet(detail::card_qss(QLatin1String(ACCENT)));
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(16, 12, 16, 12);
  cl->setSpacing(10);
  for (int n = 1; n <= 4; ++n) {
    QWidget* row = _step(n, detail::step_text(n));
    // Keeps the text label of each row in step order, so _show_loopback can swap the texts without
    // rebuilding the rows.
    _step_labels.push_back(row->findChild<QLabel*>());
    cl->addWidget(row);
  }
  bl->addWidget(card);

  auto* guide_row = new QHBoxLayout;
  // Two stretches with nothing between them yet: the animation goes in at index 1 later, which
  // centres it. It cannot be made here, because its size depends on the height of everything else,
  // the footer included.
  guide_row->addStretch();
  guide_row->addStretch();
  bl->addLayout(guide_row);
  bl->addStretch();
  content->addWidget(body, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(36, 4, 36, 28);
  auto* got_it = kit::cta(QStringLiteral("Got It"));
  got_it->setObjectName(QStringLiteral("got_it"));
  footer->addStretch();
  if (offer_setup) {
    // Shown while no loopback plays the cable: the program's own setup makes it.
    _set_up = kit::cta(QLatin1String(SET_UP_CABLES));
    _set_up->setObjectName(QStringLiteral("set_up_cables"));
    footer->addWidget(_set_up);
    footer->addSpacing(12);
    connect(_set_up, &QPushButton::clicked, this, [this] {
      // Set before accept(), which ends the modal run, after which the caller reads the flag. This
      // path does not go through _confirm, so the confirmation callback is not called.
      _setup_chosen = true;
      accept();
    });
  }
  footer->addWidget(got_it);
  footer->addStretch();
  connect(got_it, &QPushButton::clicked, this, &CableBListenDialog::_confirm);
  content->addLayout(footer);

  // The guide follows the screen, but gets no more than the fixed height leaves once the
  // texts and "Got It" have theirs: its bottom never runs under the button or out of the
  // dialog. (Its frame adds 8 px on each side; the row still empty takes no spacing yet.)
  const QScreen* screen = detail::guide_screen(parent);
  // Wrapped labels grow taller as they get narrower, so the height is asked for at the dialog's
  // real width of 880. The plain size hint serves only a layout that does not depend on width.
  const int used = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(880)
                                                 : layout()->totalSizeHint().height();
  // For example, 400 px used leaves 760 - 400 - 12 - 16 = 332 px, and a guide of 808 x 454 shrinks
  // to 591 x 332.
  const int room = 760 - used - bl->spacing() - 2 * 8;
  // A missing screen counts as a height of 0, which selects the smallest guide instead of
  // following a null pointer.
  const QSize vid = detail::fit_guide(detail::guide_size(screen ? screen->availableGeometry().height() : 0), room);
  _video_widget = new detail::GlowVideoWidget(resource_path(QStringLiteral("images/cable_listen.mp4")), vid.width(),
                                              vid.height(), this);
  guide_row->insertWidget(1, _video_widget);

  // The content never resizes the window.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setFixedSize(880, 760);

  // The sound server may be slow to answer: asked on a thread, the answer picked up by a timer
  // (one that does not come within 3 s counts as no loopback, whose steps already show).
  LoopbackCheck check = loopback_check ? std::move(loopback_check)
                                       : LoopbackCheck([] { return platform::virtual_cables::listen_loopback_loaded(); });
  vorlix_gui_qt::ask_on_thread(this, "listen check", std::move(check), 0, 3000, [this](bool there) { _show_loopback(there); });
}

void CableBListenDialog::_show_loopback(bool loaded) {
  // Until this point the optional is empty, which keeps "not answered yet" apart from "no
  // loopback".
  _loopback = loaded;
  _intro->setText(detail::intro_text(loaded));
  // Steps count from 1 and the vector from 0. The bound is the number of stored labels, and an
  // entry may be null if a row had no label.
  for (int n = 1; n <= static_cast<int>(_step_labels.size()); ++n)
    if (QLabel* l = _step_labels[static_cast<std::size_t>(n - 1)]) l->setText(detail::step_text(n, loaded));
  // The offer goes away once the loopback is known to be loaded, as there is nothing left to set
  // up. The pointer is null when no offer was made.
  if (_set_up) _set_up->setVisible(!loaded);
}

void CableBListenDialog::_confirm() {
  // Exceptions are caught here because Qt does not support them passing from a slot into its event
  // loop. The sheet closes afterwards even when the callback failed.
  if (_on_confirm) {
    try {
      _on_confirm();
    } catch (const std::exception& e) {
      common::print_line(QStringLiteral("[SETUP] Listen guide confirmation failed: ") +
                                 QString::fromLocal8Bit(e.what()));
    } catch (...) {
      common::print_line(QStringLiteral("[SETUP] Listen guide confirmation failed"));
    }
  }
  accept();
}

void show_cable_b_listen_dialog(const Callback& on_confirm, QWidget* parent, const Callback& run_setup) {
  // Both die with the parent should it go during the modal run.
  QPointer<QWidget> overlay = parent ? kit::_create_blur_overlay(parent) : nullptr;
  QPointer<CableBListenDialog> dlg;
  // Declared outside the try block because it is used after the dialog has been deleted.
  bool setup = false;
  try {
    // The empty check means the real sound server is asked. The setup button is offered only when
    // there is a function to run for it.
    dlg = new CableBListenDialog(on_confirm, parent, {}, static_cast<bool>(run_setup));
    dlg->exec();
    // The pointer is tested first: if the parent took the dialog with it during exec(), the flag
    // is gone too and counts as not chosen.
    setup = dlg && dlg->_setup_chosen;
  } catch (const std::exception& e) {
    common::print_line(QStringLiteral("[SETUP] Listen guide failed: ") + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    common::print_line(QStringLiteral("[SETUP] Listen guide failed"));
  }
  // Reached after an exception too, so neither the dialog nor the backdrop is left behind. If the
  // dialog was never built or is already gone, the delete does nothing.
  delete dlg.data();
  kit::_remove_overlay(overlay.data());
  // The setup comes once the how-to has gone, with a backdrop of its own.
  if (setup) run_setup();
}

bool suppress_listen_reminder() {
  namespace reg = platform::registry;
  try {
    // A refused write and a thrown error both come back as false, so callers need no exception
    // handling of their own.
    return reg::set_value(SUPPRESS_KEY, SUPPRESS_VALUE, reg::Value::dword(1)).ok();
  } catch (...) {
    return false;
  }
}

QString detail::card_qss(const QString& accent) {
  // The frame rules match by object name: a frame not named "card" gets none of this style. The
  // label rule keeps the texts inside free of a fill and border.
  return QStringLiteral("QFrame#card { background: rgba(255,255,255,0.04); "
                        "border: 1px solid rgba(255,255,255,0.08); border-left: 3px solid %1; "
                        "border-radius: 0px; } QFrame#card QLabel { background: transparent; "
                        "border: none; }")
      .arg(accent);
}

QPushButton* show_me_how_button(const ShowMeHowLook& look) {
  auto* btn = new QPushButton(QStringLiteral("Show me how"));
  btn->setObjectName(QStringLiteral("show_me_how"));
  btn->setCursor(Qt::ArrowCursor);
  // Each arg() call fills the lowest marker left, so the calls must keep the order of the numbers.
  // The accent fills both places of %1. With font_px 11, pad_v 4 and pad_h 10 the sheet reads
  // "font-size: 11px" and "padding: 4px 10px". The alphas are strings and enter the CSS exactly as
  // written.
  btn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; "
                                    "border-radius: 4px; font-size: %2px; font-weight: bold; padding: %3px %4px; } "
                                    "QPushButton:hover { background: rgba(57,255,20,%5); } "
                                    "QPushButton:pressed { background: rgba(57,255,20,%6); }")
                         .arg(QLatin1String(ACCENT))
                         .arg(look.font_px)
                         .arg(look.pad_v)
                         .arg(look.pad_h)
                         .arg(QLatin1String(look.hover_alpha), QLatin1String(look.pressed_alpha)));
  return btn;
}

void show_me_how(QWidget* parent) {
  // Recorded before the sheet opens, so closing it with the cross or Escape counts as having been
  // shown too. The result is ignored, since the guide is worth showing even if the write failed.
  suppress_listen_reminder();
  show_cable_b_listen_dialog(nullptr, parent);
}

}  // namespace vorlix::cable_b_listen_dialog
