// What the information sheets (library notices, credits, About) share: the dark card with
// the green bar down its left edge, the window icon, fitting a sheet's height to its width,
// and running a sheet modally over a blurred snapshot of its parent.
#pragma once

#include <filesystem>

#include <QDialog>
#include <QFrame>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>

#include "kit/popup_kit.h"

namespace vorlix::info_sheets {

// A new card without a parent: a frame named `object_name` in the translucent card look
// (square corners, a 3 px green bar on the left) with a vertical layout of `margins` and
// spacing 8. The caller fills `layout` from the top.
struct Card {
  QFrame* frame;
  QVBoxLayout* layout;
};
Card accent_card(const QString& object_name, const QMargins& margins);

// Sets `file` as the window icon of `window` when it exists; anything that fails leaves the
// window's own icon.
void set_icon_if_present(QWidget* window, const std::filesystem::path& file);

// Activates `layout` (the window's top-level one) and fixes `window` at `width` by the
// larger of the layout's height for that width and its minimum height.
void fit_height(QWidget* window, QLayout* layout, int width);

// Lays the blurred backdrop over `parent` (none without one), builds the sheet with
// `parent`, runs it modally and takes the backdrop away again, however it ended.
template <class Sheet>
void run_over_backdrop(QWidget* parent) {
  QPointer<QWidget> overlay = parent ? popup_kit::_create_blur_overlay(parent) : nullptr;
  {
    Sheet sheet(parent);
    sheet.exec();
  }
  popup_kit::_remove_overlay(overlay);
}

}  // namespace vorlix::info_sheets
