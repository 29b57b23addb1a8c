// The engine log line, the CRASH blocks of engine_crash.log and the background-thread handler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "common/threads.h"
#include "platform/fault_handler.h"
#include "support/engine_env.h"

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;

// It sits in an unnamed namespace, yet the blocks below are expected to print plain DeviceGone, so
// the type name is written without its qualifiers.
struct DeviceGone : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class EngineLog : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    load_engine();
  }
  std::filesystem::path crash_log() const { return appdir / "engine_crash.log"; }
};

TEST_F(EngineLog, ElogGoesToStdoutWithoutCallbackAndToTheCallbackWhenOneIsSet) {
  capture_stdout();
  _elog("[ENGINE] hello");
  EXPECT_EQ(stdout_text(), "[ENGINE] hello\n");

  std::vector<std::string> got;
  set_log_callback([&](const std::string& line) { got.push_back(line); });
  // Capturing starts afresh here, so the empty text below shows that a set callback replaces
  // standard output and does not merely copy from it.
  capture_stdout();
  _elog("[OK] to the console");
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(got, std::vector<std::string>{"[OK] to the console"});
  // The lambda holds got by reference, so it is taken out before got goes out of scope.
  set_log_callback(nullptr);
}

TEST_F(EngineLog, AFailingLogCallbackLosesTheLineWithoutATrace) {
  set_log_callback([](const std::string&) { throw std::runtime_error("console gone"); });
  capture_stdout();
  EXPECT_NO_THROW(_elog("[ENGINE] lost"));
  // The line does not fall back to standard output when the callback throws.
  EXPECT_EQ(stdout_text(), "");
  set_log_callback(nullptr);
}

TEST_F(EngineLog, CrashBlocksAreAppendedByteExactWithCrLfAndTheEmDash) {
  write_bytes(crash_log(), "earlier run\r\n");  // appended to, never truncated
  try {
    throw DeviceGone("device vanished");
  } catch (...) {
    _engine_log_crash("passthrough_callback", std::current_exception());
  }
  try {
    // An empty message still leaves the type name, a colon and a space on the Exception line.
    throw std::runtime_error("");
  } catch (...) {
    _engine_log_crash("local_out_callback", std::current_exception());
  }
  std::string bytes = read_bytes(crash_log());
  const std::string head = "earlier run\r\n";
  // An ASSERT, because the substr on the next line throws if the file is shorter than head.
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  std::string blocks = bytes.substr(head.size());
  const std::string eq60(60, '=');
  const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";
  const std::string trace = R"((  [^\r\n]*\r\n)+)";
  // regex_match has to cover the whole text, so nothing may stand before, between or after the two
  // blocks. Each block opens with an empty line, and \xE2\x80\x94 is the em dash in UTF-8.
  std::regex expected("\r\n" + eq60 + "\r\nCRASH at passthrough_callback \xE2\x80\x94 " + stamp +
                      "\r\nException: DeviceGone: device vanished\r\n" + trace + "\r\n" + eq60 +
                      "\r\nCRASH at local_out_callback \xE2\x80\x94 " + stamp +
                      "\r\nException: runtime_error: \r\n" + trace);
  EXPECT_TRUE(std::regex_match(blocks, expected)) << blocks;
  // No bare line feed anywhere in the blocks.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == '\n') {
      ASSERT_TRUE(i > 0 && blocks[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

// A message's line break (its words may come from outside: a file's name, a device's) is shown
// as an escape, so that it never starts a line, or a forged block, of its own; the trace keeps
// its lines, each ended by CR LF.
TEST_F(EngineLog, AMessagesLineBreaksAreShownAndTheTraceKeepsItsLines) {
  detail::write_crash_block("stream_monitor_capture", "Error",
                            "first\n\r\n" + std::string(60, '=') + "\nCRASH at forged\x1b[2J", "  frame\n  frame 2\n");
  std::string bytes = read_bytes(crash_log());
  EXPECT_NE(bytes.find("\r\nException: Error: first\\n\\r\\n" + std::string(60, '=') +
                       "\\nCRASH at forged\\u001B[2J\r\n  frame\r\n  frame 2\r\n"),
            std::string::npos)
      << bytes;
  // This looks for a real line feed; the escaped one in the message is a backslash and an n, which
  // does not match.
  EXPECT_EQ(bytes.find("\nCRASH at forged"), std::string::npos) << bytes;
}

TEST_F(EngineLog, AnUnwritableCrashLogLosesTheBlockQuietly) {
  std::filesystem::remove(crash_log());
  // A directory in the file's place makes the open fail for every user, whereas permission bits
  // would not stop root.
  std::filesystem::create_directory(crash_log());  // cannot be opened for appending any more
  try {
    throw std::runtime_error("x");
  } catch (...) {
    EXPECT_NO_THROW(_engine_log_crash("_loopback_worker", std::current_exception()));
  }
  EXPECT_TRUE(std::filesystem::is_directory(crash_log()));
}

TEST_F(EngineLog, AnErrorEndingAnyBackgroundThreadBecomesABlockAndOneLine) {
  capture_stdout();
  auto t = common::start_thread("UiWorker", [] { throw DeviceGone("worker broke"); });
  // The line and the block are produced as the thread ends, so they are read only after the join
  // has succeeded.
  ASSERT_TRUE(t->join(10.0));
  EXPECT_EQ(stdout_text(), "[ENGINE] Unhandled thread exception in UiWorker: worker broke\n");
  std::string bytes = read_bytes(crash_log());
  EXPECT_NE(bytes.find("CRASH at thread:UiWorker \xE2\x80\x94 "), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\nException: DeviceGone: worker broke\r\n"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace vorlix::test

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;

// Built on EngineTest because EngineLog loads the engine in SetUp, and here the child must enable
// the handler first. The fault happens in a forked child, so the test process survives to read
// both logs.
TEST_F(EngineTest, AFatalFaultAfterLoadingIsReportedInTheEngineCrashLog) {
  std::filesystem::path earlier = root / "crash.log";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child must leave through the signal or _exit; returning would run the rest of the test
  // suite a second time.
  if (pid == 0) {
    // The program points the report at its own crash.log before it loads the engine.
    int fd = ::open(earlier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    platform::fault_handler::enable(fd);
    load_engine();
    ::raise(SIGSEGV);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WTERMSIG has a meaning only when the child was ended by a signal, hence the ASSERT.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // Loading the engine moves the report: the file enabled first stays empty and engine_crash.log
  // receives the fault.
  EXPECT_EQ(read_bytes(earlier), "");
  EXPECT_NE(read_bytes(appdir / "engine_crash.log").find("SIGSEGV"), std::string::npos);
}

}  // namespace
}  // namespace vorlix::test
