#include "main_window/settings/toggle_png.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <QPainter>
#include <QPixmap>
#include <QFile>

#include "app/single_instance.h"
#include "kit/glass_paint.h"

namespace vorlix::vorlix_gui_qt {

QImage toggle_image(bool on, bool enabled, bool hover) {
  constexpr int kW = 38, kH = 20;
  QPixmap pm(kW * 2, kH * 2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(2, 2);
  paint_toggle(p, kW, kH, on ? 1.0 : 0.0, hover, enabled);
  p.end();
  return pm.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage();
}

QString toggle_file_name(bool on, bool enabled, bool hover) {
  return QStringLiteral("settings_toggle_%1%2.png")
      .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
           !enabled ? QStringLiteral("_disabled") : hover ? QStringLiteral("_hover") : QString());
}

TogglePng _toggle_png(bool on, bool enabled, bool hover) {
  QString path;
  try {
    path = QString::fromStdString(runtime_file(toggle_file_name(on, enabled, hover).toUtf8().constData()).string());
  } catch (const std::exception& e) {
    return {QString(), QString::fromUtf8(e.what())};
  }
  // Written beside its place and renamed over the old picture: a reader never sees half a
  // file. No flush to disk: the picture is drawn again at the next build anyway.
  const QString part = path + QStringLiteral(".part");
  {
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {QString(), part + ": " + file.errorString()};
    if (!toggle_image(on, enabled, hover).save(&file, "PNG")) {
      file.close();
      file.remove();
      return {QString(), path + ": the picture could not be encoded"};
    }
  }
  std::error_code ec;
  std::filesystem::rename(part.toStdString(), path.toStdString(), ec);
  if (ec) {
    QFile::remove(part);
    return {QString(), path + ": " + QString::fromStdString(ec.message())};
  }
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return {path, QString()};
}

}  // namespace vorlix::vorlix_gui_qt
