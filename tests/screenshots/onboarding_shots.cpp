// The first-run sheet kit: a page of its pieces on a glass sheet, one per accent; the glass
// dialog over a window; option cards in their modes and states; info rows and the key hint.
#include <memory>

#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"
#include "kit/option_card.h"
#include "screenshots/shots.h"

namespace kit = vorlix::kit;
namespace ob = vorlix::onboarding_ui;
using namespace vorlix::screenshots;

namespace {

// The layout built in the constructor also steers the painting: paintEvent asks header_bottom()
// for the place of the hairline, and that counts on the order in which the header pieces were
// added.
class Page : public QWidget {
 public:
  explicit Page(const QString& accent_name) : rgb_(ob::accent(accent_name).rgb) {
    // Keeps what paint_sheet leaves unpainted clear, so render_window's transparent picture shows
    // through there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(28, 22, 28, 22);
    lay->setSpacing(10);

    auto* kicker = new QLabel(QStringLiteral("STEP 2 OF 5"));
    kicker->setFont(ob::kicker_font());
    kicker->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ob::accent(accent_name).hex)));
    lay->addWidget(kicker);
    lay->addWidget(new ob::MarkTitle(QStringLiteral("Choose your microphone"), 12, accent_name));
    lay->addWidget(new ob::detail::StepBar(2, 5, rgb_));
    // Held to 200 pixels, far less than its text needs, to show how the title copes with too
    // little room.
    auto* narrow = new ob::MarkTitle(QStringLiteral("A title far too long for its narrow room"), 12, accent_name);
    narrow->setFixedWidth(200);
    lay->addWidget(narrow);
    lay->addWidget(new ob::detail::StepBar(5, 5, rgb_));
    // This gap directly follows the second step bar, and the hairline runs through its middle.
    lay->addSpacing(header_gap_);

    auto* sub = new QLabel(QStringLiteral("Pick the device the chat hears you on."));
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(ob::TEXT_SECONDARY)));
    lay->addWidget(sub);
    lay->addWidget(ob::note_label(QStringLiteral("<b>Tip:</b> you can change this later in the settings, and a long "
                                                 "note wraps onto a second line like this one does.")));

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    for (int i = 1; i <= 8; ++i) {
      auto* row = new QLabel(QStringLiteral("Device %1").arg(i));
      row->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ob::TEXT_PRIMARY)));
      rows->addWidget(row);
    }
    lay->addWidget(ob::scroll_panel(content, 110));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ob::link_button(QStringLiteral("Skip")));
    buttons->addStretch(1);
    // Disabled and pressed are set by hand, since a still picture has no pointer to bring them
    // about.
    auto* disabled = ob::button(QStringLiteral("Disabled"), true, accent_name);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(ob::button(QStringLiteral("Back")));
    auto* pressed = ob::button(QStringLiteral("Pressed"), true, accent_name);
    pressed->setDown(true);
    buttons->addWidget(pressed);
    buttons->addWidget(ob::button(QStringLiteral("Next"), true, accent_name));
    lay->addLayout(buttons);

    auto* crosses = new QHBoxLayout;
    auto* hover = new ob::CloseX;
    // Sets the hover flag directly, as no pointer enters the cross here; the three crosses then
    // show rest, hover and pressed in that order.
    hover->_hover = true;
    auto* down = new ob::CloseX;
    down->setDown(true);
    crosses->addWidget(new ob::CloseX);
    crosses->addWidget(hover);
    crosses->addWidget(down);
    crosses->addStretch(1);
    lay->addLayout(crosses);
    // Comes last, because the height hint is only complete once every row is in the layout.
    resize(620, sizeHint().height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The hairline under the header: below the second step bar.
    ob::paint_sheet(this, rgb_, header_bottom());
  }

 private:
  // Item 4 is the second step bar: kicker 0, title 1, first bar 2, narrow title 3. A widget added
  // above it shifts the index and moves the hairline. With the bar's bottom at 150 the result is
  // 150 + 6 = 156. The geometry is only valid after the layout has run, which is the case by the
  // time the page paints.
  double header_bottom() const {
    const auto* l = layout();
    return l->itemAt(4)->geometry().bottom() + header_gap_ / 2.0;
  }

  ob::Rgb rgb_;
  // Shared by the spacing in the constructor and by header_bottom(), so the hairline stays centred
  // when the gap changes.
  static constexpr int header_gap_ = 12;
};

