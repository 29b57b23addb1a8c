// The tour's offer, its flag and the first-run follow-up with the self-restart.
#include "tour/tour_prompt.h"

#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include "common/json_file.h"
#include "dialogs/audio_setup/audio_routing_dialog.h"
#include "host/gui_tour_window.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "tour/gui_tour.h"

namespace vorlix::gui_tour {

namespace ob = onboarding_ui;

namespace {
constexpr const char* kFlagFile = ".gui_tour_shown";
constexpr int kEngineHintDelayMs = 400;
}  // namespace

namespace detail {

std::function<void(QWidget*)>& routing_notes() {
  static std::function<void(QWidget*)> fn = [](QWidget* parent) {
    audio_routing_dialog::show_audio_routing_dialog(parent);
  };
  return fn;
}

ProcessStart& process_start() {
  static ProcessStart fn = [](const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& extra_env, std::string* error) {
    return platform::start_detached(program, arguments, extra_env, error);
  };
  return fn;
}

}  // namespace detail

void mark_tour_shown(const std::filesystem::path& appdir) {
  try {
    std::string error;
    if (!common::write_file_atomic(appdir / kFlagFile, "shown", &error))
      detail::report(QStringLiteral("[TOUR] Could not write flag: ") + QString::fromStdString(error));
  } catch (...) {
    detail::report(QStringLiteral("[TOUR] Could not write flag: ") + detail::error_text());
  }
}

TourPromptDialog::TourPromptDialog(QWidget* parent)
    : ob::GlassDialog(parent, QStringLiteral("Take a Quick Tour"),
                      QStringLiteral("A short walkthrough of Vorlix so you know where everything is. It takes about "
                                     "two minutes and you can exit at any time."),
                      500, QStringLiteral("green"), QStringLiteral("YOU'RE IN")) {
  setWindowTitle(QStringLiteral("Vorlix"));
  body->addWidget(new ob::InfoRow(1, QStringLiteral("Home"),
                                  QStringLiteral("Engine, hotkeys, profiles, favorites and the trim editor")));
  body->addWidget(new ob::InfoRow(2, QStringLiteral("Settings"),
                                  QStringLiteral("Audio devices, startup, capture and overlay options")));
  body->addWidget(new ob::InfoRow(3, QStringLiteral("Menus"),
                                  QStringLiteral("Hotkey editor, Auto-Trim, wobble effect and Discord presence")));
  body->addSpacing(2);
  body->addWidget(ob::note_label(QStringLiteral("You can replay the tour any time from Info \u2192 Replay Tour.")));

  QPushButton* later = _btn(QStringLiteral("Maybe Later"));
  later->setObjectName(QStringLiteral("later_btn"));
  connect(later, &QPushButton::clicked, this, &QDialog::reject);
  QPushButton* start = primary(QStringLiteral("Start Tour"));
  start->setObjectName(QStringLiteral("start_btn"));
  connect(start, &QPushButton::clicked, this, &QDialog::accept);
  start->setDefault(true);
  footer->addStretch();
  footer->addWidget(later);
  footer->addWidget(start);
}

void _post_tour(QWidget* main_window) {
  try {
    const auto& notes = detail::routing_notes();
    // A replayed tour after the cables went: the engine hint below says what is missing.
    const auto* window = dynamic_cast<const host::GuiTourWindow*>(main_window);
    if (notes && (!window || window->routing_devices_there())) notes(main_window);
  } catch (...) {
    detail::report(QStringLiteral("[TOUR] Could not show audio routing dialog: ") + detail::error_text());
  }
  // The cables the first run set up work at once and the window follows the devices as they
  // come, so nothing asks for a restart: the hint points at the switch (or says what is still
  // missing). It comes from the event loop, never from inside the notes' own loop, and not
  // over a window that has gone meanwhile.
  const QPointer<QWidget> mw(main_window);
  QTimer::singleShot(kEngineHintDelayMs, qApp, [mw] {
    if (auto* window = dynamic_cast<host::GuiTourWindow*>(mw.data())) window->show_engine_start_hint();
  });
}

ob::GlassDialog* _build_restart_prompt(QWidget* main_window) {
  auto* dlg = new ob::GlassDialog(main_window, QStringLiteral("Restart Required"),
                                  QStringLiteral("Restart Vorlix to apply your audio configuration and load the "
                                                 "latest device list."),
                                  460, QStringLiteral("amber"), QStringLiteral("ONE LAST STEP"), std::nullopt,
                                  /*blur=*/true, /*closable=*/false);
  dlg->setWindowTitle(QStringLiteral("Vorlix"));
  auto* warn = new QLabel(QStringLiteral("Audio may not work correctly until you restart."));
  warn->setWordWrap(true);
  warn->setStyleSheet(QStringLiteral("color: #FFB800; font-size: 12px; font-weight: 600;"));
  dlg->body->addWidget(warn);
  QPushButton* restart = dlg->primary(QStringLiteral("Restart Now"), 120);
  restart->setObjectName(QStringLiteral("restart_btn"));
  restart->setDefault(true);
  const QPointer<QWidget> mw(main_window);
  QObject::connect(restart, &QPushButton::clicked, dlg, [dlg, mw] {
    dlg->accept();
    if (mw) _restart_app(mw);
  });
  dlg->footer->addStretch();
  dlg->footer->addWidget(restart);
  return dlg;
}

void _show_tour_restart_prompt(QWidget* main_window) {
  QPointer<ob::GlassDialog> dlg = _build_restart_prompt(main_window);
  dlg->exec();
  if (dlg) dlg->deleteLater();
}

void _restart_app(QWidget* main_window) {
  try {
    namespace reg = platform::registry;
    if (auto key = reg::create_key("SOFTWARE\\Vorlix"))
      key->set_value("ShowEngineHintOnStart", reg::Value::dword(1));
  } catch (...) {
    // The restart matters more than the hint.
  }

  // The program's own executable, without arguments (so no "--minimized" either). The new
  // instance learns this process's id and waits for it to end before it asks for the
  // single-instance guard, which this one holds until it is gone.
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  std::string error;
  bool started = false;
  try {
    const auto& start = detail::process_start();
    started = start && start(program, {}, {{platform::RESTARTED_FROM_VARIABLE, std::to_string(::getpid())}}, &error);
  } catch (...) {
    error = detail::error_text().toStdString();
  }
  if (!started) {
    detail::report(QStringLiteral("[TOUR] Could not restart: ") + QString::fromStdString(error));
    return;
  }

  if (!main_window) return;
  if (auto* mw = dynamic_cast<host::GuiTourWindow*>(main_window)) mw->quit_on_next_close();
  main_window->close();
}

}  // namespace vorlix::gui_tour
