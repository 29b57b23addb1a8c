// The module's addresses, opening one, the flag file and the first-run screen's entry point.
#include "dialogs/setup_video_card.h"

#include <exception>
#include <system_error>
#include <utility>

#include <QPointer>
#include <QUrl>

#include "dialogs/document_files.h"
#include "platform/shell.h"

namespace vorlix::setup_video_card {

namespace fs = std::filesystem;

namespace {

void print_line(const QString& line) { document_files::print_line(line); }

detail::DialogFactory& factory() {
  static detail::DialogFactory f;
  return f;
}

}  // namespace

bool open_setup_video(const QString& url) {
  const QString prefix = QStringLiteral("[SETUP VIDEO] Could not open link: ");
  try {
    // The desktop would hand any other scheme (a file, a program's own handler) to whatever
    // is registered for it; only web addresses go out.
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || u.host().isEmpty()) {
      print_line(prefix + QStringLiteral("not a web address: ") + url);
      return false;
    }
    return platform::open_url(u);
  } catch (const std::exception& e) {
    print_line(prefix + QString::fromUtf8(e.what()));
  } catch (...) {
    print_line(prefix + QStringLiteral("unknown error"));
  }
  return false;
}

bool check_setup_video_shown(const fs::path& appdir) {
  // Any entry of that name counts, a link that leads nowhere included.
  std::error_code ec;
  return fs::symlink_status(appdir / MARKER, ec).type() != fs::file_type::not_found && !ec;
}

void mark_setup_video_shown(const fs::path& appdir) {
  try {
    std::string ignored;
    document_files::write_flag(appdir / MARKER, QStringLiteral("shown"), &ignored);
  } catch (...) {
  }
}

void show_setup_video_dialog(const fs::path& appdir, QWidget* parent) {
  // Held weakly: a parent that goes away while the screen runs takes the screen with it.
  QPointer<SetupVideoDialog> dlg;
  try {
    dlg = (factory() ? factory()(parent) : std::make_unique<SetupVideoDialog>(parent)).release();
    dlg->exec();
  } catch (const std::exception& e) {
    print_line(QStringLiteral("[SETUP VIDEO] Skipped: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    print_line(QStringLiteral("[SETUP VIDEO] Skipped: unknown error"));
  }
  delete dlg.data();
  mark_setup_video_shown(appdir);
}

void join_first_run_chain(vorlix_gui_qt::FirstRunSteps& steps) {
  steps.check_setup_video_shown = [](const fs::path& appdir) { return check_setup_video_shown(appdir); };
  steps.show_setup_video_dialog = [](const fs::path& appdir) -> vorlix_gui_qt::StepEnd {
    show_setup_video_dialog(appdir);
    return std::nullopt;
  };
}

void detail::set_dialog_factory_for_testing(DialogFactory f) { factory() = std::move(f); }

}  // namespace vorlix::setup_video_card
