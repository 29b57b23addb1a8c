#include "main_window/home/suppress_warnings.h"

#include <exception>
#include <type_traits>
#include <variant>

#include "platform/registry.h"

namespace vorlix::vorlix_gui_qt::suppress_warnings {

namespace registry = platform::registry;

namespace {

std::optional<registry::Value> read(const std::string& name) {
  try {
    const auto key = registry::open_key(KEY);
    if (!key) return std::nullopt;
    const auto q = key->query_value(name);
    if (!q) return std::nullopt;
    return q.value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<bool> read_truth(const std::string& name) {
  const auto v = read(name);
  if (!v) return std::nullopt;
  return std::visit(
      [](const auto& d) -> bool {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, std::uint64_t>)
          return d != 0;
        else
          return !d.empty();
      },
      v->data());
}

std::optional<bool> read_is_one(const std::string& name) {
  const auto v = read(name);
  if (!v) return std::nullopt;
  const auto n = v->as_number();
  return n && *n == 1;
}

bool write_one(const std::string& name) {
  try {
    const auto key = registry::create_key(KEY);
    return key && key->set_value(name, registry::Value::dword(1)).ok();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vorlix::vorlix_gui_qt::suppress_warnings
