/*
 * Draws the banner area of a usage card. BannerSlot holds one ActionBanner and one
 * LowQuotaAlertBanner in a column and shows at most one of them. Which one is chosen by
 * CoreUsageCard::chooseBanner from the stored card input and PanelClock's time. reevaluate runs at
 * construction, on every setInput and on each Ticker tick, so a banner can appear or change with
 * no new input. Each banner is built once with empty content and restyled by setInput from details
 * computed in CoreUsageCard. Button clicks read the stored details when clicked.
 */
#include "app/views/CardBanners.h"

#include "app/TrackedLinks.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"

namespace meterly {
namespace {

// The banner's fill and its 42 % outline both derive from the one colour that also tints its icon.
SurfaceLook bannerLook(const QColor& color, const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.tint(color, 0.16, 0.10);
  look.outline = withOpacity(color, 0.42);
  look.radius = 8;
  return look;
}

// An icon lowered by one pixel, for rows aligned at the top.
QWidget* loweredIcon(SymbolIcon* icon) {
  auto* box = new QWidget;
  auto* layout = vstack(box, 0);
  layout->setContentsMargins(0, 1, 0, 0);
  icon->setObjectName("icon");
  layout->addWidget(icon);
  layout->addStretch();
  return box;
}

// A banner button: its title and the outbound arrow, centred on a rounded rectangle across the
// width it is offered.
HoverButton* bannerButton(TextLabel* text, SymbolIcon* arrow, int spacing) {
  // The stretches on both sides centre the title and arrow. Expanding width plus stretch factor 1
  // in the caller makes two visible buttons split the row evenly.
  auto* button = new HoverButton;
  auto* line = hstack(button, spacing);
  line->setContentsMargins(4, 6, 4, 6);
  line->addStretch();
  text->setObjectName("title");
  line->addWidget(text);
  line->addWidget(arrow);
  line->addStretch();
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

}  // namespace

ActionBanner::ActionBanner(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 7);
  pad(9, 9);

  QHBoxLayout* message = nullptr;
  stack->addWidget(row(7, &message));
  icon_ = new SymbolIcon({}, 14, {});
  message->addWidget(loweredIcon(icon_), 0, Qt::AlignTop);
  QVBoxLayout* texts = nullptr;
  message->addWidget(column(1, &texts), 1);
  title_ = new TextLabel({}, panelFont(12, Weight::bold), {});
  title_->setObjectName("title");
  texts->addWidget(title_);
  subtitle_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  subtitle_->setObjectName("subtitle");
  texts->addWidget(subtitle_);

  QHBoxLayout* buttons = nullptr;
  stack->addWidget(row(6, &buttons));
  primaryText_ = new TextLabel({}, panelFont(11.5, Weight::bold), {});
  primaryArrow_ = new SymbolIcon(QStringLiteral("arrow.up.right"), 10, {});
  primary_ = bannerButton(primaryText_, primaryArrow_, 4);
  primary_->setObjectName("primary");
  buttons->addWidget(primary_, 1);
  secondaryText_ = new TextLabel({}, panelFont(11.5, Weight::semibold), {});
  secondaryArrow_ = new SymbolIcon(QStringLiteral("arrow.up.right"), 9.5, {});
  secondary_ = bannerButton(secondaryText_, secondaryArrow_, 3);
  secondary_->setObjectName("secondary");
  buttons->addWidget(secondary_, 1);

