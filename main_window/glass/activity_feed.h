// The activity monitor's event list: newest row on top, a kind tag on the left, the time
// on the right and a compact event text between them. A new row slides in from the top and
// fades in; older rows are drawn dimmer. Keeps the last MAX_ITEMS rows and paints as many as
// fit. GUI thread only: lines from other threads arrive through the main window's queued
// signal. Mouse-transparent: every mouse event goes to the widget beneath.
#pragma once

#include <array>
#include <deque>
#include <functional>

#include <QFont>
#include <QStaticText>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

class ActivityFeed : public QWidget {
  Q_OBJECT
 public:
  static constexpr int ROW_H = 28;
  static constexpr int ROW_GAP = 2;
  static constexpr int MAX_ITEMS = 40;

  struct Kind {
    const char* key;
    const char* tag;
    const char* colour;
  };
  // Kind key, tag text and tag colour; the kind "off" (engine stopped) shows "ENGINE" in red,
  // and a capture that heard nothing and kept the slot's clip shows "KEPT" in amber, never
  // the green of a saved capture.
  static constexpr std::array<Kind, 10> KINDS{{
      {"rec", "REC", vorlix_gui_qt::ACCENT_GREEN},
      {"kept", "KEPT", "#FFB347"},
      {"play", "PLAY", "#39C7FF"},
      {"pause", "PAUSE", "#FFB347"},
      {"stop", "STOP", "#FFB347"},
      {"fav", "FAV", "#FFD700"},
      {"profile", "PROFILE", "#a855f7"},
      {"engine", "ENGINE", vorlix_gui_qt::ACCENT_GREEN},
      {"off", "ENGINE", "#FF5D5D"},
      {"info", "INFO", "#8a8a8a"},
  }};

  struct Row {
    QString time;  // the stamp as received, or the local time of arrival
    QString text;  // the tidied text
    QString kind;  // a key of KINDS
    double born = 0.0;  // monotonic seconds at arrival
    // What the last paint showed of `text` and `time`, laid out once and kept while the
    // room for the text stays the same.
    mutable int time_width = -1;
    mutable int elided_for = -1;
    mutable QString elided;
    mutable QStaticText shown_text;
    mutable QStaticText shown_time;
  };

  explicit ActivityFeed(QWidget* parent = nullptr);

  // The kind of a raw message text: always a key of KINDS.
  static QString _classify(const QString& text);
  // The display text of a raw message text: what happened first, then where (the slot and
  // profile), then the detail, so that a row cut at the feed's width still tells its meaning.
  static QString _tidy(const QString& text);

  // Puts one message on top: "[H:MM] text", "[HH:MM] text", "[HH:MM:SS] text", or any text
  // (then stamped with the local time of arrival).
  void add_message(const QString& message);

  void _anim_tick();

  // Top of the newest row this long after it arrived (negative while it slides in).
  static int _slide_top(double newest_age);
  // Alpha factor of row `index` (0 the newest) of this age.
  static double _row_alpha(int index, double age);

  const std::deque<Row>& items() const { return _items; }
  const QTimer& anim_timer() const { return _anim; }
  // The local time of day of an unstamped line; tests replace it.
  std::function<QTime()> local_time = [] { return QTime::currentTime(); };

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::deque<Row> _items;
  QTimer _anim;
  QFont tag_font_;
  QFont text_font_;
  QFont time_font_;
  QFont empty_font_;
  std::array<QStaticText, KINDS.size()> tag_texts_;
};

}  // namespace vorlix::vorlix_gui_qt
