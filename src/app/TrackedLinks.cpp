/*
 * Every link the panel opens and every click it reports goes through two replaceable process-wide
 * pointers, which start at the desktop opener and the analytics reporter. The public open
 * functions check the kind of address before handing it to the current opener; the tracked ones
 * also report to the current reporter. ScopedLinkBackend swaps both pointers and puts the previous
 * ones back when it is destroyed.
 */
#include "app/TrackedLinks.h"

#include <QDesktopServices>
#include <QThreadPool>
#include <QUrl>

#include "app/WorkerPool.h"
#include "core/analytics/Analytics.h"
#include "core/update/UpdateChecker.h"
#include "core/util/Url.h"

namespace meterly {
namespace {

class DesktopUrlOpener : public UrlOpener {
 public:
  // The scheme is checked again here, so a direct call opens nothing but http, https or a mail
  // draft; a string that does not parse strictly is refused before the desktop is asked.
  bool open(const std::string& url) override {
    if (!isWebAddress(url) && !isMailDraft(url)) return false;
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) return false;
    return QDesktopServices::openUrl(address);
  }
};

// Each report is queued on the shared worker pool under its own task name, so the caller returns
// at once; the arguments are captured by value because the task runs later.
class AnalyticsClickReporter : public ClickReporter {
 public:
  void panelOpen(Vendor vendor) override {
    WorkerPool::start(WorkerPool::shared(), "analytics:panelOpen",
                      [vendor] { Analytics::shared().trackPanelOpen(vendor); });
  }
  void ctaClick(AnalyticsAction action, Vendor vendor, const std::optional<std::string>& planType,
                const std::string& destination) override {
    WorkerPool::start(WorkerPool::shared(), "analytics:ctaClick",
                      [action, vendor, planType, destination] {
                        Analytics::shared().trackCTAClick(action, vendor, planType, destination);
                      });
  }
  void updateClick(const std::string& fromVersion, const std::string& toVersion) override {
    WorkerPool::start(WorkerPool::shared(), "analytics:updateClick", [fromVersion, toVersion] {
      Analytics::shared().trackUpdateClick(fromVersion, toVersion);
    });
  }
};

// Returns the pointer itself by reference so ScopedLinkBackend can reassign it; it is set to the
// desktop opener on first use.
UrlOpener*& currentOpener() {
  static UrlOpener* opener = &desktopUrlOpener();
  return opener;
}

ClickReporter*& currentReporter() {
  static ClickReporter* reporter = &analyticsClickReporter();
  return reporter;
}

}  // namespace

UrlOpener& desktopUrlOpener() {
  static DesktopUrlOpener opener;
  return opener;
}

ClickReporter& analyticsClickReporter() {
  static AnalyticsClickReporter reporter;
  return reporter;
}

// An address that does not parse, or has any other scheme, gives false.
bool isWebAddress(const std::string& url) {
  const std::optional<Url> parsed = Url::parse(url);
  return parsed && parsed->isHttpOrHttps();
}

bool openWebPage(const std::string& url) {
  if (!isWebAddress(url)) return false;
  return currentOpener()->open(url);
}

bool isMailDraft(const std::string& url) {
  const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
  return address.isValid() && address.scheme() == QLatin1String("mailto") && !address.path().isEmpty() &&
         !address.hasFragment() && address.host().isEmpty();
}

bool openMailDraft(const std::string& url) {
  if (!isMailDraft(url)) return false;
  return currentOpener()->open(url);
}

// The report goes out whatever openWebPage returned, and names the tagged address, not the one
// passed in.
void openTrackedCTA(const std::string& url, AnalyticsAction action, Vendor vendor,
                    const std::optional<std::string>& planType) {
  const std::string target = Analytics::attributedURL(url, action, vendor);
  openWebPage(target);
  currentReporter()->ctaClick(action, vendor, planType, target);
}

// The download address is opened as given; the report pairs the running version with the offered
// one.
void openUpdateDownload(const UpdateInfo& info) {
  openWebPage(info.downloadURL);
  currentReporter()->updateClick(UpdateChecker::currentVersion(), info.version);
}

void reportPanelOpen(Vendor vendor) { currentReporter()->panelOpen(vendor); }

// The previous pointers are saved before being replaced; `opener` and `reporter` must outlive this
// object, and nested scopes must end in reverse order for each to restore the right pair.
ScopedLinkBackend::ScopedLinkBackend(UrlOpener& opener, ClickReporter& reporter)
    : previousOpener_(currentOpener()), previousReporter_(currentReporter()) {
  currentOpener() = &opener;
  currentReporter() = &reporter;
}

ScopedLinkBackend::~ScopedLinkBackend() {
  currentOpener() = previousOpener_;
  currentReporter() = previousReporter_;
}

}  // namespace meterly
