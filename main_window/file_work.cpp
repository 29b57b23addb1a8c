#include "main_window/file_work.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "common/threads.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {
std::optional<FileWork> g_running;                  // GUI thread only
std::shared_ptr<common::ThreadHandle> g_detached;  // the worker start_file_work started
std::function<void()> g_stop_at_quit;              // what asks that worker to end early
}  // namespace

std::optional<FileWork> file_work_running() { return g_running; }

QString file_work_busy_text(FileWork running) {
  switch (running) {
    case FileWork::Upload:
      return QStringLiteral("Another file is still being loaded into a slot. Try again once it is done.");
    case FileWork::Import:
      return QStringLiteral("A backup is still being imported. Try again once it is done.");
    case FileWork::Export:
      break;
  }
  return QStringLiteral("A backup is still being exported. Try again once it is done.");
}

std::optional<QString> import_refusal() {
  if (g_running != FileWork::Import) return std::nullopt;
  return file_work_busy_text(FileWork::Import);
}

void run_file_work_off_gui(FileWork kind, const char* thread_name, const std::function<void()>& work) {
  if (g_running) throw FileWorkBusy(file_work_busy_text(*g_running).toStdString());
  g_running = kind;
  struct Done {
    ~Done() { g_running.reset(); }
  } done;
  QEventLoop loop;
  std::exception_ptr failed;
  const auto worker = common::start_thread(thread_name, [&] {
    try {
      work();
    } catch (...) {
      failed = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker->join();  // at once, unless the program is quitting while the work runs
  if (failed) std::rethrow_exception(failed);
}

void start_file_work(FileWork kind, const char* thread_name, std::function<void()> work, QObject* context,
                     FileWorkEnd end, std::function<void()> stop_at_quit) {
  if (g_running) throw FileWorkBusy(file_work_busy_text(*g_running).toStdString());
  g_running = kind;
  g_stop_at_quit = std::move(stop_at_quit);
  // The end is posted to the application object, which outlives any window, so the running
  // state always ends, whether or not `context` is still there to hear of it.
  QPointer<QObject> heard(context);
  auto ended = [heard, end = std::move(end)](std::exception_ptr failed) {
    std::function<void()> after;
    // Nothing may escape into the event loop that runs this.
    const auto said = [] {
      common::print_error_line("[ERROR] The end of the file work failed: " + common::current_exception_message());
    };
    try {
      struct Ended {
        ~Ended() {
          g_running.reset();
          g_stop_at_quit = nullptr;
        }
      } reset;
      if (heard) after = end(failed);
    } catch (...) {
      said();
    }
    try {
      if (after && heard) after();
    } catch (...) {
      said();
    }
  };
  try {
    g_detached = common::start_thread(thread_name, [work = std::move(work), ended = std::move(ended)]() mutable {
      std::exception_ptr failed;
      try {
        work();
      } catch (...) {
        failed = std::current_exception();
      }
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [ended = std::move(ended), failed] { ended(failed); }, Qt::QueuedConnection);
    });
  } catch (...) {
    g_running.reset();  // no thread: nothing runs
    g_stop_at_quit = nullptr;
    throw;
  }
}

void wait_for_file_work() {
  if (g_stop_at_quit) std::exchange(g_stop_at_quit, nullptr)();
  if (g_detached) g_detached->join();
}

}  // namespace vorlix::vorlix_gui_qt
