/*
 * Builds the two audio setup pages and runs them modally. Both pages keep the picked key in a
 * string and repaint their cards by comparing each card's key with it, so a click handler changes
 * the string and then refreshes. The device page is fed from the host window, and its picks reach
 * the settings store only after it was accepted. The first-run function joins the pages in a loop
 * that the word "back" repeats. Dialogs are held through guarded pointers, because a parent that
 * goes away during a modal run takes them with it.
 */
#include "dialogs/audio_setup/audio_setup_wizard.h"

#include <cstdio>
#include <exception>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/config.h"
#include "common/print_line.h"
#include "common/qt_text.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"

namespace vorlix::audio_setup_wizard {

namespace ui = onboarding_ui;

namespace {

using common::print_line;

// The widest a device name is drawn in a compact card of a column.
constexpr int kNameWidth = 250;

// Device names come from the system: the card shows them as plain text; here they are elided
// to the column.
void plain_title(kit::OptionCard* card, const QString& name) {
  // The card offers no handle to its title label here, so the label is found by its text, which
  // must still be the full visible form of the name. Eliding first would break the match. If no
  // label matches, the card stays as it was, without a tooltip.
  const QString shown = common::visible_text(name);
  for (QLabel* l : card->findChildren<QLabel*>()) {
    if (l->text() != shown) continue;
    // The style sheet's font takes effect on polishing. Measuring before that would elide for the
    // wrong font.
    l->ensurePolished();
    l->setText(QFontMetrics(l->font()).elidedText(shown, Qt::ElideRight, kNameWidth));
    card->setToolTip(common::plain_tool_tip(name));
    return;
  }
}

QString setting(host::AudioSetupHost& window, const char* key) {
  // A stored value of another type counts as no choice: the null string returned compares equal to
  // the Auto card's empty key.
  const common::json v = window.settings_store().get(key, "");
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

}  // namespace

const std::array<MethodInfo, 2>& METHOD_INFO() {
  // Built at the first call and kept until the program ends, so the reference handed out stays
  // valid. The order here is the order of the cards on the page.
  static const std::array<MethodInfo, 2> info{{
      {audio_method::METHOD_WASAPI, "Quick Start", "EASIEST",
       "Works straight away with nothing extra to install. Replays include your game audio and voice chat together.",
       "Technical name: monitor of your output device (PulseAudio / PipeWire)"},
      {audio_method::METHOD_AB, "Clean Voice", "BEST QUALITY",
       "Replays only the voice chat, with no game sound mixed in. Uses a second virtual cable, which Vorlix sets "
       "up for you.",
       "Technical name: second virtual cable CABLE-B (VB-Audio Cable B)"},
  }};
  return info;
}

MethodDialog::MethodDialog(QWidget* parent, Step step, bool allow_cancel)
    : GlassDialog(parent, QStringLiteral("Choose Your Audio Setup"),
                  QStringLiteral("How should Vorlix capture voice chat? Not sure? Pick <b>Quick Start</b>. You can "
                                 "switch any time from Home \u2192 Audio Method."),
                  580, QStringLiteral("green"), QString(), step, true, allow_cancel) {
  // Starts from the method in force, so Continue without a click stores that same method again. A
  // key that matches neither card would leave both unchecked.
  _chosen = QString::fromStdString(audio_method::get_method());
  for (const MethodInfo& m : METHOD_INFO()) {
    const QString key = QString::fromStdString(m.key);
    // The two texts are joined as rich text, with the technical name on a dimmed second line. Text
    // added to the table is therefore read as HTML, and a literal < or & needs escaping.
    const QString desc = QString::fromUtf8(m.description) + QStringLiteral("<br><span style='color:") +
                         QLatin1String(ui::TEXT_DIM) + QStringLiteral(";'>") + QString::fromUtf8(m.technical) +
                         QStringLiteral("</span>");
    auto* card = new kit::OptionCard(key, QString::fromUtf8(m.title), {.desc = desc, .tag = QString::fromUtf8(m.tag)});
    connect(card, &kit::OptionCard::clicked, this, &MethodDialog::_pick);
    _cards.emplace_back(key, card);
    body->addWidget(card);
  }
  // Has to follow the loop: it checks the cards gathered in _cards, which is empty before.
  _refresh();
  footer->addStretch(1);
  cont = primary(QStringLiteral("Continue"));
  cont->setDefault(true);
  connect(cont, &QPushButton::clicked, this, &MethodDialog::_confirm);
  footer->addWidget(cont);
}

void MethodDialog::_pick(const QString& key) {
  _chosen = key;
  _refresh();
}

void MethodDialog::_refresh() {
  // Sets every card and not just the clicked one, which unchecks the previous choice and keeps a
  // second click on the same card from clearing it.
  for (const auto& [key, card] : _cards) card->setChecked(key == _chosen);
}

void MethodDialog::_confirm() {
  if (!audio_method::set_method(_chosen.toStdString())) {
    print_line("[SETUP] Could not save the audio method '" + _chosen.toStdString() + "'");
    popup_kit::warning(this, QStringLiteral("Audio Method Not Saved"),
                       QStringLiteral("Your choice of audio method could not be saved, so Quick Start stays in "
                                      "force.\n\nYou can switch any time from Home \u2192 Audio Method."));
  }
  // Outside the branch, so a failed store cannot hold the user on a page that the first-run setup
  // opens without a way to cancel.
  accept();
}

namespace detail {

DeviceColumn::DeviceColumn(const QString& heading, const QStringList& names, const QString& auto_label,
                           const QString& saved, QWidget* parent)
    : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  auto* head = new QLabel(heading);
  head->setFont(ui::kicker_font(7));
  head->setStyleSheet(QStringLiteral("color: ") + QLatin1String(ui::TEXT_SECONDARY) + QStringLiteral(";"));
  lay->addWidget(head);

  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(1, 1, 8, 1);
  list->setSpacing(6);
  // For a device, the key is the full name and the title is what gets shortened, so the selection
  // handed back is never the elided text. Auto has the empty key and skips the shortening.
  auto add = [&](const QString& key, const QString& title) {
    auto* card = new kit::OptionCard(key, title, {.compact = true});
    if (!key.isEmpty()) plain_title(card, title);
    connect(card, &kit::OptionCard::clicked, this, &DeviceColumn::_pick);
    _cards.emplace_back(key, card);
    list->addWidget(card);
  };
  add(QString(""), auto_label);
  for (const QString& name : names) add(name, name);
  // The Auto card is already in place, so a column without devices still has a valid choice.
  if (names.isEmpty()) list->addWidget(ui::note_label(QStringLiteral("No devices found. Vorlix will use your system's default devices.")));
  list->addStretch(1);

