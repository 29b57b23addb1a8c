// A shown window holding one drop-down and a plain push button above it, and the
// probes the drop-down tests share: the open list window, clicks on the face button.
#pragma once

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace drop_down_test {

// The visible list window of the application, or nullptr.
inline QListWidget* open_list() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible()) return list;
  return nullptr;
}

// Clicks the row's centre the way a user does (press, release, click).
inline void click_row(QListWidget* list, int row) {
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void switch_application(Qt::ApplicationState state) {
  QApplicationStateChangeEvent ev(state);
  QCoreApplication::sendEvent(qApp, &ev);
}

// Runs the deferred deletions of closed list windows and filters.
inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

template <class DropDown>
struct Host {
  QWidget window;
  DropDown* drop;
  QPushButton* other;
  int other_clicks = 0;

  explicit Host(DropDown* d) : drop(d) {
    auto* layout = new QVBoxLayout(&window);
    other = new QPushButton("Other");  // above the drop-down, clear of its list
    layout->addWidget(other);
    layout->addWidget(drop);
    layout->addStretch();
    QObject::connect(other, &QPushButton::clicked, [this] { ++other_clicks; });
    window.resize(280, 220);
    window.move(40, 40);
    window.show();
  }
  ~Host() {
    window.close();
    flush_deletes();
  }

  QPushButton* face() const { return drop->template findChild<QPushButton*>(); }
  void click_face() { QTest::mouseClick(face(), Qt::LeftButton); }
};

}  // namespace drop_down_test
