/*
 * Starts tours as overlays on a window and finds them again by object name, with no list kept
 * beside the widget tree. The main window's tour first runs the modal prompt unless it is a
 * replay; accepting it builds the overlay, declining it goes straight to the flag and the
 * follow-up. Widget tours take the caller's steps and skip the prompt. Both kinds are then named
 * as current, which is what the lookups and the replay check depend on.
 */
#include "tour/tour_start.h"

#include <QDialog>

#include "app/tour_host.h"
#include "host/gui_tour_window.h"
#include "kit/notices.h"
#include "tour/tour_prompt.h"

namespace vorlix::gui_tour {

namespace {

// A window's current tour is its direct child of this name: the child dies with the tour, so
// the lookup never finds a deleted one.
constexpr const char* kGuiTourName = "_gui_tour";
constexpr const char* kWidgetTourName = "_widget_tour";

QPointer<GuidedTourOverlay> tour_named(QWidget* host, const char* name) {
  if (!host) return nullptr;
  return host->findChild<GuidedTourOverlay*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The earlier tour only loses its name and is not closed. Without that, two children would share
// the name and the lookup could return the old one.
void make_current(QWidget* host, GuidedTourOverlay* overlay, const char* name) {
  if (QPointer<GuidedTourOverlay> earlier = tour_named(host, name)) earlier->setObjectName(QString());
  overlay->setObjectName(QLatin1String(name));
}

}  // namespace

GuidedTourOverlay* start_gui_tour(QWidget* main_window, const std::filesystem::path& appdir, bool replay) {
  if (!replay) {
    // The prompt is a child of the main window and may be deleted with it while exec() runs its
    // event loop; the guarded pointer then reads null and deleteLater() is skipped.
    QPointer<TourPromptDialog> prompt = new TourPromptDialog(main_window);
    const int result = prompt->exec();
    if (prompt) prompt->deleteLater();
    if (result != QDialog::Accepted) {
      mark_tour_shown(appdir);
      _post_tour(main_window);
      return nullptr;
    }
  }
  auto* overlay = new GuidedTourOverlay(main_window, appdir, replay);
  overlay->mark_tour_shown = [](const std::filesystem::path& dir) { gui_tour::mark_tour_shown(dir); };
  overlay->_post_tour = [](QWidget* host) { gui_tour::_post_tour(host); };
  make_current(main_window, overlay, kGuiTourName);
  if (auto* mw = dynamic_cast<host::GuiTourWindow*>(main_window)) mw->hold_gui_tour(overlay);
  return overlay;
}

GuidedTourOverlay* start_widget_tour(QWidget* host, std::vector<TourStep> steps, std::function<void()> on_done) {
  auto* overlay = new GuidedTourOverlay(host, std::nullopt, true, std::move(steps), std::move(on_done));
  make_current(host, overlay, kWidgetTourName);
  return overlay;
}

QPointer<GuidedTourOverlay> gui_tour_of(QWidget* main_window) { return tour_named(main_window, kGuiTourName); }
QPointer<GuidedTourOverlay> widget_tour_of(QWidget* host) { return tour_named(host, kWidgetTourName); }

void replay_gui_tour(QWidget* main_window, const std::filesystem::path& appdir) {
  // Only a visible tour blocks a replay; one that exists but is hidden is replaced as the current
  // tour.
  if (const auto running = gui_tour_of(main_window); running && running->isVisible()) return;
  try {
    if (auto* host = dynamic_cast<TourHost*>(main_window); host && host->has_tab_switch()) host->switch_tab(0);
    start_gui_tour(main_window, appdir, true);
  } catch (...) {
    vorlix_gui_qt::show_critical_dialog(main_window, QStringLiteral("Error"),
                                        QStringLiteral("Could not start the tour:\n") + detail::error_text());
  }
}

std::vector<QString> missing_tour_targets(QWidget* main_window) {
  std::vector<QString> missing;
  const auto* host = dynamic_cast<TourHost*>(main_window);
  for (const QString& name : tour_target_names()) {
    // Both a name without an answer and an empty answer count as missing. A window that is no
    // TourHost gets every name reported.
    const auto found = host ? host->tour_target(name) : std::nullopt;
    if (!found || !*found) missing.push_back(name);
  }
  return missing;
}

}  // namespace vorlix::gui_tour
