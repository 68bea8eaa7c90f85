#pragma once

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Theme.h"
#include "app/views/KpiTiles.h"
#include "app/views/kit/Surface.h"
#include "core/alerts/ActiveWindowAlert.h"
#include "core/analytics/AnalyticsAction.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {

// The values a usage card is drawn from.
struct UsageCardInput {
  Vendor vendor = Vendor::gpt;
  ProviderKind kind = ProviderKind::codex;
  std::optional<ProviderSnapshot> snapshot;  // absent until the store has one
  std::vector<ActiveWindowAlert> activeAlerts;  // most severe first
  QColor accent;
  Theme theme;
  std::string creditsURL;
  std::string renewURL;
};

class BannerSlot;
class KpiHero;
class LoadingRow;
class PillLabel;
class QuotaRow;
class SymbolIcon;
class TextLabel;
class TokenSummaryFooter;
template <typename Row>
class RowList;

// The usage card of one source: accent bar, title and plan tag, then either a loading row or
// the snapshot's status callout, banner slot, KPI hero, quota rows and token summary footer.
// Built once; each input changes what differs. The rules that pick its texts and colours are
// plain functions, so they can be checked alone.
class CoreUsageCard : public Surface {
  Q_OBJECT

 public:
  explicit CoreUsageCard(QWidget* parent = nullptr);
  explicit CoreUsageCard(const UsageCardInput& input, QWidget* parent = nullptr);
  ~CoreUsageCard() override;

  void setInput(const UsageCardInput& input);
  const UsageCardInput& input() const { return input_; }

  // ---- Header and callout.
  static std::optional<std::string> shortPlanTag(const std::optional<std::string>& headline);

  struct CalloutStyle {
    QString icon;
    QColor color;
    QColor textColor;
  };
  static CalloutStyle calloutStyle(SnapshotState state, const Theme& theme);

  // ---- Banner slot: one call-to-action banner, one low-quota banner, or nothing.
  struct BannerChoice {
    std::optional<QuotaAction> action;
    std::optional<ActiveWindowAlert> top;  // the low-quota banner's alert when no action
    int extraCount = 0;
    bool isEmpty() const { return !action && !top; }
  };
  static BannerChoice chooseBanner(const ProviderSnapshot& snapshot,
                                   const std::vector<ActiveWindowAlert>& alerts, Date now);

  struct PrimaryButton {
    QString title;
    QColor bg;
    QColor fg;
    std::string url;
    AnalyticsAction action;
  };
  struct SecondaryButton {
    QString title;
    std::string url;
    AnalyticsAction action;
  };
  struct ActionBannerDetails {
    QString icon;
    QString title;
    QString subtitle;
    PrimaryButton primary;
    std::optional<SecondaryButton> secondary;
    std::optional<std::string> planType;
    QColor color;
  };
  static ActionBannerDetails actionBannerDetails(QuotaAction action, const ProviderSnapshot& snapshot,
                                           const UsageCardInput& card);

  struct LowQuotaDetails {
    QString symbol;
    QColor color;
    QString title;
    QString subtitle;
  };
  static LowQuotaDetails lowQuotaDetails(const ActiveWindowAlert& top, int extraCount, Date now,
                                   const Theme& theme);

  // ---- KPI hero.
  static bool showsHero(const ProviderSnapshot& snapshot);
  static KpiTileContent leftTile(const ProviderSnapshot& snapshot, const Theme& theme);
  struct RightTile {
    bool clickable = false;
    KpiTileContent content;
  };
  static RightTile rightTile(const ProviderSnapshot& snapshot, ProviderKind kind, Date now,
                             const Theme& theme);
  static QString tokenTileSubtitle(const ProviderSnapshot& snapshot);

  // ---- Quota rows.
  static UsageAlertSeverity severityFor(const std::string& windowTitle,
                                        const std::vector<ActiveWindowAlert>& alerts);

  // ---- Token summary footer.
  // Whether the snapshot holds the figure a metric row repeats; the hero shows it, and the row is
  // left out.
  static bool heroShows(const ProviderSnapshot& snapshot, MetricFigure figure);
  // The metric rows but those whose figure the hero shows.
  static std::vector<Metric> keptMetrics(const ProviderSnapshot& snapshot);
  enum class EntryLine { none, breakdown, detailLink };
  static EntryLine entryLine(const ProviderSnapshot& snapshot, ProviderKind kind, Date now);

 signals:
  void openTokenDetail(meterly::ProviderKind kind);
  void openAlertSettings();

 private:
  UsageCardInput input_;
  Surface* accentBar_;
  TextLabel* title_;
  PillLabel* planTag_;
  LoadingRow* loading_;
  Surface* callout_;
  SymbolIcon* calloutIcon_;
  TextLabel* calloutText_;
  BannerSlot* bannerSlot_;
  KpiHero* hero_;
  QWidget* quotaRows_;
  std::unique_ptr<RowList<QuotaRow>> rows_;
  TokenSummaryFooter* footer_;
};

// "$12.30": a fixed two-decimal dollar amount.
QString dollars2(double usd);

}  // namespace meterly
