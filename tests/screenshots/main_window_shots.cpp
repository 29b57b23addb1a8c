// The main window, once per logo outcome of its header (the layered logo, the still picture
// when a layer picture is missing, and the text when the logo picture itself is missing), on
// its Settings tab, and with the high microphone-volume warning open over it.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "app/resources.h"
#include "kit/wave_slider.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using vorlix::vorlix_gui_qt::MainWindowTestAccess;

using namespace vorlix::screenshots;
namespace fs = std::filesystem;

namespace {

// The window built over a resources folder that holds only `images` of the real pictures.
QImage main_window_with(std::initializer_list<const char*> images) {
  using vorlix::vorlix_gui_qt::resource_path;
  using vorlix::vorlix_gui_qt::set_resources_folder_for_tests;
  const fs::path real = fs::path(resource_path(QStringLiteral("images")).toStdString());
  char tmpl[] = "/tmp/vorlix_shots_res_XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  if (!root) return {};
  std::error_code ec;
  fs::create_directories(fs::path(root) / "images", ec);
  for (const char* f : images) fs::copy_file(real / f, fs::path(root) / "images" / f, ec);
  set_resources_folder_for_tests(QString::fromLocal8Bit(root));
  QImage img;
  {
    vorlix::vorlix_gui_qt::MainWindow w;
    img = render_window(&w);
  }
  set_resources_folder_for_tests(QString());
  fs::remove_all(root, ec);
  return img;
}

const Register main_window_shots([](const Register::Add& add) {
  add("main_window", [] {
    vorlix::vorlix_gui_qt::MainWindow w;
    return render_window(&w);
  });
  add("main_window_settings_tab", [] {
    vorlix::vorlix_gui_qt::MainWindow w;
    MainWindowTestAccess::_switch_tab(w, 1);
    return render_window(&w);
  });
  add("main_window_high_volume_warning", [] {
    vorlix::vorlix_gui_qt::MainWindow w;
    w.show();
    QImage img;
    // The warning runs modally inside the slider's handler: picture it while it is open.
    QTimer::singleShot(300, [&] {
      if (QWidget* dlg = QApplication::activeModalWidget()) {
        img = w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage top(dlg->size(), QImage::Format_ARGB32_Premultiplied);
        top.fill(Qt::transparent);
        dlg->render(&top, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter p(&img);
        p.drawImage((img.width() - top.width()) / 2, (img.height() - top.height()) / 2, top);
        p.end();
        dlg->close();
      }
    });
    w.vol_mic_slider->setValue(25);
    return img;
  });
  add("main_window_still_logo", [] { return main_window_with({"vorlix.ico", "logo.png", "logo_core.png"}); });
  add("main_window_text_logo", [] { return main_window_with({"vorlix.ico", "logo_core.png", "logo_ring.png"}); });
});

}  // namespace
