/*
 * Builds a sheet that tells the user which audio device to pick in which place, with the text
 * depending on the capture method. The constructor fills `body` through _build_ab or
 * _build_wasapi, which stack headings, cards of rows and tips, and then fills the footer with the
 * optional video and the closing button. The free helpers return widgets without a parent, which
 * get an owner once they are added to a layout. The sheet only shows instructions; it stores no
 * setting itself.
 */
#include "dialogs/audio_setup/audio_routing_dialog.h"

#include <exception>

#include <QBoxLayout>
#include <QPointer>

#include "app/palette.h"
#include "common/print_line.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "dialogs/document_files.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "engine/audio_method.h"

namespace vorlix::audio_routing_dialog {

namespace {

QLabel* styled_label(const QString& text, const QString& qss) {
  auto* label = new QLabel(text);
  label->setStyleSheet(qss);
  return label;
}

// Each arg() call fills the lowest marker left, so the order matters: "#39ff14", 13 and true give
// "color: #39ff14; font-size: 13px; font-weight: 700;".
QString px(const char* color, int size, bool bold = false) {
  return QStringLiteral("color: %1; font-size: %2px;%3").arg(QLatin1String(color)).arg(size).arg(
      bold ? QStringLiteral(" font-weight: 700;") : QString());
}

}  // namespace

// The parameters run device, then action, but the row shows the action on top with the device
// beneath it. The caller must place the returned row in a layout or delete it.
QWidget* _routing_row(const QString& device, const QString& action, const QString& detail, QWidget* action_widget) {
  auto* row = new QWidget;
  row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);

  auto* arrow = styled_label(QStringLiteral("→"), px(ACCENT, 13, true));
  arrow->setFixedWidth(16);
  h->addWidget(arrow, 0, Qt::AlignTop);

  auto* col = new QVBoxLayout;
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* act = styled_label(action, px(TEXT_PRIMARY, 12, true));
  act->setObjectName(QStringLiteral("routing_action"));
  // The action is always parsed as HTML, so a literal "<" or "&" in it has to be escaped.
  act->setTextFormat(Qt::RichText);
  act->setWordWrap(true);
  col->addWidget(act);
  auto* dev = styled_label(device, px(ACCENT, 11, true));
  dev->setObjectName(QStringLiteral("routing_device"));
  dev->setWordWrap(true);
  col->addWidget(dev);
  // An empty detail adds no label at all, which avoids a blank line and its spacing under the
  // device.
  if (!detail.isEmpty()) {
    auto* det = styled_label(detail, px(TEXT_SECONDARY, 11));
    det->setObjectName(QStringLiteral("routing_detail"));
    det->setWordWrap(true);
    col->addWidget(det);
  }
  h->addLayout(col, 1);
  // May be null, for a row of text alone; otherwise the layout makes the widget a child of the
  // row.
  if (action_widget) h->addWidget(action_widget, 0, Qt::AlignVCenter);
  return row;
}

QFrame* _card(std::initializer_list<QWidget*> rows) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("routingcard"));
  // The border is tied to the object name because a plain QFrame rule would also frame each QLabel
  // inside. `border-left` has to follow `border`: the later declaration wins, and the other way
  // round the green edge would be lost.
  card->setStyleSheet(QStringLiteral("QFrame#routingcard { background: rgba(255,255,255,8); "
                                     "border: 1px solid rgba(255,255,255,18); border-left: 3px solid %1; "
                                     "border-radius: 0px; } QFrame#routingcard QLabel { background: transparent; "
                                     "border: none; }")
                          .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(16, 13, 16, 13);
  v->setSpacing(12);
  for (QWidget* r : rows) v->addWidget(r);
  return card;
}

QLabel* _heading(const QString& text) {
  // The sheet sets only the colour. A font property in it would override the setFont call below.
  auto* label = styled_label(text.toUpper(), QStringLiteral("color: %1;").arg(QLatin1String(TEXT_SECONDARY)));
  label->setObjectName(QStringLiteral("routing_heading"));
  label->setFont(onboarding_ui::kicker_font(7));
  return label;
}

QLabel* _tip(const QString& text) {
  auto* label = styled_label(text, QStringLiteral("color: %1; font-size: 11px; border-left: 2px solid "
                                                  "rgba(57,255,20,0.35); padding-left: 10px;")
                                       .arg(QLatin1String(TEXT_SECONDARY)));
  label->setObjectName(QStringLiteral("routing_tip"));
  label->setWordWrap(true);
  return label;
}

namespace {

// Called while the base class is being constructed, so it takes the method as an argument and
// touches no member of the dialog. Any value other than METHOD_AB gets the second text, the same
// split the constructor makes for the body.
QString subtitle_for(const QString& method) {
  return method == QString::fromStdString(audio_method::METHOD_AB)
             ? QStringLiteral("Route your audio through the virtual cables Vorlix creates to enable capture and "
                              "replay.")
             : QStringLiteral("Set these once in your game or voice app and you're good to go.");
}

}  // namespace

