/*
 * Turns the raw numbers of a state record into the short texts the overlay paints, and supplies
 * the blank record a view starts from. The functions keep no state between calls, and a time that
 * cannot be expressed becomes a plain text rather than an error. Ages are worked out against a
 * clock reading passed in, with a thin wrapper that supplies the current wall time.
 */
#include "overlay/overlay_state.h"

#include <cmath>
#include <ctime>

#include "common/clock.h"
#include "common/pyformat.h"

namespace vorlix::overlay_ui {

OverlayState empty_state() { return OverlayState{}; }

QString fmt_clock(double ts, bool h24) {
  // This must come before the cast below: converting NaN or infinity to an integer is undefined
  // behaviour.
  if (!std::isfinite(ts)) return QStringLiteral("-");
  const std::time_t t = static_cast<std::time_t>(std::floor(ts));
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return QStringLiteral("-");
  if (h24) return QString::asprintf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Written by hand rather than through strftime so that the process's locale (which the
  // application object sets from the environment) never changes "AM"/"PM".
  const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  // Hour 0 gives "12:05:03 AM"; hour 21 gives "09:05:03 PM", whose leading zero is then stripped.
  QString text = QString::asprintf("%02d:%02d:%02d %s", h12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  qsizetype zeros = 0;
  while (zeros < text.size() && text[zeros] == QLatin1Char('0')) ++zeros;
  return text.mid(zeros);
}

namespace detail {
QString fmt_ago_at(double ts, double now) {
  long long d = common::trunc_to_int(now - ts).value_or(0);
  if (d < 0) d = 0;
  if (d < 2) return QStringLiteral("just now");
  if (d < 60) return QStringLiteral("%1s ago").arg(d);
  // Integer division drops the remainder, so 119 s reads "1m ago".
  if (d < 3600) return QStringLiteral("%1m ago").arg(d / 60);
  return QStringLiteral("%1h ago").arg(d / 3600);
}
}  // namespace detail

QString fmt_ago(double ts) { return detail::fmt_ago_at(ts, common::wall_time()); }

QString fmt_uptime(double sec) {
  long long s = common::trunc_to_int(sec).value_or(0);
  if (s < 0) s = 0;
  return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString profile_text(const std::variant<long long, QString>& profile) {
  if (const auto* n = std::get_if<long long>(&profile)) return QString::number(*n);
  return std::get<QString>(profile);
}

QString buffer_text(const std::variant<long long, double>& buffer) {
  const double v = std::visit([](auto x) { return static_cast<double>(x); }, buffer);
  // "%g" drops trailing zeros: 3.0 gives "3s" and 2.5 gives "2.5s".
  return QString::fromStdString(common::strprintf("%g", v)) + QLatin1Char('s');
}

}  // namespace vorlix::overlay_ui
