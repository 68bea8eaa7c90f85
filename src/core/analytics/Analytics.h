#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/analytics/AnalyticsAction.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/util/Http.h"
#include "core/util/LooseJson.h"

namespace meterly {

class DefaultsStore;

// The anonymous usage-event client. Every operation is thread-safe and blocking; the app calls
// them on workers and never waits for them. Nothing is sent unless a measurement id is in force
// (the build's own, else GA4_MEASUREMENT_ID together with GA4_API_SECRET). Delivery failures
// are silent: they only make `send` return false.
class Analytics {
 public:
  struct Config {
    std::string measurementID;
    std::string apiSecret;
  };

  struct Options {
    DefaultsStore* defaults = nullptr;                // nullptr: DefaultsStore::standard()
    std::optional<std::string> builtInMeasurementID;  // absent: the build's own (may be empty)
    HttpSession session{5, 8, false, "Meterly"};      // request and resource time-outs
    std::function<Date()> clock = Date::now;
  };

  static constexpr const char* clientIDKey = "ga4_anonymous_client_id";
  static constexpr const char* lastDailyKey = "ga4_last_delivered_active_day";
  static constexpr double sessionTimeout = 1800;

  // The process's one client, made on first use.
  static Analytics& shared();

  Analytics();
  explicit Analytics(Options options);
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  void trackAppLaunch();
  // Sends "daily_active" unless today's (Asia/Shanghai) was delivered or one is in flight.
  void trackDailyActiveIfNeeded(Date now);
  void trackPanelOpen(Vendor vendor);
  void trackCTAClick(AnalyticsAction action, Vendor vendor,
                     const std::optional<std::string>& planType, const std::string& destination);
  void trackUpdateClick(const std::string& fromVersion, const std::string& toVersion);

  // The self-test of `--test-analytics`: posts one "app_launch" body to the validation endpoint
  // and describes the answer. The API secret never appears in the text.
  std::string validateConfiguration();

  // Delivers one event; true on a 2xx answer. An event that was to be sent and was not puts why
  // in `failure` (when given), the API secret masked; one that is not to be sent gives nothing.
  bool send(const std::string& name, const Json& params, std::string* failure = nullptr);

  // The configuration in force now (read afresh each time).
  Config loadConfig() const;
  bool isConfigured(const Config& config) const;
  // The collector address, or absent when none can be formed.
  std::optional<std::string> endpointURL(const Config& config, bool debug) const;

  static Json buildPayload(const std::string& name, const Json& params,
                           const std::string& clientID, std::int64_t sessionID);
  static std::string dayString(Date date);  // "yyyy-MM-dd" in Asia/Shanghai
  static std::string normalizePlanTier(const std::optional<std::string>& planType);
  // Adds the campaign query items that are not present yet.
  static std::string attributedURL(const std::string& url, AnalyticsAction action,
                                   Vendor vendor);

 private:
  DefaultsStore& defaults() const;
  std::string loadOrCreateClientID();
  std::int64_t currentSessionID(Date now);
  std::optional<HTTP::TextResult> post(const std::string& url, const std::string& body,
                                       std::string* failure) const;

  Options options_;
  std::string builtInID_;
  std::mutex mutex_;
  std::optional<std::string> pendingActiveDay_;
  std::int64_t sessionID_ = 0;
  Date lastActivityAt_;
};

}  // namespace meterly
