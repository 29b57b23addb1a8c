// The auto-trim dialog's header: the pop-up kit's animated logo, kicker and title, painted
// over a 176-px band with no background of its own.
#pragma once

#include <QWidget>

namespace vorlix::auto_trim_settings_qt::detail {

class AutoTrimHeader : public QWidget {
 public:
  explicit AutoTrimHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::auto_trim_settings_qt::detail
