/*
 * Runs a yes/no question on its own thread while a timer belonging to the owner polls a shared
 * atomic for the result; shared ownership keeps that atomic valid for a thread that finishes after
 * the timer has gone.
 */
#include "kit/thread_answer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <memory>

#include "common/threads.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr int kPollMs = 20;
}

void ask_on_thread(QObject* owner, const char* thread_name, std::function<bool()> ask, int at_least_ms,
                   int patience_ms, std::function<void(bool)> done) {
  // -1 while the thread has not answered, then 0 or 1.
  auto answer = std::make_shared<std::atomic<int>>(-1);
  common::start_thread(thread_name, [answer, ask = std::move(ask)] {
    int yes = 0;
    try {
      yes = ask && ask() ? 1 : 0;
    } catch (...) {
    }
    answer->store(yes);
  });
  auto* wait = new QTimer(owner);
  wait->setInterval(kPollMs);
  QElapsedTimer since;
  since.start();
  QObject::connect(wait, &QTimer::timeout, owner, [wait, answer, since, at_least_ms, patience_ms, done = std::move(done)] {
    const qint64 waited = since.elapsed();
    // With at_least_ms 300 and patience_ms 2000, an answer found after 50 ms is held until 300 ms,
    // while silence becomes "no" from 2300 ms on.
    if (waited < at_least_ms || (answer->load() < 0 && waited < at_least_ms + patience_ms)) return;
    wait->stop();
    wait->deleteLater();
    if (done) done(answer->load() == 1);
  });
  wait->start();
}

}  // namespace vorlix::vorlix_gui_qt
