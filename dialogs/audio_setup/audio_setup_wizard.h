// The plain-language audio setup pages: how voice chat is captured (Quick Start or Clean
// Voice), and which headphones and microphone are used (Auto first). The first-run setup
// runs both as steps 3 and 4 with Back between them; the Info menu's "Audio Setup" runs the
// device page alone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

#include "host/audio_setup_host.h"
#include "kit/onboarding_ui.h"
#include "kit/option_card.h"

namespace vorlix::audio_setup_wizard {

// The device page's result when the user pressed "Back" (accepted is 1, rejected 0).
inline constexpr int BACK = 2;

struct MethodInfo {
  std::string key;
  const char* title;
  const char* tag;
  const char* description;
  const char* technical;
};
// The method cards in order: Quick Start ("wasapi"), Clean Voice ("ab").
const std::array<MethodInfo, 2>& METHOD_INFO();

using Step = std::optional<std::pair<int, int>>;

class MethodDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  // Without `allow_cancel` the page has no cross and only Continue ends it.
  MethodDialog(QWidget* parent, Step step, bool allow_cancel = false);

  QString _chosen;
  std::vector<std::pair<QString, kit::OptionCard*>> _cards;
  QPushButton* cont = nullptr;

  void _pick(const QString& key);
  void _refresh();
  // Stores the chosen method and accepts; a store that fails is reported, the page still
  // closes accepted.
  void _confirm();
  QString chosen_method() const { return _chosen; }
};

namespace detail {
// One list of devices under a heading, Auto first; device names are shown as plain text.
class DeviceColumn : public QWidget {
  Q_OBJECT

 public:
  DeviceColumn(const QString& heading, const QStringList& names, const QString& auto_label, const QString& saved,
               QWidget* parent = nullptr);

  QString _chosen;
  // Name -> card; "" is the Auto card.
  std::vector<std::pair<QString, kit::OptionCard*>> _cards;

  void _pick(const QString& key);
  void _refresh();
  QString selected() const { return _chosen; }
};
}  // namespace detail

class DevicesDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  DevicesDialog(QWidget* parent, const QStringList& out_names, const QStringList& in_names, const QString& out_auto,
                const QString& in_auto, const QString& saved_out = QString(), const QString& saved_in = QString(),
                Step step = std::nullopt, bool show_back = true);

  detail::DeviceColumn* _out = nullptr;
  detail::DeviceColumn* _in = nullptr;
  QPushButton* back_btn = nullptr;  // null without Back
  QPushButton* ok_btn = nullptr;

  std::pair<QString, QString> selection() const { return {_out->selected(), _in->selected()}; }
  // Shows new lists (a device came or went), each column keeping its choice while that device
  // is still listed (else Auto).
  void set_lists(const QStringList& out_names, const QStringList& in_names, const QString& out_auto,
                 const QString& in_auto);

 private:
  void make_columns(const QStringList& out_names, const QStringList& in_names, const QString& out_auto,
                    const QString& in_auto, const QString& saved_out, const QString& saved_in);
  QHBoxLayout* _columns = nullptr;
};

struct DeviceInfo {
  QStringList out_names, in_names;
  QString out_auto, in_auto;
};
// The window's device lists (a list that cannot be had is empty) and the two Auto labels.
DeviceInfo _device_info(host::AudioSetupHost& window);

// The "parent" that means the window itself.
struct WindowParent {};
using Parent = std::variant<WindowParent, QWidget*>;

// The device page, saving the choice: "next", "back" or "cancel".
QString run_devices(host::AudioSetupHost& window, Step step = std::nullopt, bool show_back = false,
                    Parent parent = WindowParent{});

// The method page, then the device page, with Back between them; true at the end.
bool run_first_run_audio_setup(host::AudioSetupHost& window, int step_base = 3, int total = 5,
                               QWidget* parent = nullptr);

}  // namespace vorlix::audio_setup_wizard
