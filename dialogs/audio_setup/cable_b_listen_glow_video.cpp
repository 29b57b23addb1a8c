#include "dialogs/audio_setup/cable_b_listen_glow_video.h"

#include <cstdlib>

#include <QColor>
#include <QFileInfo>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QRegion>

#include "common/print_line.h"
#include "dialogs/document_files.h"

namespace vorlix::cable_b_listen_dialog::detail {

namespace {
const QColor GLOW(57, 255, 20);
}

GlowVideoWidget::GlowVideoWidget(const QString& video_path, int vid_w, int vid_h, QWidget* parent,
                                 int check_delay_ms)
    : QWidget(parent),
      _vid_w(vid_w),
      _vid_h(vid_h),
      _label(new QLabel(this)),
      _gif_path(QString(video_path).replace(QStringLiteral(".mp4"), QStringLiteral(".gif"))),
      _check_delay_ms(check_delay_ms) {
  setFixedSize(vid_w + 2 * _pad, vid_h + 2 * _pad);
  setStyleSheet(QStringLiteral("background: #0a0a0a;"));
  _label->setGeometry(_pad, _pad, _vid_w, _vid_h);
  _label->setAlignment(Qt::AlignCenter);
  _label->setStyleSheet(QStringLiteral("background: #000000; border-radius: 6px;"));
  _load_gif();
  _glow_timer = new QTimer(this);
  connect(_glow_timer, &QTimer::timeout, this, &GlowVideoWidget::_pulse);
  _glow_timer->start(PULSE_MS);
}

int GlowVideoWidget::ring_alpha(int glow_alpha, int i) {
  const double f = i / 8.0;
  return static_cast<int>(glow_alpha * f * f);
}

void GlowVideoWidget::_load_gif() {
  ++_tries;
  if (_movie) {
    _movie->stop();
    _movie->deleteLater();
  }
  // QMovie alone reads the file: a damaged or oversized GIF fails its check like a missing one.
  _movie = new QMovie(_gif_path, QByteArray(), this);
  _movie->setScaledSize(QSize(_vid_w, _vid_h));
  // Each frame is decoded and scaled once, in the first loop, and then only drawn at the
  // animation's own frame rate.
  _movie->setCacheMode(QMovie::CacheAll);
  _label->setMovie(_movie);
  _movie->start();
  QTimer::singleShot(_check_delay_ms, this, &GlowVideoWidget::_check_gif);
}

void GlowVideoWidget::_check_gif() {
  if (_movie && _movie->state() == QMovie::Running && !_movie->currentPixmap().isNull()) return;
  const QString reason = QFileInfo::exists(_gif_path) && _movie ? _movie->lastErrorString()
                                                                 : QStringLiteral("file not found");
  common::print_line(QStringLiteral("[SETUP] cable_listen.gif not playing (") + reason +
                             QStringLiteral("): ") + _gif_path);
  if (_tries < MAX_TRIES) {
    _load_gif();
    return;
  }
  _label->setMovie(nullptr);
  _label->setTextFormat(Qt::RichText);
  _label->setText(QStringLiteral(
      "<span style='color:#e8e8e8;'>The guide animation could not load. Follow the steps above.</span>"));
}

void GlowVideoWidget::_pulse() {
  _glow_alpha += 3 * _glow_dir;
  if (_glow_alpha >= 140) {
    _glow_dir = -1;
  } else if (_glow_alpha <= 40) {
    _glow_dir = 1;
  }
  // Only the rings change, and they are painted again once they have changed visibly (every
  // few ticks): in a translucent sheet each paint of them recomposes what lies beneath. The
  // picture inside them is drawn when its frame changes.
  if (std::abs(_glow_alpha - _painted_alpha) < RING_PAINT_STEP) return;
  update(QRegion(rect()).subtracted(QRegion(_label->geometry())));
}

void GlowVideoWidget::paintEvent(QPaintEvent*) {
  _painted_alpha = _glow_alpha;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // The brightest ring lies on the widget's edge; they fade toward the picture.
  for (int i = _pad; i >= 1; --i) {
    QColor c = GLOW;
    c.setAlpha(ring_alpha(_glow_alpha, i));
    p.setPen(QPen(c, 1.5));
    p.drawRoundedRect(QRectF(8 - i, 8 - i, _vid_w + 2 * i, _vid_h + 2 * i), 8, 8);
  }
}

}  // namespace vorlix::cable_b_listen_dialog::detail
