#include "app/MenuContentView.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/PanelContent.h"
#include "app/PanelWindow.h"
#include "app/TrackedLinks.h"
#include "app/UsageStore.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/UpdateBannerView.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/kit/FocusRing.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/ReadingOrder.h"
#include "app/views/kit/ScrollAreaAccessible.h"
#include "app/views/kit/Surface.h"
#include "core/model/SourceTraits.h"

namespace meterly {
namespace {

constexpr int kPageAnimationMs = 150;
constexpr int kScrollAnimationMs = 280;

// Whether a widget is the content a scroll area moves as it scrolls.
bool isScrolledContent(const QWidget* widget) {
  const QWidget* viewport = widget->parentWidget();
  const auto* area =
      viewport != nullptr ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
  return area != nullptr && area->widget() == widget;
}

}  // namespace

QWidget* createPanelContent(UsageStore* store, AppSettings* settings, QWidget* parent) {
  return new MenuContentView(store, settings, parent);
}

MenuContentView::MenuContentView(UsageStore* store, AppSettings* settings, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings) {
  // A page's scroll area is read by a screen reader while pages come and go.
  ScrollAreaAccessible::install();
  setFixedWidth(panelWidth);
  auto* stack = vstack(this, 9);
  // The page area reaches into the panel's margin by as far as a focus ring stands out of a
  // control, so the ring of a control as wide as the page shows on every side; the other parts
  // keep the whole margin.
  stack->setContentsMargins(inset - FocusRing::reach, inset, inset - FocusRing::reach, inset);
  const auto addPart = [stack](QWidget* part) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(FocusRing::reach, 0, FocusRing::reach, 0);
    line->addWidget(part);
    stack->addLayout(line);
  };

  header_ = new PanelHeader;
  header_->setObjectName("header");
  addPart(header_);
  tabs_ = new VendorTabs;
  tabs_->setObjectName("tabs");
  addPart(tabs_);
  banner_ = new UpdateBannerView;
  banner_->setObjectName("updateBanner");
  addPart(banner_);

  pages_ = new QStackedWidget;
  pages_->setObjectName("pages");
  pages_->setFixedHeight(pageAreaHeightFor(contentHeight_));
  stack->addWidget(pages_);
  // The other pages are seldom visited: each is made when it is first asked for.
  installPage(PanelPage::main, makePage(PanelPage::main));

  rule_ = new Surface({});
  rule_->setObjectName("rule");
  rule_->setFixedHeight(1);
  addPart(rule_);

  footer_ = new PanelFooter;
  footer_->setObjectName("footer");
  addPart(footer_);
  // A window taller than the panel leaves the room below it: the panel keeps its spacing.
  stack->addStretch(1);

  connect(header_, &PanelHeader::backClicked, this, [this] { setPage(PanelPage::main); });
  // A page's header button opens it, and on it leads back to the main page.
  connect(header_, &PanelHeader::pageButtonClicked, this,
          [this](PanelPage page) { setPage(page_ == page ? PanelPage::main : page); });
  connect(header_, &PanelHeader::refreshClicked, this, &MenuContentView::refreshCurrentPage);
  connect(tabs_, &VendorTabs::vendorSelected, this, &MenuContentView::selectVendor);
  connect(banner_, &UpdateBannerView::downloadClicked, this,
          [this] { openUpdateDownload(banner_->info()); });
  connect(banner_, &UpdateBannerView::dismissClicked, this, [this] {
    if (settings_ != nullptr) settings_->set<Setting::ignoredUpdateVersion>(banner_->info().version);
  });
  connect(footer_, &PanelFooter::pillClicked, this, &MenuContentView::tapStatusPill);
  connect(footer_, &PanelFooter::backClicked, this, [this] { setPage(PanelPage::main); });

