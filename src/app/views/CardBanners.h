#pragma once

#include <QWidget>

#include "app/views/CoreUsageCard.h"
#include "app/views/kit/Surface.h"

namespace meterly {

class HoverButton;
class SymbolIcon;
class TextLabel;

// The call-to-action banner of a usage card: icon, title, subtitle and one or two buttons that
// open the shop through the tracked-link path.
class ActionBanner : public Surface {
  Q_OBJECT

 public:
  explicit ActionBanner(QWidget* parent = nullptr);

  void setInput(const CoreUsageCard::ActionBannerDetails& details, Vendor vendor, const Theme& theme);
  const CoreUsageCard::ActionBannerDetails& details() const { return details_; }
  HoverButton* primaryButton() const { return primary_; }
  // Hidden when the banner offers one button.
  HoverButton* secondaryButton() const { return secondary_; }

 private:
  CoreUsageCard::ActionBannerDetails details_;
  Vendor vendor_ = Vendor::gpt;
  SymbolIcon* icon_;
  TextLabel* title_;
  TextLabel* subtitle_;
  HoverButton* primary_;
  TextLabel* primaryText_;
  SymbolIcon* primaryArrow_;
  HoverButton* secondary_;
  TextLabel* secondaryText_;
  SymbolIcon* secondaryArrow_;
};

// The low-quota banner: the most urgent warning or critical window of the card, with a small
// button that leads to the alert thresholds.
class LowQuotaAlertBanner : public Surface {
  Q_OBJECT

 public:
  explicit LowQuotaAlertBanner(QWidget* parent = nullptr);

  void setInput(const CoreUsageCard::LowQuotaDetails& details, const Theme& theme);
  const CoreUsageCard::LowQuotaDetails& details() const { return details_; }
  HoverButton* thresholdButton() const { return threshold_; }

 signals:
  void openAlertSettings();

 private:
  CoreUsageCard::LowQuotaDetails details_;
  SymbolIcon* icon_;
  TextLabel* title_;
  HoverButton* threshold_;
  TextLabel* thresholdText_;
  TextLabel* subtitle_;
};

// The slot under the callout: asks the snapshot once a minute whether to show a call-to-action
// banner, else the low-quota banner, else nothing (and then takes no room). Both banners are
// made once; the slot shows the one that applies.
class BannerSlot : public QWidget {
  Q_OBJECT

 public:
  explicit BannerSlot(QWidget* parent = nullptr);

  void setInput(const UsageCardInput& card);
  const CoreUsageCard::BannerChoice& choice() const { return choice_; }
  // The banner shown, or nullptr.
  QWidget* banner() const;
  ActionBanner* actionBanner() const { return action_; }
  LowQuotaAlertBanner* lowQuotaBanner() const { return lowQuota_; }

 signals:
  void openAlertSettings();

 private:
  void reevaluate();

  UsageCardInput card_;
  CoreUsageCard::BannerChoice choice_;
  ActionBanner* action_;
  LowQuotaAlertBanner* lowQuota_;
};

}  // namespace meterly
