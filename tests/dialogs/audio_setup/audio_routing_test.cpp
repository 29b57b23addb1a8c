// The audio routing sheet and the quick setup guide: the method decides the body and the
// video chapter, a failing video part leaves the footer as the kit made it, "Show me how"
// records the reminder's end before it opens the how-to, and links go to the browser only.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "dialogs/audio_setup/audio_routing_dialog.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "dialogs/audio_setup/quick_setup_dialog.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "dialogs/support/audio_method_registry.h"
#include "dialogs/support/given_addresses.h"
#include "dialogs/support/url_opener.h"
#include "platform/registry.h"

namespace ard = vorlix::audio_routing_dialog;
namespace qsd = vorlix::quick_setup_dialog;
namespace cbl = vorlix::cable_b_listen_dialog;
namespace svc = vorlix::setup_video_card;
namespace reg = vorlix::platform::registry;

namespace {

// Each test starts with a video address in force through `given`. A test about a build without a
// video has to reset it before it puts other addresses in place.
class RoutingSheets : public vorlix::testing::RegistryTest {
 protected:
  // A build that names the video; one without it is tested on its own.
  std::optional<vorlix::testing::GivenAddresses> given{std::in_place};

  // The factory is set through a static hook, so it outlasts the fixture. Without this reset, the
  // throwing one from refuse_cards() would still be in place for the tests that follow.
  void TearDown() override {
    svc::detail::set_card_factory_for_testing(nullptr);
    RegistryTest::TearDown();
  }

  // A failed ASSERT_TRUE here returns from this helper only. The calling test is marked as failed
  // but runs on.
  static void store_method(const reg::Value& v) { ASSERT_TRUE(reg::set_value("SOFTWARE\\Vorlix", "AudioMethod", v)); }