  if (store_ != nullptr) {
    // `changed` follows every published change but the loading and refreshing states.
    for (auto signal :
         {&UsageStore::changed, &UsageStore::loadingTokenDetailsChanged,
          &UsageStore::isRefreshingChanged, &UsageStore::lastRefreshChanged,
          &UsageStore::diagnosingVendorsChanged, &UsageStore::probingVendorsChanged}) {
      connect(store_, signal, this, &MenuContentView::render);
    }
    // The store has selected the notification's vendor by then: its main page is shown.
    connect(store_->notifier(), &AlertNotifier::activationRequested, this,
            [this] { setPage(PanelPage::main); });
  }
  if (settings_ != nullptr) connect(settings_, &AppSettings::changed, this, &MenuContentView::render);
  connect(&DesktopColorScheme::shared(), &DesktopColorScheme::changed, this, &MenuContentView::render);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { showFocused(now); });

  pages_->setCurrentWidget(slots_.at(page_).area);
  render();
}

MenuContentView::~MenuContentView() { disconnect(focusWatch_); }

MenuContentView::PageSlot MenuContentView::makeSlot(PanelPageView* view) {
  PageSlot slot;
  slot.view = view;
  slot.area = new QScrollArea;
  slot.area->setWidgetResizable(true);
  slot.area->setFrameShape(QFrame::NoFrame);
  slot.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  slot.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of Tab: it follows the focus through its page (ReadingOrder) instead.
  slot.area->setFocusPolicy(Qt::NoFocus);
  // The panel's own background shows through the page area.
  slot.area->setAutoFillBackground(false);
  slot.area->viewport()->setAutoFillBackground(false);
  slot.inset = new QWidget;
  slot.inset->setObjectName(view->objectName().isEmpty() ? QStringLiteral("page") : view->objectName());
  auto* layout = vstack(slot.inset, 0);
  // Room for the focus ring of a control at the page's edge, inside the area that clips it.
  layout->setContentsMargins(FocusRing::reach, FocusRing::reach, FocusRing::reach,
                             FocusRing::reach);
  layout->addWidget(view);
  // An area taller than its page leaves the room below it: the page is laid out at the height its
  // width asks (an alignment would hold it to its size hint, and cut wrapped text).
  layout->addStretch(1);
  slot.area->setWidget(slot.inset);
  slot.inset->setAutoFillBackground(false);
  slot.inset->installEventFilter(this);
  return slot;
}

PanelPageView* MenuContentView::makePage(PanelPage page) const {
  return PanelPages::of(page).make(store_, settings_);
}

const MenuContentView::PageSlot& MenuContentView::slotOf(PanelPage page) {
  if (!slots_.contains(page)) installPage(page, makePage(page));
  return slots_.at(page);
}

void MenuContentView::installPage(PanelPage page, PanelPageView* view) {
  PageSlot slot = makeSlot(view);
  connectPage(view);
  if (const auto old = slots_.find(page); old != slots_.end()) {
    const int index = pages_->indexOf(old->second.area);
    pages_->insertWidget(index, slot.area);
    pages_->removeWidget(old->second.area);
    old->second.area->deleteLater();
    old->second = slot;
  } else {
    pages_->addWidget(slot.area);
    slots_[page] = slot;
  }
  if (page == page_) pages_->setCurrentWidget(slot.area);
  if (settings_ != nullptr && store_ != nullptr) view->setInput(pageInput(theme()));
}

void MenuContentView::connectPage(PanelPageView* view) {
  connect(view, &PanelPageView::navigate, this, &MenuContentView::setPage);
  connect(view, &PanelPageView::openTokenDetail, this, &MenuContentView::openTokenDetail);
}

PanelPageView* MenuContentView::pageView(PanelPage page) { return slotOf(page).view; }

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
  for (ProviderKind kind : kinds(vendor)) {
    if (!disabled.contains(rawString(kind))) return kind;
  }
  return mainKind(vendor);
}

Theme MenuContentView::theme() const {
  if (settings_ == nullptr) return {};
  return themeFor(settings_->get<Setting::appearance>(), DesktopColorScheme::shared().isDark(),
                  settings_->alertConfig());
}

int MenuContentView::pageAreaHeight() const { return pages_->height(); }

