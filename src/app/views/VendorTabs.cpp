/*
 * Draws the vendor switcher. VendorTabs creates one VendorTabButton per vendor in allCases order
 * and never adds or removes any; setInput shows only the buttons that have a matching VendorTab
 * and restyles them. Each button shows its symbol and name, then either a dash or a pill with the
 * remaining percentage, coloured by the alert level when there is one. The static helpers turn
 * remaining and alert values into the pill's text and colour, and a click emits vendorSelected
 * with that button's vendor.
 */
#include "app/views/VendorTabs.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/VendorTable.h"

namespace meterly {

QString VendorTabs::symbol(Vendor vendor) { return qs(vendorInfo(vendor).tabSymbol); }

QString VendorTabs::pillText(double remaining) {
  // The used-up check comes before formatting, so a used-up value never shows a percentage.
  if (isUsedUp(remaining)) return QStringLiteral("已用完");
  return QStringLiteral("剩 %1%").arg(roundAway(remaining));
}

QColor VendorTabs::pillColor(double remaining, UsageAlertSeverity level, const Theme& theme) {
  // Any level other than none wins: for example, 80 left with a warning takes the warning colour,
  // not the colour for 80 remaining.
  return level != UsageAlertSeverity::none ? theme.alertColor(level) : theme.remainingColor(remaining);
}

std::optional<double> VendorTabs::remainingFromMaxUsed(std::optional<double> maxUsed) {
  // No maximum gives no remaining, not 100; for example, a maximum of 37 used gives 63, and
  // clampPercent bounds values that fall outside the range.
  if (!maxUsed) return std::nullopt;
  return clampPercent(100.0 - *maxUsed);
}

VendorTabButton::VendorTabButton(Vendor vendor, QWidget* parent) : HoverButton(parent) {
  // The vendor is set first because VendorTabs::setInput matches buttons to tabs by tab().vendor.
  tab_.vendor = vendor;
  setAccessibleName(qs(meterly::title(vendor)));
  auto* stack = vstack(this, 3);
  stack->setContentsMargins(4, 5, 4, 5);
  QHBoxLayout* first = nullptr;
  QWidget* firstRow = row(3, &first);
  first->addStretch();
  symbol_ = new SymbolIcon(VendorTabs::symbol(vendor), 10.5, {});
  symbol_->setObjectName("symbol");
  first->addWidget(symbol_);
  name_ = (new TextLabel(qs(meterly::title(vendor)), panelFont(11.5), {}))->oneLine(Qt::ElideRight, 0.85);
  name_->setObjectName("name");
  first->addWidget(name_);
  first->addStretch();
  stack->addWidget(firstRow);

  QHBoxLayout* second = nullptr;
  QWidget* secondRow = row(0, &second);
  second->addStretch();
  // The dash stands in for the pill when there is no remaining value; setInput keeps exactly one
  // of the two visible.
  noData_ = new TextLabel(QStringLiteral("—"), panelFont(10, Weight::medium), {});
  noData_->setObjectName("noData");
  noData_->setContentsMargins(0, 1, 0, 1);
  second->addWidget(noData_);
  pill_ = new Surface({});
  pill_->setObjectName("pill");
  auto* inner = hstack(pill_, 2);
  inner->setContentsMargins(5, 1, 5, 1);
  alertMark_ = new SymbolIcon(QStringLiteral("exclamationmark.triangle.fill"), 8.5, {});
  alertMark_->setObjectName("alertMark");
  inner->addWidget(alertMark_);
  pillText_ = new TextLabel({}, panelFont(10, Weight::bold, true), {});
  pillText_->setObjectName("pillText");
  inner->addWidget(pillText_);
  second->addWidget(pill_);
  second->addStretch();
  stack->addWidget(secondRow);
  // Widens to share the row with the other tabs, but keeps its height fixed.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VendorTabButton::setInput(const VendorTab& tab, const Theme& theme) {
  tab_ = tab;
  const QColor accent = theme.vendorAccent(tab.vendor);
  SurfaceLook look;
  look.radius = 8;
  // An unselected tab keeps the default look, with only the rounded radius set.
  if (tab.selected) {
    look.fill = theme.selectedSegmentBg();
    look.shadow = theme.shadow();
    look.outline = withOpacity(accent, 0.55);
    look.outlineWidth = 1.2;
  }
  setLook(look);
  symbol_->setColor(tab.selected ? accent : theme.textMuted());
  QFont font = panelFont(11.5, tab.selected ? Weight::bold : Weight::medium);
  // The font is set only when it changes, which avoids a font change and relayout on every update.
  if (name_->font() != font) name_->setFont(font);
  name_->setColor(tab.selected ? theme.textPrimary() : theme.textSecondary());

  noData_->setVisible(!tab.remaining);
  noData_->setColor(theme.textMuted());
  pill_->setVisible(tab.remaining.has_value());
  // The pill's contents are refreshed only when a value is present; a hidden pill keeps its old
  // text.
  if (tab.remaining) {
    const QColor tone = VendorTabs::pillColor(*tab.remaining, tab.alertLevel, theme);
    pill_->setLook(SurfaceLook{theme.tint(tone, 0.2, 0.13), Qt::transparent, 0, 0, true});
    alertMark_->setVisible(tab.alertLevel != UsageAlertSeverity::none);
    alertMark_->setColor(tone);
    pillText_->setText(VendorTabs::pillText(*tab.remaining));
    pillText_->setColor(tone);
  }
}

VendorTabs::VendorTabs(QWidget* parent) : Surface({}, parent) {
  auto* line = hstack(this, 4);
  pad(3, 3);
  for (Vendor vendor : allCases<Vendor>()) {
    auto* button = new VendorTabButton(vendor);
    button->setObjectName(qs(rawValue(vendor)));
    connect(button, &QAbstractButton::clicked, this, [this, vendor] { emit vendorSelected(vendor); });
    // Each visible button gets stretch 1, so the visible tabs split the width evenly.
    line->addWidget(button, 1);
    // Tab order is this construction order, whatever order setInput's tabs come in.
    all_.push_back(button);
  }
}

VendorTabs::VendorTabs(const std::vector<VendorTab>& tabs, const Theme& theme, QWidget* parent)
    : VendorTabs(parent) {
  setInput(tabs, theme);
}

void VendorTabs::setInput(const std::vector<VendorTab>& tabs, const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.segmentTrackBg();
  look.outline = theme.hairline();
  look.radius = 10;
  setLook(look);
  for (VendorTabButton* button : all_) {
    const VendorTab* shown = nullptr;
    for (const VendorTab& tab : tabs) {
      // The loop does not stop at the first match, so when one vendor appears twice the last entry
      // is used.
      if (tab.vendor == button->tab().vendor) shown = &tab;
    }
    button->setVisible(shown != nullptr);
    if (shown != nullptr) button->setInput(*shown, theme);
  }
}

std::vector<VendorTabButton*> VendorTabs::buttons() const {
  std::vector<VendorTabButton*> shown;
  for (VendorTabButton* button : all_) {
    // isHidden reflects only an explicit hide, so the result is right even while the control
    // itself is off screen.
    if (!button->isHidden()) shown.push_back(button);
  }
  return shown;
}

}  // namespace meterly
