// Writes the program's icon at the sizes desktops ask of the hicolor theme:
//   vorlix_icon_sizes SOURCE.png OUTDIR SIZE...
// gives OUTDIR/<SIZE>x<SIZE>/apps/vorlix.png for each size, scaled smoothly from SOURCE. The
// same source always gives the same bytes, so the build and the package stay reproducible.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QString>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vorlix_icon_sizes SOURCE.png OUTDIR SIZE...\n");
    return 2;
  }
  QImage source(QString::fromLocal8Bit(argv[1]));
  if (source.isNull()) {
    std::fprintf(stderr, "vorlix_icon_sizes: cannot read %s\n", argv[1]);
    return 1;
  }
  source = source.convertToFormat(QImage::Format_ARGB32);
  const QString out = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&ok);
    if (!ok || size < 8 || size > 1024) {
      std::fprintf(stderr, "vorlix_icon_sizes: bad size %s\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    if (!QDir().mkpath(dir)) {
      std::fprintf(stderr, "vorlix_icon_sizes: cannot make %s\n", qPrintable(dir));
      return 1;
    }
    const QImage scaled = size == source.width() && size == source.height()
                              ? source
                              : source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString file = dir + QStringLiteral("/vorlix.png");
    if (!scaled.save(file, "PNG")) {
      std::fprintf(stderr, "vorlix_icon_sizes: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
