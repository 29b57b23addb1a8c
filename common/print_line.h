// The program's line writers: every line printed to standard output or standard error goes
// through them, and each line through one rule (visible_text): its line breaks and other
// control characters are written as visible escapes, so that text from outside inside a line
// (a key name, a device's or a file's name, a server's words) can neither start a line of its
// own nor send the terminal a command. A message of several lines is printed a line a call,
// or, when it is the program's own text, through write_lines.
#pragma once

#include <cstdio>
#include <string_view>

// Not the header: the engine, which prints through here, keeps clear of Qt's keyword macros.
class QString;

namespace vorlix::common {

// One line to `to`, followed by a line break, in one write (so that lines of different
// threads never mix) and flushed at once (so that a reader of the output sees each line as it
// happens).
void write_line(std::FILE* to, std::string_view line);
void write_line(std::FILE* to, const QString& line);  // written as UTF-8

// The program's own text of several lines (a help text, a start failure's sentence): each line
// through the rule and its line break kept, in one write. A part from outside must already be
// visible_text when it is put into such a text, or its line breaks would be taken for the
// program's.
void write_lines(std::FILE* to, std::string_view text);

// A line to standard output.
inline void print_line(std::string_view line) { write_line(stdout, line); }
void print_line(const QString& line);
inline void print_line(const char* line) { print_line(std::string_view(line)); }

// A line to standard error.
inline void print_error_line(std::string_view line) { write_line(stderr, line); }
void print_error_line(const QString& line);
inline void print_error_line(const char* line) { print_error_line(std::string_view(line)); }

}  // namespace vorlix::common
