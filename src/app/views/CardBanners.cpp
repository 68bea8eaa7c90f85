#include "app/views/CardBanners.h"

#include "app/TrackedLinks.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"

namespace meterly {
namespace {

SurfaceLook bannerLook(const QColor& color, const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.tint(color, 0.16, 0.10);
  look.outline = withOpacity(color, 0.42);
  look.radius = 8;
  return look;
}

// An icon lowered by one pixel, for rows aligned at the top.
QWidget* loweredIcon(const QString& name, double size, const QColor& color) {
  auto* box = new QWidget;
  auto* layout = vstack(box, 0);
  layout->setContentsMargins(0, 1, 0, 0);
  auto* icon = new SymbolIcon(name, size, color);
  icon->setObjectName("icon");
  layout->addWidget(icon);
  layout->addStretch();
  return box;
}

// A banner button: its title and the outbound arrow, centred on a rounded rectangle across the
// width it is offered.
HoverButton* bannerButton(const QString& title, const QFont& font, const QColor& textColor,
                          double arrowSize, int spacing, const SurfaceLook& look,
                          const std::string& url) {
  auto* button = new HoverButton;
  button->setLook(look);
  button->setToolTip(qs(url));
  auto* line = hstack(button, spacing);
  line->setContentsMargins(4, 6, 4, 6);
  line->addStretch();
  auto* text = new TextLabel(title, font, textColor);
  text->setObjectName("title");
  line->addWidget(text);
  line->addWidget(new SymbolIcon(QStringLiteral("arrow.up.right"), arrowSize, textColor));
  line->addStretch();
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

}  // namespace

ActionBanner::ActionBanner(const CoreUsageCard::ActionBannerDetails& details, Vendor vendor,
                           const Theme& theme, QWidget* parent)
    : Surface(bannerLook(details.color, theme), parent), details_(details) {
  auto* stack = vstack(this, 7);
  pad(9, 9);

  QHBoxLayout* message = nullptr;
  stack->addWidget(row(7, &message));
  message->setAlignment(Qt::AlignTop);
  message->addWidget(loweredIcon(details.icon, 14, details.color), 0, Qt::AlignTop);
  QVBoxLayout* texts = nullptr;
  message->addWidget(column(1, &texts), 1);
  auto* title = new TextLabel(details.title, panelFont(12, Weight::bold), theme.textPrimary());
  title->setObjectName("title");
  texts->addWidget(title);
  auto* subtitle = (new TextLabel(details.subtitle, panelFont(11), theme.textSecondary()))->wrapping();
  subtitle->setObjectName("subtitle");
  texts->addWidget(subtitle);

  QHBoxLayout* buttons = nullptr;
  stack->addWidget(row(6, &buttons));
  SurfaceLook primaryLook;
  primaryLook.fill = details.primary.bg;
  primaryLook.radius = 7;
  primary_ = bannerButton(details.primary.title, panelFont(11.5, Weight::bold), details.primary.fg, 10,
                          4, primaryLook, details.primary.url);
  primary_->setObjectName("primary");
  const auto planType = details.planType;
  const CoreUsageCard::PrimaryButton primary = details.primary;
  connect(primary_, &QAbstractButton::clicked, this, [primary, vendor, planType] {
    openTrackedCTA(primary.url, primary.action, vendor, planType);
  });
  buttons->addWidget(primary_, 1);
  if (details.secondary) {
    SurfaceLook secondaryLook;
    secondaryLook.fill = theme.cardBg();
    secondaryLook.outline = withOpacity(details.color, 0.45);
    secondaryLook.radius = 7;
    secondary_ = bannerButton(details.secondary->title, panelFont(11.5, Weight::semibold),
                              theme.textPrimary(), 9.5, 3, secondaryLook, details.secondary->url);
    secondary_->setObjectName("secondary");
    const CoreUsageCard::SecondaryButton secondary = *details.secondary;
    connect(secondary_, &QAbstractButton::clicked, this, [secondary, vendor, planType] {
      openTrackedCTA(secondary.url, secondary.action, vendor, planType);
    });
    buttons->addWidget(secondary_, 1);
  }
}

LowQuotaAlertBanner::LowQuotaAlertBanner(const CoreUsageCard::LowQuotaDetails& details,
                                         const Theme& theme,
                                         std::function<void()> onOpenAlertSettings,
                                         QWidget* parent)
    : Surface(bannerLook(details.color, theme), parent), details_(details) {
  auto* line = hstack(this, 7);
  pad(9, 9);
  line->addWidget(loweredIcon(details.symbol, 13.5, details.color), 0, Qt::AlignTop);
  QVBoxLayout* texts = nullptr;
  line->addWidget(column(2, &texts), 1);

  QHBoxLayout* header = nullptr;
  texts->addWidget(row(6, &header));
  auto* title = new TextLabel(details.title, panelFont(12, Weight::bold), theme.textPrimary());
  title->setObjectName("title");
  header->addWidget(title);
  addFlexibleSpace(header, 4);
  threshold_ = new HoverButton;
  threshold_->setObjectName("threshold");
  SurfaceLook capsule;
  capsule.fill = theme.tint(details.color, 0.22, 0.14);
  capsule.capsule = true;
  threshold_->setLook(capsule);
  threshold_->setToolTip(QStringLiteral("前往设置调整用量警告阈值"));
  auto* label = new TextLabel(QStringLiteral("阈值"), panelFont(10, Weight::semibold), details.color);
  hstack(threshold_, 0)->setContentsMargins(6, 1, 6, 1);
  threshold_->layout()->addWidget(label);
  threshold_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (onOpenAlertSettings) {
    connect(threshold_, &QAbstractButton::clicked, this,
            [onOpenAlertSettings] { onOpenAlertSettings(); });
  }
  header->addWidget(threshold_);

  auto* subtitle = (new TextLabel(details.subtitle, panelFont(11), theme.textSecondary()))->wrapping();
  subtitle->setObjectName("subtitle");
  texts->addWidget(subtitle);
}

BannerSlot::BannerSlot(const UsageCardInput& card, QWidget* parent)
    : QWidget(parent), card_(card) {
  vstack(this, 0);
  reevaluate();
  new Ticker(60, [this] { reevaluate(); }, this);
}

void BannerSlot::reevaluate() {
  if (!card_.snapshot) return;
  const Date now = PanelClock::now();
  const CoreUsageCard::BannerChoice next =
      CoreUsageCard::chooseBanner(*card_.snapshot, card_.activeAlerts, now);
  // The low-quota banner's countdown moves every minute, so it is drawn anew at every tick.
  const bool same = built_ && next.action == choice_.action && !next.top && !choice_.top;
  choice_ = next;
  if (same) return;
  built_ = true;
  if (banner_ != nullptr) {
    banner_->hide();
    banner_->deleteLater();
    banner_ = nullptr;
  }
  if (choice_.action) {
    banner_ = new ActionBanner(CoreUsageCard::actionBannerDetails(*choice_.action, *card_.snapshot, card_),
                               card_.vendor, card_.theme);
  } else if (choice_.top) {
    banner_ = new LowQuotaAlertBanner(
        CoreUsageCard::lowQuotaDetails(*choice_.top, choice_.extraCount, now, card_.theme),
        card_.theme, card_.onOpenAlertSettings);
  }
  if (banner_ != nullptr) layout()->addWidget(banner_);
  setHidden(banner_ == nullptr);
}

}  // namespace meterly
