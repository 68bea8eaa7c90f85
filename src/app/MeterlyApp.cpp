#include "app/MeterlyApp.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/Log.h"
#include "app/MemoryTrim.h"
#include "app/MenuContentView.h"
#include "app/PanelContent.h"
#include "app/PanelWindow.h"
#include "app/TrayController.h"
#include "app/UsageStore.h"
#include "app/WorkerPool.h"
#include "app/platform/GraphicalSession.h"
#include "app/platform/Resources.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/TrayWatcher.h"
#include "core/analytics/Analytics.h"
#include "core/model/Date.h"
#include "providers/probe/LiveIQProbe.h"

namespace meterly {

MeterlyApp::MeterlyApp()
    : settings_(std::make_unique<AppSettings>()),
      store_(std::make_unique<UsageStore>(settings_.get())),
      memoryTrim_(std::make_unique<MemoryTrim>(store_.get())) {
  // A probe's folder that an earlier run could not remove (it was killed, or crashed) goes now.
  WorkerPool::start(WorkerPool::shared(), "probe:abandonedFolders",
                    [] { LiveIQProbe::removeAbandonedFolders(); });
  WorkerPool::start(WorkerPool::shared(), "analytics:launch", [] {
    Analytics::shared().trackAppLaunch();
    Analytics::shared().trackDailyActiveIfNeeded(Date::now());
  });

  connect(store_->notifier(), &AlertNotifier::activationRequested, this,
          &MeterlyApp::bringPanelForward);
  connect(store_.get(), &UsageStore::isRefreshingChanged, this, [this] {
    if (!store_->isRefreshing()) memoryTrim_->trimSoon();
  });

  // Qt is asked about the tray only once a host is there: it keeps its first answer about the
  // bus tray, and a "no" at start would keep a host that comes later from being used. The
  // watching begins before the first look, so that a host coming meanwhile is not missed.
  trayWatcher_ = std::make_unique<TrayWatcher>();
  connect(trayWatcher_.get(), &TrayWatcher::trayAppeared, this, &MeterlyApp::adoptTray);
  trayWatcher_->start();
  if (trayWatcher_->trayPresent() && TrayController::isTrayAvailable()) {
    trayWatcher_->stop();
    // The icon goes up first; the panel (its fonts and pages) is built a second later, when the
    // icon is on screen, or at the first click if that comes sooner.
    showTray();
    QTimer::singleShot(panelBuildDelayMs, this, [this] { (void)panel(); });
  } else {
    // With start at login the tray and Meterly start together: the tray often comes second.
    QApplication::setQuitOnLastWindowClosed(true);
    panel().present();
    qCInfo(lcDesktop, "no tray on the desktop: the panel is a window until a tray appears");
  }
}

void MeterlyApp::showTray() {
  tray_ = std::make_unique<TrayController>(
      store_.get(), settings_.get(), [this](const QRect& anchor) { openPanel(anchor); });
  tray_->show();
}

void MeterlyApp::adoptTray() {
  if (tray_ || !TrayController::isTrayAvailable()) return;
  trayWatcher_->stop();
  QApplication::setQuitOnLastWindowClosed(false);
  showTray();
  // The window closes; the panel opens as the popup at the icon from now on.
  if (panel_) panel_->setMode(PanelWindow::Mode::popup);
  qCInfo(lcDesktop, "a tray has appeared: Meterly moved into it");
}

PanelWindow& MeterlyApp::panel() {
  if (!panel_) {
    panel_ = std::make_unique<PanelWindow>(
        createPanelContent(store_.get(), settings_.get()),
        tray_ ? PanelWindow::Mode::popup : PanelWindow::Mode::window);
    // Laying the panel out reads the fonts as much as drawing it does. A page left behind (the
    // token detail page's report, its chart's glyphs) is let go of as the closed panel is.
    memoryTrim_->trimSoon();
    connect(panel_.get(), &PanelWindow::hidden, memoryTrim_.get(), &MemoryTrim::trimSoon);
    if (auto* content = qobject_cast<MenuContentView*>(panel_->content())) {
      connect(content, &MenuContentView::pageLeft, memoryTrim_.get(), &MemoryTrim::trimSoon);
    }
  }
  return *panel_;
}

MeterlyApp::~MeterlyApp() {
  // The views go before the store and the settings they observe.
  tray_.reset();
  panel_.reset();
  memoryTrim_.reset();
  store_.reset();
  settings_.reset();
}

void MeterlyApp::openPanel(const QRect& anchor) {
  PanelWindow& window = panel();
  if (window.mode() == PanelWindow::Mode::popup && window.isVisible() && anchor.isNull()) {
    window.raise();
    window.activateWindow();
    return;
  }
  window.present(anchor);
}

void MeterlyApp::bringPanelForward() {
  panel().bringForward(tray_ ? tray_->geometry() : QRect());
}

int MeterlyApp::exec(int argc, char** argv) {
  // Without a window system Qt would abort; the command-line modes need none.
  if (!GraphicalSession::reachable()) {
    std::fputs(GraphicalSession::unavailableText, stderr);
    return 1;
  }
  int status = 0;
  {
    const std::unique_ptr<QApplication> app = GraphicalSession::openApplication(argc, argv);
    // One app per user and session: a second start hands over to the first and ends.
    SingleInstance instance;
    switch (instance.claim()) {
      case SingleInstance::Claim::owner:
      case SingleInstance::Claim::noBus: break;
      case SingleInstance::Claim::handedOver:
        qCInfo(lcDesktop, "Meterly is running already: its panel was asked to open");
        return 0;
      case SingleInstance::Claim::noAnswer:
        qCWarning(lcDesktop, "Meterly is running already but did not answer (%s); not starting again",
                  qUtf8Printable(instance.lastError()));
        return 1;
    }
    ensureResources();
    QApplication::setApplicationName(QStringLiteral("Meterly"));
    QApplication::setDesktopFileName(QStringLiteral("io.meterly.Meterly"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/meterly.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    MeterlyApp meterly;
    QObject::connect(&instance, &SingleInstance::showPanelRequested, &meterly, [&meterly] {
      qCInfo(lcDesktop, "another start asked for the panel");
      meterly.bringPanelForward();
    });
    status = QApplication::exec();
  }
  // A key just saved reaches the keyring, if it answers in time. A fetch may still be waiting on
  // the network; its answer is of no use any more.
  if (!WorkerPool::drain(1500)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace meterly
