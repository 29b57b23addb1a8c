// The program as `cmake --install` lays it out, started from a prefix in a temporary folder on
// the virtual X display: its main window maps, and what it opens of its pictures, its title
// font and its sounds (the profile key's confirmation) comes from the installed resources.
// An inotify watch on the installed folders sees every open.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/support/files.h"
#include "engine/audio_method.h"
#include "platform/app_data_dir.h"
#include "platform/registry.h"
#include "test_paths.h"
#include "tests/main_window/support/first_run_seen.h"

// Last: X11's macros (None, Status) would clash with the names of the headers above.
#include <X11/Xlib.h>

using vorlix::testing::put;
namespace fs = std::filesystem;
namespace reg = vorlix::platform::registry;

namespace {

const QString kMainTitle = QStringLiteral("Vorlix - v1.2.1");

// The files opened in the watched folders, as "<folder>/<name>" relative to the resources.
class OpenWatch {
 public:
  OpenWatch(const fs::path& resources, const std::initializer_list<const char*>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const char* f : folders) {
      const int wd = ::inotify_add_watch(fd_, (resources / f).c_str(), IN_OPEN);
      if (wd >= 0) names_[wd] = f;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching(size_t n) const { return fd_ >= 0 && names_.size() == n; }

  // Reads what has arrived, waiting up to `ms` for `wanted` to be among it.
  bool saw(const std::string& wanted, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      drain();
      if (opened_.count(wanted)) return true;
      if (t.elapsed() > ms) return false;
      QTest::qWait(50);
    }
  }
  const std::set<std::string>& opened() {
    drain();
    return opened_;
  }

 private:
  void drain() {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
        if (ev->len > 0 && names_.count(ev->wd)) opened_.insert(names_[ev->wd] + "/" + ev->name);
        i += ssize_t(sizeof(inotify_event) + ev->len);
      }
    }
  }
  int fd_;
  std::map<int, std::string> names_;
  std::set<std::string> opened_;
};

std::optional<QString> run_tool(const QString& program, const QStringList& args, int seconds = 60) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("timeout"), QStringList{QString::number(seconds), program} + args);
  if (!p.waitForFinished((seconds + 5) * 1000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::optional<unsigned long> wait_for_window(qint64 pid, const QString& title) {
  auto out = run_tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                                                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                                  QStringLiteral("^%1$").arg(title)},
                      20);
  if (!out || out->isEmpty()) return std::nullopt;
  bool ok = false;
  const unsigned long id = out->split(QLatin1Char('\n')).first().toULong(&ok);
  return ok ? std::optional<unsigned long>(id) : std::nullopt;
}

void send_delete_window(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
}

// Without a display the program says so in a sentence and ends with 1, before anything
// starts: no display named, and one named that cannot be reached (Qt's own start would abort).
TEST(ProgramWithoutADisplay, SaysSoAndEndsWithOne) {
  const struct {
    const char* display;  // nullptr: unset
    const char* says;
  } cases[] = {
      {nullptr, "vorlix: no display to open the window on: Vorlix needs a graphical desktop session"},
      {":97", "vorlix: the display could not be opened: Vorlix needs a graphical desktop session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (c.display)
      env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    else
      env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VORLIX_BINARY_DIR "/vorlix"), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
  }
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlix_installed_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    prefix = tmpl;
    const auto out = run_tool(QStringLiteral(VORLIX_CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(VORLIX_BINARY_DIR), QStringLiteral("--prefix"),
                               QString::fromStdString(prefix.string())},
                              120);
    ASSERT_TRUE(out.has_value()) << "cmake --install failed";
    ASSERT_TRUE(vorlix::testing::mark_first_run_seen(*vorlix::platform::app_data_dir()));
  }
  void TearDown() override {
    if (program && program->state() != QProcess::NotRunning) {
      program->kill();
      program->waitForFinished(5000);
    }
    std::error_code ec;
    fs::remove_all(prefix, ec);
  }

  fs::path prefix;
  std::unique_ptr<QProcess> program;
};

