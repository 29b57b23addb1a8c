// The pop-up kit's notices answered from the event loop while a test runs: each modal
// notice that appears is recorded (title and labels) and answered with the button whose text
// is next in the script, or the primary (last) button when the script is used up.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <deque>
#include <memory>

#include "kit/popup_kit.h"

namespace vorlix::test {

class NoticeAnswers {
 public:
  struct Seen {
    QString title;
    QStringList labels;
  };

  NoticeAnswers() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }

  // The next notice is answered with the button of this text.
  void then(const QString& button) { script_.push_back(button); }

  std::vector<Seen> seen;
  QStringList titles() const {
    QStringList t;
    for (const Seen& s : seen) t << s.title;
    return t;
  }
  // Whether any label of the notice titled `title` contains `text`.
  bool said(const QString& title, const QString& text) const {
    for (const Seen& s : seen)
      if (s.title == title)
        for (const QString& l : s.labels)
          if (l.contains(text)) return true;
    return false;
  }

 private:
  void poll() {
    auto* dlg = qobject_cast<popup_kit::NoticeDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || dlg == answered_) return;
    answered_ = dlg;
    Seen s{dlg->windowTitle(), {}};
    for (QLabel* l : dlg->findChildren<QLabel*>()) s.labels << l->text();
    seen.push_back(s);
    QPushButton* pick = dlg->buttons.empty() ? nullptr : dlg->buttons.back();
    if (!script_.empty()) {
      for (auto* b : dlg->buttons)
        if (b->text() == script_.front()) pick = b;
      script_.pop_front();
    }
    if (pick)
      pick->click();
    else
      dlg->reject();
  }

  QTimer timer_;
  std::deque<QString> script_;
  QPointer<popup_kit::NoticeDialog> answered_;
};

}  // namespace vorlix::test
