// Linked into every integration test program. When ctest runs the integration tests side by
// side, it hands each test one of the test environments that scripts/test started, as a
// resource allocation: CTEST_RESOURCE_GROUP_0_TESTENV="id:env2,slots:1", with the
// environments' folders under VORLIX_TESTENV_ROOT (one folder per id, each with its env.sh).
// That environment's variables are applied here, before main: before any test, and before Qt,
// PortAudio or libpulse read DISPLAY, ALSA_CONFIG_PATH or PULSE_SERVER. A program run without
// an allocation (by hand, after sourcing an env.sh) keeps the environment it was started in.
#include <climits>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "test environment: %s\n", why.c_str());
  std::fflush(stderr);
  ::_exit(1);
}

// The id in "id:env2,slots:1", or nothing when ctest allotted no test environment.
std::optional<std::string> allotted_id() {
  const char* groups = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
  const char* allotment = std::getenv("CTEST_RESOURCE_GROUP_0_TESTENV");
  if (!groups || !allotment) return std::nullopt;
  const std::string_view text(allotment);
  if (!text.starts_with("id:")) give_up("cannot read the allotment \"" + std::string(text) + "\"");
  const std::string_view id = text.substr(3, text.find(',') == std::string_view::npos ? std::string_view::npos
                                                                                       : text.find(',') - 3);
  for (const char c : id) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      give_up("the allotted environment's id \"" + std::string(id) + "\" is not a resource id");
  }
  if (id.empty()) give_up("the allotment \"" + std::string(text) + "\" names no environment");
  return std::string(id);
}

bool shell_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The environment as it stands after sourcing ENV_SH in a shell started with ours: env.sh is
// a shell script (it keeps a usable HOME and runtime folder of the caller's), so a shell reads it.
std::map<std::string, std::string> environment_after(const std::string& env_sh) {
  const std::string command = "bash -c '. \"$0\" >/dev/null 2>&1 && exec env -0' '" + env_sh + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) give_up("cannot start a shell to read " + env_sh);
  std::string all;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) all.append(buffer, n);
  if (::pclose(out) != 0) give_up("a shell could not read " + env_sh);
  std::map<std::string, std::string> vars;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    const std::string entry = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return vars;
}

__attribute__((constructor)) void use_the_allotted_test_environment() {
  const auto id = allotted_id();
  if (!id) return;
  const char* root = std::getenv("VORLIX_TESTENV_ROOT");
  if (!root || !*root) give_up("ctest allotted environment " + *id + " but VORLIX_TESTENV_ROOT is not set");
  const std::string dir = std::string(root) + "/" + *id;
  if (dir.find('\'') != std::string::npos) give_up("the environments' folder holds a quote: " + dir);
  const std::string env_sh = dir + "/env.sh";
  if (::access(env_sh.c_str(), R_OK) != 0) give_up("no test environment runs in " + dir + " (no env.sh)");
  const auto after = environment_after(env_sh);
  // What the shell itself sets says nothing of the environment.
  const auto own = [](const std::string& name) {
    return name == "_" || name == "SHLVL" || name == "PWD" || name == "OLDPWD";
  };
  for (const auto& [name, value] : after) {
    if (own(name)) continue;
    const char* now = std::getenv(name.c_str());
    if (!now || value != now) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // What env.sh unsets (a server's sink or source chosen by the caller) goes here too. Names a
  // shell cannot hold are passed on by it unread, so only those it can are compared.
  std::vector<std::string> gone;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    if (shell_name(name) && !own(name) && !after.contains(name)) gone.push_back(name);
  }
  for (const auto& name : gone) ::unsetenv(name.c_str());
  // env.sh names its folder by its real path: one that names another folder describes
  // another environment.
  char real[PATH_MAX];
  const char* named = std::getenv("VORLIX_TESTENV");
  if (!::realpath(dir.c_str(), real) || !named || std::string_view(real) != named)
    give_up(env_sh + " does not describe the environment in " + dir);
}

}  // namespace
