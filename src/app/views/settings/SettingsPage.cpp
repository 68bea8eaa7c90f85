#include "app/views/settings/SettingsPage.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QStringList>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/MenuContentView.h"
#include "app/UsageStore.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolTextButton.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/AlertSection.h"
#include "app/views/settings/DisplaySection.h"
#include "app/views/settings/FeedbackSection.h"
#include "app/views/settings/RadarSection.h"
#include "app/views/settings/SettingsCard.h"
#include "app/views/settings/SettingsRules.h"
#include "app/views/settings/SourcesSections.h"
#include "app/views/settings/UpdateSection.h"
#include "core/model/SourceTraits.h"
#include "providers/radar/RadarProvider.h"

namespace meterly {

SettingsPage::SettingsPage(UsageStore* store, AppSettings* settings, SettingsServices services,
                           QWidget* parent)
    : PanelPageView(parent),
      store_(store),
      settings_(settings),
      notifier_(store->notifier()),
      services_(std::make_unique<SettingsServices>(std::move(services))) {
  setObjectName("settingsPage");
  auto* stack = vstack(this, 10);
  fileNotice_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  fileNotice_->setObjectName("settingsFileNotice");
  fileNotice_->setContentsMargins(2, 0, 2, 0);
  fileNotice_->hide();
  stack->addWidget(fileNotice_);
  auto addCard = [&](const QString& title, QWidget* content) {
    auto* card = new SettingsCard(title, content);
    stack->addWidget(card);
    cards_.push_back(card);
    return card;
  };

  display_ = new DisplaySection(settings, services_.get());
  display_->setObjectName("display");
  addCard(QStringLiteral("界面与显示"), display_);
  alerts_ = new AlertSection(settings, notifier_);
  alerts_->setObjectName("alerts");
  addCard(QStringLiteral("用量警告"), alerts_);
  sources_ = new SourcesSection(settings);
  sources_->setObjectName("sources");
  addCard(QStringLiteral("启用的数据源"), sources_);
  // The key's rows stand in the card's own column.
  constexpr ProviderKind keySource = ProviderKind::anthropicAPI;
  SettingsCard* keyCard = addCard(qs(sourceTraits(keySource).secret.title), nullptr);
  keyCard->setObjectName("adminKey");
  adminKey_ = new AdminKeyRows(keySource, settings, services_.get(), keyCard);
  keyCard->column()->addWidget(adminKey_->keyRow());
  keyCard->column()->addWidget(adminKey_->noticeLine());
  keyCard->column()->addWidget(adminKey_->consoleLink(), 0, Qt::AlignLeft);
  keyCard->column()->addWidget(adminKey_->budgetRow());
  keyCard->column()->addWidget(adminKey_->budgetMessageLine());
  radar_ = new RadarSection(settings);
  radar_->setObjectName("radar");
  addCard(QStringLiteral("第三方重置雷达"), radar_);
  update_ = new UpdateSection(store);
  update_->setObjectName("update");
  addCard(QStringLiteral("软件版本与更新"), update_);
  feedback_ = new FeedbackSection(services_->feedbackEmail);
  feedback_->setObjectName("feedback");
  addCard(QStringLiteral("给开发者提意见"), feedback_);

  footnote_ = (new TextLabel(SettingsRules::footnote(RadarProvider::primaryForecastURL(),
                                                     RadarProvider::fallbackForecastURL(),
                                                     RadarProvider::openAIStatusPageURL()),
                             panelFont(10.5), {}))
                  ->wrapping();
  footnote_->setObjectName("footnote");
  footnote_->setContentsMargins(2, 0, 2, 0);
  stack->addWidget(footnote_);

  quit_ = new SymbolTextButton(11, panelFont(11.5, Weight::medium), 0, 7, true, 5);
  quit_->text()->oneLine();
  quit_->setObjectName("quit");
  showQuitButton({});
  stack->addWidget(quit_);

  connect(display_, &DisplaySection::refreshRequested, this, &SettingsPage::refresh);
  connect(sources_, &SourcesSection::refreshRequested, this, &SettingsPage::refresh);
  connect(adminKey_, &AdminKeyRows::refreshRequested, this, &SettingsPage::refresh);
  connect(radar_, &RadarSection::refreshRequested, this, &SettingsPage::refresh);
  connect(quit_, &QAbstractButton::clicked, this, &SettingsPage::quitRequested);
  // Ending the app asks for no confirmation, also while a refresh or a check runs.
  connect(this, &SettingsPage::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  if (notifier_ != nullptr) {
    connect(notifier_, &AlertNotifier::permissionStatusChanged, this, &SettingsPage::render);
  }
  connect(settings, &AppSettings::fileStateChanged, this, &SettingsPage::render);
  connect(settings, &AppSettings::secretLookupChanged, this, &SettingsPage::render);
}

SettingsPage::~SettingsPage() = default;

QSize SettingsPage::sizeHint() const {
  // Wrapped lines make the page taller than its plain size hint; whoever places it by its hint
  // (a layout aligned to the top) gets the height it needs at the panel's width.
  QSize hint = PanelPageView::sizeHint();
  const int width = MenuContentView::panelWidth - 2 * MenuContentView::inset;
  hint.setHeight(std::max(hint.height(), heightForWidth(width)));
  return hint;
}

void SettingsPage::refresh() {
  if (store_ != nullptr) store_->refresh();
}

void SettingsPage::enter() {
  display_->enter();
  alerts_->enter();
  adminKey_->enter();
  feedback_->enter();
  // What an earlier visit said is not said again; a file set aside since is told now.
  keptAsideNotice_.reset();
  takeKeptAside();
  if (notifier_ != nullptr) notifier_->refreshPermissionStatus();
  render();
}

void SettingsPage::showEvent(QShowEvent* event) {
  PanelPageView::showEvent(event);
  // The panel opened on this page: the desktop's notification server may have come or gone.
  if (!event->spontaneous() && notifier_ != nullptr) notifier_->refreshPermissionStatus();
}

void SettingsPage::takeKeptAside() {
  if (settings_ == nullptr) return;
  if (const auto kept = settings_->takeKeptAsideFile()) {
    keptAsideNotice_ = SettingsRules::keptAsideNotice(*kept);
  }
}

void SettingsPage::showFileNotice() {
  // Only a page on screen takes the news; a page in the background leaves it for its next visit.
  if (isVisible()) takeKeptAside();
  QStringList lines;
  if (keptAsideNotice_) lines << *keptAsideNotice_;
  if (const auto failure = settings_->saveFailure()) {
    lines << SettingsRules::saveFailureNotice(failure->failure);
  }
  fileNotice_->setText(lines.join(QLatin1Char('\n')));
  fileNotice_->setVisible(!lines.isEmpty());
  fileNotice_->setColor(theme_.warning());
}

void SettingsPage::setInput(const PageInput& input) {
  theme_ = input.theme;
  render();
}

void SettingsPage::render() {
  if (store_ == nullptr || settings_ == nullptr) return;
  showFileNotice();
  for (SettingsCard* card : cards_) card->setTheme(theme_);
  display_->setInput(theme_);
  alerts_->setInput(theme_);
  sources_->setInput(theme_);
  adminKey_->setInput(theme_);
  radar_->setInput(theme_);
  update_->setInput(theme_);
  feedback_->setInput(theme_);
  footnote_->setColor(theme_.textMuted());
  quit_->setLook(SurfaceLook{theme_.cardBg(), theme_.hairline(), 1, 8});
  showQuitButton(theme_.danger());
}

void SettingsPage::showQuitButton(const QColor& color) {
  quit_->setLabel(QStringLiteral("power"), QStringLiteral("退出 Meterly"), color);
}

}  // namespace meterly
