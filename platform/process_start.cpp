#include "platform/process_start.h"

#include <cstdlib>
#include <string_view>
#include <thread>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/process.h"

extern char** environ;

namespace vorlix::platform {

namespace {
constexpr std::string_view kPulseProp = "PULSE_PROP=";
}  // namespace

const std::optional<std::string>& users_pulse_properties() {
  static const auto* users = [] {
    const char* set = std::getenv("PULSE_PROP");
    return new std::optional<std::string>(set ? std::optional<std::string>(set) : std::nullopt);  // never destroyed
  }();
  return *users;
}

// Read before main, before any stream of ours can set the variable.
[[maybe_unused]] const bool g_users_pulse_properties_read = users_pulse_properties().has_value();

std::mutex& pulse_prop_lock() {
  static auto* m = new std::mutex;  // never destroyed: a stream may open until the process ends
  return *m;
}

std::vector<std::string> user_environment() {
  const std::optional<std::string>& users = users_pulse_properties();
  std::vector<std::string> out;
  // A stream opening meanwhile replaces PULSE_PROP's value in place (the variable exists from
  // before main on): the entry read is dropped whichever value it holds.
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with(kPulseProp)) out.emplace_back(entry);
  }
  if (users) out.push_back(std::string(kPulseProp) + *users);
  return out;
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& extra_env, std::string* error) {
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  process.setArguments(args);
  QProcessEnvironment env;
  for (const std::string& entry : user_environment()) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.insert(QString::fromStdString(entry.substr(0, eq)), QString::fromStdString(entry.substr(eq + 1)));
  }
  for (const auto& [name, value] : extra_env) env.insert(QString::fromStdString(name), QString::fromStdString(value));
  process.setProcessEnvironment(env);
  if (process.startDetached()) return true;
  if (error) *error = process.errorString().toStdString();
  return false;
}

bool wait_for_own_program_end(pid_t pid, std::chrono::milliseconds timeout, std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (is_own_program(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

void wait_for_restarted_predecessor(std::chrono::milliseconds timeout) {
  const char* text = std::getenv(RESTARTED_FROM_VARIABLE);
  if (!text) return;
  // Outside input like any process id: parsed strictly, trusted only as this program.
  if (const auto pid = parse_pid(text)) wait_for_own_program_end(*pid, timeout);
  ::unsetenv(RESTARTED_FROM_VARIABLE);
}

}  // namespace vorlix::platform
