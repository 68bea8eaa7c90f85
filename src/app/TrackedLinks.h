#pragma once

#include <optional>
#include <string>

#include "core/analytics/AnalyticsAction.h"
#include "core/model/ProviderKind.h"
#include "core/update/UpdateInfo.h"

namespace meterly {

// Opens a web page in the user's default browser; true when the desktop took it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};

// Where the panel's link clicks and openings are reported. Calls return at once.
class ClickReporter {
 public:
  virtual ~ClickReporter() = default;
  virtual void panelOpen(Vendor vendor) = 0;
  virtual void ctaClick(AnalyticsAction action, Vendor vendor,
                        const std::optional<std::string>& planType,
                        const std::string& destination) = 0;
  virtual void updateClick(const std::string& fromVersion, const std::string& toVersion) = 0;
};

// The desktop's browser, and the analytics client run on a worker thread.
UrlOpener& desktopUrlOpener();
ClickReporter& analyticsClickReporter();

// True for an absolute http or https address: the only pages the panel opens.
bool isWebAddress(const std::string& url);

// Opens a web page (http or https only; anything else is not opened). No tracking.
bool openWebPage(const std::string& url);

// True for a mailto: address with one recipient and nothing but a query after it.
bool isMailDraft(const std::string& url);
// Opens a new mail in the user's mail program (mailto: only). No tracking.
bool openMailDraft(const std::string& url);

// Tags the page with the campaign of the action and vendor, opens the tagged page, and reports
// the click with the tagged page as its destination, without waiting for the report. The report
// is sent whether or not the page could be opened.
void openTrackedCTA(const std::string& url, AnalyticsAction action, Vendor vendor,
                    const std::optional<std::string>& planType);

// Opens the update's download page untagged and reports the running and offered versions.
void openUpdateDownload(const UpdateInfo& info);

// Reports that the panel was shown for a vendor, without waiting.
void reportPanelOpen(Vendor vendor);

// Replaces the opener and the reporter for as long as the object lives (tests).
class ScopedLinkBackend {
 public:
  ScopedLinkBackend(UrlOpener& opener, ClickReporter& reporter);
  ~ScopedLinkBackend();
  ScopedLinkBackend(const ScopedLinkBackend&) = delete;
  ScopedLinkBackend& operator=(const ScopedLinkBackend&) = delete;

 private:
  UrlOpener* previousOpener_;
  ClickReporter* previousReporter_;
};

}  // namespace meterly