  // The buttons open what the banner shows when they are clicked.
  connect(primary_, &QAbstractButton::clicked, this, [this] {
    openTrackedCTA(details_.primary.url, details_.primary.action, vendor_, details_.planType);
  });
  connect(secondary_, &QAbstractButton::clicked, this, [this] {
    // Guards the case where the input has no secondary action, in which case the button is hidden
    // anyway.
    if (!details_.secondary) return;
    openTrackedCTA(details_.secondary->url, details_.secondary->action, vendor_, details_.planType);
  });
}

void ActionBanner::setInput(const CoreUsageCard::ActionBannerDetails& details, Vendor vendor,
                            const Theme& theme) {
  details_ = details;
  vendor_ = vendor;
  setLook(bannerLook(details.color, theme));
  icon_->setName(details.icon);
  icon_->setColor(details.color);
  title_->setText(details.title);
  title_->setColor(theme.textPrimary());
  subtitle_->setText(details.subtitle);
  subtitle_->setColor(theme.textSecondary());

  SurfaceLook primaryLook;
  primaryLook.fill = details.primary.bg;
  primaryLook.radius = 7;
  primary_->setLook(primaryLook);
  setPlainToolTip(primary_, qs(details.primary.url));
  primaryText_->setText(details.primary.title);
  primaryText_->setColor(details.primary.fg);
  primaryArrow_->setColor(details.primary.fg);

  // Without a secondary action the button keeps its earlier look and text but stays hidden.
  secondary_->setVisible(details.secondary.has_value());
  if (details.secondary) {
    SurfaceLook secondaryLook;
    secondaryLook.fill = theme.cardBg();
    secondaryLook.outline = withOpacity(details.color, 0.45);
    secondaryLook.radius = 7;
    secondary_->setLook(secondaryLook);
    setPlainToolTip(secondary_, qs(details.secondary->url));
    secondaryText_->setText(details.secondary->title);
    secondaryText_->setColor(theme.textPrimary());
    secondaryArrow_->setColor(theme.textPrimary());
  }
}

// Icon on the left, and on the right a column with the title, the threshold capsule and the
// wrapped subtitle.
LowQuotaAlertBanner::LowQuotaAlertBanner(QWidget* parent) : Surface({}, parent) {
  auto* line = hstack(this, 7);
  pad(9, 9);
  icon_ = new SymbolIcon({}, 13.5, {});
  line->addWidget(loweredIcon(icon_), 0, Qt::AlignTop);
  QVBoxLayout* texts = nullptr;
  line->addWidget(column(2, &texts), 1);

  QHBoxLayout* header = nullptr;
  texts->addWidget(row(6, &header));
  title_ = new TextLabel({}, panelFont(12, Weight::bold), {});
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header, 4);
  thresholdText_ = new TextLabel(QStringLiteral("阈值"), panelFont(10, Weight::semibold), {});
  threshold_ = textButton(thresholdText_, 6, 1);
  threshold_->setObjectName("threshold");
  threshold_->setToolTip(QStringLiteral("前往设置调整用量警告阈值"));
  // The threshold button only forwards openAlertSettings; BannerSlot relays it further.
  connect(threshold_, &QAbstractButton::clicked, this, &LowQuotaAlertBanner::openAlertSettings);
  header->addWidget(threshold_);

  subtitle_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  subtitle_->setObjectName("subtitle");
  texts->addWidget(subtitle_);
}

void LowQuotaAlertBanner::setInput(const CoreUsageCard::LowQuotaDetails& details,
                                   const Theme& theme) {
  details_ = details;
  setLook(bannerLook(details.color, theme));
  icon_->setName(details.symbol);
  icon_->setColor(details.color);
  title_->setText(details.title);
  title_->setColor(theme.textPrimary());
  SurfaceLook capsule;
  // The capsule uses a lighter tint of the banner colour, with its text in the full colour.
  capsule.fill = theme.tint(details.color, 0.22, 0.14);
  capsule.capsule = true;
  threshold_->setLook(capsule);
  thresholdText_->setColor(details.color);
  subtitle_->setText(details.subtitle);
  subtitle_->setColor(theme.textSecondary());
}

// Both banners are created up front and stay in the layout; reevaluate only toggles their
// visibility.
BannerSlot::BannerSlot(QWidget* parent)
    : QWidget(parent), action_(new ActionBanner), lowQuota_(new LowQuotaAlertBanner) {
  auto* stack = vstack(this, 0);
  stack->addWidget(action_);
  stack->addWidget(lowQuota_);
  connect(lowQuota_, &LowQuotaAlertBanner::openAlertSettings, this, &BannerSlot::openAlertSettings);
  new Ticker(60, [this] { reevaluate(); }, this);
  // The first evaluation runs on a default card input, which has no snapshot and so hides the
  // slot.
  reevaluate();
}

void BannerSlot::setInput(const UsageCardInput& card) {
  card_ = card;
  reevaluate();
}

// Returns whichever banner is visible, checking the action banner first; null when the slot shows
// none.
QWidget* BannerSlot::banner() const {
  if (!action_->isHidden()) return action_;
  if (!lowQuota_->isHidden()) return lowQuota_;
  return nullptr;
}

void BannerSlot::reevaluate() {
  // Resets the choice so a card without a snapshot ends with an empty choice.
  choice_ = {};
  const Date now = PanelClock::now();
  if (card_.snapshot) choice_ = CoreUsageCard::chooseBanner(*card_.snapshot, card_.activeAlerts, now);
  // An action wins. The low-quota banner is filled only when there is no action, and its details
  // depend on `now` and the count of extra alerts.
  if (choice_.action) {
    action_->setInput(CoreUsageCard::actionBannerDetails(*choice_.action, *card_.snapshot, card_),
                      card_.vendor, card_.theme);
  } else if (choice_.top) {
    lowQuota_->setInput(CoreUsageCard::lowQuotaDetails(*choice_.top, choice_.extraCount, now, card_.theme),
                        card_.theme);
  }
  action_->setVisible(choice_.action.has_value());
  lowQuota_->setVisible(!choice_.action && choice_.top.has_value());
  // An empty choice hides the whole slot so it takes no room in the card.
  setHidden(choice_.isEmpty());
}

}  // namespace meterly
