#include "app/views/VendorTabs.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

QString VendorTabs::symbol(Vendor vendor) {
  switch (vendor) {
    case Vendor::gpt: return QStringLiteral("sparkles");
    case Vendor::claude: return QStringLiteral("asterisk");
    case Vendor::antigravity: return QStringLiteral("atom");
  }
  return {};
}

QString VendorTabs::pillText(double remaining) {
  if (remaining <= 0.5) return QStringLiteral("已用完");
  return QStringLiteral("剩 %1%").arg(roundAway(remaining));
}

QColor VendorTabs::pillColor(double remaining, UsageAlertSeverity level, const Theme& theme) {
  return level != UsageAlertSeverity::none ? theme.alertColor(level) : theme.remainingColor(remaining);
}

std::optional<double> VendorTabs::remainingFromMaxUsed(std::optional<double> maxUsed) {
  if (!maxUsed) return std::nullopt;
  return clampPercent(100.0 - *maxUsed);
}

VendorTabButton::VendorTabButton(const VendorTab& tab, const Theme& theme, QWidget* parent)
    : HoverButton(parent), tab_(tab) {
  const QColor accent = theme.vendorAccent(tab.vendor);
  SurfaceLook look;
  look.radius = 8;
  if (tab.selected) {
    look.fill = theme.selectedSegmentBg();
    look.shadow = theme.shadow();
    look.outline = withOpacity(accent, 0.55);
    look.outlineWidth = 1.2;
  }
  setLook(look);

  auto* stack = vstack(this, 3);
  stack->setContentsMargins(4, 5, 4, 5);
  QHBoxLayout* first = nullptr;
  QWidget* firstRow = row(3, &first);
  first->addStretch();
  auto* icon = new SymbolIcon(VendorTabs::symbol(tab.vendor), 10.5,
                              tab.selected ? accent : theme.textMuted());
  icon->setObjectName("symbol");
  first->addWidget(icon);
  auto* name = (new TextLabel(qs(meterly::title(tab.vendor)),
                              panelFont(11.5, tab.selected ? Weight::bold : Weight::medium),
                              tab.selected ? theme.textPrimary() : theme.textSecondary()))
                   ->oneLine(Qt::ElideRight, 0.85);
  name->setObjectName("name");
  first->addWidget(name);
  first->addStretch();
  stack->addWidget(firstRow);

  QHBoxLayout* second = nullptr;
  QWidget* secondRow = row(0, &second);
  second->addStretch();
  if (!tab.remaining) {
    auto* dash = new TextLabel(QStringLiteral("—"), panelFont(10, Weight::medium), theme.textMuted());
    dash->setObjectName("noData");
    dash->setContentsMargins(0, 1, 0, 1);
    second->addWidget(dash);
  } else {
    const QColor tone = VendorTabs::pillColor(*tab.remaining, tab.alertLevel, theme);
    auto* pill = new Surface(SurfaceLook{theme.tint(tone, 0.2, 0.13), Qt::transparent, 0, 0, true});
    pill->setObjectName("pill");
    auto* inner = hstack(pill, 2);
    inner->setContentsMargins(5, 1, 5, 1);
    if (tab.alertLevel != UsageAlertSeverity::none) {
      auto* mark = new SymbolIcon(QStringLiteral("exclamationmark.triangle.fill"), 8.5, tone);
      mark->setObjectName("alertMark");
      inner->addWidget(mark);
    }
    auto* text = new TextLabel(VendorTabs::pillText(*tab.remaining), panelFont(10, Weight::bold, true),
                               tone);
    text->setObjectName("pillText");
    inner->addWidget(text);
    second->addWidget(pill);
  }
  second->addStretch();
  stack->addWidget(secondRow);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

VendorTabs::VendorTabs(const std::vector<VendorTab>& tabs, const Theme& theme,
                       std::function<void(Vendor)> onSelect, QWidget* parent)
    : Surface({}, parent) {
  SurfaceLook look;
  look.fill = theme.segmentTrackBg();
  look.outline = theme.hairline();
  look.radius = 10;
  setLook(look);
  auto* line = hstack(this, 4);
  pad(3, 3);
  for (const VendorTab& tab : tabs) {
    auto* button = new VendorTabButton(tab, theme);
    button->setObjectName(qs(rawValue(tab.vendor)));
    const Vendor vendor = tab.vendor;
    if (onSelect) connect(button, &QAbstractButton::clicked, this, [onSelect, vendor] { onSelect(vendor); });
    line->addWidget(button, 1);
    buttons_.push_back(button);
  }
}

}  // namespace meterly
