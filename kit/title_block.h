// A window title as the kit shows it: glowing gradient capitals, wrapped to the width, over an
// accent rule with a diamond. Tells layouts its height for a given width.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace vorlix::popup_kit {

class TitleBlock : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ORN_GAP = 9;  // from the last text line to the rule
  static constexpr int ORN_H = 12;   // room for the ornament below that

  explicit TitleBlock(const QString& title, const QString& accent = QStringLiteral("green"), bool left = false,
                      QWidget* parent = nullptr);

  const QString _title;
  const QString _accent;
  const bool _left;

  QStringList _lines(int w) const;
  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::popup_kit
