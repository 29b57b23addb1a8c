// The remix lab's piece rows: building them, refreshing them in place, the badge drag, the
// drop target and the row highlights.
#include "editor/mix_rows.h"

#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/palette.h"
#include "common/json_file.h"
#include "common/print_line.h"
#include "common/qt_text.h"
#include "editor/mini_wave.h"
#include "editor/trim_editor.h"
#include "kit/popup_kit_buttons.h"
#include "kit/wheel_guard.h"
#include "kit/wave_slider.h"
#include "kit/plain_text.h"

namespace vorlix::trim_editor {

namespace {

using json = nlohmann::ordered_json;

// Both border rules carry the same weight, so order decides: a row that is playing and open takes
// the border of the later sel rule but keeps the background of the active one. The selectors test
// dynamic properties holding the text "true", which _restyle and _build_row write. One arg call
// fills every %1 with the accent colour.
const QString kRowsStyle =
    QStringLiteral(
        "QFrame#mixrow { background: #131513; border: 1px solid #242724; border-radius: 9px; }\n"
        "QFrame#mixrow[active=\"true\"] { border: 1px solid %1; background: #151a15; }\n"
        "QFrame#mixrow[sel=\"true\"] { border: 1px solid #2f7a22; }\n"
        "QLabel#badge { background: #0f2a0b; color: %1; border: 1px solid #2f7a22; border-radius: 6px; "
        "font-weight: bold; font-size: 12px; }\n"
        "QPushButton#rowbtn { background: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px; color: #e8e8e8; "
        "font-size: 12px; padding: 0px; }\n"
        "QPushButton#rowbtn:hover { border-color: #666; }\n"
        "QPushButton#rowbtn:disabled { color: #555; border-color: #222; }\n"
        "QPushButton#rowbtn[on=\"true\"] { border-color: %1; color: %1; }")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

const char* const kCaptionStyle = "color: #8a8e8a; font-size: 11px; background: transparent;";

QString secs2(double v) { return QString::number(v, 'f', 2); }

// A piece from 1.5 to 3.25 reads "Keeping 1.50s → 3.25s". Both the first build of the open row and
// set_info take the text from here, so the two stay alike.
QString keeping_text(const MixSegment& seg) {
  return QStringLiteral("Keeping %1s \u2192 %2s").arg(secs2(seg.start), secs2(seg.end));
}

// The button is returned without a parent; the row takes it over once the layout holding it is
// added to the row's own layout.
QPushButton* row_button(const QString& text, int w, int h) {
  auto* b = new QPushButton(text);
  b->setObjectName(QStringLiteral("rowbtn"));
  b->setFixedSize(w, h);
  return b;
}

using common::print_line;

std::string utf8_or_throw(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end of the bytes count as an error instead of being
  // held back for a next call that does not come.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(bytes);
  if (decode.hasError()) throw std::runtime_error("the payload is not valid UTF-8");
  return text.toStdString();
}

// An integer member within lo .. hi; throws naming the member otherwise.
int int_member(const json& entry, const char* key, int lo, int hi) {
  const auto it = entry.find(key);
  if (it == entry.end()) throw std::runtime_error(std::string("the entry has no \"") + key + "\"");
  if (!it->is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
  // Compared as a double, before narrowing: 4294967297 fails the upper bound here, where a direct
  // cast to int could have wrapped it to 1.
  const double v = it->get<double>();
  if (v < lo || v > hi)
    throw std::runtime_error(std::string("\"") + key + "\" is outside " + std::to_string(lo) + " to " +
                             std::to_string(hi));
  return static_cast<int>(v);
}

}  // namespace

// The result is a new object, so members of the payload that are not read here go no further. A
// payload with profile 2, slot 0, a "path" of its own and the duration "3" as text gives profile
// 2, slot 0, the path of slot_path(2, 0) and a duration of 0.0.
json checked_library_entry(const QByteArray& payload, const std::function<std::filesystem::path(int, int)>& slot_path) {
  // Another program on the display may have made it: read within the bounds of any outside
  // document (a deeper one throws its own reason).
  json parsed;
  // Only the JSON library's own exceptions are reworded. The runtime_error of utf8_or_throw is not
  // one of them and passes through with its own reason, which dropEvent prints.
  try {
    parsed = common::parse_json_bounded(utf8_or_throw(payload));
  } catch (const json::exception&) {
    throw std::runtime_error("the payload is not JSON");
  }
  if (!parsed.is_object()) throw std::runtime_error("the payload is not a library entry");
  const int profile = int_member(parsed, "profile", 1, 9);
  const int slot = int_member(parsed, "slot", 0, 9);
  json entry = json::object();
  entry["profile"] = profile;
  entry["slot"] = slot;
  if (slot_path) entry["path"] = slot_path(profile, slot).string();
  const auto dur = parsed.find("duration");
  // The type test has to come first, because get<double> on a text or an object throws. A missing
  // or unusable duration does not refuse the drop.
  entry["duration"] = dur != parsed.end() && dur->is_number() && std::isfinite(dur->get<double>())
                          ? dur->get<double>()
                          : 0.0;
  return entry;
}

// Digits are read one at a time and the bound is tested after each, so v stays below `rows` before
// the next multiplication and a long run of digits cannot overflow. With 12 rows "7" gives 7,
// "007" also gives 7, and "12" throws at its second digit. With no rows even "0" throws.
int checked_row_index(const QByteArray& payload, int rows) {
  const std::string text = utf8_or_throw(payload);
  // Without this test the loop would not run and an empty payload would name row 0.
  if (text.empty()) throw std::runtime_error("the row payload is empty");
  long long v = 0;
  for (char c : text) {
    // A sign or a space is refused too: "-1" fails at its first character, so the result cannot be
    // negative.
    if (c < '0' || c > '9') throw std::runtime_error("the row payload \"" + text + "\" is not a row number");
    v = v * 10 + (c - '0');
    if (v >= rows) throw std::runtime_error("row " + text + " is not in the list");
  }
  return static_cast<int>(v);
}

namespace detail {

RowHandle::RowHandle(int index, MixRows* rows, QWidget* parent) : QLabel(parent), _i(index), _rows(rows) {}

// A left press stores the point in badge coordinates, and the stored point is what arms the drag.
// Presses of other buttons are swallowed without arming it.
void RowHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _down = event->position().toPoint();
  event->accept();
}

void RowHandle::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!_down) return;
  // The distance is the sum of both offsets: a move by (3, 3) gives 6 and does not start a drag, a
  // move by (4, 3) gives 7 and does.
  if ((event->position().toPoint() - *_down).manhattanLength() > 6) {
    // Disarmed before the call, which blocks until the drag ends; a move arriving meanwhile finds
    // no press and cannot start a second drag.
    _down.reset();
    // The drop may rebuild the rows, this badge among them: nothing of it is used after.
    _rows->begin_row_drag(_i);
  }
}

