// The remix tab's first-use tour: six steps over the page, started once per user (a flag
// file in the data folder records that it ended) and again from the page's help button.
#include "editor/trim_editor_dialog.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/json_file.h"
#include "common/private_files.h"
#include "tour/tour_start.h"
#include "common/print_line.h"

namespace vorlix::trim_editor {

namespace fs = std::filesystem;
namespace gt = vorlix::gui_tour;

namespace {

// Assembles the steps of the remix tour, runs it on the window and writes the flag that stops it
// from starting unasked again. A step that points at a widget holds a function, so the widget is
// looked up when the step is resolved, not when the list is built. The trim step and the end
// callback share `found`, which carries the user's selection across the tour while the first piece
// is held open.
gt::TargetFn widget_target(std::function<QWidget*()> find) {
  return [find = std::move(find)](QWidget*) -> gt::ResolvedTarget {
    QWidget* w = find();
    if (!w) return std::monostate{};
    return QPointer<QWidget>(w);
  };
}

gt::TourStep step(const char* section, const char* title, const char* desc, gt::StepTarget target) {
  gt::TourStep s;
  s.section = QString::fromUtf8(section);
  s.title = QString::fromUtf8(title);
  s.desc = QString::fromUtf8(desc);
  s.target = std::move(target);
  return s;
}

}  // namespace

void TrimEditorDialog::_mix_mark_tour_seen() {
  try {
    const fs::path flag = _mix_tour_flag();
    // The parent folder has to exist before the flag can be written into it.
    common::create_private_folders(flag.parent_path());
    std::string error;
    // A reported failure becomes an exception, so both kinds end in the one printed line. Without
    // the flag, the next unforced start shows the tour again.
    if (!common::write_file_atomic(flag, "shown", &error)) throw std::runtime_error(error);
  } catch (const std::exception& e) {
    common::print_line(std::string("[MIX] Could not save tutorial flag: ") + e.what());
  }
}

void TrimEditorDialog::_mix_select_first_piece(QWidget*) {
  if (strip && !strip->segments.empty() && _mix_handlers.on_select) _mix_handlers.on_select(0);
}

void TrimEditorDialog::_mix_start_tour(bool force) {
  // Holds for a forced start too, so the help button cannot stack a second tour on a visible one.
  if (const auto running = gt::widget_tour_of(this); running && running->isVisible()) return;
  std::error_code ec;
  // A lookup that fails reads as "no flag", so in doubt the tour is shown.
  if (!force && fs::exists(_mix_tour_flag(), ec)) return;
  std::vector<gt::TourStep> steps;
  steps.push_back(step("REMIX LAB", "Build one clip from many",
                       "Take pieces from any of your recordings and join them into a single new clip. It only "
                       "takes a minute.",
                       std::monostate{}));
  steps.push_back(step("STEP 1", "Pick clips",
                       "Choose a profile, then press + on any clip, or drag it across, to add it to your new clip. "
                       "Press the arrow first to hear it.",
                       widget_target([this] { return mix_add_page; })));
  steps.push_back(step("STEP 2", "Your new clip",
                       "Added clips appear here and play top to bottom. Drag the number to reorder, or use the "
                       "arrows. The cross removes a piece.",
                       widget_target([this] { return strip_scroll; })));
  steps.push_back(step("OPTIONAL", "Trim and effects",
                       "Each piece has its own effect and volume. Press Trim to keep just part of it.",
                       widget_target([this]() -> QWidget* { return strip ? strip->row_widget(0) : nullptr; })));
  // The tour opens the first piece's trim panel for this step and puts back, at its end,
  // the selection it found.
  auto found = std::make_shared<std::optional<int>>();
  // back() is the trim step just added, so this must stay ahead of the next push_back.
  steps.back().before = [this, found](QWidget* host) {
    // Stored on the first visit only. With piece 2 selected, a return to this step finds selection
    // 0 and still keeps 2.
    if (!*found && strip) *found = strip->sel;
    _mix_select_first_piece(host);
  };
  steps.push_back(step("LISTEN", "Hear it",
                       "Play Clip lets you listen to it. Play in Chat plays it to your voice chat without saving, so "
                       "you can use it straight away.",
                       widget_target([this] { return mix_listen_box; })));
  steps.push_back(step("FINISH", "Save",
                       "Save lets you choose which profile and slot your new clip is saved to. Replaced clips are "
                       "kept as a backup.",
                       widget_target([this] { return save_btn; })));
  gt::start_widget_tour(this, std::move(steps), [this, found] {
    _mix_mark_tour_seen();
    // An empty optional means the trim step was never reached and nothing needs restoring; a
    // stored -1 is a real value and clears the selection again.
    if (*found && strip && strip->sel != **found && _mix_handlers.on_select) _mix_handlers.on_select(**found);
  });
}

}  // namespace vorlix::trim_editor
