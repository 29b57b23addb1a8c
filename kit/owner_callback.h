// Calls into an owner's code from a slot or an event handler: whatever it throws is
// reported on standard error and goes no further, so a failing owner never unwinds
// through the toolkit's event dispatch. A callback that is not set is skipped.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

namespace vorlix::vorlix_gui_qt::detail {

template <class F>
void guarded(const char* what, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ERROR] %s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "[ERROR] %s failed\n", what);
  }
}

template <class... Args, class... Given>
void call_owner(const char* what, const std::function<void(Args...)>& callback, Given&&... args) {
  if (callback) guarded(what, [&] { callback(std::forward<Given>(args)...); });
}

}  // namespace vorlix::vorlix_gui_qt::detail
