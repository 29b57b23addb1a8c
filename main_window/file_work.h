// Work on the data folder's files that runs on a thread of its own while the window's event
// loop goes on, so the window keeps painting and answering: an upload's reading and
// conversion, a backup's reading, checking and staging. One piece at a time: while one runs,
// another is refused with a sentence that says what is running. The questions and notices
// around the work stay on the GUI thread.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>

#include <QString>

namespace vorlix::vorlix_gui_qt {

enum class FileWork { Upload, Import };

// Thrown by run_file_work_off_gui while another piece of work runs; its text is the sentence.
class FileWorkBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work running now (GUI thread only).
std::optional<FileWork> file_work_running();

// The sentence that refuses new work while `running` runs.
QString file_work_busy_text(FileWork running);

// Runs `work` on a thread named `thread_name` while the window's event loop runs, and
// returns when it has ended; what it throws is thrown here, on the GUI thread. Refused with
// FileWorkBusy while other work runs.
void run_file_work_off_gui(FileWork kind, const char* thread_name, const std::function<void()>& work);

}  // namespace vorlix::vorlix_gui_qt
