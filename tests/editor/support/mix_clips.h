// Remix pieces made from generated tones, and drag events delivered to a widget as the drag
// machinery would deliver them.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <cmath>
#include <memory>
#include <vector>

#include "editor/mix_segment.h"

namespace vorlix::test {

// A mono piece of `seconds` of a 440 Hz tone at half level, at 48 kHz.
inline std::shared_ptr<trim_editor::MixSegment> tone_piece(const QString& label, double seconds, int rate = 48000) {
  std::vector<float> s(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * i / rate));
  return std::make_shared<trim_editor::MixSegment>(
      label, std::make_shared<const trim_editor::EditorClip<float>>(trim_editor::flat_clip(std::move(s))), rate);
}

inline std::unique_ptr<QMimeData> mime(const char* format, const QByteArray& payload) {
  auto m = std::make_unique<QMimeData>();
  m->setData(QString::fromLatin1(format), payload);
  return m;
}

// An enter at `pos` and then a move or a drop there; whether the last one was accepted.
inline bool deliver_drag(QWidget& w, QEvent::Type type, QPoint pos, const QMimeData* data) {
  const auto actions = Qt::MoveAction | Qt::CopyAction;
  QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  if (type == QEvent::DragEnter) return enter.isAccepted();
  if (type == QEvent::DragMove) {
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    return move.isAccepted();
  }
  QDropEvent drop(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  return drop.isAccepted();
}

}  // namespace vorlix::test
