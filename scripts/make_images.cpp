// Draws the program's own pictures into resources/images (see scripts/make_images).
//
// Everything is plain geometry on QPainter (no fonts), so the output depends only on the
// Qt version. The design lives on a 290 x 290 grid that each picture scales to its size:
//   - the emblem: a dark disc with a neon "V" chevron over a faint waveform, centred at
//     (151, 100), inside a ring of two tapered arrows that point clockwise;
//   - the lettering "VORLIX" as neon tubes, from row 196 down (never above row 186).
// The header logo stacks two layers of the same size: the still core (disc, chevron and
// lettering) over the ring, which turns about the emblem's centre; the lettering alone
// catches the header's light sweep. The still logo is both layers at rest.
// The welcome screen's four feature icons are drawn on a canvas of their own, at the end.
#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kGrid = 290.0;
constexpr double kCx = 151.0;  // the ring's turning point on the grid
constexpr double kCy = 100.0;
constexpr double kLetterTop = 196.0;
constexpr double kLetterHeight = 56.0;
constexpr double kPi = 3.14159265358979323846;

const QColor kNeon(0x39, 0xFF, 0x14);
const QColor kTube(0xD8, 0xFF, 0xCC);  // the hot core of a neon tube
const QColor kDark(0x0A, 0x0A, 0x0A);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// One horizontal and one vertical box-blur pass over premultiplied ARGB.
void box_blur(QImage& img, int radius) {
  if (radius < 1) return;
  const int w = img.width(), h = img.height();
  std::vector<int> acc(4);
  auto pass = [&](bool horizontal) {
    QImage src = img.copy();
    int lines = horizontal ? h : w, len = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
      auto px = [&](const QImage& im, int i) -> QRgb {
        i = std::clamp(i, 0, len - 1);
        return horizontal ? reinterpret_cast<const QRgb*>(im.constScanLine(line))[i]
                          : reinterpret_cast<const QRgb*>(im.constScanLine(i))[line];
      };
      std::fill(acc.begin(), acc.end(), 0);
      for (int i = -radius; i <= radius; ++i) {
        QRgb c = i < 0 || i >= len ? 0u : px(src, i);
        acc[0] += qAlpha(c), acc[1] += qRed(c), acc[2] += qGreen(c), acc[3] += qBlue(c);
      }
      const int n = 2 * radius + 1;
      for (int i = 0; i < len; ++i) {
        QRgb out = qRgba(acc[1] / n, acc[2] / n, acc[3] / n, acc[0] / n);
        if (horizontal) reinterpret_cast<QRgb*>(img.scanLine(line))[i] = out;
        else reinterpret_cast<QRgb*>(img.scanLine(i))[line] = out;
        int in_i = i + radius + 1, out_i = i - radius;
        QRgb a = in_i < len ? px(src, in_i) : 0u;
        QRgb b = out_i >= 0 ? px(src, out_i) : 0u;
        acc[0] += qAlpha(a) - qAlpha(b), acc[1] += qRed(a) - qRed(b);
        acc[2] += qGreen(a) - qGreen(b), acc[3] += qBlue(a) - qBlue(b);
      }
    }
  };
  pass(true);
  pass(false);
}

// Paints `shape` (drawn on the grid) at `scale` with a soft neon glow under it.
QImage glowing(int w, int h, double scale, double glow, const std::function<void(QPainter&)>& shape) {
  QImage sharp = blank(w, h);
  {
    QPainter p(&sharp);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    shape(p);
  }
  QImage out = blank(w, h);
  QPainter p(&out);
  int r = static_cast<int>(std::lround(glow * scale / 3.0));
  if (r >= 1) {
    QImage halo = sharp.copy();
    for (int i = 0; i < 3; ++i) box_blur(halo, r);  // three box passes come close to a Gaussian
    p.setOpacity(0.95);
    p.drawImage(0, 0, halo);
    p.drawImage(0, 0, halo);
    p.setOpacity(1.0);
  }
  p.drawImage(0, 0, sharp);
  return out;
}

QPointF on_circle(double r, double deg) {
  double a = deg * kPi / 180.0;
  return {kCx + r * std::cos(a), kCy + r * std::sin(a)};
}