  // A missing value, a failed query and a value of another type all give nullopt, so a comparison
  // with 1u passes only for a real REG_DWORD of 1.
  static std::optional<std::uint64_t> listen_value() {
    auto q = reg::query_value(cbl::SUPPRESS_KEY, cbl::SUPPRESS_VALUE);
    if (!q.ok() || q.value.type() != reg::ValueType::REG_DWORD) return std::nullopt;
    return q.value.as_number();
  }
};

// The search goes through all levels below `root`. Comparing the whole list checks the number of
// labels and their order as well as their wording.
QStringList texts(QWidget* root, const QString& name) {
  QStringList out;
  for (auto* l : root->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

// Without a caption this gives an empty string, so a `contains` check on it fails as an ordinary
// expectation instead of going through a null pointer.
QString caption(QWidget* root) {
  auto* l = root->findChild<QLabel*>(QStringLiteral("video_caption"));
  return l ? l->text() : QString();
}

QString card_url(QWidget* root) {
  auto* c = root->findChild<svc::VideoCard*>(QStringLiteral("video_card"));
  return c ? c->url : QString();
}

// Makes every later card construction throw. The text "no card" matters: the sheets' console lines
// are compared with it word for word.
void refuse_cards() {
  svc::detail::set_card_factory_for_testing(
      [](int, const QString&, QWidget*) -> svc::VideoCard* { throw std::runtime_error("no card"); });
}

// Closes every how-to that becomes modal with its close cross, counting them.
struct HowToCloser {
  // Read right after a click returns. It can be 1 by then only if the how-to ran its own event
  // loop inside the click, since the poll needs a running loop to fire.
  int seen = 0;
  QTimer poll;
  HowToCloser() {
    // The lambda keeps `this`, and the connection ends with `poll`, a member of the same object.
    // The closer must therefore stay alive while a how-to may open.
    QObject::connect(&poll, &QTimer::timeout, [this] {
      // The visibility check keeps a window that is modal but not on screen from being counted.
      // Windows of other types are left alone, so an unexpected one is not closed by mistake.
      if (auto* d = qobject_cast<cbl::CableBListenDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
        ++seen;
        d->_x->click();
      }
    });
    poll.start(10);
  }
};

// `ab` is the expected outcome: true for the A+B texts, false for the single-cable ones.
struct MethodCase {
  const char* name;
  std::function<void()> store;
  bool ab;
};

// Case and surrounding blanks do not matter, so "AB" and "  ab \t" both count as A+B. Everything
// else falls back to the other method: no value, unknown text, and a number where text is
// expected.
std::vector<MethodCase> method_cases() {
  // The inner lambda keeps only the pointer `t`. That holds because the callers pass string
  // literals, which live as long as the program.
  auto sz = [](const char* t) { return [t] { reg::set_value("SOFTWARE\\Vorlix", "AudioMethod", reg::Value::sz(t)); }; };
  return {
      {"capitals", sz("AB"), true},
      {"blanks", sz("  ab \t"), true},
      {"missing", [] {}, false},
      {"other text", sz("loopback"), false},
      {"a number", [] { reg::set_value("SOFTWARE\\Vorlix", "AudioMethod", reg::Value::dword(1)); }, false},
      {"wasapi", sz("wasapi"), false},
  };
}

}  // namespace

TEST_F(RoutingSheets, TheStoredMethodChoosesBodyAndVideoChapterInBoth) {
  for (const auto& c : method_cases()) {
    SCOPED_TRACE(c.name);
    // Each case must start from an empty key. Otherwise "missing", which stores nothing, would
    // still find the "  ab \t" of the case before it and come out as A+B.
    reg::delete_key("SOFTWARE\\Vorlix");
    c.store();
    const QString chapter = c.ab ? QStringLiteral("VB-Audio A+B") : QStringLiteral("Quick Start");
    const QString url = c.ab ? svc::AB_VIDEO_URL() : svc::WASAPI_VIDEO_URL();

    // Built only after the store has been written, so the sheet's contents reflect this case's
    // method.
    ard::AudioRoutingDialog routing;
    EXPECT_EQ(routing.subtitle_lbl->text(),
              c.ab ? "Route your audio through the virtual cables Vorlix creates to enable capture and replay."
                   : "Set these once in your game or voice app and you're good to go.");
    EXPECT_EQ(routing.windowTitle(), "Audio Routing");
    EXPECT_EQ(texts(&routing, "routing_heading"),
              c.ab ? QStringList({"IN YOUR GAME OR VOICE APP", "IN YOUR SOUND SETTINGS"})
                   : QStringList({"IN YOUR GAME OR VOICE APP"}));
    const QStringList tips = texts(&routing, "routing_tip");
    // ASSERT rather than EXPECT, because tips[1] is read next and would be out of range in a
    // shorter list.
    ASSERT_EQ(tips.size(), 2);
    EXPECT_EQ(tips[1], c.ab ? "You can revisit this any time in Info → Quick Setup."
                            : "You can view this again any time in Info → Quick Setup.");
    EXPECT_EQ(routing.findChildren<QPushButton*>("show_me_how").size(), c.ab ? 1 : 0);
    EXPECT_TRUE(caption(&routing).contains("Watch the " + chapter + " setup on YouTube."));
    EXPECT_EQ(card_url(&routing), url);

    qsd::QuickSetupDialog guide;
    EXPECT_EQ(texts(&guide, "section_number"), QStringList({"01", "02", "03"}));
    QStringList numbers;
    // The badges are found by type and their numbers read from the member, as they are not part of
    // the label texts gathered by texts().
    for (auto* b : guide.findChildren<qsd::detail::Badge*>()) numbers << b->_text;
    EXPECT_EQ(numbers, c.ab ? QStringList({"1", "2", "3", "4", "5", "6"}) : QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(texts(&guide, "section_title"),
              QStringList({c.ab ? "SET UP THE CABLES" : "SET UP THE CABLE", "CONFIGURE AUDIO ROUTING", "YOU'RE READY"}));
    // The program makes the cables and their loopback: nothing to buy, download, install or
    // run at each login.
    for (QWidget* sheet : {static_cast<QWidget*>(&routing), static_cast<QWidget*>(&guide)}) {
      // Covers every label of both sheets under every stored value, so such wording cannot slip
      // into only one of the variants.
      for (auto* l : sheet->findChildren<QLabel*>()) {
        const QString t = l->text();
        EXPECT_FALSE(t.contains("<a href=") || t.contains("pactl") || t.contains("Install") ||
                     t.contains("installed") || t.contains("Turn on") || t.contains("each time"))
            << t.toStdString();
      }
    }
    EXPECT_TRUE(caption(&guide).contains("Watch the " + chapter + " setup on YouTube."));
    EXPECT_EQ(card_url(&guide), url);
    // The size is the same for both methods, although the A+B guide has six steps and the other
    // four.
    EXPECT_EQ(guide.size(), QSize(780, 700));
  }
}

TEST_F(RoutingSheets, RoutingRowsCarryDetailAndWidgetOnlyWhereGiven) {
  store_method(reg::Value::sz("ab"));
  ard::AudioRoutingDialog ab;
  EXPECT_EQ(texts(&ab, "routing_device"), QStringList({"CABLE-B Input", "CABLE Output", "CABLE-B Output"}));
  // Three device rows but a single detail label: two of the rows were made without one and must
  // not carry an empty label.
  EXPECT_EQ(ab.findChildren<QLabel*>("routing_detail").size(), 1);
  auto* show = ab.findChild<QPushButton*>("show_me_how");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->cursor().shape(), Qt::ArrowCursor);

  // The first sheet is still alive here. Changing the stored method affects the sheet built next,
  // which then lists two devices instead of three.
  store_method(reg::Value::sz("wasapi"));
  ard::AudioRoutingDialog wasapi;
  EXPECT_EQ(texts(&wasapi, "routing_device"),
            QStringList({"CABLE Output (VB-Audio Virtual Cable)", "Your headset or speakers"}));
  EXPECT_TRUE(wasapi.findChildren<QLabel*>("routing_detail").isEmpty());

  // An empty detail is no detail.
  std::unique_ptr<QWidget> row(ard::_routing_row("dev", "act", ""));
  // The row has no parent, so the unique_ptr is its only owner and deletes it at the end of the
  // test.
  EXPECT_TRUE(row->findChildren<QLabel*>("routing_detail").isEmpty());
}

TEST_F(RoutingSheets, RoutingSheetIs660WideFitsItsHeightAndLaysABackdropOnlyOverAParent) {
  QWidget parent;
  parent.resize(900, 800);
  parent.show();
  // Starts at a value no count can have, so the test fails if the callback below never runs.
  int during = -1;
  QSize shown;
  bool height_fixed = false;
  // Counts visible direct children that cover the parent exactly. The dialog is also a child of
  // the parent, but isWindow() leaves it out, so only a backdrop laid inside the parent counts.
  auto backdrops = [&parent] {
    int n = 0;
    for (QWidget* c : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (c->isVisible() && !c->isWindow() && c->geometry() == parent.rect()) ++n;
    return n;
  };
  // Queued before the dialog opens because the call below blocks. The callback then runs inside
  // the dialog's own event loop, the only time when the dialog and backdrop can be measured.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<ard::AudioRoutingDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    during = backdrops();
    shown = d->size();
    // Equal minimum and maximum mean that the height cannot be changed. The second half checks
    // that it is what the layout needs at a width of 660, so wrapped text is neither cut off nor
    // followed by a gap.
    height_fixed = d->minimumHeight() == d->maximumHeight() && d->height() == d->layout()->totalHeightForWidth(660);
    // Ends the modal loop, which lets show_audio_routing_dialog return. The backdrop is counted
    // again after that and must be gone.
    d->findChild<QPushButton*>("got_it")->click();
  });
  ard::show_audio_routing_dialog(&parent);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(backdrops(), 0);
  EXPECT_EQ(shown.width(), 660);
  EXPECT_TRUE(height_fixed);

  bool parentless = false;
  QTimer::singleShot(0, [&] {
    auto* d = QApplication::activeModalWidget();
    parentless = d && d->parentWidget() == nullptr;
    // Escape is the second way out, next to the button used above. It too has to end the blocking
    // call.
    QTest::keyClick(d, Qt::Key_Escape);
  });
  ard::show_audio_routing_dialog();
  EXPECT_TRUE(parentless);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RoutingSheets, AVideoPartThatCannotBeBuiltLeavesOnlyTheButtonAndOneLine) {
  store_method(reg::Value::sz("ab"));
  refuse_cards();

  ::testing::internal::CaptureStdout();
  // The sheet is built while stdout is captured, since the line is printed during construction.
  // The exact comparison also rules out a second line.
  ard::AudioRoutingDialog routing;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[AUDIO ROUTING] Video card skipped: no card\n");
  // The failed video part must not leave its own spacing or a half-added item behind in the
  // footer.
  EXPECT_EQ(routing.footer->spacing(), 10);
  ASSERT_EQ(routing.footer->count(), 2);  // the stretch and "Got It"
  EXPECT_NE(routing.footer->itemAt(0)->spacerItem(), nullptr);
  EXPECT_EQ(routing.footer->itemAt(1)->widget(), routing.findChild<QPushButton*>("got_it"));

  ::testing::internal::CaptureStdout();
  qsd::QuickSetupDialog guide;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[QUICK SETUP] Video card skipped: no card\n");
  EXPECT_EQ(guide.findChild<QLabel*>("video_caption"), nullptr);
  auto* close = guide.findChild<QPushButton*>("close");
  ASSERT_NE(close, nullptr);
  auto* footer = close->parentWidget()->layout();
  int at = -1;
  // The button sits in a layout nested in its parent's layout, so each nested layout is asked for
  // it. indexOf gives -1 where it is absent; `at` therefore stays -1 if no nested layout holds it.
  for (int i = 0; i < footer->count(); ++i)
    if (footer->itemAt(i)->layout())
      if (int j = footer->itemAt(i)->layout()->indexOf(close); j >= 0) {
        at = j;
        // With the card and caption missing, the button is the only item in its row, and it is
        // centred there.
        EXPECT_EQ(footer->itemAt(i)->layout()->count(), 1);
        EXPECT_EQ(footer->itemAt(i)->layout()->itemAt(j)->alignment(), Qt::AlignHCenter);
      }
  EXPECT_EQ(at, 0);
}

TEST_F(RoutingSheets, StepRowsShowTagsInTheirColourAndBodiesOnlyWhenGiven) {
  std::unique_ptr<QWidget> plain(qsd::_step_row(7, "Title"));
  EXPECT_TRUE(plain->findChildren<QLabel*>("step_body").isEmpty());
  EXPECT_TRUE(plain->findChildren<QLabel*>("step_tag").isEmpty());

  std::unique_ptr<QWidget> tagged(qsd::_step_row(1, "Title", "Body", "Done for you"));
  ASSERT_EQ(tagged->findChildren<QLabel*>("step_tag").size(), 1);
  // No colour was passed, so this is the default. Only the start of the style sheet is compared,
  // which leaves the font and other rules free to change.
  EXPECT_TRUE(tagged->findChild<QLabel*>("step_tag")->styleSheet().startsWith("color: #39FF14;"));
  EXPECT_EQ(tagged->findChild<QLabel*>("step_body")->text(), "Body");

  // An empty body is passed only to reach the later arguments. The explicit colour must replace
  // the default one.
  std::unique_ptr<QWidget> gold(qsd::_step_row(2, "Title", "", "Required", "#FFD700"));
  EXPECT_TRUE(gold->findChild<QLabel*>("step_tag")->styleSheet().startsWith("color: #FFD700;"));

  // The A+B guide puts "Show me how" beside the title of step 3.
  store_method(reg::Value::sz("ab"));
  qsd::QuickSetupDialog guide;
  auto* show = guide.findChild<QPushButton*>("show_me_how");
  ASSERT_NE(show, nullptr);
  // Climbs from the button to the row that contains it. The loop also stops at the top of the
  // tree, where `row` is null, and the assertion after it catches that.
  QWidget* row = show->parentWidget();
  while (row && row->objectName() != "step_row") row = row->parentWidget();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<qsd::detail::Badge*>()->_text, "3");
}

