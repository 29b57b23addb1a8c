// The update-available sheet and the up-to-date notice.
#include "dialogs/updates/update_dialog.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/main_script.h"
#include "app/resources.h"
#include "common/qt_text.h"
#include "dialogs/updates/changelog_dialog.h"
#include "dialogs/web_addresses.h"

namespace vorlix::update_dialog {

namespace kit = popup_kit;
namespace fs = std::filesystem;

// NaN and infinity count as 0, and the cap at 9.0e15 keeps the cast within long long. Fractions
// are cut, not rounded: 59.9 gives "59s", and 3725.9 gives 3725 / 60 = 62 and a remainder of 5, so
// "62m 05s".
QString _fmt_time(double seconds) {
  const double clamped = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  const long long s = static_cast<long long>(std::min(clamped, 9.0e15));
  if (s >= 60) return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1s").arg(s);
}

namespace {

double system_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The downloader lives only for this call, so its error text is copied out before it goes. If the
// download throws, `last_error` stays as the caller set it.
std::optional<fs::path> real_download(const QString& url, const auto_updater::InstallerDownloader::Progress& progress,
                                      const QString& sha256, const common::Event* cancel, QString& last_error) {
  auto_updater::InstallerDownloader dl;
  auto got = dl.download_installer(url, progress, sha256, cancel);
  last_error = dl.LAST_ERROR;
  return got;
}

// _Exit runs no destructors or exit handlers and need not flush open streams, so buffered output
// is written out by hand first.
[[noreturn]] void end_process_now() {
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

// Names the web site only when the build gives one.
QString get_it_from() {
  const QString site = web_addresses::website_domain();
  return site.isEmpty() ? QStringLiteral(".") : QStringLiteral(", or get it from %1.").arg(site);
}

QString status_qss(const QString& colour) {
  return QStringLiteral("color: %1; font-size: 11px; font-family: 'Segoe UI';").arg(colour);
}

}  // namespace

// Worker threads report only through `_signals`. They may drop the last reference to it, so its
// deleter uses deleteLater(), which leaves the deletion to the thread the object belongs to.
UpdateDialog::UpdateDialog(nlohmann::ordered_json version_info_, QWidget* parent)
    : SheetDialog(parent, QStringLiteral("green")),
      version_info(std::move(version_info_)),
      _parent_window(parent),
      _cancel(std::make_shared<common::Event>()),
      download(real_download),
      launch([](const fs::path& p) { return auto_updater::launch_installer(p); }),
      wall_clock(system_seconds),
      _signals(new detail::UpdateSignals, [](detail::UpdateSignals* s) { s->deleteLater(); }) {
  // These connections pick their delivery at emit time: an emit from a worker thread is queued and
  // the slot runs on the GUI thread, where it may touch widgets.
  connect(_signals.get(), &detail::UpdateSignals::progress, this, &UpdateDialog::_on_progress);
  connect(_signals.get(), &detail::UpdateSignals::finished, this, &UpdateDialog::_on_finished);
  connect(_signals.get(), &detail::UpdateSignals::failed, this, &UpdateDialog::_on_failed);
  connect(_signals.get(), &detail::UpdateSignals::cancelled, this, &UpdateDialog::_on_cancelled);
  connect(_signals.get(), &detail::UpdateSignals::handed_over, this, &UpdateDialog::_on_handed_over);

  // `close_main_window` is left empty here; _on_handed_over() then closes the parent window
  // itself.
  hand_over.quit_application = [] { QCoreApplication::quit(); };
  hand_over.end_process = [] { end_process_now(); };

  setWindowTitle(QStringLiteral("Update Available"));
  setFixedWidth(520);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  // The icon is decoration: if finding it fails, the dialog opens without one.
  try {
    const QString icon = vorlix_gui_qt::resource_path(QStringLiteral("images/vorlix.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  } catch (...) {
  }
  _build();
}

UpdateDialog::~UpdateDialog() {
  // A download still running stops at its next chunk; its reports reach no one.
  _cancel->set();
}

QString UpdateDialog::_text(const char* key) const {
  if (!version_info.is_object()) return {};
  const auto it = version_info.find(key);
  if (it == version_info.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// The manifest's own value wins over the built-in version. With neither that value nor a parent
// window the result is empty, and the subtitle leaves out its "You have v" part.
QString UpdateDialog::_current_version() const {
  const QString manifest = _text("current_version");
  if (!manifest.isEmpty()) return manifest;
  if (_parent_window) return QString::fromLatin1(vorlix_gui_qt::APP_VERSION);
  return {};
}

// Looks for the latest version's entry under "changelogs" first and uses the single "changelog"
// text only when there is no such entry.
QString UpdateDialog::_changelog_text() const {
  const std::string latest = _text("latest_version").toStdString();
  if (version_info.is_object()) {
    const auto logs = version_info.find("changelogs");
    if (logs != version_info.end() && logs->is_object()) {
      const auto entry = logs->find(latest);
      // An entry that is there but empty (or not text) does not fall back.
      if (entry != logs->end()) return entry->is_string() ? QString::fromStdString(entry->get<std::string>()) : QString();
    }
  }
  return _text("changelog");
}

void UpdateDialog::_build() {
  // The manifest's words are the download server's: shown as they stand, never as markup.
  QStringList parts;
  const QString installed = common::visible_text(_current_version());
  if (!installed.isEmpty()) parts << QStringLiteral("You have v") + installed;
  const QString released = common::visible_text(_text("release_date"));
  if (!released.isEmpty()) parts << QStringLiteral("released ") + released;
  const QString subtitle = parts.join(QStringLiteral("  \u00b7  "));
  QWidget* header = kit::sheet_header(
      QStringLiteral("Version ") + _text("latest_version"),
      {.subtitle = subtitle, .kicker = QStringLiteral("UPDATE AVAILABLE"), .rich_subtitle = false});
  // The header comes back as a plain QWidget, so the subtitle label is found by its text. An empty
  // subtitle is not searched for, which leaves `_subtitle` null.
  for (QLabel* l : header->findChildren<QLabel*>()) {
    if (!subtitle.isEmpty() && l->text() == subtitle) _subtitle = l;
  }
  content->addWidget(header);

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(32, 0, 32, 26);
  bl->setSpacing(14);

  const QString notes = _changelog_text();
  const std::vector<changelog_dialog::Section> sections = changelog_dialog::_parse_changelog(notes);
  if (!sections.empty()) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addStretch();
    // The limit counts sections looked at, not chips made: a nameless or empty section among the
    // first four uses up a place. Three items under "Fixed" give the chip "3 fixed".
    for (size_t i = 0; i < sections.size() && i < 4; ++i) {
      const auto& s = sections[i];
      if (s.name.isEmpty() || s.items.isEmpty()) continue;
      chips->addWidget(_chip(QStringLiteral("%1 %2").arg(s.items.size()).arg(s.name.toLower())));
    }
    chips->addStretch();
    bl->addLayout(chips);
  }

  auto* box = new QScrollArea;
  box->setWidgetResizable(true);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setSizePolicy(box->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
  box->setStyleSheet(QStringLiteral(
      "QScrollArea { border: 1px solid rgba(255,255,255,0.07); border-radius: 6px; background: rgba(0,0,0,0.38); }"
      "QScrollArea > QWidget > QWidget { background: transparent; }"));
  kit::style_scrollbars(box);
  auto* inner = new QWidget;
  inner->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* il = new QVBoxLayout(inner);
  il->setContentsMargins(14, 12, 14, 12);
  il->setSpacing(12);
  if (notes.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No changelog available."));
    none->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-family: 'Segoe UI';").arg(QLatin1String(TEXT_SECONDARY)));
    il->addWidget(none);
  } else {
    changelog_dialog::_render_changelog(il, notes);
  }
  // Blocks stay at the top when the box is taller than the notes.
  il->addStretch(1);
  box->setWidget(inner);
  // The notes' height at the box's own width (wrapped labels' plain size hints assume a
  // narrower column), kept within 70..330.
  box->ensurePolished();
  inner->ensurePolished();
  const QMargins frame = box->contentsMargins();
  // 520 is the dialog's fixed width and each 32 a side margin of `bl`, leaving 456 less the box's
  // frame. If either changes, this line and the one in _set_status() must follow.
  const int inner_width = 520 - 32 - 32 - frame.left() - frame.right();
  const int wanted = inner->hasHeightForWidth() ? inner->heightForWidth(inner_width) : inner->sizeHint().height();
  // Notes that need 40 pixels get a box of 70; notes that need 900 get 330 and scroll.
  box->setFixedHeight(std::clamp(wanted + frame.top() + frame.bottom(), 70, 330));
  _box = box;
  bl->addWidget(box);

  _progress_bar = new detail::WaveProgress;
  _progress_bar->hide();
  bl->addWidget(_progress_bar);

  _status = new QLabel;
  _status->setWordWrap(true);
  _status->setTextFormat(Qt::PlainText);  // a failure can carry the server's words
  _status->hide();
  bl->addWidget(_status);
  // Needs `_status` to exist already, as _set_status() writes to it without a null check.
  _set_status(QString(), QLatin1String(TEXT_SECONDARY));

  _note = new QLabel(QLatin1String(NOTE_TEXT));
  _note->setAlignment(Qt::AlignCenter);
  _note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-family: 'Segoe UI';").arg(QLatin1String(TEXT_SECONDARY)));
  bl->addWidget(_note);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch();
  _later_btn = kit::cta(QStringLiteral("Later"), QStringLiteral("green"), false);
  connect(_later_btn, &QPushButton::clicked, this, &UpdateDialog::_on_later);
  row->addWidget(_later_btn);
  _install_btn = kit::cta(QStringLiteral("Install & Restart"), QStringLiteral("green"), true);
  connect(_install_btn, &QPushButton::clicked, this, &UpdateDialog::_start_download);
  row->addWidget(_install_btn);
  row->addStretch();
  bl->addLayout(row);

  content->addWidget(body);
  // The height is fixed only after all rows are in place; from then on a change in content needs
  // _fit() to resize the sheet.
  adjustSize();
  setFixedHeight(preferred_height());
}

int UpdateDialog::preferred_height() const { return sizeHint().height(); }

// Style and text are set before the height is measured, since both decide how the line wraps.
// Empty text gives a minimum of 0, and the closing _fit() resizes the sheet to the new message.
void UpdateDialog::_set_status(const QString& text, const QString& colour) {
  _status->setStyleSheet(status_qss(colour));
  _status->setText(text);
  // A wrapped line's plain size hint assumes a narrower column: ask for the height it needs
  // at the body's width, so a long message never runs into the box above.
  _status->ensurePolished();
  _status->setMinimumHeight(text.isEmpty() ? 0 : _status->heightForWidth(520 - 32 - 32));
  _fit();
}

// The earlier fixed height has to be lifted first; 16777215 is Qt's default maximum, meaning no
// limit. Activating the layout makes it take in widgets just shown or hidden before the size hint
// is read.
void UpdateDialog::_fit() {
  setMinimumHeight(0);
  setMaximumHeight(16777215);
  if (layout()) layout()->activate();
  setFixedHeight(preferred_height());
}

// During a download the button only asks for a stop, and the dialog stays open. The worker sees
// the flag and reports back, and _on_cancelled() then makes the buttons usable again. Disabling
// the button here keeps a second click from repeating the request.
void UpdateDialog::_on_later() {
  if (_downloading) {
    _cancel->set();
    _later_btn->setEnabled(false);
    _set_status(QStringLiteral("Cancelling..."), QLatin1String(TEXT_SECONDARY));
    return;
  }
  reject();
}

void UpdateDialog::reject() {
  // `_downloading` stays true through verification and the hand-over too; only _reset() clears it,
  // so the dialog can't be dismissed in between.
  if (_downloading) return;
  SheetDialog::reject();
}

void UpdateDialog::_start_download() {
  if (_downloading) return;
  _downloading = true;
  // A cancelled attempt leaves the flag set; without clearing it, the next attempt would be told
  // to stop from the start.
  _cancel->clear();
  _t0 = wall_clock();
  _install_btn->setEnabled(false);
  _install_btn->setText(QStringLiteral("Downloading..."));
  _later_btn->setText(QStringLiteral("Cancel"));
  _later_btn->setEnabled(true);
  _note->hide();
  _progress_bar->setValue(0);
  _progress_bar->show();
  _status->show();
  _set_status(QStringLiteral("Starting download..."), QLatin1String(TEXT_SECONDARY));
  if (_x) _x->setEnabled(false);

  // The worker holds the carrier and the cancel flag itself, so the dialog may go while it
  // runs; it touches nothing else of the dialog.
  common::start_thread("update-download", [sig = _signals, cancel = _cancel, fetch = download,
                                           url = _text("download_url"), sha = _text("sha256")] {
    QString last_error;
    std::optional<fs::path> got;
    try {
      // `sig` can be captured by reference because the callback is used within this call, while
      // the thread's own copy is alive.
      got = fetch(url, [&sig](std::int64_t done, std::int64_t total) { emit sig->progress(done, total); }, sha,
                  cancel.get(), last_error);
    } catch (...) {
      // An exception counts as no package, so one of the three reports below is still sent and the
      // dialog doesn't stay in its downloading state.
      got.reset();
    }
    // The package is checked before the flag: a download that completes just as Cancel is pressed
    // counts as finished. A failure after Cancel is reported as cancelled, not as an error.
    if (got && !got->empty())
      emit sig->finished(QString::fromStdString(got->string()));
    else if (cancel->is_set())
      emit sig->cancelled();
    else
      emit sig->failed(!last_error.isEmpty() ? last_error
                                             : QStringLiteral("Download failed. Please try again") + get_it_from());
  });
}

// With 25 of 100 MB done after 5 seconds, the speed is 5 MB/s and the remaining 75 MB take 15
// seconds: "25%", "25.0 of 100.0 MB", "5.0 MB/s", "15s left". Without a known total there is no
// percentage, so the report is dropped and the status line stays as it was.
void UpdateDialog::_on_progress(qint64 done, qint64 total) {
  if (total <= 0) return;
  const qint64 pct = done * 100 / total;
  _progress_bar->setValue(double(pct));
  // The floor of 0.1 seconds avoids dividing by zero on an early report and covers a wall clock
  // that was set back during the download.
  const double elapsed = std::max(wall_clock() - _t0, 0.1);
  const double speed = double(done) / elapsed;
  const double left = speed > 0 ? double(total - done) / speed : 0.0;
  constexpr double MB = 1048576.0;
  _set_status(QStringLiteral("%1%  \u00b7  %2 of %3 MB  \u00b7  %4 MB/s  \u00b7  %5 left")
                  .arg(pct)
                  .arg(double(done) / MB, 0, 'f', 1)
                  .arg(double(total) / MB, 0, 'f', 1)
                  .arg(speed / MB, 0, 'f', 1)
                  .arg(_fmt_time(left)),
              QLatin1String(TEXT_SECONDARY));
}

// Cancel is switched off from here on. The 900 ms pause lets the verified message be seen before
// the hand-over, and passing `this` as the timer's context drops the call if the dialog is
// destroyed first.
void UpdateDialog::_on_finished(const QString& installer_path) {
  _progress_bar->setValue(100);
  _later_btn->setEnabled(false);
  _install_btn->setText(QStringLiteral("Installing..."));
  _set_status(QLatin1String(VERIFIED_TEXT), QLatin1String(ACCENT));
  QTimer::singleShot(900, this, [this, installer_path] { _launch(installer_path); });
}

void UpdateDialog::_launch(const QString& installer_path) {
  // Finding the desktop's program and seeing that it took the package may take a moment:
  // never on the GUI thread. The dialog stays in its installing state meanwhile.
  common::start_thread("update-hand-off", [sig = _signals, hand = launch, path = installer_path] {
    auto_updater::PackageHandOff got;
    try {
      got = hand(fs::path(path.toStdString()));
    } catch (...) {
      // The outcome is still reported after an exception; otherwise the dialog would stay in its
      // installing state with both buttons disabled.
      got = {};
    }
    emit sig->handed_over(got.started, got.failure);
  });
}

// When no program took the package, this ends in _on_failed(), and Retry then downloads it again
// from the start. Otherwise the order is: close the main window, start the timed end, ask the
// application to quit.
void UpdateDialog::_on_handed_over(bool started, const QString& failure) {
  if (!started) {
    if (!failure.isEmpty()) {
      _on_failed(failure);
      return;
    }
    QString folder;
    try {
      folder = QString::fromStdString(auto_updater::updates_dir().string());
    } catch (...) {
      folder = QStringLiteral("your updates folder");
    }
    _on_failed(QStringLiteral("Couldn't open the update package. Open it manually from ") + folder + get_it_from());
    return;
  }
  // Works on a copy because closing the parent window may destroy this dialog; after that step
  // only `h` is used, not members.
  HandOver h = hand_over;
  try {
    if (_parent_window) {
      if (h.close_main_window)
        h.close_main_window();
      else
        _parent_window->close();
    }
    // The end comes from a thread of its own, so it holds even when no event loop runs.
    auto end = h.end_process;
    const int after = h.end_after_ms;
    common::start_thread("update-exit", [end, after] {
      common::Event never;
      // Nobody sets this event, so the wait serves as a plain delay: 4000 ms become 4.0 seconds.
      // If quitting ends the process sooner, the thread simply goes with it.
      never.wait(after / 1000.0);
      end();
    });
    h.quit_application();
  } catch (...) {
    // If closing or quitting throws, the process ends at once instead of staying open while the
    // package is being installed.
    h.end_process();
  }
}

void UpdateDialog::_on_cancelled() {
  _reset();
  _set_status(QStringLiteral("Download cancelled."), QLatin1String(TEXT_SECONDARY));
  _status->show();
}

void UpdateDialog::_on_failed(const QString& message) {
  // _reset() has to come first: it puts the normal caption back on the install button, which would
  // overwrite "Retry".
  _reset();
  _set_status(message, QLatin1String(ERROR));
  _status->show();
  _install_btn->setText(QStringLiteral("Retry"));
}

// Returns the dialog to its idle state after a cancel or a failure. Clearing `_downloading` lets
// both reject() and a new _start_download() through again, and _fit() takes back the height of the
// hidden progress bar. The note below the status line stays hidden.
void UpdateDialog::_reset() {
  _downloading = false;
  _progress_bar->hide();
  _fit();
  _install_btn->setEnabled(true);
  _install_btn->setText(QStringLiteral("Install & Restart"));
  _later_btn->setText(QStringLiteral("Later"));
  _later_btn->setEnabled(true);
  if (_x) _x->setEnabled(true);
}

NoUpdateDialog::NoUpdateDialog(const QString& current_version, QWidget* parent)
    : NoticeDialog(parent, QStringLiteral("You're Up To Date"),
                   QStringLiteral("Vorlix v") + current_version + QStringLiteral(" is the latest version."),
                   {.accent = QStringLiteral("green"),
                    .icon = QStringLiteral("tick"),
                    .buttons = {QStringLiteral("OK")},
                    .kicker = QStringLiteral("NO UPDATES"),
                    .width = 440}) {
  setWindowTitle(QStringLiteral("No Updates Found"));
  // The button list above holds just "OK", so index 0 is that button.
  connect(buttons.at(0), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vorlix::update_dialog
