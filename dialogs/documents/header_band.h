// The painted header bands of the information documents: a dark band 90 px high with a
// faint dot grid, a green glow from the top-left corner, a bottom rule, a small "VORLIX"
// kicker and a large title filled with a green gradient; the two agreement headers show the
// program's icon at the left. Nothing is kept between paints.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace vorlix::header_band {

struct Band {
  QString title;
  int left;         // where the kicker and the title start
  bool with_icon;   // "images/icon.png" of the resources, 40 x 40 at most, at (24, 25)
  QColor border;    // the bottom rule
};

inline constexpr int HEIGHT = 90;

// Paints the band over (0, 0, w, h) on `p`. The dot grid runs to the first multiple of 20
// at or beyond each edge, so on a larger device it shows past the band.
void paint(QPainter& p, int w, int h, const Band& band);

}  // namespace vorlix::header_band

namespace vorlix::eula_dialog {
class EulaHeader : public QWidget {
 public:
  explicit EulaHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace vorlix::eula_dialog

namespace vorlix::privacy_policy_dialog {
class PrivacyHeader : public QWidget {
 public:
  explicit PrivacyHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace vorlix::privacy_policy_dialog

namespace vorlix::credits_dialog {
class CreditsHeader : public QWidget {
 public:
  explicit CreditsHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
}  // namespace vorlix::credits_dialog