// Draws three rows of ten blank keys as a stand-alone picture for the cards. The last key starts
// at 2 + 9 * 14.6 = 133.4 and ends at 145.4, and the last row ends at 34 + 13 = 47, so the grid
// fits the 150 by 50 pixmap; more or larger keys need a larger one.
QPixmap keyboard_picture() {
  QPixmap pix(150, 50);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 204, 200), 1.2));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 10; ++col) p.drawRoundedRect(QRectF(2 + col * 14.6, 2 + row * 16, 12, 13), 2, 2);
  // The painter must let go of the pixmap before it is returned.
  p.end();
  return pix;
}

// Fills the dialog's body and footer first and only then hands it to over_parent, which shows both
// windows and paints the dialog in the middle of the parent. Without with_step the step is an
// empty optional rather than a pair such as 2 of 5.
QImage dialog_shot(const QString& accent_name, bool with_step, bool logo) {
  std::unique_ptr<QWidget> parent(sample_window());
  auto* dlg = new ob::GlassDialog(parent.get(), QStringLiteral("Route your audio"),
                                  QStringLiteral("Choose how Vorlix hears the game and where the chat hears you."), 520,
                                  accent_name, QStringLiteral("AUDIO SETUP"),
                                  with_step ? std::optional(std::pair{2, 5}) : std::nullopt, true, true, logo);
  // The options are named fields; those left out keep their defaults, and those given must follow
  // the order in which the struct declares them.
  auto* loop = new kit::OptionCard(QStringLiteral("loop"), QStringLiteral("System loopback"),
                                   {.desc = QStringLiteral("Records what the computer plays."),
                                    .tag = QStringLiteral("RECOMMENDED"),
                                    .accent_name = accent_name});
  loop->setChecked(true);
  dlg->body->addWidget(loop);
  dlg->body->addWidget(new kit::OptionCard(QStringLiteral("cable"), QStringLiteral("Virtual cable"),
                                           {.desc = QStringLiteral("Records one program only."), .accent_name = accent_name}));
  dlg->body->addWidget(new ob::InfoRow(1, QStringLiteral("Pick the cable"),
                                       QStringLiteral("Choose <b>CABLE Output</b> as the microphone of the chat."),
                                       accent_name));
  dlg->footer->addWidget(ob::link_button(QStringLiteral("Skip")));
  dlg->footer->addStretch(1);
  dlg->footer->addWidget(ob::button(QStringLiteral("Back")));
  dlg->footer->addWidget(dlg->primary(QStringLiteral("Continue")));
  return over_parent(parent.get(), dlg);
}

