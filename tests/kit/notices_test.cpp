/*
 * Covers the notices' whole life: opening, being refused for a title already on show, and ending.
 * Non-blocking notices enter one process-wide list of open popups, and the tests read that list to
 * see a notice come and go. Blocking notices and questions do not return until answered, so a test
 * queues its answer first and calls second. Because the list outlives a single test, the fixture
 * ends what is still open and empties it afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include "app/main_script.h"
#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"
#include "kit/support/modal.h"
#include "kit/glass_dialog.h"
#include "kit/notices.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::popup_kit::NoticeDialog;
using vorlix::testing::answer_next_modal;

namespace {

// Returns a reference to the list the notices themselves use, so clearing it here changes what
// they find when they end.
std::vector<QDialog*>& open_popups() { return detail::OPEN_POPUPS(); }

// The list must not be empty, so callers assert its size first. The result is null when the newest
// popup is of another type.
NoticeDialog* last_open() { return qobject_cast<NoticeDialog*>(open_popups().back()); }

// Objects given to deleteLater go only when this event is delivered, and no event loop runs
// between the lines of a test. The null receiver means the events of all objects.
void drop_deferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Closes every open notice between tests.
struct NoticesTest : ::testing::Test {
  void TearDown() override {
    // Walks a copy, because reject() takes the notice out of the live list and would invalidate
    // the loop's iterators.
    for (QDialog* d : std::vector<QDialog*>(open_popups())) d->reject();
    drop_deferred();
    open_popups().clear();
  }
};

}  // namespace

TEST_F(NoticesTest, KindsOfOneButtonNotice) {
  using Show = void (*)(QWidget*, const QString&, const QString&, bool);
  struct Case {
    Show show;
    const char* accent;
    const char* icon;
  };
  const Case cases[] = {{show_info_dialog, "green", "tick"},
                        {show_warning_dialog, "amber", "!"},
                        {show_critical_dialog, "red", "x"}};
  int n = 0;
  for (const Case& c : cases) {
    // Default arguments do not apply through a function pointer, so the blocking flag is spelled
    // out. The number makes the titles differ ("Notice 0", "Notice 1", "Notice 2"); a repeated
    // title would open nothing and the count would stop at 1.
    c.show(nullptr, QStringLiteral("Notice %1").arg(n), QStringLiteral("Saved to slot 3."), false);
    ASSERT_EQ(open_popups().size(), static_cast<std::size_t>(++n));
    NoticeDialog* d = last_open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->accent_name, QString::fromLatin1(c.accent));
    EXPECT_EQ(d->icon, QString::fromLatin1(c.icon));
    ASSERT_EQ(d->buttons.size(), 1u);
    EXPECT_EQ(d->buttons[0]->text(), QStringLiteral("OK"));
  }
}

TEST_F(NoticesTest, OneDialogPerWindowTitle) {
  show_info_dialog(nullptr, QStringLiteral("Clip saved"), QStringLiteral("Slot 3"));
  ASSERT_EQ(open_popups().size(), 1u);
  QDialog* first = open_popups().front();
  // Takes the activation away from the first notice. Without this the check that it came to the
  // front could pass merely because it had never lost it.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  show_info_dialog(nullptr, QStringLiteral("Clip saved"), QStringLiteral("Slot 4"));
  // Another kind with another text is refused as well: the title alone decides.
  show_critical_dialog(nullptr, QStringLiteral("Clip saved"), QStringLiteral("Slot 5"));
  EXPECT_EQ(open_popups().size(), 1u);
  EXPECT_TRUE(QTest::qWaitForWindowActive(first));  // the open one came to the front

  // Case counts; a hidden dialog of the title does not; any visible dialog does.
  show_info_dialog(nullptr, QStringLiteral("clip saved"), QString());
  EXPECT_EQ(open_popups().size(), 2u);
  // Never shown, so the warning with the same title still opens and brings the count to 3.
  QDialog hidden;
  hidden.setWindowTitle(QStringLiteral("Devices"));
  show_warning_dialog(nullptr, QStringLiteral("Devices"), QString());
  EXPECT_EQ(open_popups().size(), 3u);
  // Given in capitals, yet it blocks "Custom Audio" although case counts, so the title compared is
  // the window title the dialog derives, not the text passed in.
  GlassDialog glass(nullptr, QStringLiteral("CUSTOM AUDIO"));
  glass.show();
  show_info_dialog(nullptr, QStringLiteral("Custom Audio"), QString());
  EXPECT_EQ(open_popups().size(), 3u);
  // Returns false at once because the title is taken. No answer is queued here, so a question that
  // did open would block the test.
  EXPECT_FALSE(show_question_dialog(nullptr, QStringLiteral("Custom Audio"), QStringLiteral("Replace it?")));
}

TEST_F(NoticesTest, ANoticeLeavesTheListHoweverItEnds) {
  using End = std::function<void(NoticeDialog*)>;
  const std::pair<const char*, End> ends[] = {
      {"OK", [](NoticeDialog* d) { d->buttons[0]->click(); }},
      {"Enter", [](NoticeDialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
      {"Escape", [](NoticeDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"close", [](NoticeDialog* d) { d->close(); }},
      {"done twice",
       [](NoticeDialog* d) {
         // The second call finds the notice already out of the list and must do no harm. The
         // pointer is still good because deletion is deferred, and 7 is neither Accepted nor
         // Rejected, so leaving the list does not hang on the result code.
         d->done(7);
         d->done(7);
       }},
      {"taken out first",
       [](NoticeDialog* d) {
         // The entry is gone before the notice ends, so removing an absent entry has to be
         // tolerated.
         open_popups().clear();
         d->reject();
       }},
  };
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  for (const auto& [what, end] : ends) {
    show_warning_dialog(&parent, QStringLiteral("Heads up"), QStringLiteral("Check the cable."));
    ASSERT_EQ(open_popups().size(), 1u) << what;
    // Becomes null when the notice is destroyed, which a plain pointer could not show.
    QPointer<NoticeDialog> d = last_open();
    end(d);
    // Checked before the deferred deletion runs: the entry goes when the notice ends, not when it
    // is destroyed.
    EXPECT_TRUE(open_popups().empty()) << what;
    drop_deferred();
    EXPECT_EQ(d, nullptr) << what;  // gone with its backdrop, not left hidden under the parent
    EXPECT_EQ(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 0) << what;
  }

  // A parent that goes first takes its open notice along, and the list forgets it.
  auto* owner = new QWidget;
  show_info_dialog(owner, QStringLiteral("Owned"), QString());
  EXPECT_EQ(open_popups().size(), 1u);
  // Destroys the child directly, without done() and without a deferred event, so the list has to
  // be updated by the destruction itself.
  delete owner;
  EXPECT_TRUE(open_popups().empty());
}

TEST_F(NoticesTest, BlockingNoticeWaitsAndStaysOutOfTheList) {
  // Starts as true so that the check below also fails if the callback never ran.
  bool listed = true;
  answer_next_modal<NoticeDialog>([&](NoticeDialog* d) {
    listed = !open_popups().empty();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Start failed"));
    d->buttons[0]->click();
  });
  show_critical_dialog(nullptr, QStringLiteral("Start failed"), QStringLiteral("The engine did not load."), true);
  EXPECT_FALSE(listed);
  EXPECT_TRUE(open_popups().empty());
}

TEST_F(NoticesTest, QuestionIsTrueOnlyForYes) {
  using Act = std::function<void(NoticeDialog*)>;
  // Index 0 is No and index 1 is Yes. Enter gives false because No is the default button.
  const std::pair<Act, bool> answers[] = {
      {[](NoticeDialog* d) { d->buttons[1]->click(); }, true},
      {[](NoticeDialog* d) { d->buttons[0]->click(); }, false},
      {[](NoticeDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, false},
      {[](NoticeDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
      {[](NoticeDialog* d) { d->close(); }, false},
  };
  for (const auto& [act, expected] : answers) {
    // The init-capture makes a copy, since a C++17 lambda cannot capture a structured binding
    // directly.
    answer_next_modal<NoticeDialog>([act = act](NoticeDialog* d) {
      EXPECT_EQ(d->icon, QStringLiteral("?"));
      EXPECT_EQ(d->accent_name, QStringLiteral("green"));
      ASSERT_EQ(d->buttons.size(), 2u);
      EXPECT_EQ(d->buttons[0]->text(), QStringLiteral("No"));
      // The default and the highlighted button differ on purpose of the check: Enter goes to No
      // while Yes carries the primary look.
      EXPECT_TRUE(d->buttons[0]->isDefault());
      EXPECT_TRUE(d->buttons[1]->_primary);
      act(d);
    });
    EXPECT_EQ(show_question_dialog(nullptr, QStringLiteral("Close the other copy?"), QStringLiteral("It is running.")),
              expected);
  }
}

TEST_F(NoticesTest, BuiltNoticeIsLeftToTheCaller) {
  auto [dlg, buttons] = _build_notice(nullptr, QStringLiteral("No driver"), QStringLiteral("Install it first."),
                                      QStringLiteral("amber"),
                                      {QStringLiteral("Cancel"), QStringLiteral("Download Driver")});
  // Nothing else owns the notice: it has no parent, is not shown and is not listed.
  std::unique_ptr<NoticeDialog> owned(dlg);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("No driver"));
  EXPECT_EQ(dlg->icon, QStringLiteral("!"));
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons, dlg->buttons);
  EXPECT_TRUE(buttons[0]->isDefault());
  EXPECT_FALSE(buttons[1]->isDefault());
  // No receivers on clicked means a button does nothing until the caller connects it.
  for (auto* b : buttons)
    EXPECT_EQ(vorlix::testing::SignalPeek::receivers_of(b, SIGNAL(clicked(bool))), 0) << b->text().toStdString();
  EXPECT_TRUE(open_popups().empty());

  auto [primary_default, _] =
      _build_notice(nullptr, QStringLiteral("Pick"), QString(), QStringLiteral("green"),
                    {QStringLiteral("A"), QStringLiteral("B")}, std::nullopt, QStringLiteral("i"));
  std::unique_ptr<NoticeDialog> owned2(primary_default);
  // With nullopt as the sixth argument the second button is the default, whereas the call above,
  // which leaves it out, makes the first one so.
  EXPECT_TRUE(primary_default->buttons[1]->isDefault());
}
