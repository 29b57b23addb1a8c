// Test support for the simulated keyboard's layouts: tests that run on each layout print it
// by name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/keyboard_hook_backend.h"

namespace vorlix::platform::keyboard_hook {

inline std::string layout_text(Layout layout) { return layout == Layout::uk ? "UK" : "US"; }

inline void PrintTo(Layout layout, std::ostream* os) { *os << layout_text(layout); }

// The layouts as test parameters, named after them.
inline auto all_layouts() { return ::testing::Values(Layout::uk, Layout::us); }
inline std::string layout_name(const ::testing::TestParamInfo<Layout>& info) { return layout_text(info.param); }

}  // namespace vorlix::platform::keyboard_hook
