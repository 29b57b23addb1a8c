// The quick setup guide of the Info menu: one page that tells the user, for the capture
// method chosen now, which virtual cables are needed and what to set in the sound settings
// and in the game or voice app, with the setup video's chapter in the footer. Built anew at
// every opening; it keeps nothing. GUI thread only.
#pragma once

#include <initializer_list>

#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/palette.h"
#include "kit/sheet_dialog.h"

namespace vorlix::quick_setup_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";

QString resource_path(const QString& rel);

namespace detail {
// The number badge of a step row: a faint green ring with the number in it, 32 x 32.
class Badge : public QWidget {
  Q_OBJECT

 public:
  explicit Badge(int n, QWidget* parent = nullptr);
  const QString _text;

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace detail

// New widgets without a parent, which the caller places.
QWidget* _section_heading(const QString& number, const QString& text);
QLabel* _pill(const QString& text, const QString& color);
QWidget* _step_row(int number, const QString& title, const QString& body = QString(), const QString& tag = QString(),
                   const QString& tag_color = QString(), QWidget* action_widget = nullptr);
QFrame* _section_card(std::initializer_list<QWidget*> steps, const QString& accent = QString::fromLatin1(ACCENT));

class QuickSetupDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  explicit QuickSetupDialog(QWidget* parent = nullptr);

  void _build_ab_sections(QVBoxLayout* layout);
  void _build_wasapi_sections(QVBoxLayout* layout);
  QPushButton* _make_show_me_btn();
  void _on_show();
};

// Runs the guide modally over a blurred `parent` (none: no backdrop) and returns once it is
// closed.
void show_quick_setup_dialog(QWidget* parent = nullptr);

}  // namespace vorlix::quick_setup_dialog
