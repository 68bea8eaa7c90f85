/*
 * Shows, for the chosen period of a token report, one row per model, or an empty state with a link
 * to the month view. ModelsCard::setInput picks the period's report and orders its models by the
 * metric through TokenRules. It then asks RowList for that many rows and gives each its model. A
 * ModelRow turns one model into a coloured dot, a name, a share pill and bar, the cost in dollars
 * and yuan, counts and a token breakdown. rows() returns only the rows currently shown.
 */
#include "app/views/tokens/ModelsCard.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/UnitLineLabel.h"
#include "core/logs/TokenUsageAnalytics.h"

namespace meterly {

// The first line has the dot, the name, the share pill and the cost; then come the share bar, the
// counts with the yuan amount, and the breakdown.
ModelRow::ModelRow(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 4);
  stack->setContentsMargins(8, 6, 8, 7);

  QHBoxLayout* name = nullptr;
  stack->addWidget(row(5, &name));
  dot_ = new Surface({});
  dot_->setObjectName("dot");
  dot_->setFixedSize(8, 8);
  name->addWidget(dot_);
  name_ = (new TextLabel({}, panelFont(11.5, Weight::semibold), {}))->oneLine(Qt::ElideRight);
  name_->setObjectName("name");
  name->addWidget(name_);
  share_ = new PillLabel({}, panelFont(9.5, Weight::bold, true), {}, {}, 5, 1);
  share_->setObjectName("share");
  name->addWidget(share_);
  addFlexibleSpace(name, 4);
  cost_ = (new TextLabel({}, panelFont(11.5, Weight::bold, true), {}))->oneLine();
  cost_->setObjectName("cost");
  // A fixed size keeps the amount whole; when the line is short, the name elides instead.
  cost_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  name->addWidget(cost_);

  bar_ = new CapsuleBar(5, {}, {}, 0);
  bar_->setObjectName("shareBar");
  stack->addWidget(bar_);

  QHBoxLayout* counts = nullptr;
  stack->addWidget(row(5, &counts));
  // Should the counts outgrow the line, they take a second one, broken between them.
  counts_ = new UnitLineLabel(QStringLiteral(" · "), 2, panelFont(10, Weight::medium, true));
  counts_->setObjectName("counts");
  counts->addWidget(counts_);
  addFlexibleSpace(counts, 4);
  yuan_ = (new TextLabel({}, panelFont(10, Weight::medium, true), {}))->oneLine();
  yuan_->setObjectName("yuan");
  yuan_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Fixed like the cost, so the counts, not the yuan amount, take the second line.
  counts->addWidget(yuan_);

  // At most two lines, broken only between the parts ("输入 1.2M", "12 次请求"), never inside one.
  breakdown_ = new UnitLineLabel(QStringLiteral(" · "), 2, panelFont(9.5));
  breakdown_->setObjectName("breakdown");
  stack->addWidget(breakdown_);
}

void ModelRow::setInput(const TokenModelBreakdown& model, TokenChartMetric metric, Vendor vendor,
                        const Theme& theme) {
  id_ = qs(model.id);
  // One colour, from the model's colour index and the vendor, is used for the dot, the pill, its
  // tint and the bar, so they match.
  const QColor color = theme.modelColor(model.colorIndex, vendor);
  setLook(insetRowLook(theme));
  setPlainToolTip(this, qs(TokenRules::rawModelToolTip(model)));

  dot_->setLook(SurfaceLook{color, Qt::transparent, 0, 0, true});
  name_->setText(qs(model.displayName));
  name_->setColor(theme.textPrimary());
  // The share is read here as a fraction of the period's total for the chosen metric.
  const double share = TokenRules::modelShare(model, metric);
  share_->setText(QString::number(TokenRules::sharePercent(share)) + QStringLiteral("%"));
  share_->setColor(color);
  share_->setFill(theme.tint(color, 0.2, 0.13));
  cost_->setText(qs(TokenUsageAnalytics::formatUSD(model.estimatedCostUSD)));
  cost_->setColor(theme.textPrimary());

  bar_->setColors(theme.trackBg(), color);
  // Example: a share of 0.25 fills 25% of the bar; a value above 1 is clamped to 1 and fills it
  // whole.
  bar_->setPercent(clampPercent(share, 0, 1) * 100);

  counts_->setText(qs(TokenRules::modelCountText(model)));
  counts_->setColor(theme.textSecondary());
  yuan_->setText(qs(TokenRules::yuanText(model.estimatedCostUSD)));
  yuan_->setColor(theme.textMuted());

  const std::string breakdown = model.tally.breakdown();
  // A model with no breakdown text has its line hidden, so the row does not end in a blank line.
  breakdown_->setVisible(!breakdown.empty());
  breakdown_->setText(qs(breakdown));
  breakdown_->setColor(theme.textMuted());
}

