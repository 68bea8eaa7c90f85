#pragma once

#include <array>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/logs/TokenDetailReport.h"

namespace meterly {

class KpiTile;
class PillLabel;
class SegmentedControl;
class SymbolIcon;
class FigureLabel;
class TextLabel;

// The first card of the token detail page: the day / week / month selector, the period's
// subtitle with the source's tag, the token and cost tiles, and (with usage) the token
// composition with the cache hit rate. A click on a period comes out as `periodClicked`, also
// on the period shown.
class PeriodSummaryCard : public Surface {
  Q_OBJECT

 public:
  explicit PeriodSummaryCard(QWidget* parent = nullptr);
  void setInput(const TokenDetailReport& report, TokenPeriod period, Vendor vendor, const Theme& theme);

  SegmentedControl* selector() const { return selector_; }

 signals:
  void periodClicked(meterly::TokenPeriod period);

 private:
  void showComposition(const TokenTally& tally, const Theme& theme);

  SegmentedControl* selector_;
  TextLabel* subtitle_;
  PillLabel* source_;
  KpiTile* tokens_;
  KpiTile* cost_;
  QWidget* composition_;
  std::array<Surface*, 4> items_{};
  std::array<TextLabel*, 4> itemLabels_{};
  std::array<FigureLabel*, 4> itemValues_{};
  QWidget* hitRate_;
  SymbolIcon* hitIcon_;
  TextLabel* hitText_;
};

}  // namespace meterly