void RowHandle::mouseReleaseEvent(QMouseEvent* event) {
  _down.reset();
  event->accept();
}

}  // namespace detail

MixRows::MixRows(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  // For a drag from another program Qt reports a null source. taken_format goes through this
  // function, so replacing it changes what the list accepts.
  drag_source = [](const QDropEvent* e) { return e->source(); };
  _lay = new QVBoxLayout(this);
  _lay->setContentsMargins(0, 0, 6, 0);
  _lay->setSpacing(8);
  setStyleSheet(kRowsStyle);
}

// Compares what a row is built from, not its widgets. The segment pointer alone would not do: the
// owner may edit a piece in place, so the values copied at build time are compared as well. The
// index counts because the badge and the button handlers carry it.
bool MixRows::BuiltRow::same_as(const BuiltRow& o) const {
  return seg == o.seg && index == o.index && last == o.last && open == o.open && effect == o.effect &&
         volume == o.volume && start == o.start && end == o.end && name == o.name;
}

// Must cover everything _build_row reads from the piece and its place; a value shown but left out
// here would stay stale on a kept row. `last` is there for the Down button, and the name text
// brings in both the label and the rendered length.
MixRows::BuiltRow MixRows::_describe(int i, const std::shared_ptr<MixSegment>& seg, int n) const {
  BuiltRow b;
  b.seg = seg;
  b.index = i;
  b.last = i == n - 1;
  b.open = i == sel;
  b.effect = seg->effect;
  b.volume = seg->volume;
  b.start = seg->start;
  b.end = seg->end;
  b.name = _name_html(*seg);
  return b;
}

