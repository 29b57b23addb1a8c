// The user's base folders by the XDG base-directory rules, the one place that derives them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorlix::platform::xdg {

// The variable's value; empty when it is not set.
std::string env(const char* name);

// $HOME when it is an absolute path, else the home folder in the password database;
// nullopt when there is neither.
std::optional<std::filesystem::path> home_dir();

// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME when the variable holds an absolute
// path (a relative one is invalid by the rules and is ignored), else ~/.config,
// ~/.local/share, ~/.cache. nullopt when the fallback is needed and there is no home
// folder. Nothing is created.
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> cache_home();

}  // namespace vorlix::platform::xdg
