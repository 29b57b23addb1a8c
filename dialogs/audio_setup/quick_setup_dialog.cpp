/*
 * Builds a fixed-size guide whose steps depend on the capture method, which is read once during
 * construction. The constructor fills the sheet in order: header, scrolling body, footer. One of
 * two section builders fills the body, nesting step rows in cards under numbered headings; the
 * free functions they use return parentless widgets, which the layouts adopt when they are placed.
 * The icon and the video card are extras, and an exception from either leaves the guide usable
 * without it. The entry point at the end owns both the backdrop and the dialog for the length of
 * the modal run.
 */
#include "dialogs/audio_setup/quick_setup_dialog.h"

#include <exception>

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointer>
#include <QPushButton>

#include "app/resources.h"
#include "common/print_line.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "dialogs/document_files.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "engine/audio_method.h"
#include "kit/onboarding_ui.h"
#include "kit/popup_kit.h"
#include "platform/shell.h"

namespace vorlix::quick_setup_dialog {

namespace kit = popup_kit;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

namespace {

// `word` goes into the HTML unescaped, so a literal "<" or "&" has to be passed as an entity. The
// three-argument arg() fills all places in one pass, so a "%1" inside `word` would stay as it is.
QString accent_word(const QString& word, bool bold = false) {
  return QStringLiteral("<span style='color:%1;%2'>%3</span>")
      .arg(QLatin1String(ACCENT), bold ? QStringLiteral("font-weight:bold;") : QString(), word);
}

QString bold_accent(const QString& word) { return accent_word(word, true); }

// Links in the guide go through the shell layer, which hands on web addresses only.
void open_link(const QString& url) { platform::shell::open_url(url); }

// Titles and bodies both come through here, so entities such as "&rarr;" in the step texts are
// shown as arrows.
QLabel* rich_label(const QString& text, bool bold, bool wrap) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(wrap);
  // Were the label to open links itself, it would do so instead of emitting linkActivated, and
  // open_link would be bypassed.
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  QObject::connect(label, &QLabel::linkActivated, label, &open_link);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: %2;")
                           .arg(QLatin1String(TEXT_PRIMARY), bold ? QStringLiteral("bold") : QStringLiteral("normal")));
  return label;
}

}  // namespace

// paintEvent draws with fixed coordinates for exactly this 32 x 32 size, so the two must change
// together.
detail::Badge::Badge(int n, QWidget* parent) : QWidget(parent), _text(QString::number(n)) { setFixedSize(32, 32); }

void detail::Badge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(57, 255, 20, 20));
  p.setPen(QPen(QColor(57, 255, 20, 140), 1.5));
  // The pen is 1.5 wide and centred on the outline, so the ring spans 1 - 0.75 = 0.25 to 31 + 0.75
  // = 31.75 and is not cut off at the widget's edge.
  p.drawEllipse(QRectF(1, 1, 30, 30));
  QFont f(QStringLiteral("Segoe UI"), 11);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(QLatin1String(ACCENT)));
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, _text);
  p.end();
}

QWidget* _section_heading(const QString& number, const QString& text) {
  auto* w = new QWidget;
  w->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* num = new QLabel(number);
  num->setObjectName(QStringLiteral("section_number"));
  num->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(QLatin1String(ACCENT)));
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background: #2a2a2a; border: none;"));
  auto* title = new QLabel(text.toUpper());
  title->setObjectName(QStringLiteral("section_title"));
  title->setStyleSheet(QStringLiteral("color: #aaa; font-size: 10px; font-weight: bold; letter-spacing: 2px;"));
  // A braced list in a range-for needs one element type; the pieces are QLabel and QFrame
  // pointers, hence the casts to QWidget.
  for (QWidget* piece : {static_cast<QWidget*>(num), static_cast<QWidget*>(divider), static_cast<QWidget*>(title)})
    h->addWidget(piece, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps number, divider and title together at the start
  // of the row.
  h->addStretch();
  return w;
}

// The single arg() call fills both "%1" places, so the text and the border share one colour.
QLabel* _pill(const QString& text, const QString& color) {
  auto* pill = new QLabel(text);
  pill->setObjectName(QStringLiteral("step_tag"));
  pill->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: bold; background: transparent; "
                                     "border: 1px solid %1; border-radius: 4px; padding: 2px 7px;")
                          .arg(color));
  // A fixed policy holds the pill at its size hint, so the row's spare space cannot stretch the
  // border away from the text.
  pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return pill;
}