void MixRows::refresh() {
  const int n = static_cast<int>(segments.size());
  // Rebuilding every row costs tens of milliseconds with 16 pieces, while a selection, a
  // move or a removal changes only some of them: the rows that still show exactly what they
  // would be built with stay (their buttons' places are part of that), the others are
  // built anew.
  std::vector<BuiltRow> old;
  // With no pieces left `old` stays empty, so the branch below goes to _clear, which drops the
  // rows together with everything else. The same branch removes the placeholder when the first
  // piece arrives.
  if (n > 0) old = std::move(_built);
  _built.clear();
  if (!old.empty()) {
    // Empties the layout but leaves the old rows alive as children of the list, since some are
    // added again below. Deleting a layout item does not delete its widget. Items that are not
    // rows are disposed of here, and the stretch has no widget at all.
    while (QLayoutItem* item = _lay->takeAt(0)) {
      QWidget* w = item->widget();
      delete item;
      const bool row = w && std::any_of(old.begin(), old.end(), [w](const BuiltRow& b) { return b.row == w; });
      if (w && !row) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
    }
    // These lists run parallel to `segments` and are filled again in order by the loop below, by
    // hand for a kept row and by _build_row for a new one.
    _rows.clear();
    _play_btns.clear();
    _len_lbls.clear();
    _waves.clear();
    edit_wave = nullptr;
    _info_lbl = nullptr;
  } else {
    _clear();
  }
  if (n == 0) {
    auto* empty = new QLabel(QStringLiteral("Nothing here yet.\nPress  +  on a clip on the left, or drag one in here."));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(120);
    empty->setStyleSheet(QStringLiteral("color: #6a6a6a; font-size: 13px; background: transparent;"));
    _lay->addWidget(empty);
    _lay->addStretch();
    return;
  }
  for (int i = 0; i < n; ++i) {
    const std::shared_ptr<MixSegment>& seg = segments[static_cast<std::size_t>(i)];
    BuiltRow want = _describe(i, seg, n);
    // A null `row` marks an old row already taken, so none is used twice. With five closed pieces,
    // removing the one at index 3 keeps rows 0 to 2; the last piece moves to index 3 and is built
    // anew, because its place changed.
    auto kept = std::find_if(old.begin(), old.end(), [&](const BuiltRow& b) { return b.row && b.same_as(want); });
    if (kept != old.end()) {
      want = *kept;
      // Takes the row out of the clean-up loop at the end, which disposes of each old entry that
      // still has one.
      kept->row = nullptr;
      _rows.push_back(want.row);
      _play_btns.push_back(want.play);
      _len_lbls.push_back(want.len);
      _waves.push_back(want.wave);
      if (want.edit_wave) edit_wave = want.edit_wave;
      if (want.info) _info_lbl = want.info;
    } else {
      // _build_row appends to the parallel lists itself, which is why back() below gives this
      // row's widgets and nothing is pushed in this branch.
      want.row = _build_row(i, seg, n);  // the open row also sets edit_wave and _info_lbl
      want.play = _play_btns.back();
      want.len = _len_lbls.back();
      want.wave = _waves.back();
      if (want.open) {
        want.edit_wave = edit_wave;
        want.info = _info_lbl;
      }
    }
    _lay->addWidget(want.row);
    _built.push_back(std::move(want));
  }
  // The leftover rows leave the screen at once but are only deleted later, since one of them may
  // hold the button whose click is still running.
  for (BuiltRow& b : old) {
    if (!b.row) continue;
    b.row->hide();
    b.row->setParent(nullptr);
    b.row->deleteLater();
  }
  _lay->addStretch();
  // New rows have no "active" or "sel" property yet and their buttons read "Play", so the
  // highlight and the "Stop" text are put back after each rebuild.
  _restyle();
  set_piece_playing(_piece_playing);
}

