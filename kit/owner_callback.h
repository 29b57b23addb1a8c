// Calls into an owner's code from a slot or an event handler: whatever it throws is
// reported on standard error and goes no further, so a failing owner never unwinds
// through the toolkit's event dispatch. A callback that is not set is skipped.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt::detail {

template <class F>
void guarded(const char* what, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    common::print_error_line(std::string("[ERROR] ") + what + " failed: " + e.what());
  } catch (...) {
    common::print_error_line(std::string("[ERROR] ") + what + " failed");
  }
}

template <class... Args, class... Given>
void call_owner(const char* what, const std::function<void(Args...)>& callback, Given&&... args) {
  if (callback) guarded(what, [&] { callback(std::forward<Given>(args)...); });
}

}  // namespace vorlix::vorlix_gui_qt::detail
