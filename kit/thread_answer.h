// A yes/no question whose answer may be slow to come (the sound server, for one), asked on a
// thread of its own so that the GUI thread never waits for it.
#pragma once

#include <functional>

class QObject;

namespace vorlix::vorlix_gui_qt {

// Asks `ask` on a thread named `thread_name` and calls `done` on the GUI thread with the
// answer, no sooner than `at_least_ms` after the call. An answer that has not come
// `patience_ms` after that counts as "no"; one that throws counts as "no" too. The timer
// that picks the answer up is a child of `owner`, so nothing is called once the owner is gone.
void ask_on_thread(QObject* owner, const char* thread_name, std::function<bool()> ask, int at_least_ms,
                   int patience_ms, std::function<void(bool)> done);

}  // namespace vorlix::vorlix_gui_qt
