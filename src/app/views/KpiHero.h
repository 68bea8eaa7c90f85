#pragma once

#include <QWidget>

#include "app/views/CoreUsageCard.h"

namespace meterly {

// The two large figures of a usage card: what is left on the left, today's tokens (or, without
// token data, the soonest reset, redrawn every 30 s) on the right.
class KpiHero : public QWidget {
  Q_OBJECT

 public:
  explicit KpiHero(const UsageCardInput& card, QWidget* parent = nullptr);

  QWidget* leftTile() const { return left_; }
  QWidget* rightTile() const { return right_; }

 private:
  void redrawRight();

  UsageCardInput card_;
  QWidget* left_ = nullptr;
  QWidget* right_ = nullptr;
  CoreUsageCard::RightTile shown_;
};

// The card's closing rows: a divider, the way into the token detail page and the metrics the
// hero does not show; absent when there is nothing to list.
class TokenSummaryFooter : public QWidget {
  Q_OBJECT

 public:
  explicit TokenSummaryFooter(const UsageCardInput& card, QWidget* parent = nullptr);

  // Whether a snapshot gets a footer at all, at `now`.
  static bool isShown(const ProviderSnapshot& snapshot, ProviderKind kind, Date now);
};

}  // namespace meterly
