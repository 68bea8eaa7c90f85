#include "app/views/AccountDetailsCard.h"

#include "app/TrackedLinks.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"

namespace meterly {

SurfaceLook cardLook(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.cardBg();
  look.outline = theme.hairline();
  look.radius = 10;
  look.shadow = theme.shadow();
  return look;
}

SurfaceLook insetRowLook(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.subtleBg();
  look.outline = theme.hairline();
  look.radius = 7;
  return look;
}

QColor ExpiryRow::color(const Fmt::ExpiryDisplay& display, const Theme& theme) {
  if (display.isExpired) return theme.danger();
  if (display.isUrgent) return theme.warning();
  return theme.info();
}

ExpiryRow::ExpiryRow(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL,
                     std::function<void()> onRenew, QWidget* parent)
    : Surface(insetRowLook(theme), parent), info_(info), theme_(theme) {
  auto* stack = vstack(this, 4);
  pad(8, 6);

  QHBoxLayout* first = nullptr;
  stack->addWidget(row(5, &first));
  icon_ = new SymbolIcon(info.kind == ExpiryKind::token ? QStringLiteral("key.fill")
                                                        : QStringLiteral("calendar.badge.clock"),
                         11, theme.info());
  icon_->setObjectName("icon");
  first->addWidget(icon_);
  auto* label = (new TextLabel(qs(info.label), panelFont(11.5, Weight::medium),
                               theme.textSecondary()))
                    ->oneLine();
  label->setObjectName("label");
  first->addWidget(label);
  addFlexibleSpace(first, 4);
  date_ = new TextLabel({}, panelFont(11.5, Weight::semibold, true), theme.textPrimary());
  date_->setObjectName("date");
  first->addWidget(date_);

  QHBoxLayout* second = nullptr;
  stack->addWidget(row(6, &second));
  remaining_ = new PillLabel({}, panelFont(10.5, Weight::bold, true), theme.info(),
                             theme.tint(theme.info(), 0.2, 0.13), 6, 1.5);
  remaining_->setObjectName("remaining");
  second->addWidget(remaining_);
  addFlexibleSpace(second);
  if (info.kind == ExpiryKind::membership) {
    renew_ = new HoverButton;
    renew_->setObjectName("renew");
    SurfaceLook capsule;
    capsule.fill = theme.ctaRed();
    capsule.capsule = true;
    renew_->setLook(capsule);
    renew_->setToolTip(qs(renewURL));
    auto* text = new TextLabel(QStringLiteral("去续费 ↗"), panelFont(10.5, Weight::bold),
                               theme.white());
    hstack(renew_, 0)->setContentsMargins(7, 2, 7, 2);
    renew_->layout()->addWidget(text);
    renew_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onRenew) connect(renew_, &QAbstractButton::clicked, this, [onRenew] { onRenew(); });
    second->addWidget(renew_);
  }

  redraw();
  new Ticker(60, [this] { redraw(); }, this);
}

bool ExpiryRow::showsRenewButton() const { return renew_ != nullptr && !renew_->isHidden(); }

void ExpiryRow::redraw() {
  const Fmt::ExpiryDisplay display = Fmt::expiry(info_.date, isPlan(info_.kind), PanelClock::now());
  color_ = color(display, theme_);
  icon_->setColor(color_);
  date_->setText(qs(display.dateText));
  remaining_->setText(qs(display.remainingText));
  remaining_->setColor(color_);
  remaining_->setFill(theme_.tint(color_, 0.2, 0.13));
  remaining_->updateGeometry();
  if (renew_ != nullptr) renew_->setHidden(!display.isExpired);
}

QString AccountDetailsCard::headlineLabel(ProviderKind kind) {
  return kind == ProviderKind::anthropicAPI ? QStringLiteral("API 周期")
                                            : QStringLiteral("当前账号");
}

AccountDetailsCard::AccountDetailsCard(Vendor vendor, const std::vector<ProviderSnapshot>& snapshots,
                                       const Theme& theme, const std::string& renewURL,
                                       QWidget* parent)
    : Surface(cardLook(theme), parent) {
  auto* stack = vstack(this, 8);
  pad(11, 11);

  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  header->addWidget(
      new SymbolIcon(QStringLiteral("person.text.rectangle"), 12, theme.textSecondary()));
  header->addWidget(new TextLabel(QStringLiteral("账号与有效期"), panelFont(12.5, Weight::semibold),
                                  theme.textPrimary()));
  addFlexibleSpace(header);

  for (const ProviderSnapshot& snapshot : snapshots) {
    if (snapshot.headline) {
      QHBoxLayout* line = nullptr;
      QWidget* headlineRow = row(6, &line);
      headlineRow->setObjectName("headline");
      line->addWidget(new TextLabel(headlineLabel(snapshot.kind), panelFont(11), theme.textMuted()));
      addFlexibleSpace(line);
      auto* text = (new TextLabel(qs(*snapshot.headline), panelFont(11, Weight::medium),
                                  theme.textSecondary()))
                       ->oneLine(Qt::ElideMiddle);
      text->setObjectName("headlineText");
      text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      line->addWidget(text);
      stack->addWidget(headlineRow);
    }
    for (const ExpiryInfo& expiry : snapshot.expiries) {
      const std::optional<std::string> planType = snapshot.planType;
      stack->addWidget(new ExpiryRow(expiry, theme, renewURL, [renewURL, vendor, planType] {
        openTrackedCTA(renewURL, AnalyticsAction::expiryRenew, vendor, planType);
      }));
    }
    for (const Metric& note : snapshot.accountNotes) {
      auto* box = new Surface(insetRowLook(theme));
      box->setObjectName("note");
      auto* noteStack = vstack(box, 2);
      box->pad(8, 6);
      QHBoxLayout* line = nullptr;
      noteStack->addWidget(row(6, &line));
      line->addWidget((new TextLabel(qs(note.label), panelFont(11.5, Weight::medium),
                                     theme.textSecondary()))
                          ->oneLine());
      addFlexibleSpace(line);
      line->addWidget(
          new TextLabel(qs(note.value), panelFont(11.5, Weight::bold), theme.textPrimary()));
      if (note.detail) {
        noteStack->addWidget(
            (new TextLabel(qs(*note.detail), panelFont(10.5), theme.textMuted()))->wrapping());
      }
      stack->addWidget(box);
    }
  }
}

}  // namespace meterly
