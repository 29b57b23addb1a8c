/*
 * Offers to create the virtual audio cables, asks for consent with a text naming what will change,
 * then creates them and reconnects PortAudio. VbAudioSetupDialog is the centre: its restart button
 * hides it, runs the confirmation and then the setup, and either ends the dialog or shows it
 * again. Its guide button replaces it with DownloadStepsDialog and afterwards with a new setup
 * dialog. The outside world is reached largely through a replaceable Services set, kept with the
 * engine control behind one mutex and completed with defaults whenever it is fetched. The marker
 * file is written after a successful setup or a skip, not after a cancel or a failure.
 */
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"

#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <mutex>
#include <thread>

#include <QEventLoop>
#include <QUrl>

#include "common/json_file.h"
#include "common/print_line.h"
#include "engine/audio_method.h"
#include "kit/notice_dialog.h"
#include "host/first_run.h"
#include "platform/shell.h"
#include "platform/system_audio.h"

#include "dialogs/audio_setup/cable_guide_dialog.h"
#include "dialogs/web_addresses.h"

namespace vorlix::vb_audio_setup_dialog {

namespace fs = std::filesystem;
namespace vc = platform::virtual_cables;
using onboarding_ui::GlassDialog;
using onboarding_ui::InfoRow;

QString VB_AUDIO_URL() { return web_addresses::current().cable_guide; }

namespace {

// Allocated once and never destroyed, like the two objects below, so code that runs during program
// exit can still use it.
std::mutex& services_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
Services& stored_services() {
  static auto* s = new Services;
  return *s;
}
EngineControl& stored_engine() {
  static auto* e = new EngineControl;
  return *e;
}

// Returns a copy and fills the gaps in that copy alone, so the stored set keeps its empty members.
// Default cables and reconnect objects are therefore made anew on each call; code that needs one
// consistent set for several steps keeps the copy, as _finish_setup() does.
Services services() {
  std::lock_guard lk(services_mutex());
  Services s = stored_services();
  if (!s.cables) s.cables = vc::make_virtual_cables(portaudio_device_names);
  // Reads the engine control under the lock already held. The mutex is not recursive, so nothing
  // called from here may call services() or the two setters.
  if (!s.reconnect) s.reconnect = make_portaudio_reconnect(stored_engine());
  if (!s.open_url) s.open_url = [](const QString& url) { return platform::shell::open_url(url); };
  if (!s.show_guide) s.show_guide = [](QWidget* parent) { cable_guide_dialog::show_cable_guide(parent); };
  if (!s.warn)
    s.warn = [](QWidget* parent, const QString& title, const QString& message) {
      popup_kit::warning(parent, title, message);
    };
  return s;
}

using common::print_line;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Runs `work` on a thread of its own while the GUI goes on; rethrows what it threw.
void off_the_gui_thread(const std::function<void()>& work) {
  // Written by the worker and read only after join(), so it needs no lock.
  std::exception_ptr error;
  QEventLoop loop;
  std::thread t([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued, so the quit is delivered inside the GUI thread's event loop. If the work ends before
    // loop.exec() has started, the event waits and still ends the loop, while a direct quit()
    // would be lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Painting and timers go on, but clicks and keys are held back, so the user cannot start a
  // second action while the work runs.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The thread uses `loop`, `error` and `work` by reference, so it must have ended before this
  // function returns or throws.
  t.join();
  if (error) std::rethrow_exception(error);
}

// What the "restart" does on Linux, named for the user before anything is created: every
// device it creates by its name, the one the chat takes as its microphone, those it keeps
// because the server has them already, the files, and the way back. `there`: what the server
// has now (nothing known: every device of the plan is created).
QString consent_text(const std::string& method, const vc::Plan& plan, const std::optional<vc::CableStatus>& there) {
  auto has = [&](bool sink, const std::string& name) {
    if (!there) return false;
    const std::map<std::string, bool>& devices = sink ? there->sinks : there->sources;
    const auto it = devices.find(name);
    return it != devices.end() && it->second;
  };
  // Cables and plan entries are matched by position: the plan supplies the name shown, the cable
  // the name looked up in the status. A plan entry beyond the cable list counts as new.
  const std::vector<vc::Cable> cables = vc::cables_for(method);
  QStringList made, kept;
  for (std::size_t i = 0; i < plan.sinks.size(); ++i) {
    const QString sink = "“" + q(plan.sinks[i]) + "”";
    if (i < cables.size() && has(true, cables[i].sink))
      kept << sink;
    else
      made << "the playback device " + sink + (i == 1 ? ", your chat program's output," : "");
    // A plan may have fewer sources than sinks; the remaining sinks are still listed.
    if (i >= plan.sources.size()) continue;
    const QString source = "“" + q(plan.sources[i]) + "”";
    if (i < cables.size() && has(false, cables[i].source))
      kept << source;
    else
      made << "the recording device " + source + (i == 0 ? ", which your chat program uses as its microphone" : "");
  }
  // Mentioned only when the plan wants it and the server is not known to have it.
  const bool loopback = plan.listen_loopback && !(there && there->listen_loopback);
  QString text;
  // With nothing to create and no loopback to add, this part is left out, and the text still names
  // the files, the restart and the way to undo it all.
  if (!made.isEmpty())
    text = "Vorlix will create on your sound server " + made.join(QStringLiteral("; ")) +
           (loopback ? ", plus a loopback that plays the second cable on your default device" : "") + ". ";
  else if (loopback)
    text = QStringLiteral("Vorlix will add a loopback that plays the second cable on your default device. ");
  if (!kept.isEmpty())
    text += "It keeps " + kept.join(QStringLiteral(", ")) + ", which your sound server has already. ";
  text += "It writes their device names into " + q(plan.alsa_file.string()) + " and the sound server's " +
          q(plan.login_file.string()) + " so that they come back at the next login, and restarts its audio. " +
          "To take all of it away again, run “vorlix --remove-cables” in a terminal.";
  return text;
}

// How many of the plan's devices the server lacks now (all of them when nothing is known).
std::size_t missing_devices(const vc::Plan& plan, const std::optional<vc::CableStatus>& there) {
  // Relies on the status listing absent devices as false entries. Two sinks and two sources with
  // one false in each map give 2; without a status the plan's four all count.
  if (!there) return plan.sinks.size() + plan.sources.size();
  std::size_t n = 0;
  for (const auto* devices : {&there->sinks, &there->sources})
    for (const auto& [name, ok] : *devices) n += ok ? 0 : 1;
  return n;
}

}  // namespace

// Replaces the whole set. Members left empty get their defaults on the next services() call, and a
// copy fetched earlier is not affected.
void set_services(Services s) {
  std::lock_guard lk(services_mutex());
  stored_services() = std::move(s);
}

// Takes effect the next time services() builds its default reconnect; a reconnect object supplied
// through set_services() does not get it from here.
void set_engine_control(EngineControl control) {
  std::lock_guard lk(services_mutex());
  stored_engine() = std::move(control);
}

bool check_vb_setup_shown(const fs::path& appdir) { return vorlix_gui_qt::check_vb_setup_shown(appdir); }

void mark_vb_setup_shown(const fs::path& appdir) {
  std::string error;
  // A failed write is only reported, so the dialog can still end normally.
  if (!common::write_file_atomic(appdir / MARKER, "shown", &error)) print_line("[VB_SETUP] Could not write flag: " + error);
}

// Borrows the look from a throwaway button built with the wanted role and deleted on return. Only
// the style sheet is copied: text, size and the dialog's default button stay as they are.
void _set_primary(QPushButton* btn, bool primary, const QString& accent_name) {
  if (!btn) return;
  std::unique_ptr<QPushButton> model(onboarding_ui::button(QString(), primary, accent_name));
  btn->setStyleSheet(model->styleSheet());
}

namespace {

struct Variant {
  QString title, subtitle;
  int width;
  const char* row1_marker;
  QString row1_title, row1_body;
  QString row2_marker, row2_title, row2_body, row2_accent;
  QString note;
};

// `ab` selects the wording for the two-channel method; otherwise it is the single cable. Nothing
// is cached, so each call builds the texts again.
Variant variant(bool ab) {
  if (ab) {
    return {QStringLiteral("Set Up the Audio Cables"),
            QStringLiteral("To use Clean Voice mode, Vorlix adds a second audio channel to your sound server. "
                           "It's free and takes a moment."),
            680,
            "1",
            QStringLiteral("First audio channel"),
            QStringLiteral("Vorlix creates it on your sound server together with the second one, or keeps the "
                           "one it made before."),
            QStringLiteral("2"),
            QStringLiteral("Add the second audio channel"),
            QStringLiteral("Clean voice capture uses two channels. Vorlix creates the second one on your sound "
                           "server when you choose Restart and Finish Setup."),
            QStringLiteral("green"),
            QStringLiteral("Click “Restart and Finish Setup”: Vorlix creates the channel and restarts its audio, "
                           "no PC restart needed.")};
  }
  // Nothing here needs a restart of the computer: the main button creates the cable at once,
  // the other leaves the sound server as it is.
  return {QStringLiteral("Set Up the Audio Cable"),
          QStringLiteral("Vorlix uses VB-Audio Virtual Cable to route your audio."),
          560,
          "1",
          QStringLiteral("VB-Cable"),
          QStringLiteral("Vorlix creates it on your sound server itself: nothing to buy, download or install."),
          QStringLiteral("!"),
          QStringLiteral("No restart needed"),
          QStringLiteral("Choose Create Cable: Vorlix creates the audio cable on your sound server and restarts "
                         "its audio, and it works at once. Skip for Now creates nothing and leaves your sound "
                         "server as it is."),
          QStringLiteral("amber"),
          QStringLiteral("Once the cable is created, you're all set.")};
}

}  // namespace

VbAudioSetupDialog::VbAudioSetupDialog(const fs::path& appdir_, QWidget* parent, bool first_run)
    // Read once: a later change of the stored method does not change an open dialog.
    : VbAudioSetupDialog(appdir_, parent, first_run, audio_method::get_method()) {}

// The base class is constructed before `_method`, so its arguments are worked out from the
// parameter. A first run leaves out the small heading and passes its own pair of numbers instead.
VbAudioSetupDialog::VbAudioSetupDialog(const fs::path& appdir_, QWidget* parent, bool first_run,
                                       const std::string& method)
    : GlassDialog(parent, variant(method == audio_method::METHOD_AB).title,
                  variant(method == audio_method::METHOD_AB).subtitle, variant(method == audio_method::METHOD_AB).width,
                  QStringLiteral("green"), first_run ? QString() : QStringLiteral("AUDIO DRIVER"),
                  first_run ? std::optional<std::pair<int, int>>({5, 5}) : std::nullopt),
      appdir(appdir_),
      _first_run(first_run),
      _method(method) {
  const bool ab = _method == audio_method::METHOD_AB;
  setWindowTitle(QStringLiteral("Vorlix Audio Setup"));
  const Variant v = variant(ab);

  body->addWidget(new InfoRow(QString::fromUtf8(v.row1_marker), v.row1_title, v.row1_body));
  body->addWidget(new InfoRow(v.row2_marker, v.row2_title, v.row2_body, v.row2_accent));
  body->addWidget(onboarding_ui::note_label(v.note));

  if (ab) {
    auto* later = onboarding_ui::button(QStringLiteral("Skip for Now"), false, accent_name, 36, 120);
    footer->addWidget(later);
    footer->addStretch();
    // The program makes the cables itself: the setup is the main action from the start, the
    // guide to what it adds the quiet one.
    _restart_btn = primary(QStringLiteral("Restart and Finish Setup"), 200);
    footer->addWidget(_restart_btn);
    _dl_btn = onboarding_ui::button(QStringLiteral("What Vorlix Adds →"), false, accent_name, 36, 190);
    footer->addWidget(_dl_btn);
    connect(later, &QPushButton::clicked, this, &VbAudioSetupDialog::_on_later);
    connect(_dl_btn, &QPushButton::clicked, this, &VbAudioSetupDialog::_on_download);
  } else {
    auto* later = onboarding_ui::button(QStringLiteral("Skip for Now"), false, accent_name, 36, 150);
    footer->addWidget(later);
    footer->addStretch();
    _restart_btn = primary(QStringLiteral("Create Cable"), 140);
    footer->addWidget(_restart_btn);
    connect(later, &QPushButton::clicked, this, &VbAudioSetupDialog::_on_later);
  }
  connect(_restart_btn, &QPushButton::clicked, this, &VbAudioSetupDialog::_on_restart);

  // Only the two-channel variant polls; in the other one there is no timer to start.
  if (ab) {
    _ab_timer = new QTimer(this);
    connect(_ab_timer, &QTimer::timeout, this, &VbAudioSetupDialog::_check_ab_installed);
    _ab_timer->start(services().poll_ms);
    // Checks at once instead of waiting for the first interval. It has to come after the buttons
    // and the timer exist, since a positive answer restyles the former and stops the latter.
    _check_ab_installed();
  }
}

VbAudioSetupDialog::~VbAudioSetupDialog() { _stop_poll(); }

void VbAudioSetupDialog::_stop_poll() {
  if (_ab_timer) _ab_timer->stop();
}

// Hiding a dialog ends its modal run, but _on_restart() has to hide this one while the
// confirmation is open. If it was shown again afterwards, `_resume` is set and the dialog visible,
// so the loop starts another run and the caller notices nothing. If it was accepted, done() has
// cleared `_resume` and the result is returned.
int VbAudioSetupDialog::exec() {
  int r = 0;
  while (true) {
    _resume = false;
    r = GlassDialog::exec();
    if (!_resume || !isVisible()) return r;
    // Shown again while the run was ending: a fresh modal run on the same dialog.
    hide();
  }
}

void VbAudioSetupDialog::done(int r) {
  // An ended dialog never polls, however it ended.
  _stop_poll();
  // _on_restart() sets this before hiding, so without the reset an accepted dialog could be taken
  // for one waiting to be resumed.
  _resume = false;
  GlassDialog::done(r);
}

void VbAudioSetupDialog::_check_ab_installed() {
  // Asks the sound server and ALSA's configuration: PortAudio itself cannot see new devices
  // until it is started afresh.
  bool present = false;
  try {
    // An exception counts as "not there yet", and the timer simply asks again at the next tick.
    present = services().cables->status(audio_method::METHOD_AB).ready();
  } catch (...) {
    present = false;
  }
  // The first positive answer is final: the buttons are restyled once and the polling ends.
  if (!present) return;
  _set_primary(_restart_btn, true);
  _set_primary(_dl_btn, false);
  _stop_poll();
}

// Skipping also writes the marker, so it counts as shown just as a finished setup does.
void VbAudioSetupDialog::_on_later() {
  _stop_poll();
  mark_vb_setup_shown(appdir);
  accept();
}

void VbAudioSetupDialog::_on_download() {
  // Everything needed later is copied first, so nothing after reject() depends on this dialog's
  // members.
  const fs::path dir = appdir;
  QWidget* owner = parentWidget();
  const bool first = _first_run;
  reject();
  {
    DownloadStepsDialog guide(owner);
    guide.exec();
  }
  // Opens whether the guide was used or closed. The constructor reads the audio method again, so
  // the new dialog may show the other variant. It runs inside this click handler, so the old
  // dialog's exec() returns only after the new one has ended.
  VbAudioSetupDialog fresh(dir, owner, first);
  fresh.exec();
}

// Builds and wires the confirmation without running it; the caller owns it and calls exec().
std::unique_ptr<GlassDialog> restart_confirmation(QWidget* parent, const std::string& method, const vc::Plan& plan,
                                                  const std::optional<vc::CableStatus>& there) {
  // Chooses the wording: none missing promises only a restart, all missing says the cables are
  // created, anything between says the gaps are filled. Two missing out of four gives "create what
  // is missing".
  const std::size_t missing = missing_devices(plan, there);
  const std::size_t all = plan.sinks.size() + plan.sources.size();
  const QString create = missing == 0     ? QString()
                         : missing == all ? (method == audio_method::METHOD_AB ? QStringLiteral("create the audio cables and ")
                                                                                : QStringLiteral("create the audio cable and "))
                                          : QStringLiteral("create what is missing of the audio cables and ");
  QString text = method == audio_method::METHOD_AB
                     ? "Vorlix will " + create + "restart its audio connection. Choose Restart to proceed, or Cancel "
                                                 "to go back."
                     : "Vorlix will " + create + "restart its audio connection; your computer does not restart. "
                                                 "Choose Create Cable to proceed, or Cancel to go back.";
  // The message is rich text because of the line breaks, so device names and paths are escaped to
  // keep characters such as & or < from being read as markup.
  text += "<br><br>" + consent_text(method, plan, there).toHtmlEscaped();
  auto confirm = std::make_unique<GlassDialog>(parent, QStringLiteral("Restart Vorlix Audio"), text, 470,
                                               QStringLiteral("amber"), QString(), std::nullopt, false);
  confirm->setWindowTitle(QStringLiteral("Vorlix"));
  confirm->footer->addStretch();
  auto* cancel = onboarding_ui::button(QStringLiteral("Cancel"), false, confirm->accent_name, 36, 100);
  auto* go = confirm->primary(method == audio_method::METHOD_AB ? QStringLiteral("Restart") : QStringLiteral("Create Cable"), 100);
  confirm->footer->addWidget(cancel);
  confirm->footer->addWidget(go);
  QObject::connect(cancel, &QPushButton::clicked, confirm.get(), &QDialog::reject);
  QObject::connect(go, &QPushButton::clicked, confirm.get(), &QDialog::accept);
  return confirm;
}

void VbAudioSetupDialog::_on_restart() {
  // Plan and status are fetched before anything changes, so the text describes the server as it is
  // at the moment of asking. The parent is this dialog's own parent, because this dialog is about
  // to be hidden.
  auto confirm = restart_confirmation(parentWidget(), _method, services().cables->plan(_method),
                                      services().cables->status(_method));
  // Hiding ends this dialog's modal run for the moment; exec() takes it up again.
  _resume = true;
  hide();
  const bool confirmed = confirm->exec() == QDialog::Accepted;
  // The order matters: _finish_setup() runs only after consent, and the marker is written only if
  // it succeeds.
  if (confirmed && _finish_setup()) {
    mark_vb_setup_shown(appdir);
    accept();
    return;
  }
  // Cancelled, or a step failed: the same dialog again, its poll going on.
  _resume = true;
  // Shown without a modal run of its own; exec() sees `_resume` once this handler returns and
  // starts one.
  show();
}

bool VbAudioSetupDialog::_finish_setup() {
  // Remembered so that a failure restarts the poll only if it was still running. A poll that had
  // already found the cables stays off.
  const bool polling = _ab_timer && _ab_timer->isActive();
  _stop_poll();
  const Services s = services();
  // Nothing reboots here, so no restore of the default device is armed for the next start:
  // the setup itself gives a default that a new cable took back at once (below).
  std::string default_before;
  try {
    // Must be read before setup() can change it. If reading fails the string stays empty, and
    // nothing is restored later.
    default_before = platform::system_audio()->default_playback_device().id;
  } catch (...) {
  }
  try {
    // The slow setup runs on the worker thread while this call waits. Reconnecting comes second
    // and back on this thread, because the devices it is to find must exist first.
    off_the_gui_thread([&] { s.cables->setup(_method); });
    s.reconnect->reconnect(vc::alsa_names_for(_method));
  } catch (const std::exception& e) {
    print_line(std::string("[VB_SETUP] Audio setup failed: ") + e.what());
    // Comes before the warning, so polling is on again while the message is open; start() without
    // an argument reuses the earlier interval.
    if (polling) _ab_timer->start();
    s.warn(parentWidget(), QStringLiteral("Audio Setup Failed"), QString::fromUtf8(e.what()));
    return false;
  }
  // New sinks can take the default away from the user's device: give it back.
  try {
    auto sys = platform::system_audio();
    // Set only if the default really changed. A failure here is printed and no more: the cables
    // exist by now, so the setup still counts as done.
    if (!default_before.empty() && sys->default_playback_device().id != default_before)
      sys->set_default_playback_device(default_before);
  } catch (const std::exception& e) {
    print_line(std::string("[VB_SETUP] Could not keep the default playback device: ") + e.what());
  }
  return true;
}

DownloadStepsDialog::DownloadStepsDialog(QWidget* parent)
    : GlassDialog(parent, QStringLiteral("What Vorlix Adds"),
                  QStringLiteral("Vorlix creates the audio channels itself; the guide says what it adds and how to "
                                 "remove it."),
                  500, QStringLiteral("green"), QStringLiteral("AUDIO DRIVER")) {
  setWindowTitle(QStringLiteral("Vorlix Audio Setup"));
  // Without a web page of the guide the one built into the program opens.
  const bool page = !VB_AUDIO_URL().isEmpty();
  body->addWidget(new InfoRow(1, page ? QStringLiteral("Open the guide page")
                                      : QStringLiteral("Open the guide (it is built into Vorlix)"),
                              QString()));
  body->addWidget(new InfoRow(2, QStringLiteral("Read what Vorlix adds to your sound server"), QString()));
  body->addWidget(new InfoRow(3, QStringLiteral("Come back and choose Restart and Finish Setup"), QString()));
  body->addWidget(onboarding_ui::note_label(
      QStringLiteral("Nothing to buy or download: Vorlix sets up the channels on your sound server, without "
                     "administrator rights, and only when you confirm.")));
  auto* back = onboarding_ui::button(QStringLiteral("Go Back"), false, accent_name, 36, 100);
  footer->addWidget(back);
  footer->addStretch();
  auto* open = primary(QStringLiteral("Open the Guide"), 170);
  open->setObjectName(QStringLiteral("open_guide"));
  footer->addWidget(open);
  // Going back and opening the guide end with different results, but _on_download() ignores them
  // and returns to the setup dialog either way.
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  connect(open, &QPushButton::clicked, this, &DownloadStepsDialog::_open_and_close);
}

void DownloadStepsDialog::_open_and_close() {
  const QString page = VB_AUDIO_URL();
  const Services s = services();
  try {
    // Follows the same rule as the first row's text: no address means the built-in guide. The
    // dialog then closes even if opening failed.
    if (page.isEmpty())
      s.show_guide(this);
    else
      s.open_url(page);
  } catch (...) {
    // Whether the browser opened is not looked at.
  }
  accept();
}

// Blocks until the dialog has ended, including any guide and follow-up dialog opened from it. The
// result is dropped, so a caller learns the outcome from the marker at most.
void show_vb_audio_setup_dialog(const fs::path& appdir, QWidget* parent, bool first_run) {
  VbAudioSetupDialog dlg(appdir, parent, first_run);
  dlg.exec();
}

}  // namespace vorlix::vb_audio_setup_dialog
