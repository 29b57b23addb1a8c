// The setup roadmap: numbered nodes on a track, a label under each, and an accent line along
// the track up to `prog`; a node lights once the line has come within 1 px of its centre.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

namespace vorlix::welcome_dialog::detail {

class Stepper : public QWidget {
 public:
  // `steps` needs at least two labels.
  explicit Stepper(const QStringList& steps, QWidget* parent = nullptr);

  QStringList steps;
  double prog = 0.0;  // 0 nothing done to 1 all done, used unclamped

  // Node centres along the track at width `w`.
  std::vector<double> _centres(double w) const;
  // Where the progress line ends at width `w`.
  double _fill_x(double w) const;
  static bool _lit(double fill_x, double x) { return fill_x >= x - 1; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::welcome_dialog::detail
