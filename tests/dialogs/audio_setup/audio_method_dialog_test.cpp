// The capture-method picker on the offscreen platform: preselection, confirm and the ways to
// cancel, Enter, its fixed size, a store that fails, the backdrop and the window drag.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QTest>

#include "dialogs/audio_setup/audio_method_dialog.h"
#include "dialogs/audio_setup/audio_method_dialog_card.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/audio_method.h"
#include "kit/support/modal.h"
#include "dialogs/support/audio_method_registry.h"

using namespace vorlix::audio_method_dialog;
using vorlix::testing::answer_next_modal;
using vorlix::testing::send_mouse;
namespace am = vorlix::audio_method;
namespace kit = vorlix::popup_kit;

namespace {

using Act = std::function<void(AudioMethodDialog*)>;

std::pair<bool, std::string> run(const Act& act, QWidget* parent = nullptr,
                                 const std::optional<std::string>& current = std::nullopt) {
  answer_next_modal<AudioMethodDialog>(act);
  return show_audio_method_dialog(parent, current);
}

void press(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
  send_mouse(w, QEvent::MouseButtonPress, b, QPointF(w->width() / 2.0, w->height() / 2.0));
}

bool selected(AudioMethodDialog* d, const char* which) {
  return (std::string(which) == "wasapi" ? d->_wasapi_card : d->_ab_card)->isSelected();
}

QPushButton* button(AudioMethodDialog* d, const QString& text) {
  for (auto* b : d->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

using AudioMethodPicker = vorlix::testing::RegistryTest;

TEST_F(AudioMethodPicker, NothingStoredPreselectsMixedAndConfirmStoresIt) {
  auto [accepted, method] = run([](AudioMethodDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Audio Method");
    EXPECT_TRUE(selected(d, "wasapi"));
    EXPECT_FALSE(selected(d, "ab"));
    d->_confirm_btn->click();
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(method, "wasapi");
  EXPECT_EQ(am::get_method(), "wasapi");
  EXPECT_TRUE(am::has_chosen());
}

TEST_F(AudioMethodPicker, TheGivenOrStoredMethodIsPreselected) {
  const struct {
    std::optional<std::string> current;
    bool store_ab;
    const char* card;
  } cases[] = {{"ab", false, "ab"}, {std::nullopt, true, "ab"}, {"", true, "ab"}, {"wasapi", true, "wasapi"}};
  for (const auto& c : cases) {
    if (c.store_ab) {
      ASSERT_TRUE(am::set_method("ab"));
    }
    auto [accepted, method] = run(
        [&](AudioMethodDialog* d) {
          EXPECT_TRUE(selected(d, c.card));
          EXPECT_NE(selected(d, "wasapi"), selected(d, "ab"));
          d->reject();
        },
        nullptr, c.current);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(method, c.card);
  }
}

TEST_F(AudioMethodPicker, CancelCloseAndEscapeStoreNothing) {
  const std::function<void(AudioMethodDialog*)> ways[] = {
      [](AudioMethodDialog* d) { button(d, "Cancel")->click(); },
      [](AudioMethodDialog* d) { d->_x->click(); },
      [](AudioMethodDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
  };
  for (const auto& way : ways) {
    auto [accepted, method] = run([&](AudioMethodDialog* d) {
      press(d->_ab_card);
      press(d->_ab_card);  // the selected card again: no change
      EXPECT_TRUE(selected(d, "ab"));
      EXPECT_FALSE(selected(d, "wasapi"));
      way(d);
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(method, "ab");
    EXPECT_FALSE(am::has_chosen());
    EXPECT_EQ(am::get_method(), "wasapi");
  }
}

TEST_F(AudioMethodPicker, EnterConfirmsEvenFromCancel) {
  auto [accepted, method] = run([](AudioMethodDialog* d) {
    QPushButton* cancel = button(d, "Cancel");
    EXPECT_TRUE(d->_confirm_btn->isDefault());
    EXPECT_FALSE(cancel->autoDefault());
    press(d->_ab_card);
    cancel->setFocus();
    EXPECT_FALSE(cancel->isDefault());
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(method, "ab");
  EXPECT_EQ(am::get_method(), "ab");
}

TEST_F(AudioMethodPicker, KeepsItsSizeWithLongTexts) {
  AudioMethodDialog d;
  for (QLabel* l : d.findChildren<QLabel*>()) l->setText(l->text() + QString(" and more words").repeated(40));
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QApplication::processEvents();
  EXPECT_EQ(d.size(), QSize(700, 590));
  EXPECT_EQ(d.layout()->sizeConstraint(), QLayout::SetNoConstraint);
}

TEST_F(AudioMethodPicker, AFailedStoreWarnsAndKeepsTheDialogOpen) {
  const struct {
    bool broken;
    std::optional<std::string> current;
  } cases[] = {{true, std::nullopt}, {false, "wdm"}};
  for (const auto& c : cases) {
    if (c.broken) break_store();
    int warnings = 0;
    auto [accepted, method] = run(
        [&](AudioMethodDialog* d) {
          if (!c.broken) {
            EXPECT_FALSE(selected(d, "wasapi") || selected(d, "ab"));
          }
          answer_next_modal<kit::NoticeDialog>([&](kit::NoticeDialog* n) {
            bool said = false;
            for (QLabel* l : n->findChildren<QLabel*>()) said |= l->text() == "Could not save the audio method.";
            EXPECT_TRUE(said);
            ++warnings;
            n->buttons.back()->click();
          });
          d->_confirm_btn->click();
          EXPECT_EQ(warnings, 1);
          EXPECT_TRUE(d->isVisible());
          d->reject();
        },
        nullptr, c.current);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(method, c.broken ? "wasapi" : "wdm");
  }
  // Nothing was stored, in the good store either.
  ::setenv("VORLIX_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
  EXPECT_FALSE(am::has_chosen());
}

TEST_F(AudioMethodPicker, TheBackdropCoversTheParentWhileOpen) {
  QWidget parent;
  parent.resize(900, 620);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  auto covers = [&parent] {
    int n = 0;
    for (QWidget* w : parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      n += w->isVisible() && !w->isWindow() && w->geometry() == parent.rect();
    return n;
  };
  ASSERT_EQ(covers(), 0);
  auto [accepted, method] = run(
      [&](AudioMethodDialog* d) {
        EXPECT_EQ(covers(), 1);
        EXPECT_EQ(d->parentWidget(), &parent);
        d->reject();
      },
      &parent);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(covers(), 0);
}

TEST_F(AudioMethodPicker, DragsStartBeyondTheDistanceFromTheBackgroundOnly) {
  AudioMethodDialog d;
  d.move(100, 100);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const QPoint start = d.pos();
  const int dist = QApplication::startDragDistance();
  const QPoint at = d.mapToGlobal(QPoint(350, 30));  // the header
  auto send = [&d](QEvent::Type t, Qt::MouseButton b, QPoint global) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent e(t, QPointF(d.mapFromGlobal(global)), QPointF(global), t == QEvent::MouseMove ? Qt::NoButton : b,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&d, &e);
  };

  send(QEvent::MouseButtonPress, Qt::LeftButton, at);
  ASSERT_TRUE(d._drag_from.has_value());
  send(QEvent::MouseMove, Qt::LeftButton, at + QPoint(dist - 1, 0));
  EXPECT_EQ(d.pos(), start);
  send(QEvent::MouseMove, Qt::LeftButton, at + QPoint(dist, 0));
  EXPECT_FALSE(d._drag_from.has_value());
  // The offscreen platform cannot move windows: the dialog follows the pointer itself.
  EXPECT_EQ(d.pos(), start + QPoint(dist, 0));
  send(QEvent::MouseMove, Qt::LeftButton, at + QPoint(30, 20));
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));
  send(QEvent::MouseButtonRelease, Qt::LeftButton, at + QPoint(30, 20));
  const QPoint after = d.pos();
  send(QEvent::MouseMove, Qt::LeftButton, at + QPoint(80, 80));
  EXPECT_EQ(d.pos(), after);

  // The right button never drags; a press on a card never reaches the dialog.
  send(QEvent::MouseButtonPress, Qt::RightButton, at);
  EXPECT_FALSE(d._drag_from.has_value());
  send(QEvent::MouseMove, Qt::RightButton, at + QPoint(80, 80));
  EXPECT_EQ(d.pos(), after);
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    press(d._wasapi_card, b);
    EXPECT_FALSE(d._drag_from.has_value());
  }
}

// The cards carry the names the first run's method page gives, and no Windows name.
TEST_F(AudioMethodPicker, CardsUseTheFirstRunNames) {
  run([](AudioMethodDialog* d) {
    const auto& info = vorlix::audio_setup_wizard::METHOD_INFO();
    const std::pair<detail::MethodCard*, const char*> cards[] = {{d->_wasapi_card, info[0].title},
                                                                 {d->_ab_card, info[1].title}};
    for (const auto& [card, title] : cards) {
      QStringList texts;
      for (auto* l : card->findChildren<QLabel*>()) texts << l->text();
      EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << texts.join('|').toStdString();
    }
    for (auto* l : d->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains("WASAPI")) << l->text().toStdString();
    d->reject();
  });
}
