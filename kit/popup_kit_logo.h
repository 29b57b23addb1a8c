// The list-row marker, the notice emblem and the logo strip.
#pragma once

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace vorlix::popup_kit::detail {

// A 20 x 20 tinted square with a small accent tick, cross, exclamation mark or dot.
class Marker : public QWidget {
  Q_OBJECT

 public:
  Marker(const QString& accent_name, const QString& icon, QWidget* parent = nullptr);

  const QString _acc;
  const QString _icon;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// What an emblem reads from the window that shows it, at every paint.
class EmblemHost {
 public:
  virtual ~EmblemHost() = default;
  virtual QString emblem_accent() const = 0;  // accent_name
  virtual double emblem_phase() const = 0;    // _pulse, 0 up to 1, advanced by the host
  // The status glyph; a host without one counts as "i".
  virtual QString emblem_icon() const { return QStringLiteral("i"); }
  // A picture to show in place of the logo; a null pixmap means the logo.
  virtual QPixmap emblem_picture() const { return QPixmap(); }
};

// The notice emblem: the logo on a glow that breathes with the host's phase and a small
// status badge, or, without a logo, a plain accent disc with the glyph.
class Emblem : public QWidget {
  Q_OBJECT

 public:
  Emblem(QWidget* dialog, const EmblemHost* host, int height = 96);

  const EmblemHost* const _dlg;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A full-width strip HEADER_LOGO_H tall that paints the logo glow centred, every 40 ms.
class LogoBadge : public QWidget {
  Q_OBJECT

 public:
  explicit LogoBadge(const QString& accent = QStringLiteral("green"), QWidget* parent = nullptr);

  const QString _accent;
  QTimer* const _timer;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::popup_kit::detail
