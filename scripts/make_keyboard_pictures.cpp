// Draws the keyboard step's two pictures, resources/images/full_keyboard.png and
// tkl_keyboard.png (see scripts/make_keyboard_pictures): a dark keyboard seen from above on
// a transparent background, key caps outlined in the program's green, the full-size one with
// its number pad picked out brighter. Plain QPainter geometry, no fonts.
#include <cstdio>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <vector>

namespace {

constexpr double U = 22.0;    // one key unit in pixels
constexpr double GAP = 3.0;   // between caps
constexpr double PAD = 10.0;  // inside the case

struct Key {
  double x, y, w, h;  // in key units
  bool pad;           // part of the number pad
};

void cap(QPainter& p, double ox, double oy, const Key& k) {
  const QRectF r(ox + k.x * U + GAP / 2, oy + k.y * U + GAP / 2, k.w * U - GAP, k.h * U - GAP);
  p.setPen(QPen(k.pad ? QColor(57, 255, 20, 230) : QColor(57, 255, 20, 90), 1.4));
  p.setBrush(k.pad ? QColor(57, 255, 20, 40) : QColor(255, 255, 255, 14));
  p.drawRoundedRect(r, 3, 3);
}

// The main block, 15 units wide, 6 rows (function row apart).
void main_block(std::vector<Key>& keys) {
  keys.push_back({0, 0, 1, 1, false});
  for (int i = 0; i < 12; ++i) keys.push_back({2.0 + i + (i / 4) * 0.25, 0, 1, 1, false});
  // Row 1: 13 single keys and Backspace.
  for (int i = 0; i < 13; ++i) keys.push_back({double(i), 1.25, 1, 1, false});
  keys.push_back({13, 1.25, 2, 1, false});
  // Row 2: Tab, 12 keys, backslash.
  keys.push_back({0, 2.25, 1.5, 1, false});
  for (int i = 0; i < 12; ++i) keys.push_back({1.5 + i, 2.25, 1, 1, false});
  keys.push_back({13.5, 2.25, 1.5, 1, false});
  // Row 3: Caps, 11 keys, Enter.
  keys.push_back({0, 3.25, 1.75, 1, false});
  for (int i = 0; i < 11; ++i) keys.push_back({1.75 + i, 3.25, 1, 1, false});
  keys.push_back({12.75, 3.25, 2.25, 1, false});
  // Row 4: Shift, 10 keys, Shift.
  keys.push_back({0, 4.25, 2.25, 1, false});
  for (int i = 0; i < 10; ++i) keys.push_back({2.25 + i, 4.25, 1, 1, false});
  keys.push_back({12.25, 4.25, 2.75, 1, false});
  // Row 5: modifiers and the space bar.
  double x = 0;
  for (double w : {1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25}) {
    keys.push_back({x, 5.25, w, 1, false});
    x += w;
  }
}

// The navigation cluster and arrows, 3 units wide, starting at `x0`.
void nav_block(std::vector<Key>& keys, double x0) {
  for (int i = 0; i < 3; ++i) keys.push_back({x0 + i, 0, 1, 1, false});
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 3; ++i) keys.push_back({x0 + i, 1.25 + r, 1, 1, false});
  keys.push_back({x0 + 1, 4.25, 1, 1, false});
  for (int i = 0; i < 3; ++i) keys.push_back({x0 + i, 5.25, 1, 1, false});
}

// The number pad, 4 units wide, starting at `x0`.
void num_pad(std::vector<Key>& keys, double x0) {
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 3; ++i)
      keys.push_back({x0 + i, 1.25 + r, 1, 1, true});
  keys.push_back({x0, 5.25, 2, 1, true});
  keys.push_back({x0 + 2, 5.25, 1, 1, true});
  keys.push_back({x0 + 3, 1.25, 1, 1, true});
  keys.push_back({x0 + 3, 2.25, 1, 2, true});
  keys.push_back({x0 + 3, 4.25, 1, 2, true});
}

bool draw(bool full, const QString& out) {
  std::vector<Key> keys;
  main_block(keys);
  nav_block(keys, 15.25);
  double units = 18.25;
  if (full) {
    num_pad(keys, 18.5);
    units = 22.5;
  }
  const int w = int(units * U + 2 * PAD) + 2, h = int(6.25 * U + 2 * PAD) + 2;
  // Every picture has one height; the narrower one is centred on a canvas as wide as the other.
  const int canvas_w = int(22.5 * U + 2 * PAD) + 2;
  QImage img(canvas_w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double left = (canvas_w - w) / 2.0;
  QPainterPath body;
  body.addRoundedRect(QRectF(left + 1, 1, w - 2, h - 2), 10, 10);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.2));
  p.setBrush(QColor(18, 20, 18, 235));
  p.drawPath(body);
  for (const Key& k : keys) cap(p, left + PAD + 1, PAD + 1, k);
  p.end();
  return img.save(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_keyboard_pictures FULL.png TKL.png\n");
    return 2;
  }
  return draw(true, QString::fromLocal8Bit(argv[1])) && draw(false, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
