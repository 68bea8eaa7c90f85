#include "app/MenuContentView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "app/AppSettings.h"
#include "app/PanelContent.h"
#include "app/TrackedLinks.h"
#include "app/UsageStore.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/UpdateBannerView.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/Surface.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {
namespace {

constexpr int kPageAnimationMs = 150;
constexpr int kScrollAnimationMs = 280;
constexpr int kHighlightMs = 1200;
constexpr int kHighlightFadeMs = 350;

// A container whose single child is swapped on every redraw.
QWidget* makeSlot(QVBoxLayout* parent) {
  auto* slot = new QWidget;
  vstack(slot, 0);
  parent->addWidget(slot);
  return slot;
}

void fill(QWidget* slot, QWidget* content) {
  QLayout* layout = slot->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  if (content != nullptr) layout->addWidget(content);
  slot->setVisible(content != nullptr);
}

// The page of a part of the panel that is not built yet: one line saying so.
QWidget* notAvailablePage(const Theme& theme) {
  auto* page = new QWidget;
  auto* stack = vstack(page, 0);
  stack->setAlignment(Qt::AlignTop);
  auto* line = (new TextLabel(QStringLiteral("此页面暂未开放。"), panelFont(12), theme.textSecondary()))
                   ->wrapping();
  line->setObjectName("notAvailable");
  line->setAlignment(Qt::AlignCenter);
  line->setContentsMargins(0, 24, 0, 24);
  stack->addWidget(line);
  return page;
}

// The store's radar of a vendor, if it has one.
std::optional<OfficialRadarSnapshot> radarOf(const UsageStore& store, std::optional<Vendor> vendor) {
  if (!vendor) return std::nullopt;
  const auto it = store.radars().find(*vendor);
  if (it == store.radars().end()) return std::nullopt;
  return std::optional<OfficialRadarSnapshot>(std::in_place, it->second);
}

}  // namespace

QWidget* createPanelContent(UsageStore* store, AppSettings* settings, QWidget* parent) {
  return new MenuContentView(store, settings, parent);
}

MenuContentView::MenuContentView(UsageStore* store, AppSettings* settings, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings) {
  setFixedWidth(panelWidth);
  auto* stack = vstack(this, 9);
  stack->setContentsMargins(inset, inset, inset, inset);

  auto* top = new QWidget;
  chromeTop_ = vstack(top, 9);
  stack->addWidget(top);
  makeSlot(chromeTop_);  // header
  makeSlot(chromeTop_);  // vendor tabs
  makeSlot(chromeTop_);  // update banner

  area_ = new QScrollArea;
  area_->setObjectName("pageArea");
  area_->setWidgetResizable(true);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel's own background shows through the page area.
  area_->setAutoFillBackground(false);
  area_->viewport()->setAutoFillBackground(false);
  area_->setFixedHeight(pageAreaHeightFor(contentHeight_));
  stack->addWidget(area_);

  rule_ = new Surface({});
  rule_->setObjectName("rule");
  rule_->setFixedHeight(1);
  stack->addWidget(rule_);

  auto* bottom = new QWidget;
  chromeBottom_ = vstack(bottom, 0);
  stack->addWidget(bottom);
  makeSlot(chromeBottom_);  // footer

  if (store_ != nullptr) {
    for (auto signal : {&UsageStore::changed, &UsageStore::snapshotsChanged, &UsageStore::radarsChanged,
                        &UsageStore::tokenDetailsChanged, &UsageStore::loadingTokenDetailsChanged,
                        &UsageStore::updateStateChanged, &UsageStore::isRefreshingChanged,
                        &UsageStore::lastRefreshChanged}) {
      connect(store_, signal, this, &MenuContentView::scheduleRedraw);
    }
  }
  if (settings_ != nullptr) connect(settings_, &AppSettings::changed, this, &MenuContentView::scheduleRedraw);
  connect(&DesktopColorScheme::shared(), &DesktopColorScheme::changed, this,
          &MenuContentView::scheduleRedraw);
  redraw();
}

Theme MenuContentView::themeFor(AppearanceMode appearance, bool desktopIsDark,
                                const UsageAlertConfig& alerts) {
  Theme theme;
  theme.isDark = appearance == AppearanceMode::dark ||
                 (appearance == AppearanceMode::system && desktopIsDark);
  theme.alertConfig = alerts;
  return theme;
}

int MenuContentView::pageAreaHeightFor(int contentHeight) {
  return std::min(maxHeight, std::max(minHeight, contentHeight));
}

