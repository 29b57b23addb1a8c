// Statistics, storage and uptime: the Home tab's statistics rows, the storage pass over the
// nine profiles on a worker thread, the lifetime figures in the registry and the uptime tick.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <sndfile.h>

#include "app/activity_signals.h"
#include "app/palette.h"
#include "app/resources.h"
#include "common/print_line.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "main_window/main_window.h"
#include "kit/seen_watch.h"
#include "platform/registry.h"

namespace vorlix::vorlix_gui_qt {

namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;

constexpr const char* kStatsKey = "Software\\Vorlix\\Stats";

using common::print_line;

// "slot*.wav" and "slot*_favorite.wav", letter case ignored.
bool is_recording_name(const std::string& name) {
  const std::string n = common::ascii_lower(name);
  return n.size() >= 8 && n.starts_with("slot") && n.ends_with(".wav");
}
bool is_favorite_name(const std::string& name) {
  const std::string n = common::ascii_lower(name);
  return n.size() >= 17 && n.starts_with("slot") && n.ends_with("_favorite.wav");
}

// Calls visit with each entry that matches its folder's pattern: the recordings' in the nine
// data folders (when `with_data`), the favorites' in the nine favorites folders. A folder
// that does not exist is skipped; any other failure throws.
template <class Visit>
void for_each_match(bool with_data, Visit&& visit) {
  const fs::path root = MainWindow::get_profiles_directory();
  auto scan = [&](const fs::path& folder, bool (*match)(const std::string&)) {
    if (!fs::is_directory(folder)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (match(entry.path().filename().string())) visit(entry);
  };
  for (int n = 1; n <= 9; ++n) {
    const std::string profile = "profile_" + std::to_string(n);
    if (with_data) scan(root / (profile + "_data"), is_recording_name);
    scan(root / (profile + "_favorites"), is_favorite_name);
  }
}

// A recording counts when it reads as audio with at least one frame (its header alone is
// read): a damaged or empty file is none.
bool holds_audio(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (!sf) return false;
  sf_close(sf);
  return info.frames > 0 && info.channels > 0 && info.samplerate > 0;
}

int count_matches(bool with_data) {
  try {
    int count = 0;
    for_each_match(with_data, [&](const fs::directory_entry& entry) {
      if (holds_audio(entry.path())) ++count;
    });
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

QString two_digits(long long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// A count as it may stand in a REG_DWORD: nothing when it is out of range.
std::optional<std::uint32_t> dword_of(long long n) {
  if (n < 0 || n > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace

QLabel* MainWindow::_create_stat_row(QBoxLayout* parent_layout, const QString& caption, const QString& value) {
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  auto* caption_label = new QLabel(caption);
  caption_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; border: none;").arg(TEXT_SECONDARY));
  auto* value_label = new QLabel(value);
  QFont font;
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Monaco"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  value_label->setFont(font);
  value_label->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(ACCENT_GREEN));
  value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value_label->setMinimumWidth(90);
  row->addWidget(caption_label);
  row->addStretch();
  row->addWidget(value_label);
  parent_layout->addLayout(row);
  return value_label;
}

int MainWindow::count_total_recordings() { return count_matches(true); }

int MainWindow::count_total_favorites() { return count_matches(false); }

double MainWindow::get_disk_usage_mb() {
  try {
    std::uintmax_t total = 0;
    for_each_match(true, [&](const fs::directory_entry& entry) {
      if (entry.is_regular_file()) total += entry.file_size();
    });
    return common::round_half_even(static_cast<double>(total) / 1048576.0, 1);
  } catch (const std::exception&) {
    return 0.0;
  }
}

void MainWindow::update_storage_stats() {
  const WorkerGate::Pass pass = stats_gate_.pass();
  ActivitySignals* hub = activity_signals;
  auto report = [](const std::exception& e) { print_line(std::string("[ERROR] Failed to fetch storage stats: ") + e.what()); };
  auto work = [pass, hub, report] {
    try {
      const double disk = get_disk_usage_mb();
      const int recordings = count_total_recordings();
      const int favorites = count_total_favorites();
      pass.run([&] { emit hub->storage_stats_ready(disk, recordings, favorites); });
    } catch (const std::exception& e) {
      report(e);
    }
  };
  try {
    common::start_thread("storage_stats", work);
  } catch (const std::exception& e) {  // no thread could be started
    report(e);
  }
}

void MainWindow::_apply_storage_stats(double megabytes, int recordings, int favorites) {
  try {
    if (disk_usage_label) disk_usage_label->setText(QString::number(megabytes, 'f', 1) + QStringLiteral(" MB"));
    if (total_recordings_label) total_recordings_label->setText(QString::number(recordings));
    if (total_favorites_label) total_favorites_label->setText(QString::number(favorites));
    if (session_recorded_label) session_recorded_label->setText(QString::number(session_clips_recorded.load()));
    if (session_played_label) session_played_label->setText(QString::number(session_clips_played.load()));
    if (lifetime_recorded_label) lifetime_recorded_label->setText(QString::number(lifetime_recorded.load()));
    if (lifetime_played_label) lifetime_played_label->setText(QString::number(lifetime_played.load()));
  } catch (const std::exception& e) {
    print_line(std::string("[ERROR] Failed to apply storage stats: ") + e.what());
  }
}

namespace {

struct LifetimeStats {
  long long recorded = 0;
  long long played = 0;
  double uptime = 0.0;
};

// The three lifetime values as the registry holds them; nothing when the store fails.
std::optional<LifetimeStats> read_lifetime_stats() {
  LifetimeStats out;
  std::string error;
  // A value that is missing, or not a number, counts as 0; a store that fails is an error.
  auto read = [&](const registry::Key& key, const char* name) -> std::optional<registry::Value> {
    registry::QueryResult q = key.query_value(name);
    if (q.status == registry::Status::Error) {
      error = q.error;
      return std::nullopt;
    }
    if (!q.ok()) return std::nullopt;
    return q.value;
  };
  auto count_of = [](const std::optional<registry::Value>& v) -> long long {
    const std::optional<std::uint64_t> n = v ? v->as_number() : std::nullopt;
    return n && *n <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ? static_cast<long long>(*n) : 0;
  };
  const registry::KeyResult key = registry::create_key(kStatsKey);
  if (!key) {
    error = key.error.empty() ? std::string("the key cannot be opened") : key.error;
  } else {
    out.recorded = count_of(read(*key, "TotalRecorded"));
    out.played = count_of(read(*key, "TotalPlayed"));
    if (const std::optional<registry::Value> v = read(*key, "LifetimeEngineUptime")) {
      std::optional<double> seconds;
      if (const std::optional<std::string> text = v->as_string())
        seconds = common::parse_float(*text);
      else if (const std::optional<std::uint64_t> n = v->as_number())
        seconds = static_cast<double>(*n);
      if (seconds && std::isfinite(*seconds) && *seconds >= 0) out.uptime = *seconds;
    }
  }
  if (!error.empty()) {
    print_line("[ERROR] Failed to load lifetime stats from registry: " + error);
    return std::nullopt;
  }
  return out;
}

}  // namespace

void MainWindow::load_lifetime_stats() {
  std::lock_guard<std::mutex> lock(lifetime_stats_mutex_);
  _stats_read_at = common::data_folder::generation();
  const LifetimeStats read = read_lifetime_stats().value_or(LifetimeStats{});
  lifetime_recorded = read.recorded;
  lifetime_played = read.played;
  lifetime_engine_uptime = read.uptime;
}

void MainWindow::_hold_lifetime_stats() {
  std::lock_guard<std::mutex> lock(lifetime_stats_mutex_);
  _lifetime_at_hold = LifetimeAtHold{lifetime_recorded.load(), lifetime_played.load(), lifetime_engine_uptime.load()};
  _lifetime_stats_held = true;
}

void MainWindow::_release_lifetime_stats(bool replaced) {
  {
    std::lock_guard<std::mutex> lock(lifetime_stats_mutex_);
    // Statistics the change left alone are still the window's copy; replaced ones are read
    // again here, and the counts stand on what the folder holds now.
    if (!replaced) {
      _stats_read_at = common::data_folder::generation();
    } else if (const std::optional<LifetimeStats> read = read_lifetime_stats()) {
      _stats_read_at = common::data_folder::generation();
      // What was counted since the hold began goes on top of what the registry holds now:
      // one atomic step each, so a count made meanwhile on another thread is not lost.
      const LifetimeAtHold then = _lifetime_at_hold.value_or(
          LifetimeAtHold{lifetime_recorded.load(), lifetime_played.load(), lifetime_engine_uptime.load()});
      lifetime_recorded.fetch_add(read->recorded - then.recorded);
      lifetime_played.fetch_add(read->played - then.played);
      lifetime_engine_uptime = read->uptime;
    }
    _lifetime_at_hold.reset();
    if (!_lifetime_stats_held.exchange(false) && !replaced) return;
  }
  save_lifetime_stats();
}

void MainWindow::_settle_held_lifetime_stats() {
  {
    std::lock_guard<std::mutex> lock(lifetime_stats_mutex_);
    if (!_lifetime_stats_held.load()) return;
    // Whether or not the import brought statistics, what changed in the store while it ran is
    // its doing, and what changed here is this session's: both are kept. The uptime booked
    // at the close is this session's too.
    if (_lifetime_at_hold) {
      if (const std::optional<LifetimeStats> read = read_lifetime_stats()) {
        _stats_read_at = common::data_folder::generation();
        lifetime_recorded = read->recorded + (lifetime_recorded.load() - _lifetime_at_hold->recorded);
        lifetime_played = read->played + (lifetime_played.load() - _lifetime_at_hold->played);
        lifetime_engine_uptime = read->uptime + (lifetime_engine_uptime.load() - _lifetime_at_hold->uptime);
      }
    }
    _lifetime_at_hold.reset();
    _lifetime_stats_held = false;
  }
  save_lifetime_stats();
}

void MainWindow::save_lifetime_stats() {
  // The snapshot and its three writes happen under one lock, so two saves on two threads
  // cannot land out of order.
  std::lock_guard<std::mutex> lock(lifetime_stats_mutex_);
  // Held while a backup import may write the registry's statistics: the counts made
  // meanwhile are written, on top of what it brought, once it has ended.
  if (_lifetime_stats_held.load()) return;
  const long long recorded = lifetime_recorded.load();
  const long long played = lifetime_played.load();
  const double uptime = lifetime_engine_uptime.load();
  auto fail = [](const std::string& why) { print_line("[ERROR] Failed to save lifetime stats to registry: " + why); };
  // Figures counted on totals that a backup import or a reset has replaced since are not
  // written over the new ones (the window reads those again at once).
  const common::data_folder::WriteLease lease(_stats_read_at.load());
  if (!lease.ok()) {
    print_line("[STATS] Lifetime stats not saved: the data folder is being replaced or was replaced since they were read");
    return;
  }
  const registry::KeyResult key = registry::create_key(kStatsKey);
  if (!key) return fail(key.error);
  const std::pair<const char*, long long> counts[] = {{"TotalRecorded", recorded}, {"TotalPlayed", played}};
  for (const auto& [name, n] : counts) {
    const std::optional<std::uint32_t> dword = dword_of(n);
    if (!dword) return fail(std::string(name) + " " + std::to_string(n) + " does not fit in a REG_DWORD");
    if (const registry::Result r = key->set_value(name, registry::Value::dword(*dword)); !r) return fail(r.error);
  }
  if (const registry::Result r = key->set_value("LifetimeEngineUptime", registry::Value::sz(common::float_repr(uptime))); !r)
    return fail(r.error);
}

void MainWindow::_update_uptime() {
  if (engine_running && engine_start_time) {
    const double e = _wall_now() - *engine_start_time;
    auto whole = [](double v) { return common::trunc_to_int(std::floor(v)).value_or(0); };
    const long long days = whole(e / 86400.0);
    const long long hours = whole(common::floormod(e, 86400.0) / 3600.0);
    const long long minutes = whole(common::floormod(e, 3600.0) / 60.0);
    const long long seconds = whole(common::floormod(e, 60.0));
    QString text = two_digits(hours) + QLatin1Char(':') + two_digits(minutes) + QLatin1Char(':') + two_digits(seconds);
    if (days > 0) text = two_digits(days) + QLatin1Char(':') + text;
    if (current_uptime_label) current_uptime_label->setText(text);
    if (lifetime_uptime_label) lifetime_uptime_label->setText(format_uptime(session_start_lifetime + e));
    return;
  }
  if (current_uptime_label) current_uptime_label->setText(QStringLiteral("00:00:00"));
  if (lifetime_uptime_label) lifetime_uptime_label->setText(format_uptime(lifetime_engine_uptime.load()));
}

void MainWindow::_window_seen_changed(bool seen) {
  if (!seen) {
    if (uptime_timer) uptime_timer->stop();
    if (stats_timer) stats_timer->stop();
    return;
  }
  if (uptime_timer && !uptime_timer->isActive()) {
    _update_uptime();
    uptime_timer->start();
  }
  if (stats_timer && !stats_timer->isActive()) {
    update_storage_stats();
    stats_timer->start();
  }
}

}  // namespace vorlix::vorlix_gui_qt