TEST_F(InstalledProgram, StartsFromItsPrefixMapsItsWindowAndOpensItsInstalledPicturesFontAndSounds) {
  const fs::path resources = prefix / "share/vorlix/resources";
  ASSERT_TRUE(fs::is_regular_file(prefix / "bin/vorlix"));
  OpenWatch watch(resources, {"images", "fonts", "audio/profile_sounds"});
  ASSERT_TRUE(watch.watching(3));

  program = std::make_unique<QProcess>();
  program->setProcessChannelMode(QProcess::MergedChannels);
  // From a working folder that holds none of the program's files.
  program->setWorkingDirectory(QString::fromStdString(prefix.string()));
  program->start(QString::fromStdString((prefix / "bin/vorlix").string()), {});
  ASSERT_TRUE(program->waitForStarted(5000));
  const auto win = wait_for_window(program->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << program->readAll().toStdString();
  // The window exists a moment before the window manager maps it.
  QString info;
  QElapsedTimer mapping;
  mapping.start();
  do {
    info = run_tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(*win)}).value_or(QString());
    if (info.contains(QStringLiteral("Map State: IsViewable"))) break;
    QTest::qWait(100);
  } while (mapping.elapsed() < 10000);
  EXPECT_TRUE(info.contains(QStringLiteral("Map State: IsViewable"))) << info.toStdString();

  // The window's icon and its header pictures.
  EXPECT_TRUE(watch.saw("images/vorlix.ico", 5000));
  EXPECT_TRUE(watch.saw("images/logo.png", 5000)) << "opened: " << testing::PrintToString(watch.opened());
  if (fs::exists(resources / "fonts/Orbitron-Medium.ttf")) {
    EXPECT_TRUE(watch.saw("fonts/Orbitron-Medium.ttf", 5000));
  }

  // The profile key with a digit plays that profile's confirmation from the installed sounds.
  QTest::qWait(500);
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("apostrophe"), QStringLiteral("key"),
                                                QStringLiteral("2"), QStringLiteral("keyup"), QStringLiteral("apostrophe")});
  EXPECT_TRUE(watch.saw("audio/profile_sounds/profile_2.mp3", 8000))
      << "opened: " << testing::PrintToString(watch.opened()) << "\n"
      << program->readAll().toStdString();

  send_delete_window(*win);
  ASSERT_TRUE(program->waitForFinished(15000));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);
}