Vendor MenuContentView::shownVendor() const {
  return settings_ != nullptr ? settings_->activeVendor().value_or(Vendor::gpt) : Vendor::gpt;
}

QWidget* MenuContentView::pageContent() const { return slots_.at(page_).inset; }

QScrollArea* MenuContentView::pageArea() const { return slots_.at(page_).area; }

VendorMainPage* MenuContentView::mainPage() const {
  if (page_ != PanelPage::main) return nullptr;
  auto* main = static_cast<MainPage*>(slots_.at(PanelPage::main).view);
  return main->view();
}

void MenuContentView::setPage(PanelPage page) {
  if (page == page_) return;
  const PageSlot& slot = slotOf(page);
  const PanelPage left = page_;
  QWidget* focused = window()->focusWidget();
  const bool focusInPanel = focused != nullptr && focused != this && isAncestorOf(focused);
  if (left == PanelPage::main) opener_ = focusInPanel ? focused : nullptr;
  // Only the keyboard gives a control of the panel the focus. One inside the page that goes would
  // be handed by the stack to a widget of the new page of its choosing (the page's area, a control
  // it held before), without a ring: the panel holds it until the new page is laid out, and then
  // gives it to a control of its own choosing, as Tab does.
  const bool focusGoesWithPage = focusInPanel && slots_.at(left).area->isAncestorOf(focused);
  if (focusGoesWithPage) setFocus(Qt::OtherFocusReason);
  page_ = page;
  pages_->setCurrentWidget(slot.area);
  slot.view->enter();
  render();
  // The page shows from its top (its own area went there in render), header included.
  scrollWindowToTop();
  QWidget* next = nullptr;
  if (page == PanelPage::main) {
    // Back where it was, from whatever held the focus: the control that opened the page.
    QWidget* opener = std::exchange(opener_, nullptr);
    if (opener != nullptr && opener->isVisibleTo(this) && opener->isEnabled()) next = opener;
  } else if (focusGoesWithPage) {
    next = firstControlOf(slot);
  }
  if (next != nullptr && !next->hasFocus()) {
    // Laid out first, so that it is scrolled into view where it stands; it shows its ring.
    relayout(this);
    next->setFocus(Qt::TabFocusReason);
  }
  emit pageLeft(left);
}

QWidget* MenuContentView::firstControlOf(const PageSlot& slot) {
  relayout(slot.inset);  // reading order goes by where the controls stand
  const std::vector<QWidget*> stops = ReadingOrder::tabStops(slot.inset);
  if (!stops.empty()) return stops.front();
  // A page without a control of its own: the header's way back.
  for (QWidget* control : ReadingOrder::tabStops(header_)) {
    if (control == header_->backButton() || control == header_->pageButton(page_)) return control;
  }
  return nullptr;
}

void MenuContentView::scrollWindowToTop() {
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) area->verticalScrollBar()->setValue(0);
    if (up->isWindow()) break;
  }
}

void MenuContentView::showFocused(QWidget* focused) {
  keepInView(focused);
  // A click shows where it went by itself, and the view must not jump under the pointer.
  if (focused == nullptr || focused == this || !isAncestorOf(focused) ||
      QGuiApplication::mouseButtons() != Qt::NoButton) {
    return;
  }
  scrollIntoView(focused);
  keptInView_ = true;
}

void MenuContentView::scrollIntoView(QWidget* focused) {
  // Innermost first: the page's area, then the window's around the whole panel.
  for (QWidget* up = focused->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(focused);
    if (up->isWindow()) break;
  }
}

bool MenuContentView::isInView(const QWidget* widget) {
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (const auto* area = qobject_cast<const QScrollArea*>(up)) {
      const QWidget* viewport = area->viewport();
      if (!viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size())))
        return false;
    }
    if (up->isWindow()) break;
  }
  return true;
}

