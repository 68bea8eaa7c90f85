#pragma once

#include <QWidget>

#include <memory>

#include "app/views/CoreUsageCard.h"

namespace meterly {

class CreditsPlusButton;
class HoverButton;
class KpiTile;
class SymbolIcon;
class TextLabel;
class UnitLineLabel;
template <typename Row>
class RowList;

// The two large figures of a usage card: what is left on the left, today's tokens (or, without
// token data, the soonest reset, redrawn every 30 s) on the right. The right tile is the way
// into the token detail page when it is clickable.
class KpiHero : public QWidget {
  Q_OBJECT

 public:
  explicit KpiHero(QWidget* parent = nullptr);

  // Needs a card with a snapshot.
  void setInput(const UsageCardInput& card);
  KpiTile* leftTile() const { return left_; }
  KpiTile* rightTile() const { return right_; }

 signals:
  void openTokenDetail();

 private:
  void redrawRight();

  UsageCardInput card_;
  KpiTile* left_;
  KpiTile* right_;
};

// One metric row of the footer: label, value, and the plus of a credits metric.
class MetricRow : public QWidget {
  Q_OBJECT

 public:
  explicit MetricRow(QWidget* parent = nullptr);
  void setInput(const Metric& metric, const QColor& accent, const Theme& theme);
  CreditsPlusButton* plusButton() const { return plus_; }

 private:
  TextLabel* label_;
  TextLabel* value_;
  CreditsPlusButton* plus_;
};

// The card's closing rows: a divider, the way into the token detail page and the metrics the
// hero does not show; absent when there is nothing to list.
class TokenSummaryFooter : public QWidget {
  Q_OBJECT

 public:
  explicit TokenSummaryFooter(QWidget* parent = nullptr);
  ~TokenSummaryFooter() override;

  // Needs a card with a snapshot.
  void setInput(const UsageCardInput& card);

  // Whether a snapshot gets a footer at all, at `now`.
  static bool isShown(const ProviderSnapshot& snapshot, ProviderKind kind, Date now);

 signals:
  void openTokenDetail();

 private:
  UsageCardInput card_;
  Surface* divider_;
  HoverButton* breakdown_;
  UnitLineLabel* breakdownText_;
  SymbolIcon* breakdownChevron_;
  HoverButton* detailLink_;
  SymbolIcon* detailIcon_;
  TextLabel* detailText_;
  SymbolIcon* detailChevron_;
  std::unique_ptr<RowList<MetricRow>> metrics_;
};

}  // namespace meterly