// The raw pointers go together with the widgets: refresh_info, set_info and _restyle walk or test
// them and would otherwise reach deleted ones.
void MixRows::_clear() {
  while (QLayoutItem* item = _lay->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  _rows.clear();
  _play_btns.clear();
  _len_lbls.clear();
  _waves.clear();
  _built.clear();
  edit_wave = nullptr;
  _info_lbl = nullptr;
}

QString MixRows::_name_html(MixSegment& seg) {
  // The label goes through markup_escaped because the text around it is markup, where a bare "<"
  // would begin a tag.
  return QStringLiteral("<span style='color:#e8e8e8; font-size:12px; font-weight:bold;'>") +
         kit::markup_escaped(common::py_title(seg.label)) + QStringLiteral("</span><br><span style='color:#9a9e9a; font-size:11px;'>") +
         secs2(seg.out_length()) + QStringLiteral("s</span>");
}

// The handlers capture i by value, so a row is right only for the place it was built for and must
// not be moved to another index. Besides returning the row, this appends to _rows, _play_btns,
// _len_lbls and _waves, and for the open row sets edit_wave and _info_lbl.
QFrame* MixRows::_build_row(int i, const std::shared_ptr<MixSegment>& seg, int n) {
  auto* row = new QFrame;
  row->setObjectName(QStringLiteral("mixrow"));
  auto* v = new QVBoxLayout(row);
  v->setContentsMargins(10, 8, 10, 8);
  v->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  // `this` is the list the badge calls to start a drag, not its Qt parent; the parent comes from
  // the layout, so the badge goes away with its row.
  auto* badge = new detail::RowHandle(i, this);
  badge->setText(QString::number(i + 1));
  badge->setObjectName(QStringLiteral("badge"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(28, 28);
  badge->setCursor(Qt::ArrowCursor);
  badge->setToolTip(QStringLiteral("Drag to reorder"));
  top->addWidget(badge);

  auto* name = new QLabel(_name_html(*seg));
  name->setFixedWidth(100);
  name->setWordWrap(false);
  name->setStyleSheet(QStringLiteral("background: transparent;"));
  top->addWidget(name);
  _len_lbls.push_back(name);

  auto* wave = new detail::MiniWave(seg);
  top->addWidget(wave);
  _waves.push_back(wave);
  top->addStretch();

  auto* play = row_button(QStringLiteral("Play"), 52, 28);
  connect(play, &QPushButton::clicked, this, [this, i] { emit play_piece(i); });
  top->addWidget(play);
  _play_btns.push_back(play);

  const bool open = i == sel;
  auto* trim = row_button(open ? QStringLiteral("Done") : QStringLiteral("Trim"), 52, 28);
  // Set before the button is first styled, so it needs no re-polish; a change of openness builds
  // the row anew.
  trim->setProperty("on", open ? "true" : "false");
  // `sel` is read at the time of the click, not when the row was built.
  connect(trim, &QPushButton::clicked, this, [this, i] { emit selected(i == sel ? -1 : i); });
  top->addWidget(trim);

  auto* up = row_button(QStringLiteral("\u25B2"), 26, 28);
  // Disabling Up on the first row and Down on the last keeps `moved` from carrying a target
  // outside the list.
  up->setEnabled(i > 0);
  up->setToolTip(QStringLiteral("Move earlier"));
  connect(up, &QPushButton::clicked, this, [this, i] { emit moved(i, i - 1); });
  auto* down = row_button(QStringLiteral("\u25BC"), 26, 28);
  down->setEnabled(i < n - 1);
  down->setToolTip(QStringLiteral("Move later"));
  connect(down, &QPushButton::clicked, this, [this, i] { emit moved(i, i + 1); });
  top->addWidget(up);
  top->addWidget(down);

  auto* remove = new popup_kit::detail::CloseX;
  remove->setToolTip(QStringLiteral("Remove this piece"));
  connect(remove, &QPushButton::clicked, this, [this, i] { emit removed(i); });
  top->addWidget(remove);
  v->addLayout(top);

  auto* settings = new QHBoxLayout;
  settings->setSpacing(8);
  settings->addSpacing(34);
  auto* effect_caption = new QLabel(QStringLiteral("Effect"));
  effect_caption->setStyleSheet(QString::fromLatin1(kCaptionStyle));
  settings->addWidget(effect_caption);
  // The pieces scroll: the wheel moves the list until the user picks a piece's control.
  auto* effect = popup_kit::guard_wheel(new QComboBox);
  effect->setFixedSize(124, 28);
  int current = 0;
  for (const auto& [key, label] : EFFECTS) {
    // count() before the item is added is the index it will get. An effect key not found in
    // EFFECTS leaves the first entry showing.
    if (key == seg->effect) current = effect->count();
    effect->addItem(QString::fromStdString(label), QString::fromStdString(key));
  }
  effect->setCurrentIndex(current);
  // `activated` comes from a user's pick and not from setCurrentIndex, so building a row reports
  // no change. The handler reads the key from the item's data; the visible label is only for
  // display.
  connect(effect, &QComboBox::activated, this,
          [this, i, effect] { emit effect_changed(i, effect->currentData().toString().toStdString()); });
  settings->addWidget(effect);
  settings->addSpacing(10);
  auto* volume_caption = new QLabel(QStringLiteral("Volume"));
  volume_caption->setStyleSheet(QString::fromLatin1(kCaptionStyle));
  settings->addWidget(volume_caption);
  auto* slider = popup_kit::guard_wheel(new vorlix_gui_qt::AudioWaveSlider(Qt::Horizontal));
  slider->setRange(0, 200);
  // Clamped while still a long long, so a huge stored volume cannot wrap in the cast. The value is
  // set before valueChanged is connected, so building the row does not report a volume change.
  slider->setValue(static_cast<int>(std::clamp<long long>(seg->volume, 0, 200)));
  slider->setMinimumWidth(80);
  settings->addWidget(slider, 1);
  auto* pct = new QLabel(QStringLiteral("%1%").arg(seg->volume));
  pct->setFixedWidth(40);
  pct->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: bold; background: transparent;")
                         .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  settings->addWidget(pct);
  // The percentage is updated in place, while the row's stored description keeps the volume it was
  // built with. Once the owner has written the new volume into the piece, the next refresh builds
  // this row anew.
  connect(slider, &QSlider::valueChanged, this, [this, i, pct](int value) {
    pct->setText(QStringLiteral("%1%").arg(value));
    emit volume_changed(i, value);
  });
  v->addLayout(settings);

  if (open) {
    auto* hint = new QLabel(QStringLiteral("Drag the two flags to keep just the part you want."));
    hint->setStyleSheet(QStringLiteral("color: #8a8a8a; font-size: 11px; background: transparent;"));
    v->addWidget(hint);
    edit_wave = new WaveformWidget(nullptr, 96);
    edit_wave->load_audio(SharedClip(seg->audio), seg->sr);
    edit_wave->set_trim_range(seg->start, seg->end);
    edit_wave->show_playback_line = false;
    // Connected after the audio and the range are set, so opening a row cannot reach the owner as
    // a trim made by the user.
    connect(edit_wave, &WaveformWidget::trim_changed, this, &MixRows::trim_changed);
    v->addWidget(edit_wave);
    auto* bottom = new QHBoxLayout;
    _info_lbl = new QLabel(keeping_text(*seg));
    _info_lbl->setStyleSheet(QStringLiteral("color: #90EE90; font-size: 11px; background: transparent;"));
    bottom->addWidget(_info_lbl);
    bottom->addStretch();
    auto* reset = row_button(QStringLiteral("Reset piece"), 92, 28);
    connect(reset, &QPushButton::clicked, this, [this, i] { emit reset_piece(i); });
    bottom->addWidget(reset);
    v->addLayout(bottom);
  }

  _rows.push_back(row);
  return row;
}

void MixRows::refresh_info() {
  // The owner may have changed `segments` without a refresh yet, so the shorter of the two lists
  // sets the limit.
  for (std::size_t k = 0; k < _len_lbls.size() && k < segments.size(); ++k)
    _len_lbls[k]->setText(_name_html(*segments[k]));
  for (detail::MiniWave* w : _waves) w->update();
}

void MixRows::update() {
  QWidget::update();
  if (!_rows.empty()) refresh_info();
}

void MixRows::set_info(const MixSegment& seg) {
  if (_info_lbl) _info_lbl->setText(keeping_text(seg));
}

QWidget* MixRows::row_widget(int i) {
  if (i >= 0 && i < static_cast<int>(_rows.size())) return _rows[static_cast<std::size_t>(i)];
  return this;
}

// --- Highlights ---

void MixRows::set_playing(int i) {
  if (i == _playing) return;
  _playing = i;
  _restyle();
}

// Has no early return for an unchanged index, because refresh passes the current one again to
// label newly built buttons. With -1 each button reads "Play".
void MixRows::set_piece_playing(int i) {
  _piece_playing = i;
  for (std::size_t k = 0; k < _play_btns.size(); ++k)
    _play_btns[k]->setText(static_cast<int>(k) == i ? QStringLiteral("Stop") : QStringLiteral("Play"));
}

void MixRows::_restyle() {
  for (std::size_t k = 0; k < _rows.size(); ++k) {
    QFrame* row = _rows[k];
    row->setProperty("active", static_cast<int>(k) == _playing ? "true" : "false");
    row->setProperty("sel", static_cast<int>(k) == sel ? "true" : "false");
    // Qt does not re-evaluate property selectors when a dynamic property changes; taking the style
    // off and putting it on again does.
    row->style()->unpolish(row);
    row->style()->polish(row);
  }
}

// --- Dragging and dropping ---

void MixRows::begin_row_drag(int i) {
  auto* data = new QMimeData;
  // Row 2 travels as the text "2", the decimal form that checked_row_index reads back in
  // dropEvent.
  data->setData(QString::fromLatin1(MIX_ROW_MIME), QByteArray::number(i));
  // The list is given as the drag's source, and taken_format later compares against it; with
  // another object here the list would refuse its own rows.
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  if (i >= 0 && i < static_cast<int>(_rows.size())) {
    const QPixmap shot = _rows[static_cast<std::size_t>(i)]->grab();
    // A row wider than 420 is scaled down to that width, a narrower one keeps its size.
    drag->setPixmap(shot.scaledToWidth(std::min(shot.width(), 420), Qt::SmoothTransformation));
    drag->setHotSpot(QPoint(20, 16));
  }
  // Returns after the drop has been handled, which may have rebuilt the rows, so only members of
  // the list are touched from here on. Clearing the index also covers a drag that ended elsewhere.
  drag->exec(Qt::MoveAction);
  _drop_idx = -1;
  QWidget::update();
}

// With row centres at 49, 157 and 265, a pointer at y 20 gives 0, at 160 gives 2 and at 300 gives
// 3. An empty list gives 0.
int MixRows::_drop_index(int y) const {
  int idx = 0;
  for (std::size_t k = 0; k < _rows.size(); ++k)
    if (y > _rows[k]->geometry().center().y()) idx = static_cast<int>(k) + 1;
  return idx;
}

QString MixRows::taken_format(const QDropEvent* event) const {
  const QMimeData* data = event->mimeData();
  if (!data) return {};
  QObject* source = drag_source ? drag_source(event) : nullptr;
  if (data->hasFormat(QString::fromLatin1(MIX_ROW_MIME)))
    return source == this ? QString::fromLatin1(MIX_ROW_MIME) : QString();
  // The null test matters: a drag from another program has no source, and an unset or deleted
  // library_source is null too, so comparing alone would call them equal.
  if (data->hasFormat(QString::fromLatin1(MIX_MIME)))
    return source && source == library_source ? QString::fromLatin1(MIX_MIME) : QString();
  return {};
}

void MixRows::dragEnterEvent(QDragEnterEvent* event) {
  if (!taken_format(event).isEmpty()) event->acceptProposedAction();
}

void MixRows::dragMoveEvent(QDragMoveEvent* event) {
  if (taken_format(event).isEmpty()) return;
  _drop_idx = _drop_index(event->position().toPoint().y());
  // The plain repaint is enough for the marker; the list's own update() would also rewrite each
  // name label on every move of the pointer.
  QWidget::update();
  event->acceptProposedAction();
}

void MixRows::dragLeaveEvent(QDragLeaveEvent*) {
  _drop_idx = -1;
  QWidget::update();
}

void MixRows::dropEvent(QDropEvent* event) {
  // The index is worked out first, against the rows the user saw, since the signals below may lead
  // to a rebuild.
  const int idx = _drop_index(event->position().toPoint().y());
  _drop_idx = -1;
  QWidget::update();
  try {
    const QMimeData* data = event->mimeData();
    const bool row = data && data->hasFormat(QString::fromLatin1(MIX_ROW_MIME));
    // A format this list does not know is ignored silently, whereas one it knows from the wrong
    // source goes through the catch below and is printed.
    if (!row && !(data && data->hasFormat(QString::fromLatin1(MIX_MIME)))) {
      event->ignore();
      return;
    }
    const QString format = taken_format(event);
    if (format.isEmpty()) throw std::runtime_error("the drag did not start in this editor");
    if (row) {
      // Checked against the number of rows built, so the index sent names a row that was on
      // screen.
      const int src = checked_row_index(data->data(format), static_cast<int>(_rows.size()));
      emit reordered(src, idx);
      event->acceptProposedAction();
    } else {
      const json entry = checked_library_entry(data->data(format), slot_path);
      emit library_dropped(entry, idx);
      event->acceptProposedAction();
    }
  } catch (const std::exception& e) {
    // Exceptions must end here, as Qt does not support throwing through its event handling. The
    // ignored action tells the drag's source that nothing was taken.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    print_line(std::string("[MIX] drop failed: ") + e.what());
  }
}

void MixRows::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (_drop_idx < 0 || _rows.empty()) return;
  const int n = static_cast<int>(_rows.size());
  // Rows are 8 apart, so 4 puts the marker in the middle of a gap: before a row whose top is at
  // 216 it lies at 212. An index past the last row has no row to sit above and is drawn below the
  // last one.
  const int y = _drop_idx >= n ? _rows.back()->geometry().bottom() + 4
                               : _rows[static_cast<std::size_t>(_drop_idx)]->geometry().top() - 4;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ACCENT_GREEN);
  // The 6 taken off the width equals the layout's right margin, so the marker ends where the rows
  // end.
  p.drawRoundedRect(QRectF(0, y - 1.5, width() - 6, 3), 1.5, 1.5);
}

}  // namespace vorlix::trim_editor
