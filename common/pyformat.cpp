/*
 * Turns numbers into text and text into numbers, with division and rounding rules that differ from
 * those of the plain C++ operators. Both parsers pass their input through strip() first, check its
 * shape themselves and leave the value to from_chars. Text that does not fit comes back as
 * nullopt, while a zero divisor throws. The functions keep no state of their own, so their calls
 * need no order.
 */
#include "common/pyformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vorlix::common {

std::string float_repr(double value) {
  // NaN and the infinities have no exponent part, so they must leave before the search for 'e'
  // below.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form, e.g. "1.2345e+02".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = false;
  if (!sci.empty() && sci[0] == '-') {
    negative = true;
    sci.erase(0, 1);
  }
  auto epos = sci.find('e');
  std::string mantissa = sci.substr(0, epos);
  int exponent = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  // The exponent places the point among the bare digits. 123.45 is "12345" with exponent 2, so
  // three digits go before the point; 0.00025 is "25" with exponent -4, so three zeros stand
  // between "0." and the digits.
  std::string out;
  if (exponent < -4 || exponent >= 16) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += ebuf;
  } else if (exponent < 0) {
    out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out = digits + std::string(int_len - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  }
  return negative ? "-" + out : out;
}

std::string vstrprintf(const char* fmt, va_list args) {
  va_list copy;
  // One pass uses up a va_list, so the measuring pass runs on a copy and `args` is kept for the
  // writing pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  // The size counts the terminator, which lands on the string's own closing null.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string strprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vstrprintf(fmt, args);
  va_end(args);
  return out;
}

long long floordiv(long long a, long long b) {
  if (b == 0) throw std::domain_error("integer division or modulo by zero");
  long long q = a / b;
  // C++ division cuts toward zero: -7 / 2 gives -3 with remainder -1, and as the signs differ the
  // quotient steps down to -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long long floormod(long long a, long long b) {
  if (b == 0) throw std::domain_error("integer division or modulo by zero");
  long long r = a % b;
  // -7 % 2 is -1; adding the divisor gives 1, which agrees with floordiv: -4 * 2 + 1 is -7.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

double floordiv(double a, double b) {
  if (b == 0.0) throw std::domain_error("float floor division by zero");
  return std::floor(a / b);
}

double floormod(double a, double b) {
  if (b == 0.0) throw std::domain_error("float modulo");
  double r = std::fmod(a, b);
  if (r != 0.0 && ((r < 0) != (b < 0))) r += b;
  // A zero takes the divisor's sign too: fmod(-4.0, 2.0) is -0.0 and comes back as 0.0.
  if (r == 0.0) r = std::copysign(0.0, b);
  return r;
}

double round_half_even(double value) {
  if (!std::isfinite(value)) return value;
  double r = std::round(value);
  // std::round sends ties away from zero. Half of a tie is no tie itself: 2.5 becomes 1.25, rounds
  // to 1 and gives 2, while 3.5 becomes 1.75 and gives 4.
  if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
  return r;
}

double round_half_even(double value, int ndigits) {
  if (!std::isfinite(value)) return value;
  // Decide on the exact decimal text of the value, as correct rounding does.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", ndigits < 0 ? 0 : ndigits, value);
  if (ndigits >= 0) return std::strtod(buf, nullptr);
  // 1250 with `ndigits` -2: the scale is 100, 12.5 goes to the even 12, and the result is 1200.
  double scale = std::pow(10.0, -ndigits);
  return round_half_even(value / scale) * scale;
}

std::optional<long long> trunc_to_int(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double t = std::trunc(value);
  // The bounds are -2^63 and 2^63. The lower one fits a long long; the upper one is one too many,
  // hence >=. The cast below is undefined outside this range.
  if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<long long>(t);
}

// The result is a view into `text` and must not outlive its characters.
std::string_view strip(std::string_view text) {
  const char* ws = " \t\n\r\f\v";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return std::string_view();
  auto e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}

std::optional<long long> parse_int(std::string_view text) {
  std::string_view t = strip(text);
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // With no underscore at either end, the loop only has to refuse doubled ones: "1_000" is 1000,
  // "1__000" is nullopt.
  if (t.empty() || t.front() == '_' || t.back() == '_') return std::nullopt;
  std::string digits;
  bool prev_underscore = false;
  for (char c : t) {
    if (c == '_') {
      if (prev_underscore) return std::nullopt;
      prev_underscore = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    prev_underscore = false;
    digits += c;
  }
  long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) {
    // Out of range for 64 bits: no caller can hold it.
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<double> parse_float(std::string_view text) {
  std::string t(strip(text));
  if (t.empty()) return std::nullopt;
  std::string body = t;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.erase(0, 1);
  }
  // from_chars takes a minus sign of its own, so without this test "--5" would be read as 5.
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  std::string lower = ascii_lower(body);
  if (lower == "inf" || lower == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  // Digits, one optional point, optional exponent; underscores between digits allowed.
  std::string clean;
  char prev = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '_') {
      // Both neighbours must be digits, which refuses "1__0", "1_.5" and "1_e5".
      bool ok = i > 0 && i + 1 < body.size() && std::isdigit(static_cast<unsigned char>(prev)) &&
                std::isdigit(static_cast<unsigned char>(body[i + 1]));
      if (!ok) return std::nullopt;
      prev = c;
      continue;
    }
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' ||
          c == '-'))
      return std::nullopt;
    clean += c;
    prev = c;
  }
  if (clean.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  // from_chars stops where the number ends, so text left over means a bad form: "1.2.3" stops at
  // the second point, "1e" at the 'e'. This also holds for a value out of range, where the pointer
  // still stands behind the whole number.
  if (p != clean.data() + clean.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero.
    v = std::strtod(clean.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// Bytes outside A-Z pass unchanged, so UTF-8 text stays valid whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace vorlix::common