// Lays out the badge on one side and a column on the other: title, tag and action widget on the
// first line, the body below. An empty tag, an empty body or a null action adds no widget at all,
// so no gap is left for it.
QWidget* _step_row(int number, const QString& title, const QString& body, const QString& tag, const QString& tag_color,
                   QWidget* action_widget) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("step_row"));
  row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);
  h->addWidget(new detail::Badge(number), 0, Qt::AlignTop);

  auto* col_w = new QWidget;
  col_w->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* col = new QVBoxLayout(col_w);
  // The badge is 32 px high and aligned to the top; 3 px of top margin bring the title line nearer
  // to the badge's middle.
  col->setContentsMargins(0, 3, 0, 0);
  col->setSpacing(4);
  auto* title_row = new QHBoxLayout;
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->setSpacing(8);
  // The title does not wrap, so its full length counts toward the row's minimum width. Of the
  // window's 780 px, at most 780 - 64 (body margins) - 36 (card margins) - 46 (badge and gap) =
  // 634 are left for title, tag and action together.
  auto* title_lbl = rich_label(title, true, false);
  title_lbl->setObjectName(QStringLiteral("step_title"));
  title_row->addWidget(title_lbl, 0, Qt::AlignVCenter);
  if (!tag.isEmpty())
    title_row->addWidget(_pill(tag, tag_color.isEmpty() ? QString::fromLatin1(ACCENT) : tag_color), 0,
                         Qt::AlignVCenter);
  if (action_widget) title_row->addWidget(action_widget, 0, Qt::AlignVCenter);
  title_row->addStretch();
  col->addLayout(title_row);
  if (!body.isEmpty()) {
    auto* body_lbl = rich_label(body, false, true);
    body_lbl->setObjectName(QStringLiteral("step_body"));
    col->addWidget(body_lbl);
  }
  // The stretch gives the column the width the badge leaves, and the body label wraps within it.
  h->addWidget(col_w, 1);
  return row;
}

// A braced list is evaluated from left to right, so the rows are created and stacked in the order
// they are written. The card's layout takes ownership of them.
QFrame* _section_card(std::initializer_list<QWidget*> steps, const QString& accent) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("card"));
  card->setStyleSheet(cable_b_listen_dialog::detail::card_qss(accent));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(18, 14, 18, 14);
  v->setSpacing(14);
  for (QWidget* s : steps) v->addWidget(s);
  return card;
}