// Puts the cards on a plate of fixed width, which owns them through its layout and takes them
// along when it goes out of scope. Checked and hovered looks are set by hand, so each card holds
// still in one state.
QImage cards_shot() {
  QWidget plate;
  plate.setFixedWidth(560);
  auto* lay = new QVBoxLayout(&plate);
  lay->setSpacing(8);
  // The text is long on purpose: a one-line description would not show where the ring sits on a
  // taller card.
  auto* normal = new kit::OptionCard(QStringLiteral("a"), QStringLiteral("Normal, checked"),
                                     {.desc = QStringLiteral("A description that is long enough to wrap onto a second line, "
                                                             "so the ring stays at the middle of the whole card."),
                                      .tag = QStringLiteral("TAG")});
  normal->setChecked(true);
  lay->addWidget(normal);
  auto* hover = new kit::OptionCard(QStringLiteral("b"), QStringLiteral("Normal, under the pointer"),
                                    {.desc = QStringLiteral("Hovered and not checked."), .accent_name = QStringLiteral("amber")});
  hover->_hover = true;
  lay->addWidget(hover);
  lay->addWidget(new kit::OptionCard(QStringLiteral("c"), QStringLiteral("Compact, at rest"), {.compact = true}));
  auto* compact = new kit::OptionCard(QStringLiteral("d"), QStringLiteral("Compact, checked"),
                                      {.desc = QStringLiteral("With a description."),
                                       .accent_name = QStringLiteral("red"),
                                       .compact = true});
  compact->setChecked(true);
  lay->addWidget(compact);
  // The two picture cards share a row, a normal one beside a compact one, so their sizes can be
  // compared.
  auto* images = new QHBoxLayout;
  auto* us = new kit::OptionCard(QStringLiteral("us"), QStringLiteral("US layout"), {.image = keyboard_picture()});
  us->setChecked(true);
  images->addWidget(us);
  images->addWidget(new kit::OptionCard(QStringLiteral("de"), QStringLiteral("German layout"),
                                        {.desc = QStringLiteral("Compact picture card."),
                                         .tag = QStringLiteral("NEW"),
                                         .compact = true,
                                         .image = keyboard_picture()}));
  lay->addLayout(images);
  // Wrapped text makes the height depend on the width, so it is asked for at 560, the same number
  // as the fixed width above; change both together. The explicit resize also keeps on_plate from
  // falling back to the size hint, which is not worked out for this width.
  plate.resize(560, lay->totalHeightForWidth(560));
  return on_plate(&plate);
}

// Works like cards_shot at a width of 460: numbered, ticked, arrow and warning rows, then the
// badges and the key hint.
QImage rows_shot() {
  QWidget plate;
  plate.setFixedWidth(460);
  auto* lay = new QVBoxLayout(&plate);
  lay->setSpacing(8);
  lay->addWidget(new ob::InfoRow(1, QStringLiteral("Numbered step"), QStringLiteral("With a <b>body</b> line.")));
  lay->addWidget(new ob::InfoRow(QStringLiteral("\u2713"), QStringLiteral("Done step"),
                                 QStringLiteral("A long body that wraps onto a second line, while the tick stays "
                                                "at the top beside the title.")));
  // An empty body, to show a row that has only its title.
  lay->addWidget(new ob::InfoRow(QStringLiteral("\u2192"), QStringLiteral("Next step"), QString(),
                                 QStringLiteral("amber")));
  lay->addWidget(new ob::InfoRow(QStringLiteral("!"), QStringLiteral("Warning"), QStringLiteral("Red accent."),
                                 QStringLiteral("red")));
  auto* badges = new QHBoxLayout;
  badges->addWidget(new ob::detail::TickBadge(ob::accent("green").rgb, 40));
  badges->addWidget(new ob::ArrowBadge(ob::accent("amber").rgb, 40));
  badges->addStretch(1);
  lay->addLayout(badges);
  lay->addWidget(new ob::KeyHint);
  // The same hint again at 250 pixels, well below the plate's 460, to show it in a tight space.
  auto* narrow = new ob::KeyHint;
  narrow->setFixedWidth(250);
  lay->addWidget(narrow, 0, Qt::AlignHCenter);
  plate.resize(460, lay->totalHeightForWidth(460));
  return on_plate(&plate);
}

const Register onboarding_shots([](const Register::Add& add) {
  for (const char* a : {"green", "amber", "red"}) {
    // The pointer is captured by value, because the lambda runs long after this loop has ended; it
    // points to a string literal, which lives as long as the program. The names become
    // onboarding_pieces_green, _amber and _red, so the word "pieces" in VORLIX_SHOTS picks all
    // three.
    add(std::string("onboarding_pieces_") + a, [a] {
      Page page{QLatin1String(a)};
      return render_window(&page);
    });
  }
  add("onboarding_dialog_step_logo", [] { return dialog_shot(QStringLiteral("green"), true, true); });
  add("onboarding_dialog_amber_kicker", [] { return dialog_shot(QStringLiteral("amber"), false, false); });
  // These two take no arguments, so the functions themselves are stored without a lambda around
  // them.
  add("onboarding_option_cards", cards_shot);
  add("onboarding_info_rows", rows_shot);
});

}  // namespace
