// The overlay settings dialog: one modal glass dialog with a live preview on the left and a
// scrolling column of controls on the right, one control per overlay option. Every change goes
// at once to the edited option set, the settings store's data and the live overlay window;
// the settings file is written 500 ms after the last change and once more when the dialog
// closes. There is no cancel: however the dialog closes, what was changed stays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "overlay/overlay_ui.h"

class QAbstractButton;
class QDialog;
class QGridLayout;
class QLabel;
class QLayout;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace vorlix::popup_kit {
class TickBox;
namespace detail {
class Cta;
}
}  // namespace vorlix::popup_kit

namespace vorlix::vorlix_gui_qt {
class AudioWaveSlider;
class Config;
class GlassDialog;
}  // namespace vorlix::vorlix_gui_qt

namespace vorlix::overlay_ui {

class SettingsPreview;
namespace detail {
class Segment;
class Stage;
class Swatches;
}  // namespace detail

// What the settings dialog asks of a live overlay window; the overlay window implements it.
class LiveOverlay {
 public:
  virtual ~LiveOverlay() = default;
  // Re-reads every overlay option from the settings store and applies it.
  virtual void apply_options() = 0;
  // Moves the overlay to a corner ("tl", "tr", "bl", "br") of its screen and stores the position.
  virtual void snap_to_corner(const QString& corner, int margin = 16) = 0;
};

// What the dialog uses of the main window, which fills this in when it opens the dialog.
struct OverlaySettingsHost {
  QWidget* parent = nullptr;              // the dialog's owner, blurred behind it
  vorlix_gui_qt::Config* cfg = nullptr;   // the settings store; required
  // The live overlay window, or null when there is none (yet, or any longer).
  std::function<LiveOverlay*()> overlay_window;
  // The settings tab's "Enable in-game overlay" box, or null when there is none.
  std::function<QAbstractButton*()> cb_overlay_enabled;
  // Creates the overlay window (shown only when "overlay_enabled" is true).
  std::function<void()> create_overlay;
  // Writes the settings file; empty means the store's own save. Tests count the writes here.
  std::function<void()> save;
  // Given the dialog just before it runs; may be empty.
  std::function<void(QDialog*)> opened;
};

// The height of the preview and of the control column for a primary screen whose available
// area is `avail_h` high (none: no primary screen).
int pane_height(std::optional<int> avail_h);

// One opening of the dialog: the dialog, the edited option set and everything bound to it.
// Building it changes nothing; exec() runs it modally and writes the file once after it closes.
class OverlaySettings : public QObject {
  Q_OBJECT

 public:
  explicit OverlaySettings(OverlaySettingsHost host);
  ~OverlaySettings() override;

  // The first refresh, the modal run, then the one save whatever closed the dialog.
  void exec();

  OverlaySettingsHost gui;
  vorlix_gui_qt::Config& cfg;
  json S;  // the edited option set, every option of DEFAULTS
  // Option name to the function that shows a value on its control without a change signal.
  std::map<std::string, std::function<void(const json&)>> reg;
  // Controls enabled only while their predicate on S holds, in the order they were added.
  std::vector<std::pair<QWidget*, std::function<bool()>>> gated;

  vorlix_gui_qt::GlassDialog* dlg = nullptr;  // owned by this object
  detail::Stage* stage = nullptr;
  OverlayView* preview = nullptr;
  SettingsPreview* preview_ctl = nullptr;  // its 100 ms timer is a child of the dialog
  QVBoxLayout* col = nullptr;
  QTimer* save_timer = nullptr;  // a child of the dialog
  popup_kit::TickBox* show_tick = nullptr;
  popup_kit::detail::Cta* reset_btn = nullptr;
  popup_kit::detail::Cta* done_btn = nullptr;
  // Each option's control, and the value label of each slider, by option name.
  std::map<std::string, QWidget*> controls;
  std::map<std::string, QLabel*> value_labels;
  // The corner buttons by corner code.
  std::map<QString, popup_kit::detail::Cta*> corner_buttons;

  // The one path by which a control changes an option: into S and the store's data (the
  // file is not written), then refresh.
  void set_opt(const std::string& name, json value);
  // S onto the preview and the live overlay, the gates re-applied, the save timer restarted.
  void refresh();
  // Every option back to its default, silently on every control; one refresh. The "Show the
  // overlay" tick and the stored position are left alone.
  void reset();
  // The "Show the overlay" tick: through the settings tab's box when there is one, else
  // stored (and written) at once.
  void _on_toggle(bool c);
  // A corner button: creates the overlay window when there is none, then snaps it there.
  void snap(const QString& corner);

  // --- Row builders ---
  void heading(const QString& text);
  QLabel* caption(const QString& text);
  detail::Segment* add_segment(const QString& label, const std::string& key,
                               std::vector<std::pair<QString, QString>> options);
  popup_kit::TickBox* add_tick(QLayout* layout, const QString& text, const std::string& key,
                               std::function<bool()> gate = {}, std::optional<std::pair<int, int>> pos = {});
  void add_slider(const QString& label, const std::string& key, int lo, int hi, const QString& suffix = QStringLiteral("%"),
                  std::function<bool()> gate = {});

 private:
  void build_sections();
  void save_settings();
};

// Builds the dialog over `host.parent`, shows it modally and returns after it has closed.
void open_overlay_settings(OverlaySettingsHost host);

}  // namespace vorlix::overlay_ui
