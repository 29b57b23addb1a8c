/*
 * Exercises the notice dialog and the functions that open one, by building notices and inspecting
 * their labels, buttons, panel and timer. Calls that block until the notice ends need their answer
 * arranged beforehand: a polling timer fires inside the nested event loop, finds the open notice
 * and hands it to a callback. That callback has to end the notice, or the blocking call does not
 * return. Text checks compare what the labels hold, and the last test also compares what a reader
 * would see once markup is interpreted.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "kit/popup_kit.h"
#include "app/support/test_scope.h"

using namespace vorlix::popup_kit;

namespace {

// The setting is shared by the whole process; a destructor resets it on every way out of the test,
// including an early return from a failed ASSERT.
struct ReduceMotionGuard {
  ~ReduceMotionGuard() { set_reduce_motion(false); }
};

// Runs `act` on the next notice that opens modally (polled from the event loop).
void answer_next_modal(std::function<void(NoticeDialog*)> act) {
  auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
  poll->setInterval(5);
  // Both captures are copies, because the lambda runs after this function has returned.
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* dlg = qobject_cast<NoticeDialog*>(QApplication::activeModalWidget());
    // Nothing modal yet, a modal widget of another type, or one not yet shown: wait for the next
    // tick.
    if (!dlg || !dlg->isVisible()) return;
    // Stopped before `act` runs, so that one call answers one notice even if `act` lets events
    // run. Deletion is deferred because this code is still inside the timer's own signal, and the
    // connection holds the lambda and its copy of `act`.
    poll->stop();
    poll->deleteLater();
    act(dlg);
  });
  poll->start();
}

// The key goes to the dialog itself and not to whichever child has focus, so the tests cover the
// dialog's own handling of it.
void press(NoticeDialog* d, Qt::Key key) { QTest::keyClick(d, key); }

// Searches all descendants, not just direct children, and returns the text as stored, so markup
// and escapes appear unrendered.
QStringList label_texts(QWidget* w) {
  QStringList out;
  for (QLabel* l : w->findChildren<QLabel*>()) out.append(l->text());
  return out;
}

// The whole stored text must match. Gives the first match, or nullptr when there is none.
QLabel* label_with(QWidget* w, const QString& text) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

}  // namespace

TEST(PopupKitNotice, SplitMessage) {
  struct Case {
    QString message;
    QString first;
    QStringList rest;
  };
  // A blank line or two `<br>` in a row, even with white space between them, ends a paragraph,
  // while a single `<br>` becomes a line feed. Paragraphs are trimmed and empty ones dropped:
  // "Intro", "  a  ", extra blank lines and "b" give the first paragraph "Intro" and the rest "a"
  // and "b". Leading blank lines do not produce an empty first paragraph.
  const Case cases[] = {
      {QString(), QString(), {}},
      {QStringLiteral("  One  "), QStringLiteral("One"), {}},
      {QStringLiteral("One<br><br>Two"), QStringLiteral("One"), {QStringLiteral("Two")}},
      {QStringLiteral("One<br/><br />Two"), QStringLiteral("One"), {QStringLiteral("Two")}},
      {QStringLiteral("One<br> \n <br>Two"), QStringLiteral("One"), {QStringLiteral("Two")}},
      {QStringLiteral("One<BR><BR>Two"), QStringLiteral("One<BR><BR>Two"), {}},  // capitals split nothing
      {QStringLiteral("One<br>line two"), QStringLiteral("One\nline two"), {}},
      {QStringLiteral("Intro\n\n  a  \n\n\n\nb\n\n  "), QStringLiteral("Intro"),
       {QStringLiteral("a"), QStringLiteral("b")}},
      {QStringLiteral("\n\nLead"), QStringLiteral("Lead"), {}},
  };
  for (const Case& c : cases) {
    const auto [first, rest] = split_message(c.message);
    EXPECT_EQ(first, c.first) << c.message.toStdString();
    EXPECT_EQ(rest, c.rest) << c.message.toStdString();
  }
}

TEST(PopupKitNotice, BulletPattern) {
  // The mark must open the line, after optional white space, and be followed by white space. That
  // is what keeps "-5 dB" from being taken for a list item.
  const std::pair<QString, bool> lines[] = {
      {QStringLiteral("\u2022 item"), true},   {QStringLiteral("  - item"), true},
      {QStringLiteral("* item"), true},        {QStringLiteral("\u00b7 item"), true},
      {QStringLiteral("\u2013 item"), true},   {QStringLiteral("\u2192 item"), true},
      {QStringLiteral("\u2192item"), false},   {QStringLiteral("-5 dB"), false},
      {QStringLiteral("\u3000\u2022\u3000item"), true},  // any Unicode white space
      {QStringLiteral("item - no"), false},
  };
  for (const auto& [line, bullet] : lines) EXPECT_EQ(detail::BULLET().match(line).hasMatch(), bullet) << line.toStdString();
}

TEST(PopupKitNotice, FurtherParagraphsSortIntoRowsAndPanelParagraphs) {
  // Items first, then bullets of the message; plain paragraphs before every marked row.
  NoticeDialog d(nullptr, QStringLiteral("Done"),
                 QStringLiteral("Intro<br>next\n\n\u2022 one\n\u2022 two\n\nPlain after\nsecond line\n\n- mixed\nplain"),
                 {.items = {QStringLiteral("given")}});
  // The panel is found by its object name, so renaming it in the dialog breaks this lookup.
  auto* panel = d.findChild<QFrame*>(QStringLiteral("noticePanel"));
  ASSERT_NE(panel, nullptr);
  QStringList order;
  for (QLabel* l : panel->findChildren<QLabel*>()) order.append(l->text());
  // A paragraph becomes rows only if all its lines are bullets: "one" and "two" lose their marks,
  // while "- mixed" followed by "plain" stays one paragraph and keeps its dash.
  EXPECT_EQ(order, (QStringList{QStringLiteral("Plain after<br>second line"), QStringLiteral("- mixed<br>plain"),
                                QStringLiteral("given"), QStringLiteral("one"), QStringLiteral("two")}));
  // One marker for each row: "given", "one" and "two". The two plain paragraphs have none.
  EXPECT_EQ(panel->findChildren<detail::Marker*>().size(), 3);
  // The first paragraph keeps its line feed for rich text; it is never sorted.
  EXPECT_NE(label_with(&d, QStringLiteral("Intro\nnext")), nullptr);
}

TEST(PopupKitNotice, KickersIconsAccentsAndTitles) {
  EXPECT_EQ(detail::kicker_for(QStringLiteral("?")), QStringLiteral("CONFIRM"));
  EXPECT_EQ(detail::kicker_for(QStringLiteral("odd")), QStringLiteral("NOTICE"));
  EXPECT_EQ(detail::default_icon_for(QStringLiteral("amber")), QStringLiteral("!"));
  EXPECT_EQ(detail::default_icon_for(QStringLiteral("blue")), QStringLiteral("tick"));

  // An unknown accent is replaced by green before the rest is derived from it, so the icon becomes
  // the tick and the kicker "DONE".
  NoticeDialog odd(nullptr, QStringLiteral("T"), QString(), {.accent = QStringLiteral("purple")});
  EXPECT_EQ(odd.accent_name, QStringLiteral("green"));
  EXPECT_EQ(odd.icon, QStringLiteral("tick"));
  EXPECT_NE(label_with(&odd, QStringLiteral("DONE")), nullptr);
  // No further paragraphs and no items, so no panel is created at all.
  EXPECT_EQ(odd.findChild<QFrame*>(QStringLiteral("noticePanel")), nullptr);

  NoticeDialog red(nullptr, QStringLiteral("T"), QString(), {.accent = QStringLiteral("red"), .kicker = QStringLiteral("oops")});
  EXPECT_EQ(red.icon, QStringLiteral("x"));
  // The kicker is given in small letters and shown in capitals.
  QLabel* kicker = label_with(&red, QStringLiteral("OOPS"));
  ASSERT_NE(kicker, nullptr);
  EXPECT_TRUE(kicker->styleSheet().startsWith(QStringLiteral("color: rgb(255,85,85);")));

  NoticeDialog unknown_icon(nullptr, QStringLiteral("T"), QStringLiteral("a\n\nb"), {.icon = QStringLiteral("z")});
  EXPECT_NE(label_with(&unknown_icon, QStringLiteral("NOTICE")), nullptr);

  // Only text wholly in capitals is recased. A letter after a non-letter starts a new word, so
  // "YOU'RE" becomes "You'Re"; mixed case, text without letters and empty text stay as they are.
  const std::pair<const char*, const char*> titles[] = {
      {"SAVE FAILED", "Save Failed"}, {"MP3 FILES", "Mp3 Files"}, {"YOU'RE SET", "You'Re Set"},
      {"Save FAILED", "Save FAILED"}, {"404", "404"},             {"", ""},
  };
  for (auto [in, out] : titles) EXPECT_EQ(shown_title(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  NoticeDialog caps(nullptr, QStringLiteral("SAVE FAILED"));
  // The window title keeps the caller's capitals; the recased form appears only in the label.
  EXPECT_EQ(caps.windowTitle(), QStringLiteral("SAVE FAILED"));
  EXPECT_NE(label_with(&caps, QStringLiteral("Save Failed")), nullptr);

  // A heading without any panel content shows nothing.
  NoticeDialog no_panel(nullptr, QStringLiteral("T"), QStringLiteral("only"), {.heading = QStringLiteral("details")});
  EXPECT_FALSE(label_texts(&no_panel).contains(QStringLiteral("DETAILS")));
  NoticeDialog with_panel(nullptr, QStringLiteral("T"), QStringLiteral("only"),
                          {.items = {QStringLiteral("x")}, .heading = QStringLiteral("details")});
  EXPECT_TRUE(label_texts(&with_panel).contains(QStringLiteral("DETAILS")));
}

TEST(PopupKitNotice, PanelScrollsAbove420Characters) {
  for (int n : {420, 421}) {
    // "Intro" is the first paragraph and stands outside the panel, so it does not count: 420
    // letters still fit without scrolling and 421 do not.
    NoticeDialog d(nullptr, QStringLiteral("T"), QStringLiteral("Intro\n\n") + QString(n, QLatin1Char('a')));
    auto* scroll = d.findChild<QScrollArea*>();
    EXPECT_EQ(scroll != nullptr, n > 420) << n;
    if (scroll) {
      EXPECT_EQ(scroll->maximumHeight(), 210);
      EXPECT_TRUE(scroll->styleSheet().endsWith(SCROLL_QSS));
    }
  }
  // Panel paragraphs count in their "<br>" form: 416 letters and one line feed make 420.
  NoticeDialog br(nullptr, QStringLiteral("T"),
                  QStringLiteral("Intro\n\n") + QString(208, QLatin1Char('a')) + QStringLiteral("\n") +
                      QString(208, QLatin1Char('b')));
  EXPECT_EQ(br.findChild<QScrollArea*>(), nullptr);
}

TEST(PopupKitNotice, DefaultButtonAndPlacement) {
  NoticeDialog one(nullptr, QStringLiteral("T"));
  ASSERT_EQ(one.buttons.size(), 1u);
  EXPECT_TRUE(one.buttons[0]->isDefault());
  // Qt turns autoDefault on for push buttons inside a dialog, which would let a focused button
  // take over the Enter key from the chosen default.
  EXPECT_FALSE(one.buttons[0]->autoDefault());
  EXPECT_TRUE(one.buttons[0]->_primary);
  // Positions are read after show(), since the layout has not placed the buttons before then.
  one.show();
  EXPECT_NEAR(one.buttons[0]->geometry().center().x(), one.width() / 2, 1);
  // Wrapped labels make the height depend on the width, so the expected height is asked from the
  // layout for the actual width.
  EXPECT_EQ(one.height(), one.layout()->totalHeightForWidth(one.width()));
  EXPECT_EQ(one.width(), 460);
  EXPECT_EQ(one.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  EXPECT_EQ(one.focusWidget(), &one);  // the dialog itself, not its button, takes the focus

  struct Row {
    std::optional<int> index;
    bool first_default, last_default;
  };
  // Without an index the last button is the default, 0 picks the first, and 5 is out of range and
  // leaves no default.
  for (const Row& r : {Row{std::nullopt, false, true}, Row{0, true, false}, Row{5, false, false}}) {
    NoticeDialog two(nullptr, QStringLiteral("T"), QString(),
                     {.buttons = {QStringLiteral("No"), QStringLiteral("Yes")}, .default_index = r.index});
    EXPECT_EQ(two.buttons[0]->isDefault(), r.first_default);
    EXPECT_EQ(two.buttons[1]->isDefault(), r.last_default);
    // The primary look belongs to the last button in all three rows; it does not follow the
    // default.
    EXPECT_FALSE(two.buttons[0]->_primary);
    EXPECT_TRUE(two.buttons[1]->_primary);
    two.show();
    // QRect::right() is left + width - 1, the last pixel inside. With a margin of 32, a dialog 460
    // wide has its last button end at 427.
    EXPECT_EQ(two.buttons[1]->geometry().right(), two.width() - 32 - 1);
    // Adding 1 steps past the last pixel of the first button, which leaves a gap of 10 before the
    // second.
    EXPECT_EQ(two.buttons[0]->geometry().right() + 10 + 1, two.buttons[1]->geometry().left());
  }

  // An explicitly empty list is not the same as leaving the buttons out: it gives none, where the
  // omitted field gives one.
  NoticeDialog none(nullptr, QStringLiteral("T"), QString(), {.buttons = {}});
  EXPECT_TRUE(none.buttons.empty());
}

TEST(PopupKitNotice, EnterClicksOnlyTheDefaultButton) {
  NoticeDialog d(nullptr, QStringLiteral("T"), QString(),
                 {.buttons = {QStringLiteral("No"), QStringLiteral("Yes")}, .default_index = 5});
  QSignalSpy no(d.buttons[0], &QPushButton::clicked), yes(d.buttons[1], &QPushButton::clicked);
  // Arranged before exec(), which blocks. Escape comes last because Return is expected to do
  // nothing here, and exec() needs something to end it.
  answer_next_modal([](NoticeDialog* dlg) {
    press(dlg, Qt::Key_Return);  // no default button: nothing
    EXPECT_TRUE(dlg->isVisible());
    press(dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(d.exec(), QDialog::Rejected);
  EXPECT_EQ(no.count() + yes.count(), 0);

  NoticeDialog e(nullptr, QStringLiteral("T"), QString(), {.buttons = {QStringLiteral("Go")}});
  // The click is what accepts this dialog, so the Accepted result below shows that the keypad's
  // Enter went through the default button.
  QObject::connect(e.buttons[0], &QPushButton::clicked, &e, &QDialog::accept);
  answer_next_modal([](NoticeDialog* dlg) { press(dlg, Qt::Key_Enter); });
  EXPECT_EQ(e.exec(), QDialog::Accepted);
}

TEST(PopupKitNotice, SingleButtonNoticesEndEveryWay) {
  using Fn = void (*)(QWidget*, const QString&, const QString&, const NoticeArgs&);
  const std::pair<Fn, const char*> shortcuts[] = {
      {&success, "DONE"}, {&info, "INFO"}, {&warning, "HEADS UP"}, {&critical, "ERROR"}};
  const std::function<void(NoticeDialog*)> ways[] = {
      [](NoticeDialog* d) { d->buttons[0]->click(); },
      [](NoticeDialog* d) { press(d, Qt::Key_Return); },
      [](NoticeDialog* d) { press(d, Qt::Key_Escape); },
      [](NoticeDialog* d) { d->close(); },
  };
  QWidget parent;
  parent.resize(500, 400);
  parent.show();
  for (auto [fn, kicker] : shortcuts) {
    for (const auto& way : ways) {
      bool seen = false;
      // Capturing locals by reference works because the call below blocks until the notice has
      // ended, so `seen` and `way` outlive the callback.
      answer_next_modal([&, kicker = kicker](NoticeDialog* d) {
        seen = label_texts(d).contains(QString::fromUtf8(kicker));
        EXPECT_TRUE(d->_overlay);  // the parent is covered while the notice is open
        way(d);
      });
      // A call through a function pointer has no default arguments, so the options are passed as
      // `{}`.
      fn(&parent, QStringLiteral("Title"), QStringLiteral("Message"), {});
      // `seen` starts false on each pass, so this also fails if the callback never ran.
      EXPECT_TRUE(seen) << kicker;
    }
  }
  // The backdrop went with the notices.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(parent.findChildren<QLabel*>().isEmpty());

  QString label, kicker;
  answer_next_modal([&](NoticeDialog* d) {
    label = d->buttons[0]->text();
    kicker = label_texts(d).contains(QStringLiteral("OOPS")) ? QStringLiteral("OOPS") : QString();
    d->buttons[0]->click();
  });
  critical(nullptr, QStringLiteral("T"), QStringLiteral("M"), {.button = QStringLiteral("Close"), .kicker = QStringLiteral("oops")});
  EXPECT_EQ(label, QStringLiteral("Close"));
  EXPECT_EQ(kicker, QStringLiteral("OOPS"));
}

TEST(PopupKitNotice, QuestionIsTrueOnlyOnYes) {
  using Fn = bool (*)(QWidget*, const QString&, const QString&, const QuestionArgs&);
  for (Fn fn : {&question, &confirm}) {
    // Button 0 is the refusing one and also the default, which is why Return gives false just as
    // Escape and closing do; true takes a click on button 1.
    const std::pair<std::function<void(NoticeDialog*)>, bool> answers[] = {
        {[](NoticeDialog* d) { press(d, Qt::Key_Return); }, false},
        {[](NoticeDialog* d) { press(d, Qt::Key_Escape); }, false},
        {[](NoticeDialog* d) { d->close(); }, false},
        {[](NoticeDialog* d) { d->buttons[0]->click(); }, false},
        {[](NoticeDialog* d) { d->buttons[1]->click(); }, true},
    };
    for (const auto& [act, expected] : answers) {
      answer_next_modal(act);
      EXPECT_EQ(fn(nullptr, QStringLiteral("Delete?"), QStringLiteral("Gone for good."), {}), expected);
    }
  }
  QString accent, icon, yes_text;
  bool kicker = false;
  answer_next_modal([&](NoticeDialog* d) {
    accent = d->accent_name;
    icon = d->icon;
    yes_text = d->buttons[1]->text();
    kicker = label_texts(d).contains(QStringLiteral("CONFIRM"));
    d->buttons[1]->click();
  });
  EXPECT_TRUE(question(nullptr, QStringLiteral("T"), QStringLiteral("M"),
                       {.yes = QStringLiteral("Delete"), .accent = QStringLiteral("red")}));
  EXPECT_EQ(accent, QStringLiteral("red"));
  // The icon stays "?" although a red accent alone would give "x", so a question does not take its
  // icon from the accent.
  EXPECT_EQ(icon, QStringLiteral("?"));
  EXPECT_EQ(yes_text, QStringLiteral("Delete"));
  EXPECT_TRUE(kicker);
}

TEST(PopupKitNotice, PulseAdvancesUnlessMotionIsReduced) {
  ReduceMotionGuard guard;
  set_reduce_motion(true);
  NoticeDialog still(nullptr, QStringLiteral("T"));
  still.show();
  EXPECT_TRUE(still._timer->isActive());
  EXPECT_EQ(still._timer->interval(), 40);
  // Sending the timeout signal by hand gives an exact number of ticks. No event loop runs between
  // the calls, so the real timer adds none.
  for (int i = 0; i < 5; ++i) QMetaObject::invokeMethod(still._timer, "timeout");
  EXPECT_EQ(still._pulse, 0.0);

  set_reduce_motion(false);
  for (int i = 0; i < 63; ++i) QMetaObject::invokeMethod(still._timer, "timeout");
  // Each tick adds 0.016 and the phase wraps at 1: 63 ticks make 1.008, which leaves 0.008. The
  // tolerance covers rounding in the repeated additions.
  EXPECT_NEAR(still._pulse, std::fmod(63 * 0.016, 1.0), 1e-9);
  set_reduce_motion(true);  // freezes at the current phase
  const double frozen = still._pulse;
  QMetaObject::invokeMethod(still._timer, "timeout");
  EXPECT_EQ(still._pulse, frozen);

  still.done(QDialog::Accepted);
  EXPECT_FALSE(still._timer->isActive());
  still.done(QDialog::Accepted);  // a second finish is harmless
}

// Text from outside (a member name of a backup, say) shows as it stands in every part of a
// notice: no heading, colour or picture of its markup appears; the program's own bold stays.
TEST(PopupKitNotice, OutsideTextIsShownAsText) {
  const QString name = QStringLiteral(
      "profiles/profile_1_data/../<h1><font color=red>INJECTED HEADING</font></h1>"
      "<img src=/usr/share/icons/x.png width=600 height=300> & co.wav");
  NoticeDialog d(nullptr, QStringLiteral("Import <b>Error</b>"),
                 QStringLiteral("Import failed:\n") + name + QStringLiteral("\n\nPanel ") + name +
                     QStringLiteral("\n\n\u2022 ") + name,
                 {.items = {name}, .heading = QStringLiteral("<i>x</i>")});
  int rich_labels = 0;
  for (QLabel* l : d.findChildren<QLabel*>()) {
    // Each label's text is interpreted in the label's own format, so `shown` is what a reader
    // sees: escaped markup comes back as plain characters, and real markup vanishes.
    QTextDocument doc;
    if (l->textFormat() == Qt::RichText) {
      ++rich_labels;
      doc.setHtml(l->text());
    } else {
      // A label left on Qt's automatic format would guess from its content and could treat outside
      // text as markup, so each one must state its format.
      EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
      doc.setPlainText(l->text());
    }
    const QString shown = doc.toPlainText();
    // The complete name has to reappear, tags included; if a tag had been interpreted, part of it
    // would be missing.
    if (shown.contains(QStringLiteral("INJECTED")))
      EXPECT_TRUE(shown.contains(name)) << shown.toStdString();
    // No picture box: a label's height is a few lines of text at most.
    EXPECT_LT(l->sizeHint().height(), 120) << shown.toStdString();
  }
  // The title, kicker and heading are plain text labels and so are not in this count.
  EXPECT_EQ(rich_labels, 4);  // first line, panel paragraph, bullet, item
  EXPECT_NE(label_with(&d, QStringLiteral("Import <b>Error</b>")), nullptr);  // the title, as text

  // The program's own markup stays; what goes into it through arg() is text.
  NoticeDialog own(nullptr, QStringLiteral("T"), Markup(QStringLiteral("Output is <b>%1</b>.<br><br>Next")).arg(name));
  // The text put in by arg() is stored escaped, while the `<b>` around it and the `<br><br>` that
  // splits off "Next" still act as markup.
  EXPECT_NE(label_with(&own, QStringLiteral("Output is <b>") + as_text(name) + QStringLiteral("</b>.")), nullptr);
  EXPECT_NE(label_with(&own, QStringLiteral("Next")), nullptr);
}