void MenuContentView::keepInView(QWidget* focused) {
  for (const QPointer<QWidget>& widget : keptChain_) {
    if (widget != nullptr) widget->removeEventFilter(this);
  }
  keptChain_.clear();
  for (const QMetaObject::Connection& connection : keptScrolls_) disconnect(connection);
  keptScrolls_.clear();
  kept_ = focused != nullptr && focused != this && isAncestorOf(focused) ? focused : nullptr;
  if (kept_ == nullptr) return;
  keptInView_ = isInView(kept_);
  // A move or a new size of the control or of anything around it is a change of layout (or of the
  // window) that may take it out of view; the user's scrolling is not.
  for (QWidget* up = kept_; up != nullptr; up = up->parentWidget()) {
    up->installEventFilter(this);
    keptChain_.emplace_back(up);
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      keptScrolls_.push_back(
          connect(area->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
            // The bar moves once the action is done: whether the control is in view is known then.
            QTimer::singleShot(0, this, [this] {
              if (kept_ != nullptr) keptInView_ = isInView(kept_);
            });
          }));
    }
    if (up->isWindow()) break;
  }
}

void MenuContentView::checkKeptInView() {
  keepCheckPending_ = false;
  if (kept_ == nullptr || !kept_->hasFocus() || !keptInView_ || !kept_->isVisible() ||
      isInView(kept_))
    return;
  scrollIntoView(kept_);
}

void MenuContentView::selectVendor(Vendor vendor) {
  if (settings_ == nullptr || store_ == nullptr) return;
  // On the token detail page the new vendor's first source is shown, and loaded.
  if (page_ == PanelPage::tokenDetail) {
    tokenDetailSource_ = defaultTokenSource(vendor, settings_->get<Setting::disabled>());
    store_->loadTokenDetail(tokenDetailSource_, false);
  }
  settings_->set<Setting::selectedVendor>(vendor);
  render();
}

void MenuContentView::openTokenDetail(ProviderKind kind) {
  tokenDetailSource_ = kind;
  const bool shown = page_ == PanelPage::tokenDetail;
  setPage(PanelPage::tokenDetail);
  if (shown) render();  // the page already shown takes the new source
  if (store_ != nullptr) store_->loadTokenDetail(kind, false);
}

void MenuContentView::refreshCurrentPage() {
  if (store_ == nullptr) return;
  switch (PanelPages::of(page_).refresh) {
    case PageRefresh::rediagnose:
      store_->runDiagnostics(shownVendor(), true);  // the radar is fetched again too
      break;
    case PageRefresh::recountTokenDetail: recountTokenDetail(); break;
    case PageRefresh::refreshAll: store_->refresh(); break;
  }
}

