// Work on the data folder's files that runs on a thread of its own while the window's event
// loop goes on, so the window keeps painting and answering: an upload's reading and
// conversion, a backup's reading, checking and staging. One piece at a time: while one runs,
// another is refused with a sentence that says what is running. The questions and notices
// around the work stay on the GUI thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QString>

class QObject;

namespace vorlix::vorlix_gui_qt {

enum class FileWork { Upload, Import, Export };

// Thrown by run_file_work_off_gui and start_file_work while another piece of work runs; its
// text is the sentence.
class FileWorkBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work running now (GUI thread only).
std::optional<FileWork> file_work_running();

// The sentence that refuses new work while `running` runs.
QString file_work_busy_text(FileWork running);

// The sentence that refuses an action which writes the data folder or the window's settings
// while a backup import runs (from the user's OK to the window's refresh after it); nothing
// otherwise.
std::optional<QString> import_refusal();

// Runs `work` on a thread named `thread_name` while the window's event loop runs, and
// returns when it has ended; what it throws is thrown here, on the GUI thread. Refused with
// FileWorkBusy while other work runs.
void run_file_work_off_gui(FileWork kind, const char* thread_name, const std::function<void()>& work);

// The end of work started by start_file_work, given what the work threw (null when
// nothing): it runs while the work still counts as running, and what it gives back (the
// notices, the actions held meanwhile) runs once it no longer does.
using FileWorkEnd = std::function<std::function<void()>(std::exception_ptr failed)>;

// Starts `work` on a thread named `thread_name` and returns at once. When it has ended,
// `end` runs on the GUI thread through a queued call, so that whatever dialog is open then
// does not hold it back; it is skipped when `context` has gone by then. Refused with
// FileWorkBusy while other work runs. `stop_at_quit`, when given, asks the work to end
// early (any thread): wait_for_file_work calls it first.
void start_file_work(FileWork kind, const char* thread_name, std::function<void()> work, QObject* context,
                     FileWorkEnd end, std::function<void()> stop_at_quit = {});

// Waits until the work start_file_work started has ended (at quit, so that it leaves the
// data folder whole), after asking it to stop when it can; `end` is not run.
void wait_for_file_work();

}  // namespace vorlix::vorlix_gui_qt
