#include "platform/process_start.h"

#include <cstdlib>
#include <thread>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/process.h"

namespace vorlix::platform {

bool start_detached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& extra_env, std::string* error) {
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  process.setArguments(args);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
