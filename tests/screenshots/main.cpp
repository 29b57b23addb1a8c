// Renders every registered window and dialog to DIR/<name>.png on the offscreen platform.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include "main_window/program_start.h"
#include "screenshots/shots.h"

namespace vorlix::screenshots {

std::vector<Shot>& registry() {
  static auto* shots = new std::vector<Shot>;
  return *shots;
}

Register::Register(const std::function<void(const Add&)>& fill) {
  fill([](const std::string& name, std::function<QImage()> take) { registry().push_back({name, std::move(take)}); });
}

QImage render_window(QWidget* w) {
  w->show();
  QCoreApplication::processEvents();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

QImage on_plate(QWidget* w, int margin) {
  w->ensurePolished();
  if (w->size().isEmpty() || !w->testAttribute(Qt::WA_Resized)) w->resize(w->sizeHint());
  QImage img(w->size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(14, 15, 14));
  w->render(&img, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
  return img;
}

QImage over_parent(QWidget* parent, QWidget* dialog) {
  parent->show();
  QCoreApplication::processEvents();
  dialog->show();
  QCoreApplication::processEvents();
  QImage img = parent->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage top(dialog->size(), QImage::Format_ARGB32_Premultiplied);
  top.fill(Qt::transparent);
  dialog->render(&top, QPoint(), QRegion(), QWidget::DrawChildren);
  QPainter p(&img);
  p.drawImage((img.width() - top.width()) / 2, (img.height() - top.height()) / 2, top);
  p.end();
  return img;
}

namespace {
// Rows of slot cards and a side bar, enough for the blur to have something to soften.
class Sample : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(18, 20, 18));
    bg.setColorAt(1, QColor(6, 7, 6));
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, 0, 180, height()), QColor(24, 26, 24));
    p.setPen(QColor(57, 255, 20));
    p.drawText(QRect(20, 20, 160, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VORLIX"));
    for (int i = 0; i < 10; ++i) {
      const QRect card(210 + (i % 2) * 340, 40 + (i / 2) * 110, 320, 90);
      p.fillRect(card, QColor(30, 33, 30));
      p.setPen(QColor(200, 204, 200));
      p.drawText(card.adjusted(14, 10, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Slot %1").arg(i));
      p.fillRect(QRect(card.left() + 14, card.bottom() - 24, (i + 3) * 24, 8), QColor(57, 255, 20, 120));
    }
  }
};
}  // namespace

QWidget* sample_window(int w, int h) {
  auto* s = new Sample;
  s->resize(w, h);
  return s;
}

}  // namespace vorlix::screenshots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorlix_screenshots DIR\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A private data folder: no window reads or writes the user's settings here.
  char tmpl[] = "/tmp/vorlix_screenshots_XXXXXX";
  const char* data = ::mkdtemp(tmpl);
  if (!data) return 1;
  ::setenv("APPDATA", data, 1);
  // The registry too, so that a shot that stores a choice never touches the user's.
  ::setenv("VORLIX_REGISTRY_FILE", (std::string(data) + "/registry.json").c_str(), 1);
  QApplication app(argc, argv);
  // The title font as the program loads it at its start, so that the pictures show the real
  // titles (or the same fallback the program would use without the font).
  const QString title_font = vorlix::vorlix_gui_qt::load_title_font();
  std::fprintf(stderr, "title font: %s\n", title_font.toUtf8().constData());
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int failed = 0;
  // VORLIX_SHOTS (optional): only the shots whose names contain one of its comma-separated words.
  const QStringList only = QString::fromLocal8Bit(qgetenv("VORLIX_SHOTS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const auto& shot : vorlix::screenshots::registry()) {
    const QString name = QString::fromStdString(shot.name);
    if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& w) { return name.contains(w); }))
      continue;
    const QImage img = shot.take();
    const std::string file = (dir / (shot.name + ".png")).string();
    if (img.isNull() || !img.save(QString::fromStdString(file), "PNG")) {
      std::fprintf(stderr, "could not render %s\n", shot.name.c_str());
      ++failed;
    } else {
      std::printf("%s\n", file.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return failed ? 1 : 0;
}