// Reads the stored method once, on opening; a sheet already open does not follow a later change.
AudioRoutingDialog::AudioRoutingDialog(QWidget* parent)
    : AudioRoutingDialog(parent, QString::fromStdString(audio_method::get_method())) {}

AudioRoutingDialog::AudioRoutingDialog(QWidget* parent, const QString& method)
    : GlassDialog(parent, QStringLiteral("Audio Routing"), subtitle_for(method), 660, QStringLiteral("green"),
                  QStringLiteral("BEFORE YOU START")) {
  setWindowTitle(QStringLiteral("Audio Routing"));
  if (method == QString::fromStdString(audio_method::METHOD_AB))
    _build_ab();
  else
    _build_wasapi();
  // Comes before the stretch and the button. If the video is skipped, the stretch still holds Got
  // It at the right edge.
  _add_video(method);
  footer->addStretch();
  auto* got_it = primary(QStringLiteral("Got It"));
  got_it->setObjectName(QStringLiteral("got_it"));
  got_it->setDefault(true);
  connect(got_it, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(got_it, 0, Qt::AlignVCenter);
}

void AudioRoutingDialog::_build_ab() {
  body->addWidget(_heading(QStringLiteral("In your game or voice app")));
  // A virtual cable's ends are named from the cable's side: an app plays into "Input" and records
  // from "Output". Voice chat output therefore pairs with CABLE-B Input, and the microphone with
  // CABLE Output.
  body->addWidget(_card({_routing_row(QStringLiteral("CABLE-B Input"), QStringLiteral("Set voice chat output to")),
                         _routing_row(QStringLiteral("CABLE Output"), QStringLiteral("Set microphone input to"))}));
  body->addWidget(_heading(QStringLiteral("In your sound settings")));
  auto* show = cable_b_listen_dialog::show_me_how_button({11, 4, 12, "0.10", "0.18"});
  // `this` is also the context object, so the connection ends with the dialog and the lambda
  // cannot run on a destroyed one.
  connect(show, &QPushButton::clicked, this, [this] { cable_b_listen_dialog::show_me_how(this); });
  body->addWidget(_card({_routing_row(
      QStringLiteral("CABLE-B Output"), QStringLiteral("Vorlix plays a loopback from"),
      QStringLiteral("It plays on your default output, so you hear other players; nothing to turn on."), show)}));
  body->addWidget(_tip(QStringLiteral("If your default audio output changed to a virtual cable, open your desktop's "
                                      "sound settings and switch it back to your headphones or speakers.")));
  body->addWidget(_tip(QStringLiteral("You can revisit this any time in Info → Quick Setup.")));
}

void AudioRoutingDialog::_build_wasapi() {
  body->addWidget(_heading(QStringLiteral("In your game or voice app")));
  // Only the microphone side uses a cable here. Playback stays on the real device, which is why
  // the tip below asks the user to check the default output.
  body->addWidget(_card({_routing_row(QStringLiteral("CABLE Output (VB-Audio Virtual Cable)"),
                                      QStringLiteral("Microphone / Input Device")),
                         _routing_row(QStringLiteral("Your headset or speakers"),
                                      QStringLiteral("Speaker / Output Device"))}));
  body->addWidget(_tip(QStringLiteral("Your sound server can make a new virtual cable the default audio output. Open "
                                      "your desktop's sound settings and make sure your headset or speakers are still "
                                      "the default.")));
  body->addWidget(_tip(QStringLiteral("You can view this again any time in Info → Quick Setup.")));
}

void AudioRoutingDialog::_add_video(const QString& method) {
  // The video is an extra, and this runs inside the constructor: an exception let out here would
  // abort the construction and the user would get no instructions at all. Both handlers log the
  // skip and carry on, the second one for anything not derived from std::exception.
  try {
    setup_video_card::add_footer_video(footer, method == QLatin1String("ab"), 0);
  } catch (const std::exception& e) {
    common::print_line(QStringLiteral("[AUDIO ROUTING] Video card skipped: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    common::print_line(QStringLiteral("[AUDIO ROUTING] Video card skipped: unknown error"));
  }
}

void show_audio_routing_dialog(QWidget* parent) {
  // Held weakly: a parent that goes during the run takes the sheet with it.
  QPointer<AudioRoutingDialog> dlg = new AudioRoutingDialog(parent);
  // The result is ignored, since Got It and closing the sheet mean the same.
  dlg->exec();
  // A null pointer after the run makes this a no-op, so a sheet already destroyed with its parent
  // is not deleted twice.
  delete dlg.data();
}

}  // namespace vorlix::audio_routing_dialog
