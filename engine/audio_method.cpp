#include "engine/audio_method.h"

#include "common/pyformat.h"
#include "platform/registry.h"

namespace vorlix::audio_method {

namespace reg = platform::registry;

std::string get_method() {
  try {
    reg::KeyResult key = reg::open_key(_REG_ROOT);
    if (!key) return DEFAULT_METHOD;
    reg::QueryResult v = key->query_value(_REG_METHOD);
    if (!v) return DEFAULT_METHOD;
    std::optional<std::string> text = v.value.as_string();  // REG_SZ or REG_EXPAND_SZ as stored
    if (!text) return DEFAULT_METHOD;
    std::string m = common::ascii_lower(common::strip(*text));
    if (m == METHOD_WASAPI || m == METHOD_AB) return m;
  } catch (...) {
  }
  return DEFAULT_METHOD;
}

bool set_method(const std::string& method) {
  if (method != METHOD_WASAPI && method != METHOD_AB) return false;
  try {
    reg::KeyResult key = reg::create_key(_REG_ROOT);
    if (!key) return false;
    if (!key->set_value(_REG_METHOD, reg::Value::sz(method))) return false;
    if (!key->set_value(_REG_CHOSEN, reg::Value::dword(1))) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool has_chosen() {
  try {
    reg::KeyResult key = reg::open_key(_REG_ROOT);
    if (!key) return false;
    reg::QueryResult v = key->query_value(_REG_CHOSEN);
    if (!v) return false;
    std::optional<std::uint64_t> n = v.value.as_number();  // REG_DWORD or REG_QWORD only
    return n && *n == 1;
  } catch (...) {
    return false;
  }
}

std::string display_name(const std::optional<std::string>& method) {
  std::string m = method ? *method : get_method();
  auto it = DISPLAY_NAMES.find(m);
  return it == DISPLAY_NAMES.end() ? m : it->second;
}

bool is_ab() { return get_method() == METHOD_AB; }
bool is_wasapi() { return get_method() == METHOD_WASAPI; }

}  // namespace vorlix::audio_method
