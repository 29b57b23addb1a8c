// Draws the setup guide's thumbnail, resources/images/setup_video_thumb.jpg (see
// scripts/make_setup_video_thumb): a dark 16:9 frame with a faint grid and waveform and the
// program's logo (emblem and name), its emblem under the card's play badge. Plain QPainter
// geometry over our own logo, no fonts, so the output depends only on the Qt version and the
// logo.
#include <cmath>
#include <cstdio>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_setup_video_thumb LOGO.png OUT.jpg\n");
    return 2;
  }
  constexpr int W = 960, H = 540;
  QImage img(W, H, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

  QLinearGradient bg(0, 0, W, H);
  bg.setColorAt(0, QColor(0x16, 0x24, 0x1a));
  bg.setColorAt(1, QColor(0x0b, 0x0f, 0x0c));
  p.fillRect(img.rect(), bg);

  // A green glow behind the logo.
  QRadialGradient glow(W / 2.0, H / 2.0, H * 0.55);
  glow.setColorAt(0, QColor(57, 255, 20, 46));
  glow.setColorAt(1, QColor(57, 255, 20, 0));
  p.fillRect(img.rect(), glow);

  // Faint grid.
  p.setPen(QPen(QColor(255, 255, 255, 12), 1));
  for (int x = 0; x <= W; x += 48) p.drawLine(x, 0, x, H);
  for (int y = 0; y <= H; y += 48) p.drawLine(0, y, W, y);

  // A waveform along the lower third.
  QPainterPath wave;
  const double mid = H * 0.9;
  for (int x = 0; x <= W; x += 2) {
    const double t = x / static_cast<double>(W);
    const double env = 0.35 + 0.65 * std::sin(3.14159265358979 * t);
    const double y = mid + env * 26.0 * std::sin(t * 57.0) * std::cos(t * 13.0);
    if (x == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(QColor(57, 255, 20, 70), 2));
  p.drawPath(wave);

  const QImage logo(QString::fromLocal8Bit(argv[1]));
  if (logo.isNull()) {
    std::fprintf(stderr, "make_setup_video_thumb: cannot read %s\n", argv[1]);
    return 1;
  }
  // The logo's emblem (centred at 151/290 across, 100/290 down) sits where the card draws its
  // play badge, a little above the middle; the name stays in view below it.
  const double side = H * 0.74;
  const double x = W / 2.0 - side * 151.0 / 290.0;
  const double y = H * 0.47 - side * 100.0 / 290.0;
  p.drawImage(QRectF(x, y, side, side), logo);

  // The neon line along the top edge.
  QLinearGradient line(0, 0, W, 0);
  line.setColorAt(0, QColor(57, 255, 20, 220));
  line.setColorAt(0.7, QColor(57, 255, 20, 0));
  p.fillRect(QRectF(0, 0, W, 3), line);
  p.end();

  if (!img.save(QString::fromLocal8Bit(argv[2]), "JPG", 88)) {
    std::fprintf(stderr, "make_setup_video_thumb: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