// Started by its bare name through PATH, as a launcher or a terminal does, from a folder that
// holds files under the names of the program's own, with its own drop-it voice taken away:
// the program opens its installed pictures and nothing of the working folder's, and the beat
// loop, started by its hotkey, says the voice is missing rather than taking the one there.
TEST_F(InstalledProgram, StartedByItsBareNameItOpensNothingOfTheWorkingFolder) {
  const fs::path resources = prefix / "share/vorlix/resources";
  const fs::path shipped = fs::path(VORLIX_SOURCE_DIR) / "resources";
  for (const char* own : {"audio/beatloom/dropit.wav", "audio/beatloom/dropit.mp3"}) fs::remove(resources / own);
  const fs::path work = prefix / "work";
  for (const char* rel : {"audio/beatloom/dropit.wav", "audio/beatloom/dropit.mp3", "images/vorlix.ico", "images/logo.png",
                          "audio/profile_sounds/profile_2.mp3"}) {
    fs::create_directories((work / rel).parent_path());
    fs::copy_file(shipped / (std::string(rel).find("dropit") != std::string::npos ? "audio/beatloom/dropit.wav" : rel),
                  work / rel);
  }
  // The engine starts with the window; a recording in slot 1, the Beatloom key (the keypad's
  // minus) with 1 its beat loop in the drop style with the voice.
  const fs::path data = *vorlix::platform::app_data_dir();
  // What the engine's start needs and what the loop plays, taken away again afterwards.
  struct Restore {
    fs::path data;
    ~Restore() {
      std::error_code ec;
      for (const char* f : {"config.json", "hotkeys.json", "hotkey_migrations.json", "rap_settings.json", "profiles",
                            "active_profile.txt", "keyboard_layout.json"})
        fs::remove_all(data / f, ec);
      if (auto key = reg::open_key(vorlix::audio_method::_REG_ROOT)) {
        key->delete_value(vorlix::audio_method::_REG_METHOD);
        key->delete_value(vorlix::audio_method::_REG_CHOSEN);
      }
    }
  } restore{data};
  ASSERT_TRUE(vorlix::audio_method::set_method("wasapi"));
  put(data / "config.json", R"({"start_engine_on_startup": true})");
  put(data / "rap_settings.json", R"({"beat_style": "drop", "drop_voice": true, "endless": false, "length_seconds": 10})");
  fs::create_directories(data / "profiles/profile_1_data");
  fs::copy_file(shipped / "audio/beatloom/dropit.wav", data / "profiles/profile_1_data/slot1.wav");

  OpenWatch planted(work, {"audio/beatloom", "images", "audio/profile_sounds"});
  ASSERT_TRUE(planted.watching(3));
  OpenWatch own(resources, {"images"});
  ASSERT_TRUE(own.watching(1));

  program = std::make_unique<QProcess>();
  program->setProcessChannelMode(QProcess::MergedChannels);
  program->setWorkingDirectory(QString::fromStdString(work.string()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PATH"), QString::fromStdString((prefix / "bin").string()) + QLatin1Char(':') +
                                         env.value(QStringLiteral("PATH")));
  program->setProcessEnvironment(env);
  // env finds it through PATH and starts it under the bare name.
  program->start(QStringLiteral("env"), {QStringLiteral("vorlix")});
  ASSERT_TRUE(program->waitForStarted(5000));
  std::string out;
  const auto said = [&](const std::string& line, int ms) {
    QElapsedTimer t;
    t.start();
    do {
      out += program->readAll().toStdString();
      if (out.find(line) != std::string::npos) return true;
      QTest::qWait(100);
    } while (t.elapsed() < ms);
    return false;
  };
  const auto win = wait_for_window(program->processId(), kMainTitle);
  ASSERT_TRUE(win.has_value()) << program->readAll().toStdString();
  EXPECT_TRUE(own.saw("images/vorlix.ico", 5000)) << "opened: " << testing::PrintToString(own.opened());

  ASSERT_TRUE(said("[OK] Engine ready", 20000)) << out;
  QTest::qWait(500);
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("KP_Subtract"), QStringLiteral("key"),
                                                QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("KP_Subtract")});
  EXPECT_TRUE(said("[RAP] dropit audio not found", 15000)) << out;
  // The profile key's confirmation looks for its sound too.
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("apostrophe"), QStringLiteral("key"),
                                                QStringLiteral("2"), QStringLiteral("keyup"), QStringLiteral("apostrophe")});
  EXPECT_TRUE(said("[PROFILE] Playing confirmation audio: profile_2.mp3", 8000)) << out;
  QTest::qWait(500);
  // Its own voice back in place: the next loop takes that one.
  fs::copy_file(shipped / "audio/beatloom/dropit.wav", resources / "audio/beatloom/dropit.wav");
  OpenWatch own_sound(resources, {"audio/beatloom"});
  ASSERT_TRUE(own_sound.watching(1));
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("KP_Subtract"), QStringLiteral("key"),
                                                QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("KP_Subtract")});
  EXPECT_TRUE(own_sound.saw("audio/beatloom/dropit.wav", 8000)) << out << program->readAll().toStdString();
  QTest::qWait(500);
  EXPECT_TRUE(planted.opened().empty()) << "opened in the working folder: " << testing::PrintToString(planted.opened());

  send_delete_window(*win);
  ASSERT_TRUE(program->waitForFinished(15000));
}

}  // namespace
