#pragma once

#include <QString>
#include <QStringList>

#include "app/views/kit/TextLabel.h"

namespace meterly {

// A label whose text is a list of units joined by a separator (for example "输入 1.2M · 缓存读
// 3.4M · 12 次请求"). It wraps only at the separators, so a unit never breaks across lines, and
// the separator at a break is left out (the line end separates). It shows at most `maxLines`
// lines; when the units need more, the last line ends with the units that fit whole and an
// ellipsis, so a figure is never cut apart from its unit. Only a unit wider than the label is
// cut itself. `text()` stays the whole text.
class UnitLineLabel : public TextLabel {
  Q_OBJECT

 public:
  UnitLineLabel(const QString& separator, int maxLines, const QFont& font, QWidget* parent = nullptr);

  // The lines as drawn at a width.
  QStringList lines(int width) const;

  QString shownText() const override;  // the lines drawn, joined by line breaks
  bool isCut() const override;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int lineHeight() const;

  QString separator_;
  int maxLines_;
};

}  // namespace meterly