QuickSetupDialog::QuickSetupDialog(QWidget* parent) : SheetDialog(parent, QStringLiteral("green"), false) {
  setWindowTitle(QStringLiteral("Quick Setup"));
  setFixedSize(780, 700);
  // The icon is only decoration: when the file is absent or looking it up throws, the window keeps
  // the icon it had.
  try {
    const QString icon = resource_path(QStringLiteral("images/icon.png"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  } catch (...) {
  }
  // This rule reaches the labels inside the dialog, but a label's own style sheet wins over an
  // inherited one, so the pills keep their border.
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  // Rich-text links take their colour from the palette; underlined is their default.
  QPalette pal = palette();
  pal.setColor(QPalette::Link, QColor(QLatin1String(ACCENT)));
  pal.setColor(QPalette::LinkVisited, QColor(QLatin1String(ACCENT)));
  setPalette(pal);

  content->addWidget(kit::sheet_header(QStringLiteral("Quick Setup"),
                                       {.subtitle = QStringLiteral("Get your audio routed in a few steps."),
                                        .kicker = QStringLiteral("SETUP GUIDE")}));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("guide_body"));
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(32, 0, 32, 12);
  bl->setSpacing(12);
  // Any method other than METHOD_AB gets the single-cable guide. The same flag picks the footer's
  // video below, so the steps and the video agree.
  const bool ab = QString::fromStdString(audio_method::get_method()) == QString::fromStdString(audio_method::METHOD_AB);
  if (ab)
    _build_ab_sections(bl);
  else
    _build_wasapi_sections(bl);
  // The window's size is fixed and the second cable's guide is taller than the room it
  // leaves: the body scrolls rather than squeezing its steps over one another.
  content->addWidget(onboarding_ui::scroll_panel(body), 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(32, 4, 32, 28);
  auto* close = kit::cta(QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Close is added exactly once on each path. A card that cannot be made throws before the footer
  // is touched, so the handlers add Close to an empty row.
  try {
    // Stretch 1 lets the caption wrap and take the spare width, which pushes Close to the far end.
    // Without a video, Close is the only item and is centred.
    const bool video = setup_video_card::add_footer_video(footer, ab, 1);
    footer->addWidget(close, 0, video ? Qt::AlignVCenter : Qt::AlignHCenter);
  } catch (const std::exception& e) {
    common::print_line(QStringLiteral("[QUICK SETUP] Video card skipped: ") + QString::fromUtf8(e.what()));
    footer->addWidget(close, 0, Qt::AlignHCenter);
  } catch (...) {
    common::print_line(QStringLiteral("[QUICK SETUP] Video card skipped: unknown error"));
    footer->addWidget(close, 0, Qt::AlignHCenter);
  }
  // The footer lies outside the scroll panel, so Close stays in view however long the guide is.
  content->addLayout(footer);
}

// The step numbers are written by hand and run on across the three cards, 1 to 6; a step put in
// the middle means renumbering those after it.
void QuickSetupDialog::_build_ab_sections(QVBoxLayout* layout) {
  layout->addWidget(_section_heading(QStringLiteral("01"), QStringLiteral("Set Up the Cables")));
  layout->addWidget(_section_card(
      {_step_row(1, QStringLiteral("Vorlix creates VB-Cable on your sound server itself"), QString(),
                 QStringLiteral("Done for you"), QString::fromLatin1(ACCENT)),
       _step_row(2, QStringLiteral("Vorlix creates ") + bold_accent(QStringLiteral("VB-Audio A+B")) +
                        QStringLiteral(" too, in its cable setup"),
                 QStringLiteral("Required for the application to function correctly. Nothing to buy or download."),
                 QStringLiteral("Required"), QStringLiteral("#FFD700"))}));
  layout->addWidget(_section_heading(QStringLiteral("02"), QStringLiteral("Configure Audio Routing")));
  // Step 3 passes an empty tag and colour only to reach the last parameter, the button, which then
  // follows the title directly.
  layout->addWidget(_section_card(
      {_step_row(3,
                 QStringLiteral("The cable setup plays ") + accent_word(QStringLiteral("CABLE-B Output")) +
                     QStringLiteral(" on your default output, at every login"),
                 QStringLiteral("Nothing to turn on. To move or mute it: PulseAudio Volume Control &rarr; Playback "
                                "tab &rarr; ") +
                     accent_word(QStringLiteral("CABLE-B Output (VB-Audio Cable B)")) +
                     QStringLiteral(" &rarr; your headset or speakers."),
                 QString(), QString(), _make_show_me_btn()),
       _step_row(4, QStringLiteral("In your game or voice app (e.g. Discord) &rarr; voice output &rarr; ") +
                        bold_accent(QStringLiteral("CABLE-B Input"))),
       _step_row(5, QStringLiteral("In your game or voice app (e.g. Discord) &rarr; microphone input &rarr; ") +
                        bold_accent(QStringLiteral("CABLE Output")))}));
  layout->addWidget(_section_heading(QStringLiteral("03"), QStringLiteral("You're Ready")));
  layout->addWidget(_section_card(
      {_step_row(6, QStringLiteral("Start the engine in Vorlix and use your hotkeys to capture and replay."))}));
}

// The counterpart for a single cable, with its own hand-written numbering from 1 to 4.
void QuickSetupDialog::_build_wasapi_sections(QVBoxLayout* layout) {
  layout->addWidget(_section_heading(QStringLiteral("01"), QStringLiteral("Set Up the Cable")));
  layout->addWidget(_section_card({_step_row(
      1, QStringLiteral("Vorlix creates VB-Cable itself"),
      QStringLiteral("Vorlix adds the virtual cable to your sound server itself; no restart is needed."),
      QStringLiteral("Done for you"), QString::fromLatin1(ACCENT))}));
  layout->addWidget(_section_heading(QStringLiteral("02"), QStringLiteral("Configure Audio Routing")));
  layout->addWidget(_section_card(
      {_step_row(2, QStringLiteral("Set your Microphone / Input Device to ") +
                        bold_accent(QStringLiteral("CABLE Output (VB-Audio Virtual Cable)"))),
       _step_row(3, QStringLiteral("Set your Speaker / Output Device to ") +
                        bold_accent(QStringLiteral("your headset or speakers")))}));
  layout->addWidget(_section_heading(QStringLiteral("03"), QStringLiteral("You're Ready")));
  layout->addWidget(_section_card(
      {_step_row(4, QStringLiteral("Start the engine and use your hotkeys to capture and replay."))}));
}

// The button has no parent when it is returned; the title row of the step that receives it adopts
// it.
QPushButton* QuickSetupDialog::_make_show_me_btn() {
  auto* btn = cable_b_listen_dialog::show_me_how_button({10, 3, 10, "0.08", "0.15"});
  connect(btn, &QPushButton::clicked, this, &QuickSetupDialog::_on_show);
  return btn;
}

void QuickSetupDialog::_on_show() { cable_b_listen_dialog::show_me_how(this); }

void show_quick_setup_dialog(QWidget* parent) {
  // Both die with the parent should it go during the modal run.
  QPointer<QWidget> overlay = parent ? kit::_create_blur_overlay(parent) : nullptr;
  // Created on the heap because `parent` may delete it as a child during exec(); the QPointer then
  // turns null.
  QPointer<QuickSetupDialog> dlg = new QuickSetupDialog(parent);
  dlg->exec();
  // Deleting null does nothing, so a dialog that already went with its parent is not destroyed
  // twice.
  delete dlg.data();
  // The argument is null when there was no parent or the overlay is already gone, so
  // _remove_overlay has to accept null.
  kit::_remove_overlay(overlay.data());
}

}  // namespace vorlix::quick_setup_dialog
