// A program of its own for the upload dialog's drop test: a small window at the top-left
// corner of the display that starts a real drag of the file named on its command line when
// it is pressed. It prints "ready <x> <y>" (its centre on the display) once it is shown and
// "dropped <action>" after the drag ended.
#include <cstdio>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {

class Source : public QWidget {
 public:
  explicit Source(const QString& file) : file_(file) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("dropped %d\n", static_cast<int>(action));
    std::fflush(stdout);
  }

 private:
  QString file_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  Source w(QString::fromLocal8Bit(argv[1]));
  w.setWindowFlag(Qt::FramelessWindowHint);
  w.setGeometry(0, 0, 160, 160);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return 1;
  const QPoint c = w.mapToGlobal(w.rect().center());
  std::printf("ready %d %d\n", c.x(), c.y());
  std::fflush(stdout);
  return app.exec();
}
