// The About pop-up: the program's icon, name and version, buttons that open the web site and
// the community invite, a close cross and a clickable support address; and the painted
// slogan line of the product.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointF>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

#include "app/main_script.h"
#include "app/palette.h"
#include "kit/notice_dialog.h"

namespace vorlix::about_dialog {

inline constexpr const char* BACKGROUND = "#0a0a0a";
inline constexpr const char* PANEL_BG = "#121212";
inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#888888";
inline constexpr const char* BORDER = "#1e1e1e";

// `rel` joined to the program's resource folder, else to the running executable's folder
// (document_files::resource_file); not tested for existence.
std::filesystem::path resource_path(const std::filesystem::path& rel);

// "Version " and `version`, or the empty text for an empty version.
QString version_text(const QString& version);

// An e-mail address as a label: green while the pointer is over it, light grey otherwise;
// a left press opens "mailto:" with the address and goes no further (no drag starts).
class MailLink : public QLabel {
 public:
  explicit MailLink(const QString& address, QWidget* parent = nullptr);

  const QString _addr;
  void _set(bool hot);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
};

// The kit's notice, 500 wide, without a default or a primary button: "Website" and "Discord"
// open their addresses and leave it open (each only when the build gives its address, as is
// the "Need help?" line with the support address); the cross accepts, Escape rejects.
class AboutDialog : public popup_kit::NoticeDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr, const QString& version = QString::fromLatin1(vorlix_gui_qt::APP_VERSION));

  popup_kit::detail::CloseX* _x = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  // The buttons' texts with their addresses.
  AboutDialog(QWidget* parent, const QString& version, const std::vector<std::pair<QString, QString>>& addresses);
};

// Runs the pop-up modally over a blurred snapshot of `parent` (no backdrop without one).
void show_about_dialog(QWidget* parent = nullptr);

// The slogan on one line, 34 px high, centred both ways: a white first part and a glowing
// green last word, on whatever lies behind it.
class Tagline : public QWidget {
 public:
  explicit Tagline(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

namespace detail {
inline constexpr const char* TAGLINE_FIRST = "Capture it, replay it, ";
inline constexpr const char* TAGLINE_LAST = "live";
// Where the slogan's shared baseline starts in a W x H line; x is negative when the line is
// narrower than the slogan, which then runs past both edges alike.
QPointF tagline_origin(double W, double H);
}  // namespace detail

}  // namespace vorlix::about_dialog
