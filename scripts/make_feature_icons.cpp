// Draws the welcome screen's four feature icons into resources/images (see
// scripts/make_feature_icons): plain QPainter geometry in the neon green on a transparent
// 128 x 128 canvas, so the output depends only on the Qt version.
//   icon_playback.png  a replay arrow round a play triangle
//   icon_effects.png   a waveform over three sliders
//   icon_trim.png      a waveform between two trim brackets
//   icon_hotkeys.png   a key cap with a lightning stroke
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSize = 128;
constexpr double kPi = 3.14159265358979323846;
const QColor kNeon(0x39, 0xFF, 0x14);
const QColor kSoft(0x39, 0xFF, 0x14, 120);

QPen stroke(double width, const QColor& c = kNeon) {
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath wave(double x0, double x1, double cy, double amp, double cycles) {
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

void playback(QPainter& p) {
  // Three quarters of a circle ending in an arrowhead, the play triangle inside.
  const QRectF ring(18, 18, 92, 92);
  QPainterPath arc;
  arc.arcMoveTo(ring, 120);
  arc.arcTo(ring, 120, 280);
  p.setPen(stroke(9));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  const QPointF end = arc.currentPosition();
  QPainterPath head;
  head.moveTo(end + QPointF(-16, -2));
  head.lineTo(end + QPointF(4, -12));
  head.lineTo(end + QPointF(2, 10));
  head.closeSubpath();
  p.setPen(stroke(4));
  p.setBrush(kNeon);
  p.drawPath(head);
  QPainterPath play;
  play.moveTo(52, 42);
  play.lineTo(84, 64);
  play.lineTo(52, 86);
  play.closeSubpath();
  p.drawPath(play);
}

void effects(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(8));
  p.drawPath(wave(14, 114, 38, 20, 2.5));
  // Three sliders below, each with its knob at a different height.
  const double xs[] = {34, 64, 94}, knobs[] = {96, 78, 104};
  for (int i = 0; i < 3; ++i) {
    p.setPen(stroke(5, kSoft));
    p.drawLine(QPointF(xs[i], 70), QPointF(xs[i], 118));
    p.setPen(stroke(4));
    p.setBrush(kNeon);
    p.drawRoundedRect(QRectF(xs[i] - 10, knobs[i] - 5, 20, 10), 4, 4);
    p.setBrush(Qt::NoBrush);
  }
}

void trim(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(6, kSoft));
  p.drawPath(wave(8, 120, 64, 30, 4.0));
  p.setPen(stroke(9));
  p.drawPath(wave(36, 92, 64, 30, 2.0));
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

void hotkeys(QPainter& p) {
  p.setBrush(QColor(0x39, 0xFF, 0x14, 30));
  p.setPen(stroke(8));
  p.drawRoundedRect(QRectF(14, 20, 100, 88), 16, 16);
  p.setPen(stroke(4, kSoft));
  p.drawLine(QPointF(30, 92), QPointF(98, 92));
  QPainterPath bolt;
  bolt.moveTo(70, 32);
  bolt.lineTo(46, 66);
  bolt.lineTo(64, 66);
  bolt.lineTo(56, 86);
  bolt.lineTo(84, 52);
  bolt.lineTo(66, 52);
  bolt.closeSubpath();
  p.setPen(stroke(3));
  p.setBrush(kNeon);
  p.drawPath(bolt);
}

bool save(const QDir& out, const char* name, const std::function<void(QPainter&)>& draw) {
  QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  const QString path = out.filePath(QString::fromLatin1(name));
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), kSize, kSize);
  return true;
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
  ok &= save(out, "icon_playback.png", playback);
  ok &= save(out, "icon_effects.png", effects);
  ok &= save(out, "icon_trim.png", trim);
  ok &= save(out, "icon_hotkeys.png", hotkeys);
  return ok ? 0 : 1;
}