ProviderKind MenuContentView::defaultTokenSource(Vendor vendor, const std::set<std::string>& disabled) {
  switch (vendor) {
    case Vendor::gpt: return ProviderKind::codex;
    case Vendor::antigravity: return ProviderKind::antigravity;
    case Vendor::claude:
      if (disabled.contains("claude") && !disabled.contains("anthropicAPI")) {
        return ProviderKind::anthropicAPI;
      }
      return ProviderKind::claude;
  }
  return ProviderKind::codex;
}

Theme MenuContentView::theme() const {
  if (settings_ == nullptr) return {};
  return themeFor(settings_->appearance(), DesktopColorScheme::shared().isDark(),
                  settings_->alertConfig());
}

int MenuContentView::pageAreaHeight() const { return area_->height(); }

Vendor MenuContentView::shownVendor() const {
  return settings_ != nullptr ? settings_->activeVendor().value_or(Vendor::gpt) : Vendor::gpt;
}

QWidget* MenuContentView::pageContent() const { return area_->widget(); }

VendorMainPage* MenuContentView::mainPage() const {
  QWidget* inset = area_->widget();
  return inset != nullptr ? inset->findChild<VendorMainPage*>(QString(), Qt::FindDirectChildrenOnly)
                          : nullptr;
}

void MenuContentView::setPage(PanelPage page) {
  if (page == page_) return;
  page_ = page;
  scheduleRedraw();
}

void MenuContentView::selectVendor(Vendor vendor) {
  if (settings_ == nullptr || store_ == nullptr) return;
  settings_->setSelectedVendor(vendor);
  if (page_ == PanelPage::tokenDetail) {
    tokenDetailSource_ = defaultTokenSource(vendor, settings_->disabled());
    store_->loadTokenDetail(tokenDetailSource_, false);
  }
  scheduleRedraw();
}

void MenuContentView::openTokenDetail(ProviderKind kind) {
  tokenDetailSource_ = kind;
  setPage(PanelPage::tokenDetail);
  if (store_ != nullptr) store_->loadTokenDetail(kind, false);
}

void MenuContentView::refreshCurrentPage() {
  if (store_ == nullptr) return;
  switch (page_) {
    case PanelPage::diagnostics: break;  // the diagnosis is not part of this panel yet
    case PanelPage::tokenDetail:
      if (tokenDetailSource_ != ProviderKind::anthropicAPI) {
        store_->loadTokenDetail(tokenDetailSource_, true);
        break;
      }
      // The API source's detail comes with its snapshot: refresh first, then reload the source
      // that is chosen once the refresh is over.
      store_->refresh();
      if (!store_->isRefreshing()) {
        store_->loadTokenDetail(tokenDetailSource_, true);
        break;
      }
      {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(store_, &UsageStore::isRefreshingChanged, this, [this, connection] {
          if (store_ == nullptr || store_->isRefreshing()) return;
          disconnect(*connection);
          store_->loadTokenDetail(tokenDetailSource_, true);
        });
      }
      break;
    case PanelPage::main:
    case PanelPage::settings: store_->refresh(); break;
  }
}

void MenuContentView::tapStatusPill() {
  if (VendorMainPage* page = mainPage(); page != nullptr && page->bottomAnchor() != nullptr) {
    QWidget* anchor = page->bottomAnchor();
    QScrollBar* bar = area_->verticalScrollBar();
    const int anchorBottom = anchor->mapTo(page, QPoint(0, anchor->height())).y();
    const int target = std::clamp(anchorBottom - area_->viewport()->height(), bar->minimum(), bar->maximum());
    auto* scroll = new QPropertyAnimation(bar, "value", this);
    scroll->setDuration(kScrollAnimationMs);
    scroll->setEasingCurve(QEasingCurve::InOutQuad);
    scroll->setEndValue(target);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
  }
  highlightRadar_ = true;
  applyHighlight();
  // Every tap clears the highlight on its own schedule; none is cancelled.
  QTimer::singleShot(kHighlightMs, this, [this] {
    highlightRadar_ = false;
    applyHighlight();
  });
}

