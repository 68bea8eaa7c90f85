#pragma once

#include <QWidget>

#include <functional>

#include "app/views/CoreUsageCard.h"
#include "app/views/kit/Surface.h"

namespace meterly {

class HoverButton;

// The call-to-action banner of a usage card: icon, title, subtitle and one or two buttons that
// open the shop through the tracked-link path.
class ActionBanner : public Surface {
  Q_OBJECT

 public:
  ActionBanner(const CoreUsageCard::ActionBannerDetails& details, Vendor vendor, const Theme& theme,
               QWidget* parent = nullptr);

  const CoreUsageCard::ActionBannerDetails& details() const { return details_; }
  HoverButton* primaryButton() const { return primary_; }
  HoverButton* secondaryButton() const { return secondary_; }

 private:
  CoreUsageCard::ActionBannerDetails details_;
  HoverButton* primary_ = nullptr;
  HoverButton* secondary_ = nullptr;
};

// The low-quota banner: the most urgent warning or critical window of the card, with a small
// button that leads to the alert thresholds.
class LowQuotaAlertBanner : public Surface {
  Q_OBJECT

 public:
  LowQuotaAlertBanner(const CoreUsageCard::LowQuotaDetails& details, const Theme& theme,
                      std::function<void()> onOpenAlertSettings, QWidget* parent = nullptr);

  const CoreUsageCard::LowQuotaDetails& details() const { return details_; }
  HoverButton* thresholdButton() const { return threshold_; }

 private:
  CoreUsageCard::LowQuotaDetails details_;
  HoverButton* threshold_ = nullptr;
};

// The slot under the callout: asks the snapshot once a minute whether to show a call-to-action
// banner, else the low-quota banner, else nothing (and then takes no room).
class BannerSlot : public QWidget {
  Q_OBJECT

 public:
  explicit BannerSlot(const UsageCardInput& card, QWidget* parent = nullptr);

  const CoreUsageCard::BannerChoice& choice() const { return choice_; }
  QWidget* banner() const { return banner_; }

 private:
  void reevaluate();

  // The values of the card the slot belongs to.
  UsageCardInput card_;
  CoreUsageCard::BannerChoice choice_;
  bool built_ = false;
  QWidget* banner_ = nullptr;
};

}  // namespace meterly
