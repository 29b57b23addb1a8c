// The pop-up kit: each kind of notice over a window, the sheet, the buttons, the tick box,
// title blocks and sheet headers.
#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"
#include "screenshots/shots.h"

namespace kit = vorlix::popup_kit;
using namespace vorlix::screenshots;
using vorlix::testing::SheetView;

namespace {

// Makes pictures of the pop-up kit's parts. A notice goes from its options through notice() into a
// dialog laid over a sample window, while sheets render as windows of their own and loose parts
// such as buttons sit on a plain plate widget. Hover and pressed looks are forced through
// attributes and flags, so no pointer has to be moved over a widget.
QImage notice(const QString& title, const QString& message, const kit::NoticeOptions& opts) {
  std::unique_ptr<QWidget> parent(sample_window());
  // Not deleted here: as a child of the sample window it goes with it, once the picture is taken.
  auto* dlg = new kit::NoticeDialog(parent.get(), title, message, opts);
  return over_parent(parent.get(), dlg);
}

// Draws the sheet and header in its own paintEvent instead of holding child widgets. The sheet
// goes first, since a header painted before it would be covered.
class PaintedHeader : public QWidget {
 public:
  PaintedHeader() { resize(460, 190); }

 protected:
  void paintEvent(QPaintEvent*) override {
    kit::paint_sheet(this, QStringLiteral("amber"));
    kit::paint_header(this, QStringLiteral("step two"), QStringLiteral("Audio setup"), QStringLiteral("amber"));
  }
};

// Qt normally sets WA_UnderMouse as the pointer enters and leaves; setting it here gives the hover
// look with no mouse event. The button is returned so the call can sit inside addWidget.
kit::detail::Cta* in_state(kit::detail::Cta* b, bool hover, bool down, bool enabled = true) {
  b->setAttribute(Qt::WA_UnderMouse, hover);
  b->setDown(down);
  b->setEnabled(enabled);
  return b;
}

const Register kit_shots([](const Register::Add& add) {
  add("kit_notice_info", [] {
    // Fields left out of the braces keep the defaults of NoticeOptions, so this notice names only
    // its icon. Named fields have to follow their order of declaration.
    return notice(QStringLiteral("Clip saved"), QStringLiteral("Slot 3 now holds the last 30 seconds."),
                  {.icon = QStringLiteral("i")});
  });
  add("kit_notice_success", [] {
    return notice(QStringLiteral("YOU'RE SET"), QStringLiteral("Everything is ready. Press the capture key in game."),
                  {.icon = QStringLiteral("tick")});
  });
  add("kit_notice_warning", [] {
    return notice(QStringLiteral("Microphone not found"),
                  QStringLiteral("The microphone you chose is not connected.<br>Vorlix uses the default one until it comes back."),
                  {.accent = QStringLiteral("amber"), .icon = QStringLiteral("!")});
  });
  add("kit_notice_critical", [] {
    return notice(QStringLiteral("SAVE FAILED"), QStringLiteral("The clip could not be written to the disk."),
                  {.accent = QStringLiteral("red"), .icon = QStringLiteral("x")});
  });
  add("kit_notice_question", [] {
    // default_index 0 is the first button, No, so the answer that deletes the clip is not the
    // default.
    return notice(QStringLiteral("Delete this clip?"), QStringLiteral("The recording in slot 5 is removed for good."),
                  {.icon = QStringLiteral("?"), .buttons = {QStringLiteral("No"), QStringLiteral("Yes")}, .default_index = 0});
  });
  add("kit_notice_panel_and_list", [] {
    return notice(QStringLiteral("Setup finished"),
                  QStringLiteral("A few things changed on this computer.\n\n"
                                 "The virtual cable now carries your clips and your microphone to the chat. "
                                 "Pick \"CABLE Output\" as the microphone in the chat program.\n\n"
                                 "\u2022 Capture key: Num +\n\u2022 Play key: Enter\n\u2022 Stop key: End"),
                  {.items = {QStringLiteral("Audio reconnected")}, .heading = QStringLiteral("What changed")});
  });
  add("kit_notice_long_panel_scrolls", [] {
    QString long_text;
    for (int i = 0; i < 12; ++i) long_text += QStringLiteral("\u2022 Clip %1 was moved to the new library folder and renamed\n").arg(i + 1);
    return notice(QStringLiteral("Library moved"), QStringLiteral("Twelve clips found a new home.\n\n") + long_text,
                  {.accent = QStringLiteral("amber"), .heading = QStringLiteral("Moved clips")});
  });
  add("kit_sheet", [] {
    SheetView v(QStringLiteral("green"), 0.25, QSize(460, 320));
    return render_window(&v);
  });
  add("kit_sheet_red_dim", [] {
    SheetView v(QStringLiteral("red"), 0.75, QSize(460, 320));
    return render_window(&v);
  });
  add("kit_buttons", [] {
    QWidget plate;
    auto* grid = new QGridLayout(&plate);
    grid->setSpacing(12);
    const char* accents[] = {"green", "amber", "red"};
    // One row for each accent, one column for each state: r = 1 gives the amber buttons at rest,
    // hovered, pressed and disabled.
    for (int r = 0; r < 3; ++r) {
      const QString a = QLatin1String(accents[r]);
      grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Save"), a), false, false), r, 0);
      grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Hover"), a), true, false), r, 1);
      grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Pressed"), a), true, true), r, 2);
      grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Disabled"), a), false, false, false), r, 3);
    }
    // Row 3 follows the accent rows 0 to 2 and repeats the four states with the third argument
    // false, which the rows above leave at its default.
    grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Cancel"), QStringLiteral("green"), false), false, false), 3, 0);
    grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Hover"), QStringLiteral("green"), false), true, false), 3, 1);
    grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Pressed"), QStringLiteral("green"), false), true, true), 3, 2);
    grid->addWidget(in_state(new kit::detail::Cta(QStringLiteral("Disabled"), QStringLiteral("green"), false), false, false, false), 3, 3);
    auto* rest = new kit::detail::CloseX;
    auto* hover = new kit::detail::CloseX;
    // CloseX keeps a hover flag of its own, so it is set directly rather than through
    // WA_UnderMouse.
    hover->_hover = true;
    auto* down = new kit::detail::CloseX;
    down->setDown(true);
    auto* crosses = new QHBoxLayout;
    crosses->addWidget(rest);
    crosses->addWidget(hover);
    crosses->addWidget(down);
    crosses->addStretch(1);
    // Row 4, one row high and four columns wide; the stretch inside keeps the crosses at the left.
    grid->addLayout(crosses, 4, 0, 1, 4);
    plate.resize(plate.sizeHint());
    return on_plate(&plate);
  });
  add("kit_tick_box", [] {
    auto* off = new kit::TickBox(QStringLiteral("Start with the system"));
    auto* on = new kit::TickBox(QStringLiteral("Reduce animations"));
    on->setChecked(true);
    auto* hot = new kit::TickBox(QStringLiteral("Hot"));
    hot->setAttribute(Qt::WA_UnderMouse, true);
    auto* disabled = new kit::TickBox(QStringLiteral("Disabled"));
    disabled->setChecked(true);
    disabled->setEnabled(false);
    return row_on_plate({off, on, hot, disabled}, 20);
  });
  add("kit_title_block", [] {
    QWidget plate;
    auto* lay = new QVBoxLayout(&plate);
    lay->addWidget(new kit::TitleBlock(QStringLiteral("Settings")));
    lay->addWidget(new kit::TitleBlock(QStringLiteral("Choose where your clips are heard by the others"),
                                       QStringLiteral("amber")));
    lay->addWidget(new kit::TitleBlock(QStringLiteral("Left aligned"), QStringLiteral("red"), true));
    plate.setFixedWidth(380);
    // Wrapped text makes the height depend on the width, so the layout is asked for its height at
    // exactly 380; a plain sizeHint may assume another width.
    plate.resize(380, plate.layout()->totalHeightForWidth(380));
    return on_plate(&plate);
  });
  add("kit_sheet_header", [] {
    QWidget plate;
    plate.setFixedWidth(460);
    auto* lay = new QVBoxLayout(&plate);
    // No margins, so the headers get the full 460 pixels of the plate.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(kit::sheet_header(QStringLiteral("Audio setup"),
                                     {.subtitle = QStringLiteral("Pick the device your <b>headphones</b> play on."),
                                      .kicker = QStringLiteral("step one")}));
    lay->addWidget(kit::sheet_header(QStringLiteral("Left header"),
                                     {.subtitle = QStringLiteral("Kicker, title and subtitle at the left."),
                                      .kicker = QStringLiteral("left"), .accent = QStringLiteral("amber"), .left = true}));
    lay->addWidget(kit::logo_title(QStringLiteral("Trim editor")));
    plate.resize(460, plate.layout()->totalHeightForWidth(460));
    return on_plate(&plate, 0);
  });
  add("kit_painted_header", [] {
    PaintedHeader h;
    // Has to be set before the window is shown. Pixels the painted sheet leaves uncovered then
    // stay transparent instead of taking the window's background.
    h.setAttribute(Qt::WA_TranslucentBackground);
    return render_window(&h);
  });
});

}  // namespace