void MenuContentView::recountTokenDetail() {
  if (sourceTraits(tokenDetailSource_).tokenDetail != TokenDetailOrigin::snapshot) {
    store_->loadTokenDetail(tokenDetailSource_, true);
    return;
  }
  // A report that comes with its snapshot: refresh first, then reload the source that is
  // chosen once the refresh is over.
  store_->refresh();
  if (!store_->isRefreshing()) {
    store_->loadTokenDetail(tokenDetailSource_, true);
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(store_, &UsageStore::isRefreshingChanged, this, [this, connection] {
    if (store_ == nullptr || store_->isRefreshing()) return;
    disconnect(*connection);
    store_->loadTokenDetail(tokenDetailSource_, true);
  });
}

void MenuContentView::tapStatusPill() {
  if (VendorMainPage* page = mainPage(); page != nullptr && page->bottomAnchor()->isVisibleTo(page)) {
    QWidget* anchor = page->bottomAnchor();
    QScrollArea* area = pageArea();
    QScrollBar* bar = area->verticalScrollBar();
    const int anchorBottom = anchor->mapTo(area->widget(), QPoint(0, anchor->height())).y();
    const int target = std::clamp(anchorBottom - area->viewport()->height(), bar->minimum(), bar->maximum());
    auto* scroll = new QPropertyAnimation(bar, "value", this);
    scroll->setDuration(kScrollAnimationMs);
    scroll->setEasingCurve(QEasingCurve::InOutQuad);
    scroll->setEndValue(target);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
    keptInView_ = false;  // the user asked for the bottom of the page
  }
  highlightRadar_ = true;
  render();
  // Every tap ends the highlight on its own schedule; none is cancelled.
  auto* end = new QTimer(this);
  end->setObjectName("radarHighlightEnd");
  end->setSingleShot(true);
  connect(end, &QTimer::timeout, this, [this, end] {
    end->deleteLater();
    endRadarHighlight();
  });
  end->start(highlightMs);
}

void MenuContentView::endRadarHighlight() {
  if (!highlightRadar_) return;
  highlightRadar_ = false;
  render();  // the radar card lets its outline fade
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
    const int chrome = frame->sizeHint().height() - pages_->height();
    const int room = screen->availableGeometry().height() - chrome;
    areaHeight = std::max(minHeight, std::min(areaHeight, room));
  }
  if (pages_->height() != areaHeight) pages_->setFixedHeight(areaHeight);
  // A popup grows and shrinks with its page, and stays on its screen. A window keeps the size it
  // was given (or that the user gave it) and scrolls.
  if (frame == this || !frame->isVisible()) return;
  if (const auto* panel = qobject_cast<const PanelWindow*>(frame);
      panel != nullptr && panel->mode() == PanelWindow::Mode::window) {
    return;
  }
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
  QWidget* content = pageContent();
  const int width = panelWidth - 2 * (inset - FocusRing::reach);  // the page with the ring's room
  const int height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                  : content->sizeHint().height();
  reportHeight(height);
}

bool MenuContentView::eventFilter(QObject* watched, QEvent* event) {
  // The page shown asks for a new layout: measure it once that is done.
  if (event->type() == QEvent::LayoutRequest && watched == pageContent()) {
    QTimer::singleShot(0, this, &MenuContentView::measure);
  }
  // Something round the focused control moved or changed its size: once the layout is done, the
  // control is brought back into view if that took it out. A scroll area's content moves when it
  // is scrolled, which is no change of layout.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Resize || type == QEvent::LayoutRequest ||
       (type == QEvent::Move && !isScrolledContent(static_cast<QWidget*>(watched)))) &&
      kept_ != nullptr && !keepCheckPending_ &&
      std::any_of(keptChain_.begin(), keptChain_.end(),
                  [watched](const QPointer<QWidget>& w) { return w == watched; })) {
    keepCheckPending_ = true;
    QTimer::singleShot(0, this, &MenuContentView::checkKeptInView);
  }
  return QWidget::eventFilter(watched, event);
}

PageInput MenuContentView::pageInput(const Theme& theme) const {
  PageInput input;
  input.activeVendor = settings_->activeVendor();
  input.vendor = shownVendor();
  input.tokenDetailSource = tokenDetailSource_;
  input.highlightRadar = highlightRadar_;
  input.theme = theme;
  return input;
}

void MenuContentView::render() {
  if (store_ == nullptr || settings_ == nullptr) return;
  const Theme current = theme();
  // The keyboard focus ring is drawn in the highlight colour of its control (FocusRing).
  if (palette().color(QPalette::Highlight) != current.focusRing()) {
    QPalette colors = palette();
    colors.setColor(QPalette::Highlight, current.focusRing());
    setPalette(colors);
  }
  renderChrome(current);
  // Every page follows, so one that is switched to later shows the state of now.
  const PageInput input = pageInput(current);
  for (const auto& [page, slot] : slots_) slot.view->setInput(input);
  showPageChange();
  // While hidden, sizes are not passed up the tree: the page is measured when it is shown.
  if (isVisible()) measure();
  update();
}

