/*
 * Builds the period summary card's widgets once and refills them on each setInput. The constructor
 * stacks the period selector, a subtitle row with the source pill, the token and cost tiles, and a
 * composition strip of four boxes above a cache-hit row. setInput takes the chosen period's report
 * from TokenRules::periodReport and pushes text and theme colours into every widget.
 * showComposition fills the strip only when that period has usage; otherwise the strip is hidden.
 * A segment click is turned back into a TokenPeriod by its position in allCases, the same order
 * the labels were added in.
 */
#include "app/views/tokens/PeriodSummaryCard.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/KpiTiles.h"
#include "app/views/kit/FigureLabel.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SegmentedControl.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/tokens/TokenDetailRules.h"
#include "core/util/Fmt.h"

namespace meterly {

PeriodSummaryCard::PeriodSummaryCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 9);
  std::vector<QString> labels;
  // Labels are added in allCases order, so a segment's index is the period's position in that
  // list.
  for (TokenPeriod period : allCases<TokenPeriod>()) labels.push_back(qs(TokenRules::periodLabel(period)));
  SegmentStyle style;
  style.fontSize = 11.5;
  style.padY = 5;
  style.selectedOutline = SegmentOutline::accent;
  selector_ = new SegmentedControl(style, labels);
  selector_->setObjectName("periodSelector");
  for (TokenPeriod period : allCases<TokenPeriod>()) {
    // Segments are looked up by the period's integer value, which names the right segment only
    // while that value equals the period's position in allCases.
    selector_->segment(static_cast<int>(period))->setObjectName(qs(rawValue(period)));
  }
  connect(selector_, &SegmentedControl::segmentClicked, this,
          [this](int index) { emit periodClicked(allCases<TokenPeriod>().at(static_cast<std::size_t>(index))); });
  stack->addWidget(selector_);

  QHBoxLayout* header = nullptr;
  // row hands back its inner layout through header, which is filled before the widgets below are
  // added to it.
  stack->addWidget(row(6, &header));
  subtitle_ = (new TextLabel({}, panelFont(11, Weight::semibold), {}))->oneLine();
  subtitle_->setObjectName("subtitle");
  header->addWidget(subtitle_);
  addFlexibleSpace(header);
  source_ = new PillLabel({}, panelFont(10, Weight::semibold), {}, {}, 6, 1.5);
  source_->setObjectName("sourceLabel");
  header->addWidget(source_);

  QHBoxLayout* tiles = nullptr;
  stack->addWidget(row(8, &tiles));
  tokens_ = new KpiTile;
  tokens_->setObjectName("tokenTile");
  cost_ = new KpiTile;
  cost_->setObjectName("costTile");
  for (KpiTile* tile : {tokens_, cost_}) {
    tile->setValueSize(19);
    tiles->addWidget(tile, 1);
  }

  QVBoxLayout* strip = nullptr;
  composition_ = column(5, &strip);
  composition_->setObjectName("composition");
  QHBoxLayout* items = nullptr;
  strip->addWidget(row(6, &items));
  // The number of composition boxes is set by the size of items_ (four), not by how many items a
  // tally has.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i] = new Surface({});
    items_[i]->setObjectName("item");
    auto* box = vstack(items_[i], 1);
    box->setContentsMargins(7, 4, 7, 5);
    itemLabels_[i] = (new TextLabel({}, panelFont(9.5), {}))->oneLine();
    itemLabels_[i]->setObjectName("label");
    box->addWidget(itemLabels_[i]);
    // Four boxes share the card's width: a long count shows a shorter form of itself.
    itemValues_[i] = new FigureLabel(panelFont(11, Weight::bold, true), 0.8);
    itemValues_[i]->setObjectName("value");
    box->addWidget(itemValues_[i]);
    // Expanding width with stretch 1 gives the four boxes equal shares of the row.
    items_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    items->addWidget(items_[i], 1);
  }
  QHBoxLayout* hit = nullptr;
  hitRate_ = row(5, &hit);
  hitRate_->setObjectName("hitRate");
  hitIcon_ = new SymbolIcon(QStringLiteral("bolt.horizontal.circle.fill"), 10, {});
  hit->addWidget(hitIcon_);
  hitText_ = (new TextLabel({}, panelFont(10), {}))->oneLine();
  hitText_->setObjectName("hitRateText");
  hit->addWidget(hitText_, 1);
  strip->addWidget(hitRate_);
  stack->addWidget(composition_);
}

void PeriodSummaryCard::setInput(const TokenDetailReport& report, TokenPeriod period, Vendor vendor,
                                 const Theme& theme) {
  const TokenPeriodReport& shown = TokenRules::periodReport(report, period);
  const QColor accent = theme.vendorAccent(vendor);
  // Look and padding are reapplied on every call, so a change of theme reaches the card itself as
  // well as its children.
  setLook(cardLook(theme));
  pad(11, 11);
  selector_->setInput(static_cast<int>(period), theme, accent);

  subtitle_->setText(qs(TokenRules::periodSubtitle(period)));
  subtitle_->setColor(theme.textSecondary());
  source_->setText(qs(report.sourceLabel));
  source_->setColor(accent);
  source_->setFill(theme.tint(accent, 0.18, 0.12));

  // One usage test drives both tiles' value colour (primary or muted) and whether the composition
  // strip shows at all.
  const bool used = TokenRules::hasUsage(shown.totalTally);
  tokens_->setInput({{QStringLiteral("总 Token"), qs(Fmt::tokens(shown.totalTally.totalTokens())),
                      used ? theme.textPrimary() : theme.textMuted(), qs(TokenRules::tokenSubtitle(shown))},
                     theme});
  // Title, value and subtitle all come from TokenRules; hasCost only picks warning colour over
  // muted.
  const TokenRules::CostTile cost = TokenRules::costTile(shown);
  cost_->setInput({{qs(cost.title), qs(cost.value), cost.hasCost ? theme.warning() : theme.textMuted(),
                    qs(cost.subtitle)},
                   theme});

  composition_->setVisible(used);
  if (used) showComposition(shown.totalTally, theme);
}

void PeriodSummaryCard::showComposition(const TokenTally& tally, const Theme& theme) {
  // compositionItems may return fewer items than there are boxes; extra boxes are hidden, and
  // items past the fourth are never shown.
  const std::vector<TokenRules::CompositionItem> shown = TokenRules::compositionItems(tally);
  SurfaceLook box;
  box.fill = theme.subtleBg();
  box.outline = theme.hairline();
  box.outlineWidth = 0.8;
  box.radius = 6;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i]->setVisible(i < shown.size());
    if (i >= shown.size()) continue;
    items_[i]->setLook(box);
    itemLabels_[i]->setText(qs(shown[i].label));
    itemLabels_[i]->setColor(theme.textMuted());
    // Each item carries several textual forms of its value; FigureLabel receives them all and
    // shows one that fits the box.
    QStringList forms;
    for (const std::string& form : shown[i].forms) forms << qs(form);
    itemValues_[i]->setForms(forms);
    itemValues_[i]->setColor(theme.textPrimary());
  }
  // No hit rate hides the whole row; icon and text are only updated when it is shown.
  const std::optional<long long> hit = TokenRules::cacheHitPercent(tally);
  hitRate_->setVisible(hit.has_value());
  if (hit) {
    hitIcon_->setColor(theme.safe());
    hitText_->setText(qs(TokenRules::cacheHitText(*hit)));
    hitText_->setColor(theme.textMuted());
  }
}

}  // namespace meterly
