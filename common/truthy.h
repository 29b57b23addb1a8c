// Whether a JSON value counts as true where a setting or a field is tested: null, false,
// 0, 0.0, "", [] and {} are false; everything else is true.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vorlix::common {

inline bool truthy(const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::null: return false;
    case nlohmann::ordered_json::value_t::boolean: return v.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer: return v.get<long long>() != 0;
    case nlohmann::ordered_json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
    case nlohmann::ordered_json::value_t::number_float: return v.get<double>() != 0.0;
    case nlohmann::ordered_json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
    case nlohmann::ordered_json::value_t::binary: return !v.empty();
    default: return false;
  }
}

// What a settings file's switch says, however it was written: true or false; the numbers 1
// and 0; the texts "true"/"false", "on"/"off", "yes"/"no" and "1"/"0" (any letter case,
// spaces around them ignored). nullopt for anything else, which the reader replaces by the
// switch's default.
inline std::optional<bool> switch_value(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double x = v.get<double>();
    if (x == 0.0 || x == 1.0) return x == 1.0;
    return std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string& raw = v.get_ref<const std::string&>();
  const auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  std::string word = raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* on : {"true", "on", "yes", "1"})
    if (word == on) return true;
  for (const char* off : {"false", "off", "no", "0"})
    if (word == off) return false;
  return std::nullopt;
}

}  // namespace vorlix::common
