// The selection pop-up: pick one option (rings) or any number (tick boxes) from a short list
// of option cards, on the sheet over the blurred parent; `show_select` asks and answers.
#pragma once

#include <variant>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>

#include "kit/option_card.h"
#include "kit/popup_kit_buttons.h"
#include "kit/sheet_dialog.h"

namespace vorlix::popup_kit {

// An option: key and label, then an optional description and an optional tag; items past
// the fourth are not read. Fewer than two items is a caller's error.
using SelectOption = QStringList;

struct SelectOptions {
  bool multi = false;
  QStringList selected = {};  // keys picked at the start
  QString ok_text = QStringLiteral("Continue");
  QString cancel_text = QStringLiteral("Cancel");
  int width = 480;
  QString accent = QStringLiteral("green");
};

class SelectDialog : public detail::DismissablePopup {
  Q_OBJECT

 public:
  // Throws std::runtime_error for an option of fewer than two items, before anything is
  // built. Without `allow_cancel` there is no secondary button, and Escape and a system
  // close leave the pop-up open.
  SelectDialog(QWidget* parent, const QString& title, const QString& subtitle = QString(),
               const std::vector<SelectOption>& options = {}, const SelectOptions& opts = {}, bool blur = true,
               bool allow_cancel = true);

  const QString accent_name;
  const bool multi;
  const bool _allow_cancel;
  QVBoxLayout* body = nullptr;
  std::vector<kit::OptionCard*> _cards;
  detail::Cta* _ok = nullptr;
  detail::Cta* _cancel = nullptr;  // null without cancelling

  // The keys of the picked cards in option order (also after the pop-up has ended).
  QStringList selected_keys() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void _card_clicked(kit::OptionCard* card);
  void _card_double(kit::OptionCard* card);
  void _refresh_ok();
};

// What `show_select` answers: nothing (cancelled, or nothing picked in single mode), the
// picked key (single mode) or the picked keys in option order (multi mode).
using SelectResult = std::variant<std::monostate, QString, QStringList>;

// Opens the pop-up modally over `parent` (backdrop laid, cancelling offered) and waits.
// Passes on the constructor's error for a malformed option.
SelectResult show_select(QWidget* parent, const QString& title, const QString& subtitle,
                         const std::vector<SelectOption>& options, const SelectOptions& opts = {});

}  // namespace vorlix::popup_kit