TEST_F(RoutingSheets, ShowMeHowWritesTheValueEveryClickAndOpensTheHowToOverAnOpenSheet) {
  store_method(reg::Value::sz("ab"));
  struct Sheet {
    const char* name;
    // A factory rather than a finished sheet, so each one is built inside the loop, after the
    // stored value has been cleared.
    std::function<std::unique_ptr<QWidget>()> make;
  };
  const std::vector<Sheet> sheets = {
      {"routing", [] { return std::make_unique<ard::AudioRoutingDialog>(); }},
      {"quick setup", [] { return std::make_unique<qsd::QuickSetupDialog>(); }},
  };
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.name);
    // Removes the 1 left by the sheet before, so that the value read after the first click can
    // only come from this sheet.
    reg::delete_key(cbl::SUPPRESS_KEY);
    auto sheet = s.make();
    sheet->show();
    // Must exist before the click: the click does not return until the how-to has been closed, and
    // nothing else here closes it.
    HowToCloser closer;
    auto* show = sheet->findChild<QPushButton*>("show_me_how");
    ASSERT_NE(show, nullptr);
    show->click();
    EXPECT_EQ(closer.seen, 1);
    EXPECT_EQ(listen_value(), 1u);
    // Closing the how-to must not take the sheet beneath it along; the second click needs it still
    // open.
    EXPECT_TRUE(sheet->isVisible());
    // A 0 written meanwhile is set back to 1 by the next click.
    reg::set_value(cbl::SUPPRESS_KEY, cbl::SUPPRESS_VALUE, reg::Value::dword(0));
    show->click();
    EXPECT_EQ(closer.seen, 2);
    EXPECT_EQ(listen_value(), 1u);
  }
}