ModelsCard::ModelsCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 8);
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  icon_ = new SymbolIcon(QStringLiteral("cpu"), 11.5, {});
  icon_->setObjectName("icon");
  header->addWidget(icon_);
  title_ = new TextLabel(QStringLiteral("已用模型与预估费用"), panelFont(12, Weight::semibold), {});
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header);
  badge_ = new PillLabel({}, panelFont(10, Weight::bold, true), {}, {}, 6, 1.5);
  badge_->setObjectName("badge");
  header->addWidget(badge_);

  QVBoxLayout* list = nullptr;
  list_ = column(6, &list);
  list_->setObjectName("list");
  // Rows are made on demand by this factory and named modelRow; setInput asks for as many as there
  // are models.
  rows_ = std::make_unique<RowList<ModelRow>>(list, [] {
    auto* row = new ModelRow;
    row->setObjectName("modelRow");
    return row;
  });
  stack->addWidget(list_);

  QVBoxLayout* empty = nullptr;
  empty_ = column(4, &empty);
  empty_->setObjectName("empty");
  empty->setContentsMargins(0, 2, 0, 2);
  emptyText_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  emptyText_->setObjectName("emptyText");
  empty->addWidget(emptyText_);
  monthLinkText_ = new TextLabel(QStringLiteral("切换「月」查看近 30 天记录 →"), panelFont(10.5, Weight::semibold), {});
  monthLink_ = textButton(monthLinkText_, 0, 0);
  monthLink_->setObjectName("monthLink");
  monthLink_->setPointingHand(true);
  connect(monthLink_, &QAbstractButton::clicked, this, &ModelsCard::monthLinkClicked);
  empty->addWidget(monthLink_, 0, Qt::AlignLeft);
  stack->addWidget(empty_);
}

void ModelsCard::setInput(const TokenDetailReport& report, TokenPeriod period, TokenChartMetric metric,
                          Vendor vendor, const Theme& theme) {
  // Everything below reads the chosen period's report, except the empty text and the month link,
  // which read the whole report.
  const TokenPeriodReport& shown = TokenRules::periodReport(report, period);
  setLook(cardLook(theme));
  pad(10, 10);
  icon_->setColor(theme.vendorAccent(vendor));
  title_->setColor(theme.textPrimary());
  // The badge counts the period's models.
  badge_->setText(qs(TokenRules::modelsBadge(shown.models.size())));
  badge_->setColor(theme.textMuted());
  badge_->setFill(theme.quietFill());

  // The pointers point into the report's models and are used only during this call.
  const std::vector<const TokenModelBreakdown*> order = TokenRules::orderedModels(shown.models, metric);
  list_->setVisible(!order.empty());
  const std::vector<ModelRow*> rows = rows_->show(order.size());
  // The loop indexes order by row position, so it relies on show giving order.size() rows.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->setInput(*order[i], metric, vendor, theme);

  empty_->setVisible(order.empty());
  if (order.empty()) {
    emptyText_->setText(qs(TokenRules::emptyModelsText(report)));
    emptyText_->setColor(theme.textSecondary());
    // The month link depends on both the report and the period.
    monthLink_->setVisible(TokenRules::showsMonthLink(report, period));
    monthLinkText_->setColor(theme.info());
  }
}

// made() also holds rows that were made earlier and are now hidden; only the visible ones are
// returned.
std::vector<ModelRow*> ModelsCard::rows() const {
  std::vector<ModelRow*> shown;
  for (ModelRow* row : rows_->made()) {
    if (!row->isHidden()) shown.push_back(row);
  }
  return shown;
}

}  // namespace meterly
