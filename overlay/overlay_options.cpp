// The overlay's options, accents, fonts and colour helpers.
#include <algorithm>
#include <cmath>
#include <climits>

#include "app/config.h"
#include "app/palette.h"
#include "common/pyformat.h"
#include "common/truthy.h"
#include "kit/popup_kit.h"
#include "overlay/overlay_ui.h"

namespace vorlix::overlay_ui {

const json DEFAULTS = [] {
  json d = json::object();
  d["layout"] = "card";
  d["accent"] = "green";
  d["corners"] = "cut";
  d["scale"] = 100;
  d["opacity"] = 90;
  d["bg_opacity"] = 88;
  d["glow"] = true;
  d["time_style"] = "clock";
  d["clock_24h"] = true;
  d["flash"] = true;
  d["idle_fade"] = false;
  d["idle_seconds"] = 10;
  d["idle_opacity"] = 30;
  d["locked"] = false;
  d["hide_when_stopped"] = false;
  d["show_header"] = true;
  d["show_status"] = true;
  d["show_profile"] = true;
  d["show_capture"] = true;
  d["show_playback"] = true;
  d["show_uptime"] = true;
  d["show_slots"] = true;
  d["show_volume"] = false;
  d["show_buffer"] = false;
  return d;
}();

namespace {

long long saturate(bool negative) { return negative ? LLONG_MIN : LLONG_MAX; }

}  // namespace

std::optional<long long> detail::to_whole(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case json::value_t::number_integer: return v.get<long long>();
    case json::value_t::number_unsigned: {
      const unsigned long long u = v.get<unsigned long long>();
      return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
    }
    case json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      if (auto n = common::trunc_to_int(d)) return n;
      return saturate(d < 0);
    }
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      if (auto n = common::parse_int(s)) return n;
      // A whole decimal number too long for 64 bits is still a whole number.
      std::string_view t = common::strip(s);
      const bool negative = !t.empty() && t.front() == '-';
      if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
      if (t.empty() || t.front() == '_' || t.back() == '_' || t.find("__") != std::string_view::npos) return std::nullopt;
      if (!std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '_'; })) return std::nullopt;
      return saturate(negative);
    }
    default: return std::nullopt;
  }
}

namespace {

using detail::to_whole;

struct Clamp {
  const char* name;
  long long lo, hi;
};
constexpr Clamp CLAMPS[] = {
    {"scale", 60, 200}, {"opacity", 30, 100}, {"bg_opacity", 20, 100}, {"idle_seconds", 3, 60}, {"idle_opacity", 10, 80},
};

void check_choice(json& o, const char* name, std::initializer_list<const char*> allowed, const char* fallback) {
  const json& v = o[name];
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    for (const char* a : allowed)
      if (s == a) return;
  }
  o[name] = fallback;
}

}  // namespace

json load_style(const vorlix_gui_qt::Config& cfg) {
  json o = json::object();
  for (const auto& [name, def] : DEFAULTS.items()) {
    json v = cfg.get("overlay_" + name, def);
    if (def.is_boolean()) {
      v = common::switch_value(v).value_or(def.get<bool>());
    } else if (def.is_number_integer()) {
      v = to_whole(v).value_or(def.get<long long>());
    }
    o[name] = std::move(v);
  }
  for (const Clamp& c : CLAMPS) o[c.name] = std::clamp(o[c.name].get<long long>(), c.lo, c.hi);
  check_choice(o, "layout", {"card", "bar"}, "card");
  check_choice(o, "corners", {"cut", "round", "square"}, "cut");
  check_choice(o, "time_style", {"clock", "ago"}, "clock");
  return o;
}

const std::array<AccentPreset, 8> ACCENTS{{
    {"green", vorlix_gui_qt::ACCENT_GREEN, "Vorlix green"},
    {"cyan", "#22D3EE", "Cyan"},
    {"blue", "#4D8DFF", "Blue"},
    {"violet", "#B26BFF", "Violet"},
    {"pink", "#FF4FA3", "Pink"},
    {"amber", "#FFB800", "Amber"},
    {"red", "#FF5555", "Red"},
    {"white", "#E8E8E8", "White"},
}};

const std::map<QString, QString> _ACCENT_HEX = [] {
  std::map<QString, QString> m;
  for (const AccentPreset& a : ACCENTS) m.emplace(QString::fromLatin1(a.key), QString::fromLatin1(a.color));
  return m;
}();

QColor accent_color(const json& name) {
  QString candidate;
  if (name.is_string()) {
    candidate = QString::fromStdString(name.get<std::string>());
    if (auto it = _ACCENT_HEX.find(candidate); it != _ACCENT_HEX.end()) candidate = it->second;
  }
  const QColor c(candidate);
  return c.isValid() ? c : QColor(vorlix_gui_qt::ACCENT_GREEN);
}

QFont _font(int px, bool bold, double spacing, bool title) {
  QFont f(title ? popup_kit::TITLE_FONT : QString::fromLatin1(FONT));
  f.setPixelSize(px);
  f.setBold(bold);
  if (spacing != 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

QColor _alpha(const QColor& c, double a) {
  QColor out = c;
  const long long v = std::isnan(a) ? 0 : common::trunc_to_int(std::clamp(a, -1.0, 256.0)).value_or(0);
  out.setAlpha(static_cast<int>(std::clamp(v, 0LL, 255LL)));
  return out;
}

QColor _mix(const QColor& a, const QColor& b, double t) {
  auto ch = [t](int x, int y) { return static_cast<int>(std::trunc(x + (y - x) * t)); };
  return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), 255);
}

}  // namespace vorlix::overlay_ui
