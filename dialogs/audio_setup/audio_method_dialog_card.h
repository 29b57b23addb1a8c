// One capture method as a large painted card: title with a tag badge and a round selector,
// headline, two-line description, the method's diagram, ticked bullet rows and an optional
// footnote. A card only reports presses (`clicked`, with its method); its owner decides the
// selection and tells every card through setSelected.
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/palette.h"
#include "dialogs/audio_setup/audio_method_dialog_wave_viz.h"

namespace vorlix::audio_method_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_MUTED = "#8a8a8a";
inline constexpr const char* TEXT_BODY = "#a8a8a8";
inline constexpr const char* CARD_BG = "#0d0d0d";
inline constexpr const char* CARD_SEL_BG = "#081206";

namespace detail {

// The accent green at `alpha`.
inline QColor accent(int alpha) { return QColor(57, 255, 20, alpha); }

// The tag beside a card's title: a pill, in the accent with a dot, or plain white.
class Badge : public QWidget {
 public:
  explicit Badge(const QString& text, bool accent = false, QWidget* parent = nullptr);

  const QString _text;
  const bool _accent;
  const int _tw;  // advance of the text in the 8 pt bold face, which sets the width

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Top-right selector: filled green tick when selected, empty ring when not.
class Check : public QWidget {
 public:
  explicit Check(QWidget* parent = nullptr);

  bool _visible = false;
  void setChecked(bool v);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Thick painted tick (crisp at any DPI, unlike a text glyph).
class Tick : public QWidget {
 public:
  explicit Tick(QWidget* parent = nullptr);

  bool _selected = false;
  void setSelected(bool v);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// One bullet row without a parent: the row, its tick and its text label.
std::tuple<QWidget*, Tick*, QLabel*> _bullet(const QString& text);
// The tick and text colours of a bullet row for the selection.
void _style_bullet(Tick* tick, QLabel* label, bool selected);

class MethodCard : public QFrame {
  Q_OBJECT

 public:
  MethodCard(const QString& method_id, const QString& title, const QString& tag, bool tag_accent,
             const QString& headline, const QString& description, const QStringList& bullets, const QString& note,
             const QString& viz = QStringLiteral("mixed"), QWidget* parent = nullptr);

  const QString method_id;
  bool _selected = false;
  bool _hover = false;
  double _glow = 0.0;
  std::vector<std::pair<Tick*, QLabel*>> _bullets;
  Check* _check = nullptr;
  QLabel* _headline = nullptr;
  WaveViz* _viz = nullptr;

  // Nothing at all when the value is the card's own; else the whole look follows it.
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void _restyle();

 signals:
  void clicked(const QString& method_id);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  // Every press, move and release is the card's: none reaches the dialog's window drag.
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
};

}  // namespace detail
}  // namespace vorlix::audio_method_dialog
