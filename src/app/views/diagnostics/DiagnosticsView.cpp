/*
 * Shows one vendor's diagnosis. DiagnosticsPage reads the UsageStore into a DiagnosticsInput, and
 * DiagnosticsView turns that into either a loading card or the hero card, one card per category
 * that has items, the probe card and a footnote. Clicks flow the other way: the cards' signals
 * pass through the view's signals to the page, which asks the store to run a diagnosis or a live
 * probe. When the page comes on screen for a vendor with neither a report nor a diagnosis running,
 * it starts one.
 */
#include "app/views/diagnostics/DiagnosticsView.h"

#include <QShowEvent>
#include <QTimer>

#include "app/UsageStore.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/diagnostics/CheckItemRow.h"
#include "app/views/diagnostics/DiagnosisHeroCard.h"
#include "app/views/diagnostics/LiveProbeCard.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

DiagnosisLoadingCard::DiagnosisLoadingCard(QWidget* parent)
    : LoadingCard(20, {},
                  QStringLiteral("正在探测出口 IP 纯净度、核验本地模型与中转配置、分析近 7 天会话日志及"
                                 "官方子组件状态（0 Token 消耗）"),
                  parent) {}

void DiagnosisLoadingCard::setInput(Vendor vendor, const Theme& theme) {
  // Like a card of the page, without the shadow.
  SurfaceLook look = cardLook(theme);
  // Only the shadow is made transparent; the rest of the card look is kept.
  look.shadow = Qt::transparent;
  setLook(look);
  setTitle(QStringLiteral("正在为 ") + qs(title(vendor)) + QStringLiteral(" 做全面降智体检…"));
  setColors(theme.textPrimary(), theme.textSecondary());
}

DiagnosticsView::DiagnosticsView(QWidget* parent) : QWidget(parent) {
  auto* stack = vstack(this, 9);
  loading_ = new DiagnosisLoadingCard;
  loading_->setObjectName("loadingCard");
  stack->addWidget(loading_);
  hero_ = new DiagnosisHeroCard;
  hero_->setObjectName("heroCard");
  stack->addWidget(hero_);
  // Every category gets its card here, once, in allCases order; setInput later only shows, hides
  // or fills them.
  for (DiagnosticCategory category : allCases<DiagnosticCategory>()) {
    auto* card = new DiagnosisCategoryCard;
    card->setObjectName(QStringLiteral("category-") + qs(rawString(category)));
    stack->addWidget(card);
    categories_[category] = card;
  }
  probe_ = new LiveProbeCard;
  probe_->setObjectName("probeCard");
  stack->addWidget(probe_);
  footnote_ =
      (new TextLabel(QStringLiteral("常规体检纯本地只读 0 Token；「防傻试金石」仅手动点击才运行。"
                                    "复制诊断单自动隐藏 IP 末段。"),
                     panelFont(10.5), {}))
          ->wrapping();
  footnote_->setObjectName("footnote");
  footnote_->setContentsMargins(2, 0, 2, 0);
  stack->addWidget(footnote_);

  connect(hero_, &DiagnosisHeroCard::rerunClicked, this, &DiagnosticsView::rerunClicked);
  connect(probe_, &LiveProbeCard::probeClicked, this, &DiagnosticsView::probeClicked);
  setInput(input_);
}

DiagnosisCategoryCard* DiagnosticsView::categoryCard(DiagnosticCategory category) const {
  // Each category from allCases was given a card in the constructor, so the lookup finds one for
  // any of them.
  return categories_.at(category);
}

void DiagnosticsView::setInput(const DiagnosticsInput& input) {
  // drawn_ is false on the constructor's call, so the default input is drawn once even though it
  // equals input_; later equal inputs return early.
  if (drawn_ && input == input_) return;
  drawn_ = true;
  input_ = input;
  const Theme& theme = input.theme;
  const bool hasReport = input.report.has_value();

  loading_->setVisible(!hasReport);
  loading_->setInput(input.vendor, theme);
  hero_->setVisible(hasReport);
  probe_->setVisible(hasReport);
  footnote_->setVisible(hasReport);
  footnote_->setColor(theme.textMuted());
  for (const auto& [category, card] : categories_) {
    std::vector<DiagnosticCheckItem> items;
    if (hasReport) {
      // Items are copied in report order, so each card lists its rows as the report has them.
      for (const DiagnosticCheckItem& item : input.report->items) {
        if (item.category == category) items.push_back(item);
      }
    }
    // A category without items leaves no card and no gap.
    card->setVisible(!items.empty());
    if (!items.empty()) card->setInput(category, items, theme);
  }
  // Without a report the hero and probe cards are hidden and keep their last input.
  if (!hasReport) return;
  hero_->setInput({*input.report, input.probe, input.diagnosing, theme});
  probe_->setInput({input.vendor, input.probe, input.probing, theme});
}

void DiagnosticsView::resetFeedback() {
  hero_->resetCopied();
}

DiagnosticsPage::DiagnosticsPage(UsageStore* store, QWidget* parent)
    : PanelPageView(parent), store_(store), view_(new DiagnosticsView) {
  setObjectName("diagnosticsPage");
  vstack(this, 0)->addWidget(view_);
  connect(view_, &DiagnosticsView::rerunClicked, this, [this] {
    // Passes true here, while appear passes false.
    if (store_ != nullptr && vendor_) store_->runDiagnostics(*vendor_, true);
  });
  connect(view_, &DiagnosticsView::probeClicked, this, [this] {
    if (store_ != nullptr && vendor_) store_->runLiveProbe(*vendor_);
  });
}

DiagnosticsInput DiagnosticsPage::inputFor(const UsageStore& store, Vendor vendor,
                                           const Theme& theme) {
  DiagnosticsInput input;
  input.vendor = vendor;
  // A vendor without a report leaves input.report empty, which makes the view show the loading
  // card.
  if (const auto it = store.diagnostics().find(vendor); it != store.diagnostics().end()) {
    input.report = it->second;
  }
  input.diagnosing = store.diagnosingVendors().contains(vendor);
  if (const auto it = store.liveProbes().find(vendor); it != store.liveProbes().end()) {
    input.probe = it->second;
  }
  input.probing = store.probingVendors().contains(vendor);
  input.theme = theme;
  return input;
}

void DiagnosticsPage::setInput(const PageInput& input) {
  if (store_ == nullptr) return;
  // On the first call vendor_ is empty, so it counts as no change of vendor.
  const bool otherVendor = vendor_ && *vendor_ != input.vendor;
  vendor_ = input.vendor;
  // Reset before drawing, so the previous vendor's "copied" state never shows on the new one.
  if (otherVendor) view_->resetFeedback();
  view_->setInput(inputFor(*store_, input.vendor, input.theme));
  // Another vendor on screen is a new page: it comes on screen.
  if (otherVendor && isVisible()) appear();
}

void DiagnosticsPage::enter() {
  view_->resetFeedback();
  appear();
}

void DiagnosticsPage::showEvent(QShowEvent* event) {
  PanelPageView::showEvent(event);
  // The panel opened on this page; after the show is over.
  if (!event->spontaneous()) QTimer::singleShot(0, this, &DiagnosticsPage::appear);
}

void DiagnosticsPage::appear() {
  if (store_ == nullptr || !vendor_) return;
  // Nothing starts while a report exists or a diagnosis is already running for the vendor, so
  // repeated appears do not start it again.
  if (store_->diagnostics().contains(*vendor_) || store_->diagnosingVendors().contains(*vendor_)) {
    return;
  }
  store_->runDiagnostics(*vendor_, false);
}

}  // namespace meterly
