// The program's line writer: every line printed to standard output goes through it.
#pragma once

#include <string_view>

// Not the header: the engine, which prints through here, keeps clear of Qt's keyword macros.
class QString;

namespace vorlix::common {

// One line to standard output, followed by a line break, in one write (so that lines of
// different threads never mix) and flushed at once (so that a reader of the output sees each
// line as it happens).
void print_line(std::string_view line);
// The same for a text, written as UTF-8.
void print_line(const QString& line);
inline void print_line(const char* line) { print_line(std::string_view(line)); }

}  // namespace vorlix::common
