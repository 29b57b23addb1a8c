// The remix lab's piece list: the clip being built as a top-to-bottom list of framed rows, one
// per piece, each with all its controls (Play, Trim, effect, volume, move up and down,
// remove) and, for the open row, the trim waveform. The list holds no logic over the pieces:
// its owner changes `segments` and `sel` and then asks for a rebuild (`refresh`) or an
// in-place refresh (`update`, `set_info`). Rows are reordered by dragging their number badge,
// library clips are dropped between rows; only drags that this editor itself started are
// taken. GUI thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/mix_segment.h"

class QDropEvent;
class QPushButton;
class QVBoxLayout;

namespace vorlix::trim_editor {

class MixRows;
class WaveformWidget;

namespace detail {

class MiniWave;

// The numbered badge of a row: a left press that moves more than 6 px (Manhattan) starts a
// drag of its row. No press, move or release is passed on to the label or the row.
class RowHandle : public QLabel {
  Q_OBJECT

 public:
  RowHandle(int index, MixRows* rows, QWidget* parent = nullptr);

  const int _i;
  MixRows* const _rows;
  std::optional<QPoint> _down;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace detail

class MixRows : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int playing READ playing WRITE set_playing)

 signals:
  // Trim of row k clicked: -1 when k was the open row, else k.
  void selected(int index);
  void removed(int index);
  // Up of row k: (k, k - 1); down: (k, k + 1).
  void moved(int from, int to);
  // An effect picked in row k's picker, also the one already shown.
  void effect_changed(int index, const std::string& effect);
  void play_piece(int index);
  void reset_piece(int index);
  // The open trim view's flags moved (seconds of the piece's source), no row index.
  void trim_changed(double start, double end);
  // Row k's volume slider moved, on every step (0 to 200).
  void volume_changed(int index, int value);
  // A row dragged by its badge was dropped at insertion index `dst` (counted among the rows
  // before the move, 0 to the number of rows).
  void reordered(int src, int dst);
  // A library clip was dropped at insertion index `index`. The entry is checked and rebuilt:
  // "profile" 1 to 9, "slot" 0 to 9, "path" from `slot_path` (absent when none is set),
  // "duration" as dragged (0.0 when not a number).
  void library_dropped(const nlohmann::ordered_json& entry, int index);

 public:
  explicit MixRows(QWidget* parent = nullptr);

  // Brings the rows to `segments` and `sel`: a row whose segment, place, openness and shown
  // values are unchanged is kept as it is, every other row is built anew. The old rows are
  // deleted later, from the event loop (a rebuild runs inside the clicks of the rows' own
  // buttons and inside a drag started from a row's badge).
  void refresh();
  // A repaint, then refresh_info when there are rows. Hides QWidget::update on purpose: the
  // list's own drag feedback uses the plain repaint.
  void update();
  // Name labels rewritten and mini waveforms repainted, in place.
  void refresh_info();
  // The open trim view's "Keeping ..." text from `seg`; nothing without a trim view.
  void set_info(const MixSegment& seg);
  // Row i, or the list itself for an index outside the rows.
  QWidget* row_widget(int i);

  // The rich text of a row's name: the label in title case over the rendered length.
  static QString _name_html(MixSegment& seg);
  QFrame* _build_row(int i, const std::shared_ptr<MixSegment>& seg, int n);
  void _clear();

  int playing() const { return _playing; }
  // Highlights row i while the whole mix plays; an unchanged value restyles nothing.
  void set_playing(int i);
  // Row i's Play reads "Stop", every other "Play".
  void set_piece_playing(int i);
  void _restyle();
  // Runs a drag of row i (blocks in the drag's own event loop); the marker is cleared after.
  void begin_row_drag(int i);
  // The insertion index for a pointer at list height y: the rows whose centre lies above y.
  int _drop_index(int y) const;

  std::vector<std::shared_ptr<MixSegment>> segments;
  int sel = -1;
  int _playing = -1;
  int _piece_playing = -1;
  int _drop_idx = -1;
  WaveformWidget* edit_wave = nullptr;
  std::vector<QFrame*> _rows;
  std::vector<QPushButton*> _play_btns;
  std::vector<QLabel*> _len_lbls;
  QLabel* _info_lbl = nullptr;
  QVBoxLayout* _lay = nullptr;

  // What a drop is checked against: library clips are taken only from `library_source` (the
  // editor's own clip library), rows only from this list. `slot_path` gives the file of a
  // profile's slot, so a dropped entry never names a file of its own choosing.
  QPointer<QObject> library_source;
  std::function<std::filesystem::path(int profile, int slot)> slot_path;
  // The object that started a drag (tests put their own in place of the drag manager's).
  std::function<QObject*(const QDropEvent*)> drag_source;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The drag's format when this list takes it: MIX_ROW_MIME from this list, MIX_MIME from
  // the library; empty otherwise. The row format is tested first.
  QString taken_format(const QDropEvent* event) const;
  std::vector<detail::MiniWave*> _waves;

  // What a built row shows, so that a refresh can tell whether the row can stay.
  struct BuiltRow {
    std::shared_ptr<MixSegment> seg;
    int index = 0;
    bool last = false;
    bool open = false;
    std::string effect;
    long long volume = 0;
    double start = 0, end = 0;
    QString name;
    QFrame* row = nullptr;
    QPushButton* play = nullptr;
    QLabel* len = nullptr;
    detail::MiniWave* wave = nullptr;
    WaveformWidget* edit_wave = nullptr;
    QLabel* info = nullptr;
    bool same_as(const BuiltRow& o) const;
  };
  std::vector<BuiltRow> _built;
  BuiltRow _describe(int i, const std::shared_ptr<MixSegment>& seg, int n) const;
};


// The library entry in a drop payload, checked; throws std::runtime_error with the reason.
nlohmann::ordered_json checked_library_entry(const QByteArray& payload,
                                             const std::function<std::filesystem::path(int, int)>& slot_path);
// The row index in a drop payload (decimal digits, below `rows`); throws with the reason.
int checked_row_index(const QByteArray& payload, int rows);

}  // namespace vorlix::trim_editor