TEST_F(RoutingSheets, AFailingRegistryWriteStillOpensTheHowTo) {
  store_method(reg::Value::sz("ab"));
  qsd::QuickSetupDialog guide;
  guide.show();
  // The store breaks only after the guide is built. Storing and reading "ab" need a working store,
  // and without that method the guide would have no "Show me how" button.
  break_store();
  HowToCloser closer;
  guide.findChild<QPushButton*>("show_me_how")->click();
  EXPECT_EQ(closer.seen, 1);
  // The direct call shows that the write really fails in this state, so the how-to opened in spite
  // of a failure.
  EXPECT_FALSE(cbl::suppress_listen_reminder());
}

TEST_F(RoutingSheets, TheVideoCardGoesToTheBrowserAndNoShopLinkIsLeft) {
  store_method(reg::Value::sz("ab"));
  QStringList log;
  // Declared after `log`, so it is destroyed first and its pointer to the list stays valid
  // throughout.
  vorlix::testing::UrlOpener opener(&log);
  qsd::QuickSetupDialog guide;
  guide.show();
  for (auto* l : guide.findChildren<QLabel*>("step_title")) EXPECT_FALSE(l->text().contains("<a href=")) << l->text().toStdString();
  auto* card = guide.findChild<svc::VideoCard*>("video_card");
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  // The whole list is compared, so one click must open exactly one address, and showing the guide
  // must open none.
  EXPECT_EQ(log, QStringList({"open " + svc::AB_VIDEO_URL()}));
}

TEST_F(RoutingSheets, WithoutAVideoNeitherSheetOffersOne) {
  // The fixture's addresses have to end before NoAddresses takes over, so that the two never
  // overlap. `none` is local and is gone before the fixture is torn down.
  given.reset();
  vorlix::testing::NoAddresses none;
  for (const char* method : {"ab", "wasapi"}) {
    SCOPED_TRACE(method);
    store_method(reg::Value::sz(method));
    ard::AudioRoutingDialog routing;
    qsd::QuickSetupDialog guide;
    for (QWidget* sheet : {static_cast<QWidget*>(&routing), static_cast<QWidget*>(&guide)}) {
      EXPECT_EQ(sheet->findChild<svc::VideoCard*>("video_card"), nullptr);
      EXPECT_EQ(sheet->findChild<QLabel*>("video_caption"), nullptr);
      for (auto* l : sheet->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains("YouTube")) << l->text().toStdString();
    }
    // Leaving out the video must not cost the guide its way to be closed.
    EXPECT_NE(guide.findChild<QPushButton*>("close"), nullptr);
  }
}