// One arrow of the ring: a band along the circle from `from` to `to` degrees (clockwise on
// screen, y pointing down), widening from a thin tail to the head, then the arrowhead.
QPainterPath arrow(double from, double to) {
  const double r = 72.0, tail = 2.0, body = 5.0, head = 11.0, head_len = 16.0;
  QPainterPath path;
  const int steps = 64;
  std::vector<QPointF> outer, inner;
  for (int i = 0; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    double deg = from + (to - from) * t;
    double half = tail + (body - tail) * std::sqrt(t);
    outer.push_back(on_circle(r + half, deg));
    inner.push_back(on_circle(r - half, deg));
  }
  path.moveTo(outer.front());
  for (const QPointF& pt : outer) path.lineTo(pt);
  path.lineTo(on_circle(r + head, to));
  path.lineTo(on_circle(r, to + head_len));
  path.lineTo(on_circle(r - head, to));
  for (auto it = inner.rbegin(); it != inner.rend(); ++it) path.lineTo(*it);
  path.closeSubpath();
  return path;
}

// The ring's hot inner line is drawn thinner than the band so the band keeps its green rim.
void draw_ring_core(QPainter& p) {
  QPen pen(QColor(kTube.red(), kTube.green(), kTube.blue(), 170), 1.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (auto [from, to] : {std::pair{198.0, 326.0}, std::pair{18.0, 146.0}}) {
    QPainterPath path;
    path.arcMoveTo(QRectF(kCx - 72, kCy - 72, 144, 144), -from);
    path.arcTo(QRectF(kCx - 72, kCy - 72, 144, 144), -from, -(to - from));
    p.drawPath(path);
  }
}

void draw_disc(QPainter& p) {
  const double r = 54.0;
  QRadialGradient fill(QPointF(kCx, kCy - 12), r * 1.2);
  fill.setColorAt(0.0, QColor(0x16, 0x24, 0x14));
  fill.setColorAt(1.0, QColor(0x05, 0x07, 0x05));
  p.setPen(QPen(kNeon, 3.0));
  p.setBrush(fill);
  p.drawEllipse(QPointF(kCx, kCy), r, r);
  p.setPen(QPen(QColor(kNeon.red(), kNeon.green(), kNeon.blue(), 60), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(kCx, kCy), r - 7, r - 7);
}

// A faint waveform across the disc, behind the chevron.
void draw_wave(QPainter& p) {
  QPainterPath wave;
  const double half = 40.0;
  for (int i = 0; i <= 80; ++i) {
    double x = -half + 2.0 * half * i / 80.0;
    double env = std::cos(x / half * kPi / 2.0);
    double y = 13.0 * env * env * std::sin(x * 0.42);
    if (i == 0) wave.moveTo(kCx + x, kCy + y);
    else wave.lineTo(kCx + x, kCy + y);
  }
  p.setPen(QPen(QColor(kNeon.red(), kNeon.green(), kNeon.blue(), 90), 2.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
}

void tube(QPainter& p, const QPainterPath& path, double width) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kNeon, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(kTube, width * 0.36, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

void draw_chevron(QPainter& p) {
  QPainterPath v;
  v.moveTo(kCx - 25, kCy - 22);
  v.lineTo(kCx, kCy + 25);
  v.lineTo(kCx + 25, kCy - 22);
  tube(p, v, 11.0);
}

// "VORLIX" as neon tubes. Each letter is drawn in a box whose strokes stay inside it.
void draw_lettering(QPainter& p) {
  const double s = 8.0, h = kLetterHeight, gap = 11.0, in = s / 2.0;
  struct Letter { char c; double w; };
  const Letter letters[] = {{'V', 36}, {'O', 36}, {'R', 34}, {'L', 30}, {'I', s}, {'X', 36}};
  double total = -gap;
  for (const Letter& l : letters) total += l.w + gap;
  double x = kCx - total / 2.0;
  const double y0 = kLetterTop + in, y1 = kLetterTop + h - in;
  for (const Letter& l : letters) {
    const double x0 = x + in, x1 = x + l.w - in, xm = (x0 + x1) / 2.0;
    QPainterPath path;
    switch (l.c) {
      case 'V':
        path.moveTo(x0, y0), path.lineTo(xm, y1), path.lineTo(x1, y0);
        break;
      case 'O':
        path.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), 11, 11);
        break;
      case 'R': {
        const double mid = y0 + (y1 - y0) * 0.5, bowl = (mid - y0) / 2.0;
        path.moveTo(x0, y1), path.lineTo(x0, y0), path.lineTo(x1 - bowl, y0);
        path.arcTo(QRectF(x1 - 2 * bowl, y0, 2 * bowl, 2 * bowl), 90, -180);
        path.lineTo(x0, mid);
        path.moveTo(x0 + (x1 - x0) * 0.42, mid), path.lineTo(x1, y1);
        break;
      }
      case 'L':
        path.moveTo(x0, y0), path.lineTo(x0, y1), path.lineTo(x1, y1);
        break;
      case 'I':
        path.moveTo(xm, y0), path.lineTo(xm, y1);
        break;
      case 'X':
        path.moveTo(x0, y0), path.lineTo(x1, y1);
        path.moveTo(x1, y0), path.lineTo(x0, y1);
        break;
    }
    tube(p, path, s);
    x += l.w + gap;
  }
}

void draw_core(QPainter& p) {
  draw_disc(p);
  draw_wave(p);
  draw_chevron(p);
  draw_lettering(p);
}

void draw_ring_layer(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kNeon);
  p.drawPath(arrow(192.0, 330.0));
  p.drawPath(arrow(12.0, 150.0));
  draw_ring_core(p);
}

void draw_emblem(QPainter& p) {
  draw_ring_layer(p);
  draw_disc(p);
  draw_wave(p);
  draw_chevron(p);
}

// The emblem alone on a square canvas of `size`, filling it to a small margin.
QImage emblem_image(int size) {
  const double reach = 72.0 + 11.0 + 2.0;  // ring radius + arrowhead + rim
  const double scale = size / (2.0 * reach * 1.04);
  const double glow = size <= 32 ? 0.0 : 5.0;
  QImage sharp = glowing(size, size, 1.0, glow * scale, [&](QPainter& p) {
    p.translate(size / 2.0, size / 2.0);
    p.scale(scale, scale);
    p.translate(-kCx, -kCy);
    draw_emblem(p);
  });
  return sharp;
}

bool save_png(const QImage& img, const QString& path) {
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), img.width(), img.height());
  return true;
}

