#include "main_window/file_work.h"

#include <exception>

#include <QEventLoop>

#include "common/threads.h"

namespace vorlix::vorlix_gui_qt {

namespace {
std::optional<FileWork> g_running;  // GUI thread only
}

std::optional<FileWork> file_work_running() { return g_running; }

QString file_work_busy_text(FileWork running) {
  return running == FileWork::Upload
             ? QStringLiteral("Another file is still being loaded into a slot. Try again once it is done.")
             : QStringLiteral("A backup is still being imported. Try again once it is done.");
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

}  // namespace vorlix::vorlix_gui_qt
