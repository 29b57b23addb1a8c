// The main window's own pop-up family: the glass dialog (a header with the logo strip or the
// status emblem, kicker, title and subtitle; a body and a footer for the caller; the close
// cross; dragged by its sheet over the blurred parent) and the tick box of its pop-ups.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/popup_kit.h"

namespace vorlix::vorlix_gui_qt {

class GlassDialog : public popup_kit::detail::DismissablePopup, public popup_kit::detail::EmblemFields {
  Q_OBJECT

 public:
  // `icon` ("tick", "x", "!", "?", "i") puts the breathing emblem in the header; empty puts
  // the logo strip there. An empty kicker with an icon is the icon's kicker word. An accent
  // that GLASS_ACCENTS lacks is green. The window title is `title` with every word
  // capitalised; the height is what the layout asks for.
  GlassDialog(QWidget* parent, const QString& title, const QString& subtitle = QString(), int width = 460,
              const QString& accent = QStringLiteral("green"), const QString& kicker = QString(),
              const QString& icon = QString());

  // The emblem fields: `icon` empty means no emblem; `emblem_pixmap` stays null (the
  // emblem shows the logo); `_pulse` advances only with an icon.
  QTimer* _pulse_timer = nullptr;  // only with an icon; runs for the dialog's whole life
  QWidget* _head = nullptr;
  popup_kit::detail::CloseX* _close_x = nullptr;
  QVBoxLayout* body = nullptr;    // the caller's content
  QHBoxLayout* footer = nullptr;  // the caller's buttons

  // A footer button, not connected and not placed: 36 px high, at least 96 px wide.
  static popup_kit::detail::Cta* button(const QString& text, bool primary = false,
                                        const QString& accent = QStringLiteral("green"));

  // Finishing or closing the dialog takes its backdrop away first (DismissablePopup).

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void _pulse_tick();
  void _normalise_footer();
};

// The program's one tick box under the main window's argument order. The accent is taken
// for callers written against an accented box and ignored: every tick box looks the same.
class GlassCheckBox : public popup_kit::TickBox {
  Q_OBJECT

 public:
  explicit GlassCheckBox(const QString& text, const QString& accent = QStringLiteral("green"),
                         QWidget* parent = nullptr);
};

}  // namespace vorlix::vorlix_gui_qt
