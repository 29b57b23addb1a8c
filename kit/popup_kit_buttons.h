// The kit's dialog buttons: the painted action button (primary: flat accent block with black
// bold text; secondary: dark grey with a thin border) and the close cross.
#pragma once

#include <array>

#include <QFont>
#include <QPushButton>
#include <QString>

#include "app/palette.h"

namespace vorlix::popup_kit {

struct FlatFills {
  const char* accent;
  const char* base;
  const char* hover;
  const char* pressed;
};

// Fills of a primary button per accent.
inline constexpr std::array<FlatFills, 3> FLAT{{
    {"green", vorlix_gui_qt::ACCENT_GREEN, vorlix_gui_qt::ACCENT_GREEN_HOVER, vorlix_gui_qt::ACCENT_GREEN_PRESSED},
    {"amber", "#FFB800", "#ffc933", "#cc9300"},
    {"red", "#ff5555", "#ff7070", "#cc4444"},
}};

namespace detail {

// The fills under `accent`, or the green ones.
const FlatFills& flat_fills(const QString& accent);

class Cta : public QPushButton {
  Q_OBJECT

 public:
  explicit Cta(const QString& text, const QString& accent_name = QStringLiteral("green"), bool primary = true,
               QWidget* parent = nullptr, int height = 36);

  // Read at every paint and size hint: a caller may turn a primary button secondary later.
  QString _acc;
  bool _primary;

  QFont _font() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class CloseX : public QPushButton {
  Q_OBJECT

 public:
  explicit CloseX(QWidget* parent = nullptr);

  bool _hover = false;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
};

}  // namespace detail

// A new action button without a parent; the caller lays it out and connects `clicked`.
detail::Cta* cta(const QString& text, const QString& accent = QStringLiteral("green"), bool primary = true,
                 int height = 36);

}  // namespace vorlix::popup_kit
