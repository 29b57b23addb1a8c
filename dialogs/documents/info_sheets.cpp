/*
 * Builds the pieces the information sheets have in common: a styled card, a window icon and a
 * fixed size worked out from a given width.
 */
#include "app/palette.h"
#include "dialogs/documents/info_sheets.h"

#include <algorithm>
#include <system_error>

#include <QIcon>

namespace vorlix::info_sheets {

Card accent_card(const QString& object_name, const QMargins& margins) {
  auto* frame = new QFrame;
  frame->setObjectName(object_name);
  // The selector with the object name keeps this border off the labels inside, since a QLabel is a
  // QFrame too.
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,0.04); "
                                      "border: 1px solid rgba(255,255,255,0.08); border-left: 3px solid %2; "
                                      "border-radius: 0px; }")
                           .arg(object_name)
                           .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(margins);
  layout->setSpacing(8);
  return {frame, layout};
}

void set_icon_if_present(QWidget* window, const std::filesystem::path& file) {
  try {
    // With the error code a failed lookup counts as an absent file instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) window->setWindowIcon(QIcon(QString::fromStdString(file.string())));
  } catch (...) {
    // The window keeps its own icon.
  }
}

void fit_height(QWidget* window, QLayout* layout, int width) {
  layout->activate();
  // A layout whose height does not depend on its width answers -1 here, so the minimum height
  // wins.
  const int h = std::max(layout->totalHeightForWidth(width), layout->totalMinimumSize().height());
  window->setFixedSize(width, h);
}

}  // namespace vorlix::info_sheets
