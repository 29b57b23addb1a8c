// The first-run sheet kit: a page of its pieces on a glass sheet, one per accent.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"
#include "screenshots/shots.h"

namespace ob = vorlix::onboarding_ui;
using namespace vorlix::screenshots;

namespace {

class Page : public QWidget {
 public:
  explicit Page(const QString& accent_name) : rgb_(ob::accent(accent_name).rgb) {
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
    auto* narrow = new ob::MarkTitle(QStringLiteral("A title far too long for its narrow room"), 12, accent_name);
    narrow->setFixedWidth(200);
    lay->addWidget(narrow);
    lay->addWidget(new ob::detail::StepBar(5, 5, rgb_));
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
    hover->_hover = true;
    auto* down = new ob::CloseX;
    down->setDown(true);
    crosses->addWidget(new ob::CloseX);
    crosses->addWidget(hover);
    crosses->addWidget(down);
    crosses->addStretch(1);
    lay->addLayout(crosses);
    resize(620, sizeHint().height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The hairline under the header: below the second step bar.
    ob::paint_sheet(this, rgb_, header_bottom());
  }

 private:
  double header_bottom() const {
    const auto* l = layout();
    return l->itemAt(4)->geometry().bottom() + header_gap_ / 2.0;
  }

  ob::Rgb rgb_;
  static constexpr int header_gap_ = 12;
};

const Register onboarding_shots([](const Register::Add& add) {
  for (const char* a : {"green", "amber", "red"}) {
    add(std::string("onboarding_pieces_") + a, [a] {
      Page page{QLatin1String(a)};
      return render_window(&page);
    });
  }
});

}  // namespace
