#pragma once

#include <memory>

#include "app/Theme.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/Surface.h"
#include "app/views/tokens/TokenDetailRules.h"

namespace meterly {

class CapsuleBar;
class HoverButton;
class PillLabel;
class SymbolIcon;
class TextLabel;
class UnitLineLabel;

// One model of the period: its colour, name, share and cost, the share bar, its counts and yuan
// figure, and its token breakdown. The name and the raw id (in the tooltip) come from the logs
// and are shown as plain text.
class ModelRow : public Surface {
  Q_OBJECT

 public:
  explicit ModelRow(QWidget* parent = nullptr);
  void setInput(const TokenModelBreakdown& model, TokenChartMetric metric, Vendor vendor, const Theme& theme);

  const QString& modelID() const { return id_; }

 private:
  QString id_;
  Surface* dot_;
  TextLabel* name_;
  PillLabel* share_;
  TextLabel* cost_;
  CapsuleBar* bar_;
  UnitLineLabel* counts_;
  TextLabel* yuan_;
  UnitLineLabel* breakdown_;
};

// The last card of the token detail page: the models of the period in the chart's order, or the
// report's note or an empty text, with a link to the month when only the month has records.
class ModelsCard : public Surface {
  Q_OBJECT

 public:
  explicit ModelsCard(QWidget* parent = nullptr);
  void setInput(const TokenDetailReport& report, TokenPeriod period, TokenChartMetric metric,
                Vendor vendor, const Theme& theme);

  // The rows shown, in order.
  std::vector<ModelRow*> rows() const;
  HoverButton* monthLink() const { return monthLink_; }

 signals:
  void monthLinkClicked();

 private:
  SymbolIcon* icon_;
  TextLabel* title_;
  PillLabel* badge_;
  QWidget* list_;
  std::unique_ptr<RowList<ModelRow>> rows_;
  QWidget* empty_;
  TextLabel* emptyText_;
  HoverButton* monthLink_;
  TextLabel* monthLinkText_;
};

}  // namespace meterly
