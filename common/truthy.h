// Whether a JSON value counts as true where a setting or a field is tested: null, false,
// 0, 0.0, "", [] and {} are false; everything else is true.
#pragma once

#include <nlohmann/json.hpp>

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

}  // namespace vorlix::common
