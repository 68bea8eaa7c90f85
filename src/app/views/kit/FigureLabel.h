#pragma once

#include <QStringList>

#include "app/views/kit/TextLabel.h"

namespace meterly {

// A one-line label of one figure given in several forms, the full one first and then ever
// shorter ones ("315.12M", "315.1M", "315M"). It shows the longest form that fits its width
// (shrunk down to its least scale), so a figure is never cut apart from its unit; its least
// width is that of the shortest form. While a shorter form is shown, the tooltip gives the full
// one. `text()` is the full form.
class FigureLabel : public TextLabel {
  Q_OBJECT

 public:
  FigureLabel(const QFont& font, double minScale, QWidget* parent = nullptr);

  // Changes nothing when the forms are the ones shown already. No forms: an empty label.
  void setForms(const QStringList& forms);
  const QStringList& forms() const { return forms_; }

  bool isCut() const override;  // only when even the shortest form does not fit
  QSize minimumSizeHint() const override;

 protected:
  QString formAt(int width) const override;
  bool event(QEvent* event) override;

 private:
  double leastWidth(const QString& form) const;

  QStringList forms_;
};

}  // namespace meterly
