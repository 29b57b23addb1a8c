/*
 * Checks which thread a hub's signals reach their slots on, and when. A worker emits three kinds
 * of signal whose slots write to one shared list; the calls wait in the GUI thread's event queue
 * until process_until pumps it, and the list is then compared entry by entry. A second test emits
 * on the GUI thread and needs no pumping.
 */
#include "app/activity_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

using namespace vorlix::vorlix_gui_qt;

namespace {
// Runs the GUI thread's events until `done` holds (or a generous deadline passes).
template <class F>
bool process_until(F done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met by the last batch of events counts even if the deadline
  // has passed.
  return done();
}
}  // namespace

TEST(ActivitySignals, WorkerEmissionsRunOnTheGuiThreadInOrder) {
  ActivitySignals hub;
  QObject receiver;
  QThread* gui = QThread::currentThread();
  std::vector<std::string> seen;  // touched only on the GUI thread
  bool off_thread = false;
  // The receiver lives on the GUI thread, so the default connection type queues an emission from
  // the worker instead of calling the lambda there.
  QObject::connect(&hub, &ActivitySignals::gui_call, &receiver, [&](const std::function<void()>& fn) {
    off_thread |= QThread::currentThread() != gui;
    fn();
  });
  QObject::connect(&hub, &ActivitySignals::console_line, &receiver,
                   [&](const QString& msg, const std::optional<QString>& colour) {
                     off_thread |= QThread::currentThread() != gui;
                     seen.push_back(msg.toStdString() + "|" + (colour ? colour->toStdString() : "none"));
                   });
  QObject::connect(&hub, &ActivitySignals::storage_stats_ready, &receiver, [&](double mb, int rec, int fav) {
    seen.push_back("stats " + std::to_string(mb) + " " + std::to_string(rec) + " " + std::to_string(fav));
  });

  constexpr int kCalls = 300;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      // i is captured by value because the call runs after the loop has moved on.
      emit hub.gui_call([&seen, i] { seen.push_back("call " + std::to_string(i)); });
      if (i % 100 == 0) emit hub.console_line(QString("line %1").arg(i), i == 0 ? std::nullopt : std::optional<QString>("#39FF14"));
    }
    emit hub.storage_stats_ready(12.5, 7, 2);
  });
  worker.join();
  EXPECT_TRUE(seen.empty());  // nothing ran on the worker
  // 300 calls, a console line at i = 0, 100 and 200, and one stats entry make 304.
  ASSERT_TRUE(process_until([&] { return seen.size() == kCalls + 4; }));
  EXPECT_FALSE(off_thread);

  std::vector<std::string> expected;
  for (int i = 0; i < kCalls; ++i) {
    expected.push_back("call " + std::to_string(i));
    if (i % 100 == 0) expected.push_back("line " + std::to_string(i) + "|" + (i == 0 ? "none" : "#39FF14"));
  }
  expected.push_back("stats 12.500000 7 2");
  EXPECT_EQ(seen, expected);
}

TEST(ActivitySignals, EmissionOnTheGuiThreadRunsAtOnce) {
  ActivitySignals hub;
  QObject receiver;
  int slot = -1;
  QObject::connect(&hub, &ActivitySignals::save_favorite_request, &receiver, [&](int s) { slot = s; });
  emit hub.save_favorite_request(4);
  EXPECT_EQ(slot, 4);
}
