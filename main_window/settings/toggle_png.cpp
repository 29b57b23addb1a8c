#include "main_window/settings/toggle_png.h"

#include <exception>

#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include "app/single_instance.h"
#include "main_window/glass/glass_paint.h"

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
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {QString(), path + ": " + file.errorString()};
  if (!toggle_image(on, enabled, hover).save(&file, "PNG")) {
    file.cancelWriting();
    return {QString(), path + ": the picture could not be encoded"};
  }
  if (!file.commit()) return {QString(), path + ": " + file.errorString()};
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return {path, QString()};
}

}  // namespace vorlix::vorlix_gui_qt
