// Remix pieces for the segment strip, as plain values, and strips filled with them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/segment_strip.h"

namespace vorlix::test {

struct Piece : trim_editor::StripPiece {
  QString label_ = "PIECE";
  std::vector<float> peaks_ = std::vector<float>(48, 0.5f);
  double duration_ = 2.0, start_ = 0.0, end_ = 2.0, out_length_ = 2.0;
  std::string effect_ = "none";
  bool trimmed_ = false;

  QString label() const override { return label_; }
  std::vector<float> peaks() const override { return peaks_; }
  double duration() const override { return duration_; }
  double start() const override { return start_; }
  double end() const override { return end_; }
  std::string effect() const override { return effect_; }
  double out_length() const override { return out_length_; }
  bool trimmed() const override { return trimmed_; }
};

inline std::shared_ptr<Piece> piece(const QString& label) {
  auto p = std::make_shared<Piece>();
  p->label_ = label;
  return p;
}

// `n` pieces labelled A, B, C, ... in the strip, refreshed and sized to its minimum width.
inline void fill_strip(trim_editor::SegmentStrip& strip, int n) {
  strip.segments->clear();
  for (int i = 0; i < n; ++i) strip.segments->push_back(piece(QString(QChar('A' + i % 26))));
  strip.refresh();
  strip.resize(strip.minimumWidth(), strip.height());
}

// The labels of the strip's pieces in order, as one text ("BAC").
inline QString order_of(const trim_editor::SegmentStrip& strip) {
  QString s;
  for (const auto& p : *strip.segments) s += p->label();
  return s;
}

}  // namespace vorlix::test