void MenuContentView::renderChrome(const Theme& theme) {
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
  head.diagnosing = store_->diagnosingVendors().contains(vendor);
  switch (store_->diagnosticSeverity(vendor)) {
    case DiagnosticSeverity::danger:
      head.diagnosisDot = DiagnosisDot::danger;
      break;
    case DiagnosticSeverity::warning:
      head.diagnosisDot = DiagnosisDot::warning;
      break;
    case DiagnosticSeverity::pass:
    case DiagnosticSeverity::info:
      head.diagnosisDot = DiagnosisDot::none;
      break;
  }
  head.updateAvailable = store_->updateState().kind == UpdateCheckState::Kind::available;
  header_->setInput(head);

  const PanelPageRow& row = PanelPages::of(page_);
  const std::vector<Vendor> vendors = settings_->enabledVendors();
  tabs_->setVisible(row.vendorTabs && !vendors.empty());
  std::vector<VendorTab> tabs;
  for (Vendor v : vendors) {
    tabs.push_back({v, active == v, VendorTabs::remainingFromMaxUsed(store_->maxUsed(v)),
                    store_->highestAlertSeverity(v, now)});
  }
  tabs_->setInput(tabs, theme);

  const std::optional<UpdateInfo> update =
      row.updateBanner ? store_->visibleUpdateBanner() : std::nullopt;
  banner_->setVisible(update.has_value());
  if (update) banner_->setInput(*update, theme);

  rule_->setLook(SurfaceLook{theme.divider(), Qt::transparent, 0, 0});

  PanelFooterInput foot;
  foot.page = page_;
  foot.showRadar = settings_->get<Setting::showRadar>();
  foot.activeVendor = active;
  if (active) {
    if (const auto it = store_->radars().find(*active); it != store_->radars().end()) {
      foot.radar = it->second;
    }
  }
  foot.theme = theme;
  footer_->setInput(foot);
}

void MenuContentView::showPageChange() {
  // A page that does not follow the selected vendor stays where it is when the vendor changes.
  const std::pair<PanelPage, Vendor> key{
      page_, PanelPages::of(page_).followsVendor ? shownVendor() : Vendor::gpt};
  if (shownKey_ == key) return;
  const bool first = !shownKey_;
  shownKey_ = key;
  pageArea()->verticalScrollBar()->setValue(0);
  if (first) return;
  // A new page or vendor fades in.
  QWidget* content = pageContent();
  auto* fade = new QGraphicsOpacityEffect(content);
  fade->setOpacity(0);
  content->setGraphicsEffect(fade);
  auto* animation = new QPropertyAnimation(fade, "opacity", content);
  animation->setDuration(kPageAnimationMs);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QPropertyAnimation::finished, content, [content, effect = QPointer(fade)] {
    if (effect != nullptr && content->graphicsEffect() == effect) content->setGraphicsEffect(nullptr);
  });
  fadeIn_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MenuContentView::isFadingIn() const {
  return fadeIn_ != nullptr && fadeIn_->state() == QAbstractAnimation::Running;
}

void MenuContentView::finishFadeIn() {
  if (!isFadingIn()) return;
  // At its end the animation stops (and its `finished` takes the effect away), as on its own.
  fadeIn_->setCurrentTime(fadeIn_->totalDuration());
}

void MenuContentView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme().panelBg());
}

void MenuContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  // Each opening starts without a focused control: the first Tab goes to the first one, and no
  // focus ring shows until the keyboard moves the focus.
  setFocus(Qt::OtherFocusReason);
  // What changed while the panel was closed is laid out before it is drawn.
  relayout(this);
  measure();
  reportPanelOpen(shownVendor());
  QTimer::singleShot(0, this, &MenuContentView::fitPageArea);
}

void MenuContentView::keyPressEvent(QKeyEvent* event) {
  // In a popup Escape closes the panel, which the popup does itself.
  if (event->key() == Qt::Key_Escape && page_ != PanelPage::main && !inPopup()) {
    setPage(PanelPage::main);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MenuContentView::focusNextPrevChild(bool next) {
  return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

bool MenuContentView::inPopup() const {
  const auto* panel = qobject_cast<const PanelWindow*>(window());
  return panel != nullptr && panel->mode() == PanelWindow::Mode::popup;
}

}  // namespace meterly
