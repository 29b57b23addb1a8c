// Stands in for the browser: while it lives it takes the desktop's open requests for web
// addresses and writes each into a log, so that no test ever opens a real address.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vorlix::testing {

class UrlOpener : public QObject {
  Q_OBJECT

 public:
  // Writes "open <address>" into `log` for every request.
  explicit UrlOpener(QStringList* log);
  ~UrlOpener() override;
  // No one takes web addresses any more: the desktop itself answers.
  static void unregister();

 public slots:
  void open(const QUrl& url);

 private:
  QStringList* log_;
};

}  // namespace vorlix::testing