  // The saved name is taken over only when a card carries it. With "USB Headset" saved and only
  // "Speakers" listed, no key matches and the choice stays "", which is Auto.
  _chosen = QString("");
  for (const auto& [key, card] : _cards)
    if (key == saved) _chosen = key;
  _refresh();
  lay->addWidget(ui::scroll_panel(inner, 250), 1);
}

void DeviceColumn::_pick(const QString& key) {
  _chosen = key;
  _refresh();
}

void DeviceColumn::_refresh() {
  // Cards are compared by name, so two devices with the same name are checked together and give
  // the same selection.
  for (const auto& [key, card] : _cards) card->setChecked(key == _chosen);
}

}  // namespace detail

DevicesDialog::DevicesDialog(QWidget* parent, const QStringList& out_names, const QStringList& in_names,
                             const QString& out_auto, const QString& in_auto, const QString& saved_out,
                             const QString& saved_in, Step step, bool show_back)
    : GlassDialog(parent, QStringLiteral("Headphones & Microphone"),
                  QStringLiteral("Vorlix finds these automatically (the Auto options), so most people can just "
                                 "continue. Change them only if replays come out of the wrong speakers or your voice "
                                 "isn't picked up. Avoid virtual devices such as the CABLE devices or a \"Monitor of\" source."),
                  760, QStringLiteral("green"), step ? QString() : QStringLiteral("AUDIO DEVICES"), step) {
  _columns = new QHBoxLayout;
  _columns->setSpacing(18);
  // _columns must exist by now because make_columns adds to it. The widgets get their parent when
  // the layout joins the body below.
  make_columns(out_names, in_names, out_auto, in_auto, saved_out, saved_in);
  body->addLayout(_columns);
  body->addWidget(ui::note_label(QStringLiteral("You can change these later in Settings \u2192 Audio Devices.")));

  if (show_back) {
    back_btn = ui::button(QStringLiteral("Back"));
    // Ends exec() with a code of its own, so that run_devices can tell Back from the cross or
    // Escape, which reject.
    connect(back_btn, &QPushButton::clicked, this, [this] { done(BACK); });
    footer->addWidget(back_btn);
  }
  footer->addStretch(1);
  // The same page serves as a setup step and on its own: a given step makes the button "Continue",
  // otherwise it reads "Save" and the page shows a kicker.
  ok_btn = primary(step ? QStringLiteral("Continue") : QStringLiteral("Save"));
  ok_btn->setDefault(true);
  connect(ok_btn, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(ok_btn);
}

void DevicesDialog::make_columns(const QStringList& out_names, const QStringList& in_names, const QString& out_auto,
                                 const QString& in_auto, const QString& saved_out, const QString& saved_in) {
  // Both pointers are null on the first call, where delete does nothing. Later, deleting a column
  // also takes it out of the layout, so the new pair fills the same two places.
  delete _out;
  delete _in;
  _out = new detail::DeviceColumn(QStringLiteral("HEADPHONES (OUTPUT)"), out_names, out_auto, saved_out);
  _in = new detail::DeviceColumn(QStringLiteral("MICROPHONE (INPUT)"), in_names, in_auto, saved_in);
  _columns->addWidget(_out, 1);
  _columns->addWidget(_in, 1);
}

void DevicesDialog::set_lists(const QStringList& out_names, const QStringList& in_names, const QString& out_auto,
                              const QString& in_auto) {
  // Copies the picks before make_columns deletes the columns that hold them. The current pick
  // counts, not the stored one. A device that vanishes turns the pick into Auto, and its return
  // does not bring the pick back.
  const auto [out, in] = selection();
  make_columns(out_names, in_names, out_auto, in_auto, out, in);
}

DeviceInfo _device_info(host::AudioSetupHost& window) {
  DeviceInfo info;
  for (bool input : {false, true}) {
    QStringList& names = input ? info.in_names : info.out_names;
    try {
      for (const auto& [index, name] : window.audio_device_list(input)) names << name;
    } catch (...) {
      // Drops names gathered before the failure, so a list is either complete or empty. The other
      // direction is still asked for.
      names.clear();
    }
  }
  const QString head = window.auto_device_name(false), mic = window.auto_device_name(true);
  // The label names the device Auto currently stands for: "Speakers" gives "Auto: Speakers", an
  // empty name gives the system default wording.
  info.out_auto = head.isEmpty() ? QStringLiteral("Auto (system default)") : QStringLiteral("Auto: ") + head;
  info.in_auto = mic.isEmpty() ? QStringLiteral("Auto (system default)") : QStringLiteral("Auto: ") + mic;
  return info;
}

QString run_devices(host::AudioSetupHost& window, Step step, bool show_back, Parent parent) {
  const DeviceInfo info = _device_info(window);
  // A null QWidget* is a real value here and means no owner. Only WindowParent picks the host's
  // own window.
  QWidget* owner = std::holds_alternative<WindowParent>(parent) ? window.setup_window() : std::get<QWidget*>(parent);
  auto* dlg = new DevicesDialog(owner, info.out_names, info.in_names, info.out_auto, info.in_auto,
                                setting(window, "output_device_name"), setting(window, "input_device_name"), step,
                                show_back);
  QPointer<DevicesDialog> guard(dlg);
  // The lists follow the sound server while the page is open.
  window.on_audio_devices_changed(dlg, [&window, dlg] {
    // Asks for both directions again, whichever changed, and lets set_lists carry the unsaved
    // picks over.
    const DeviceInfo now = _device_info(window);
    dlg->set_lists(now.out_names, now.in_names, now.out_auto, now.in_auto);
  });
  const int result = dlg->exec();
  // The selection has to be read before the delete. If the dialog died with its owner, exec()
  // returns Rejected, so the empty pair is never stored.
  const auto [out, in] = guard ? guard->selection() : std::pair<QString, QString>();
  delete guard.data();
  // Back and cancel leave before the writes below, so picks made on the page are dropped and the
  // next run shows the stored devices again.
  if (result == BACK) return QStringLiteral("back");
  if (result != QDialog::Accepted) return QStringLiteral("cancel");

  // Auto is stored as an empty string, which selects the Auto card when the page next opens.
  window.settings_store().set("output_device_name", out.toStdString());
  window.settings_store().set("input_device_name", in.toStdString());
  try {
    window.log_line(QStringLiteral("[SETUP] Headphones: ") + (out.isEmpty() ? QStringLiteral("Auto") : out) +
                    QStringLiteral(" | Microphone: ") + (in.isEmpty() ? QStringLiteral("Auto") : in));
    window.show_saved_devices();
  } catch (...) {
    // The settings are written; the drop-downs catch up at the next device scan.
  }
  return QStringLiteral("next");
}

bool run_first_run_audio_setup(host::AudioSetupHost& window, int step_base, int total, QWidget* parent) {
  try {
    // A failed scan is only logged: the pages can still run, since Auto is offered even with empty
    // lists.
    window.scan_audio_devices();
  } catch (const std::exception& e) {
    print_line(std::string("[SETUP] Device scan before setup failed: ") + e.what());
  } catch (...) {
    print_line("[SETUP] Device scan before setup failed: unknown error");
  }
  for (;;) {
    // A new page on each pass reads the stored method again, so Back shows the choice just saved.
    // With the default base of 3 and total of 5, the pages are steps 3 and 4 of 5.
    auto* page = new MethodDialog(parent, std::make_pair(step_base, total), false);
    QPointer<MethodDialog> guard(page);
    page->exec();
    delete guard.data();
    // Only "back" repeats the loop. "cancel" ends it just as "next" does, and the function still
    // returns true.
    if (run_devices(window, std::make_pair(step_base + 1, total), true, parent) != QLatin1String("back")) break;
  }
  try {
    window.show_audio_method();
  } catch (...) {
  }
  return true;
}

}  // namespace vorlix::audio_setup_wizard