// An icon file with one entry per size: 32-bit bitmaps up to 48 px (every reader knows
// them), a PNG entry for 256 px.
QByteArray ico_file(const std::vector<QImage>& images) {
  QByteArray head, body;
  auto u16 = [](QByteArray& b, quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
  auto u32 = [](QByteArray& b, quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
  u16(head, 0), u16(head, 1), u16(head, static_cast<quint16>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (const QImage& src : images) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    QByteArray data;
    if (w >= 256) {
      QBuffer buf(&data);
      buf.open(QIODevice::WriteOnly);
      img.save(&buf, "PNG");
    } else {
      u32(data, 40), u32(data, w), u32(data, 2 * h), u16(data, 1), u16(data, 32);
      u32(data, 0), u32(data, 0), u32(data, 0), u32(data, 0), u32(data, 0), u32(data, 0);
      for (int y = h - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
          const char bgra[4] = {static_cast<char>(qBlue(row[x])), static_cast<char>(qGreen(row[x])),
                                static_cast<char>(qRed(row[x])), static_cast<char>(qAlpha(row[x]))};
          data.append(bgra, 4);
        }
      }
      const int mask_row = ((w + 31) / 32) * 4;  // the AND mask: all zero, alpha decides
      data.append(QByteArray(mask_row * h, '\0'));
    }
    head.append(static_cast<char>(w >= 256 ? 0 : w));
    head.append(static_cast<char>(h >= 256 ? 0 : h));
    head.append('\0'), head.append('\0');
    u16(head, 1), u16(head, 32), u32(head, static_cast<quint32>(data.size())), u32(head, offset);
    offset += static_cast<quint32>(data.size());
    body.append(data);
  }
  return head + body;
}

// --- The welcome screen's feature icons: neon strokes on a transparent 128 x 128 canvas ---
//   icon_playback.png  a replay arrow round a play triangle
//   icon_effects.png   a waveform over three sliders
//   icon_trim.png      a waveform between two trim brackets
//   icon_hotkeys.png   a key cap with a lightning stroke

constexpr int kIconSize = 128;
const QColor kIconSoft(0x39, 0xFF, 0x14, 120);

QPen icon_stroke(double width, const QColor& c = kNeon) {
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath icon_wave(double x0, double x1, double cy, double amp, double cycles) {
  QPainterPath path;
  const int steps = 96;
  for (int i = 0; i <= steps; ++i) {
    const double u = static_cast<double>(i) / steps;
    const double env = std::sin(u * kPi);
    const double y = cy - amp * env * std::sin(u * cycles * 2 * kPi);
    if (i == 0) path.moveTo(x0, y);
    else path.lineTo(x0 + (x1 - x0) * u, y);
  }
  return path;
}

void icon_playback(QPainter& p) {
  // Three quarters of a circle ending in an arrowhead, the play triangle inside.
  const QRectF ring(18, 18, 92, 92);
  QPainterPath arc;
  arc.arcMoveTo(ring, 120);
  arc.arcTo(ring, 120, 280);
  p.setPen(icon_stroke(9));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  const QPointF end = arc.currentPosition();
  QPainterPath head;
  head.moveTo(end + QPointF(-16, -2));
  head.lineTo(end + QPointF(4, -12));
  head.lineTo(end + QPointF(2, 10));
  head.closeSubpath();
  p.setPen(icon_stroke(4));
  p.setBrush(kNeon);
  p.drawPath(head);
  QPainterPath play;
  play.moveTo(52, 42);
  play.lineTo(84, 64);
  play.lineTo(52, 86);
  play.closeSubpath();
  p.drawPath(play);
}

void icon_effects(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(icon_stroke(8));
  p.drawPath(icon_wave(14, 114, 38, 20, 2.5));
  // Three sliders below, each with its knob at a different height.
  const double xs[] = {34, 64, 94}, knobs[] = {96, 78, 104};
  for (int i = 0; i < 3; ++i) {
    p.setPen(icon_stroke(5, kIconSoft));
    p.drawLine(QPointF(xs[i], 70), QPointF(xs[i], 118));
    p.setPen(icon_stroke(4));
    p.setBrush(kNeon);
    p.drawRoundedRect(QRectF(xs[i] - 10, knobs[i] - 5, 20, 10), 4, 4);
    p.setBrush(Qt::NoBrush);
  }
}

void icon_trim(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(icon_stroke(6, kIconSoft));
  p.drawPath(icon_wave(8, 120, 64, 30, 4.0));
  p.setPen(icon_stroke(9));
  p.drawPath(icon_wave(36, 92, 64, 30, 2.0));
  // The brackets that keep the middle.
  for (const double x : {30.0, 98.0}) {
    const double dir = x < 64 ? 1 : -1;
    QPainterPath b;
    b.moveTo(x + 12 * dir, 16);
    b.lineTo(x, 16);
    b.lineTo(x, 112);
    b.lineTo(x + 12 * dir, 112);
    p.drawPath(b);
  }
}

void icon_hotkeys(QPainter& p) {
  p.setBrush(QColor(0x39, 0xFF, 0x14, 30));
  p.setPen(icon_stroke(8));
  p.drawRoundedRect(QRectF(14, 20, 100, 88), 16, 16);
  p.setPen(icon_stroke(4, kIconSoft));
  p.drawLine(QPointF(30, 92), QPointF(98, 92));
  QPainterPath bolt;
  bolt.moveTo(70, 32);
  bolt.lineTo(46, 66);
  bolt.lineTo(64, 66);
  bolt.lineTo(56, 86);
  bolt.lineTo(84, 52);
  bolt.lineTo(66, 52);
  bolt.closeSubpath();
  p.setPen(icon_stroke(3));
  p.setBrush(kNeon);
  p.drawPath(bolt);
}

QImage feature_icon(const std::function<void(QPainter&)>& draw) {
  QImage img = blank(kIconSize, kIconSize);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(".")) return 1;
  bool ok = true;

  // Header layers on a 580 x 580 canvas: twice the grid, so the header's 150 px is a
  // downscale.
  const int big = 580;
  const double scale = big / kGrid;
  QImage core = glowing(big, big, scale, 6.0, draw_core);
  QImage ring = glowing(big, big, scale, 6.0, draw_ring_layer);
  ok &= save_png(core, out.filePath("logo_core.png"));
  ok &= save_png(ring, out.filePath("logo_ring.png"));
  QImage logo = ring.copy();
  {
    QPainter p(&logo);
    p.drawImage(0, 0, core);
  }
  ok &= save_png(logo, out.filePath("logo.png"));

  ok &= save_png(emblem_image(256), out.filePath("icon.png"));
  ok &= save_png(emblem_image(512), out.filePath("vorlix.png"));

  std::vector<QImage> sizes;
  for (int s : {16, 24, 32, 48, 256}) sizes.push_back(emblem_image(s));
  QFile ico(out.filePath("vorlix.ico"));
  if (ico.open(QIODevice::WriteOnly) && ico.write(ico_file(sizes)) >= 0 && ico.flush()) {
    std::printf("wrote %s\n", qPrintable(ico.fileName()));
  } else {
    std::fprintf(stderr, "could not write %s\n", qPrintable(ico.fileName()));
    ok = false;
  }

  ok &= save_png(feature_icon(icon_playback), out.filePath("icon_playback.png"));
  ok &= save_png(feature_icon(icon_effects), out.filePath("icon_effects.png"));
  ok &= save_png(feature_icon(icon_trim), out.filePath("icon_trim.png"));
  ok &= save_png(feature_icon(icon_hotkeys), out.filePath("icon_hotkeys.png"));
  return ok ? 0 : 1;
}
