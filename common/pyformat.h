// Number and text formatting in the forms that the stored data files and the log lines
// use, so that what this program writes matches the files users already have and reads
// back the same: floats as the shortest text that reads back ("1.0", "0.25", "1e-05"),
// booleans as "True"/"False", floor division and modulo, half-to-even rounding and
// strict integer/float parsing of text.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::common {

// Shortest text that reads back as the same double, with ".0" on integral values and
// scientific notation below 1e-4 and from 1e16 on ("inf", "-inf", "nan" for the rest).
std::string float_repr(double value);

inline const char* bool_str(bool value) { return value ? "True" : "False"; }

// printf into a std::string.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* fmt, va_list args);

// Floor division and modulo: the result of the modulo takes the sign of the divisor.
// Division by zero throws std::domain_error.
long long floordiv(long long a, long long b);
long long floormod(long long a, long long b);
double floordiv(double a, double b);
double floormod(double a, double b);

// Round half to even, to a whole number or to `ndigits` decimals.
double round_half_even(double value);
double round_half_even(double value, int ndigits);

// Truncation toward zero of a double; nullopt when it is not finite or out of range.
std::optional<long long> trunc_to_int(double value);

// Parses a whole number from text: surrounding white space, an optional sign, decimal
// digits with single underscores between them. Anything else: nullopt.
std::optional<long long> parse_int(std::string_view text);

// Parses a real number from text: surrounding white space, decimal or scientific
// notation, "inf"/"infinity"/"nan" in any case. Anything else: nullopt.
std::optional<double> parse_float(std::string_view text);

// White space stripped from both ends (the ASCII white space characters).
std::string_view strip(std::string_view text);

// Lower-case / upper-case of ASCII letters.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace vorlix::common