void MenuContentView::applyHighlight() {
  VendorMainPage* page = mainPage();
  if (page == nullptr || page->radarSection() == nullptr) return;
  QPointer<OfficialRadarCard> card = page->radarSection();
  const Theme current = theme();
  const SurfaceLook lit = OfficialRadarCard::outlineLook(true, current);
  const SurfaceLook plain = OfficialRadarCard::outlineLook(false, current);
  if (highlightRadar_) {
    card->setLook(lit);
    return;
  }
  // The highlight goes out with a 0.35-s ease-out.
  auto* fade = new QVariantAnimation(card);
  fade->setDuration(kHighlightFadeMs);
  fade->setEasingCurve(QEasingCurve::OutQuad);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  connect(fade, &QVariantAnimation::valueChanged, card, [card, lit, plain](const QVariant& value) {
    if (card == nullptr) return;
    const double t = value.toDouble();
    const auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
    SurfaceLook look = plain;
    look.outline = QColor(mix(lit.outline.red(), plain.outline.red()),
                          mix(lit.outline.green(), plain.outline.green()),
                          mix(lit.outline.blue(), plain.outline.blue()),
                          mix(lit.outline.alpha(), plain.outline.alpha()));
    look.outlineWidth = lit.outlineWidth + (plain.outlineWidth - lit.outlineWidth) * t;
    card->setLook(look);
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MenuContentView::reportHeight(int height) {
  if (height <= 0) return;
  contentHeight_ = height;
  fitPageArea();
}

void MenuContentView::fitPageArea() {
  int areaHeight = pageAreaHeightFor(contentHeight_);
  // On a screen too low for the whole panel the page area gives way (never below its least
  // height), so the footer stays reachable.
  QWidget* frame = window();
  const QScreen* screen = frame->isVisible() ? frame->screen() : nullptr;
  if (screen != nullptr) {
    const int chrome = frame->sizeHint().height() - area_->height();
    const int room = screen->availableGeometry().height() - chrome;
    areaHeight = std::max(minHeight, std::min(areaHeight, room));
  }
  if (area_->height() != areaHeight) area_->setFixedHeight(areaHeight);
  // A popup grows and shrinks with its page, and stays on its screen.
  if (frame == this || !frame->isVisible()) return;
  layout()->activate();
  if (frame->layout() != nullptr) frame->layout()->activate();
  frame->adjustSize();
  if (screen != nullptr) {
    const QRect available = screen->availableGeometry();
    const QRect placed = frame->geometry();
    if (placed.bottom() > available.bottom()) {
      frame->move(placed.x(), std::max(available.top(), available.bottom() - placed.height() + 1));
    }
  }
}

void MenuContentView::measure() {
  QWidget* content = area_->widget();
  if (content == nullptr) return;
  const int width = panelWidth - 2 * inset;
  const int height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                  : content->sizeHint().height();
  reportHeight(height);
}

bool MenuContentView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->widget() && event->type() == QEvent::LayoutRequest) {
    QTimer::singleShot(0, this, &MenuContentView::measure);
  }
  return QWidget::eventFilter(watched, event);
}

void MenuContentView::scheduleRedraw() {
  if (redrawPending_) return;
  redrawPending_ = true;
  // Later, so that a control that caused the change is not deleted under its own click.
  QTimer::singleShot(0, this, [this] {
    if (redrawPending_) redraw();
  });
}

void MenuContentView::flush() {
  if (redrawPending_) redraw();
}

void MenuContentView::redraw() {
  redrawPending_ = false;
  if (store_ == nullptr || settings_ == nullptr) return;
  const Theme current = theme();
  redrawChrome(current);
  redrawPage(current);
  update();
}

void MenuContentView::redrawChrome(const Theme& theme) {
  const std::optional<Vendor> active = settings_->activeVendor();
  const Vendor vendor = shownVendor();
  const Date now = store_->now();

  PanelHeaderInput head;
  head.page = page_;
  head.theme = theme;
  head.vendor = vendor;
  head.alertLevel = store_->menuBarAlertSeverity();
  head.menuBarIcon = store_->menuBarIcon();
  head.lastRefresh = store_->lastRefresh();
  head.isRefreshing = store_->isRefreshing();
  head.tokenLoading = store_->loadingTokenDetails().contains(tokenDetailSource_);
  head.updateAvailable = store_->updateState().kind == UpdateCheckState::Kind::available;
  head.onBack = [this] { setPage(PanelPage::main); };
  head.onDiagnostics = [this] {
    setPage(page_ == PanelPage::diagnostics ? PanelPage::main : PanelPage::diagnostics);
  };
  head.onRefresh = [this] { refreshCurrentPage(); };
  head.onSettings = [this] {
    setPage(page_ == PanelPage::settings ? PanelPage::main : PanelPage::settings);
  };
  header_ = new PanelHeader(head);
  header_->setObjectName("header");
  fill(chromeTop_->itemAt(0)->widget(), header_);

  tabs_ = nullptr;
  const std::vector<Vendor> vendors = settings_->enabledVendors();
  if (page_ != PanelPage::settings && !vendors.empty()) {
    std::vector<VendorTab> tabs;
    for (Vendor v : vendors) {
      tabs.push_back({v, active == v, VendorTabs::remainingFromMaxUsed(store_->maxUsed(v)),
                      store_->highestAlertSeverity(v, now)});
    }
    tabs_ = new VendorTabs(tabs, theme, [this](Vendor v) { selectVendor(v); });
    tabs_->setObjectName("tabs");
  }
  fill(chromeTop_->itemAt(1)->widget(), tabs_);

  banner_ = nullptr;
  if (page_ == PanelPage::main) {
    if (const std::optional<UpdateInfo> update = store_->visibleUpdateBanner()) {
      const UpdateInfo info = *update;
      std::function<void()> dismiss;
      if (!info.force) {
        dismiss = [this, version = info.version] {
          if (settings_ != nullptr) settings_->setIgnoredUpdateVersion(version);
        };
      }
      banner_ = new UpdateBannerView(info, theme, [info] { openUpdateDownload(info); }, dismiss);
      banner_->setObjectName("updateBanner");
    }
  }
  fill(chromeTop_->itemAt(2)->widget(), banner_);

  static_cast<Surface*>(rule_)->setLook(SurfaceLook{theme.divider(), Qt::transparent, 0, 0});

  PanelFooterInput foot;
  foot.page = page_;
  foot.showRadar = settings_->showRadar();
  foot.activeVendor = active;
  foot.radar = radarOf(*store_, active);
  foot.theme = theme;
  foot.onPillTap = [this] { tapStatusPill(); };
  foot.onBack = [this] { setPage(PanelPage::main); };
  footer_ = new PanelFooter(foot);
  footer_->setObjectName("footer");
  fill(chromeBottom_->itemAt(0)->widget(), footer_);
}

std::string MenuContentView::pageKey() const {
  return std::to_string(static_cast<int>(page_)) + ":" + rawString(shownVendor());
}

QWidget* MenuContentView::buildPage(const Theme& theme) {
  QWidget* content = nullptr;
  if (page_ == PanelPage::main) {
    const std::optional<Vendor> active = settings_->activeVendor();
    MainPageInput input;
    input.snapshots = store_->snapshots();
    input.plan = MainPagePlan::make(
        active, [this](ProviderKind kind) { return settings_->isEnabled(kind); }, input.snapshots,
        settings_->showRadar());
    input.radar = radarOf(*store_, active);
    QPointer<UsageStore> store = store_;
    input.activeAlerts = [store](ProviderKind kind) {
      return store != nullptr ? store->activeAlerts(kind, store->now())
                              : std::vector<ActiveWindowAlert>{};
    };
    input.highlightRadar = highlightRadar_;
    input.theme = theme;
    input.creditsURL = VendorMainPage::shopCreditsURL();
    input.renewURL = VendorMainPage::shopRenewURL();
    input.onOpenTokenDetail = [this](ProviderKind kind) { openTokenDetail(kind); };
    input.onOpenSettings = [this] { setPage(PanelPage::settings); };
    content = new VendorMainPage(input);
  } else {
    // The token detail, diagnostics and settings pages come with their own parts of the app.
    content = notAvailablePage(theme);
  }
  // The page sits 2 px below the top of the area and ends 2 px above its bottom.
  auto* inset = new QWidget;
  inset->setObjectName(content->objectName().isEmpty() ? QStringLiteral("page") : content->objectName());
  auto* layout = vstack(inset, 0);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setAlignment(Qt::AlignTop);
  layout->addWidget(content);
  return inset;
}

void MenuContentView::redrawPage(const Theme& theme) {
  const std::string key = pageKey();
  const bool sameView = key == shownPageKey_;
  const int scroll = area_->verticalScrollBar()->value();

  QWidget* inset = buildPage(theme);
  if (QWidget* old = area_->takeWidget()) {
    old->removeEventFilter(this);
    old->hide();
    old->deleteLater();
  }
  area_->setWidget(inset);
  inset->setAutoFillBackground(false);
  inset->installEventFilter(this);
  measure();

  if (sameView) {
    area_->verticalScrollBar()->setValue(scroll);
  } else {
    area_->verticalScrollBar()->setValue(0);
    if (!shownPageKey_.empty()) {
      // A new page or vendor fades in.
      auto* fade = new QGraphicsOpacityEffect(inset);
      fade->setOpacity(0);
      inset->setGraphicsEffect(fade);
      auto* animation = new QPropertyAnimation(fade, "opacity", inset);
      animation->setDuration(kPageAnimationMs);
      animation->setEasingCurve(QEasingCurve::InOutQuad);
      animation->setStartValue(0.0);
      animation->setEndValue(1.0);
      connect(animation, &QPropertyAnimation::finished, inset, [inset] { inset->setGraphicsEffect(nullptr); });
      animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  shownPageKey_ = key;
}

void MenuContentView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme().panelBg());
}

void MenuContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  reportPanelOpen(shownVendor());
  QTimer::singleShot(0, this, &MenuContentView::fitPageArea);
}

}  // namespace meterly
