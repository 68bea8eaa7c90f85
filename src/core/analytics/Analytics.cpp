/*
 * Sends anonymous usage events as JSON POST bodies to one of two collectors: the app site's relay
 * when the measurement id in force is the build's own, otherwise the GA4 Measurement Protocol
 * endpoint with the id and API secret in the query. Each send reads the configuration afresh,
 * takes the stored client id and a session id that restarts after sessionTimeout seconds without
 * activity, builds the body with buildPayload, and posts it. Every failure becomes false, with the
 * secret masked in the reason. mutex_ guards the client id lookup, the session fields and the
 * pending daily-active day, while the HTTP request itself runs outside the lock.
 */
#include "core/analytics/Analytics.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "BuildInfo.h"
#include "core/model/Uuid.h"
#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "core/util/DateUtil.h"
#include "core/util/Secrets.h"
#include "core/util/Url.h"
#include "base/Whitespace.h"
#include "platform/DefaultsStore.h"
#include "platform/Endpoints.h"
#include "platform/OsInfo.h"

namespace meterly {

namespace {

// A fixed UTC+8 offset sets the day boundary for daily_active; no daylight rule is applied.
constexpr int shanghaiOffsetSeconds = 8 * 3600;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and a whitespace-only one both give an empty string, which loadConfig treats
  // as absent.
  return value == nullptr ? std::string() : trimWhitespace(value);
}

// std::trunc rounds toward zero, so 12.9 gives 12 and -12.9 gives -12.
std::int64_t wholeSeconds(Date date) { return saturatingInt64(std::trunc(date.seconds)); }

// Every occurrence of the secret (as is and percent-encoded) replaced by asterisks.
std::string masked(const std::string& text, const std::string& secret) {
  // Covers the secret both as typed and in its percent-encoded URL form.
  return maskSecret(maskSecret(text, secret, "****"), percentEncode(secret), "****");
}

}  // namespace

Analytics& Analytics::shared() {
  static Analytics instance;
  return instance;
}

Analytics::Analytics() : Analytics(Options{}) {}

Analytics::Analytics(Options options) : options_(std::move(options)) {
  // An explicit builtInMeasurementID, even an empty one, takes the place of the build's id;
  // trimming makes a whitespace-only id count as none.
  builtInID_ = trimWhitespace(options_.builtInMeasurementID.value_or(BuildInfo::ga4MeasurementId));
  const Date created = options_.clock();
  // The first session id is the creation time in whole seconds, and lastActivityAt_ starts there
  // so that events within sessionTimeout keep it.
  sessionID_ = wholeSeconds(created);
  lastActivityAt_ = created;
}

DefaultsStore& Analytics::defaults() const {
  return options_.defaults != nullptr ? *options_.defaults : DefaultsStore::standard();
}

Analytics::Config Analytics::loadConfig() const {
  // Candidates in order: the id the build carries, the environment, the built-in id. On this
  // platform the first and the last are the same build setting.
  Config config;
  // The first non-empty candidate wins, so GA4_MEASUREMENT_ID is used only when builtInID_ is
  // empty.
  for (const std::string& candidate : {builtInID_, environment("GA4_MEASUREMENT_ID"), builtInID_}) {
    if (!candidate.empty()) {
      config.measurementID = candidate;
      break;
    }
  }
  // The secret is read even when the built-in id wins; the relay path of endpointURL does not use
  // it.
  config.apiSecret = environment("GA4_API_SECRET");
  return config;
}

bool Analytics::isConfigured(const Config& config) const {
  // The build's own id needs no secret; any other id needs both a non-empty id and a non-empty
  // secret.
  if (!builtInID_.empty() && config.measurementID == builtInID_) return true;
  return !config.measurementID.empty() && !config.apiSecret.empty();
}

std::optional<std::string> Analytics::endpointURL(const Config& config, bool debug) const {
  if (!builtInID_.empty() && config.measurementID == builtInID_) {
    // On the relay path no secret goes into the URL, and debug only adds debug=1.
    const std::string site = Endpoints::origin("appSite");
    if (site.empty()) return std::nullopt;
    auto url = Url::parse(site + "/api/desktop-analytics");
    if (!url) return std::nullopt;
    if (debug) url->appendQueryItem("debug", "1");
    return url->toString();
  }
  const std::string collector = Endpoints::origin("ga4");
  if (collector.empty()) return std::nullopt;
  auto url = Url::parse(collector + (debug ? "/debug/mp/collect" : "/mp/collect"));
  // The API secret travels in the query: only over https (or to loopback).
  if (!url || !mayCarryCredentials(url->toString())) return std::nullopt;
  // Any query already on the collector origin is dropped, so only measurement_id and api_secret
  // remain.
  url->query.clear();
  url->appendQueryItem("measurement_id", config.measurementID);
  url->appendQueryItem("api_secret", config.apiSecret);
  return url->toString();
}

Json Analytics::buildPayload(const std::string& name, const Json& params,
                             const std::string& clientID, std::int64_t sessionID) {
  Json merged = Json::object();
  // session_id is sent as a decimal string, not as a JSON number.
  merged["session_id"] = std::to_string(sessionID);
  merged["engagement_time_msec"] = 100;
  const std::string version = BuildInfo::version;
  merged["app_version"] = version.empty() ? "0.1.0" : version;
  merged["os_version"] = OsInfo::osVersion();
  merged["arch"] = OsInfo::architecture();
  merged["platform"] = OsInfo::platform();
  // Caller params are merged last, so a caller key such as app_version replaces the built-in
  // value; params that are not an object are ignored.
  if (params.is_object()) {
    for (const auto& [key, value] : params.items()) merged[key] = value;
  }
  Json event = Json::object();
  event["name"] = name;
  event["params"] = std::move(merged);
  Json body = Json::object();
  body["client_id"] = clientID;
  body["events"] = Json::array({std::move(event)});
  return body;
}

std::string Analytics::dayString(Date date) {
  return DateUtil::formatInZone(date, "yyyy-MM-dd", shanghaiOffsetSeconds);
}

std::string Analytics::normalizePlanTier(const std::optional<std::string>& planType) {
  if (!planType || planType->empty()) return "unknown";
  std::string tier;
  std::size_t characters = 0;
  const std::string& text = *planType;
  // Reads at most 32 characters (not bytes), and each character yields exactly one output byte;
  // "Pro Plus" gives "pro_plus" and "Plus+" gives "plus_".
  for (std::size_t i = 0; i < text.size() && characters < 32; ++characters) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // One character: an ASCII byte or a whole UTF-8 sequence (a stray byte counts alone).
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3
                                     : (byte >> 3) == 0x1E ? 4 : 1;
    // A lead byte with missing or malformed continuation bytes is reduced to a single byte, so the
    // following bytes are read as characters of their own.
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    const char c = asciiLower(static_cast<char>(byte));
    // Only ASCII letters, digits and underscore survive; each multi-byte character becomes a
    // single underscore.
    const bool kept = length == 1 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    tier += kept ? c : '_';
    i += length;
  }
  return tier;
}

std::string Analytics::attributedURL(const std::string& text, AnalyticsAction action,
                                     Vendor vendor) {
  auto url = Url::parse(text);
  // A URL that does not parse is returned unchanged, with no tags added.
  if (!url) return text;
  const std::string content = rawString(action) + "_" + rawString(vendor);
  const std::pair<const char*, std::string> tags[] = {
      {"utm_source", "meterly"},
      {"utm_medium", "linux_app"},
      {"utm_campaign", std::string(campaign(action))},
      {"utm_content", content},
  };
  for (const auto& [name, value] : tags) {
    // Each tag is checked on its own, so a link that already carries utm_source keeps that value
    // and still receives the missing tags.
    if (!url->hasQueryItem(name)) url->appendQueryItem(name, value);
  }
  return url->toString();
}

std::string Analytics::loadOrCreateClientID() {
  std::lock_guard lock(mutex_);
  // A stored empty id counts as none and is replaced by a new random one.
  if (auto stored = defaults().string(clientIDKey); stored && !stored->empty()) return *stored;
  std::string id = Uuid::random().toString();
  // An id that cannot be stored still serves this run; the next run makes another.
  static_cast<void>(defaults().set(clientIDKey, id));
  return id;
}

std::int64_t Analytics::currentSessionID(Date now) {
  std::lock_guard lock(mutex_);
  // Only a gap longer than 1800 seconds starts a new session; activity at 100 and then 2000 gives
  // id 2000, while 100 and then 1900 keeps the old id. Every call moves lastActivityAt_ forward.
  if (now - lastActivityAt_ > sessionTimeout) sessionID_ = wholeSeconds(now);
  lastActivityAt_ = now;
  return sessionID_;
}

std::optional<HTTP::TextResult> Analytics::post(const std::string& url, const std::string& body,
                                                std::string* failure) const {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  // Only exceptions become an absent result here; the caller judges the status code.
  try {
    return HTTP::text(request, options_.session);
  } catch (const std::exception& error) {
    if (failure != nullptr) *failure = error.what();
    return std::nullopt;
  }
}

bool Analytics::send(const std::string& name, const Json& params, std::string* failure) {
  const Config config = loadConfig();
  if (!isConfigured(config)) return false;
  const bool builtIn = !builtInID_.empty() && config.measurementID == builtInID_;
  // With the build's own id, only app_launch and daily_active are delivered; other events return
  // false and leave failure unset.
  if (builtIn && name != "app_launch" && name != "daily_active") return false;

  const std::string clientID = loadOrCreateClientID();
  const std::int64_t sessionID = currentSessionID(options_.clock());
  const Json body = buildPayload(name, params, clientID, sessionID);
  const auto url = endpointURL(config, false);
  if (!url) return false;
  // Every refusal from this point on has a reason, masked so the secret cannot leak through an
  // error message.
  const auto refused = [&](const std::string& why) {
    if (failure != nullptr) *failure = masked(why, config.apiSecret);
    return false;
  };
  std::string serialized;
  try {
    // dump throws on invalid UTF-8 in a string value, and without this catch the exception would
    // escape send.
    serialized = body.dump();
  } catch (const std::exception& error) {
    return refused(std::string("the event could not be written: ") + error.what());
  }
  std::string postFailure;
  const auto answer = post(*url, serialized, &postFailure);
  if (!answer) return refused(postFailure);
  if (answer->status < 200 || answer->status > 299) {
    return refused("HTTP " + std::to_string(answer->status));
  }
  return true;
}

void Analytics::trackAppLaunch() { send("app_launch", Json::object()); }

void Analytics::trackDailyActiveIfNeeded(Date now) {
  const std::string day = dayString(now);
  {
    std::lock_guard lock(mutex_);
    // pendingActiveDay_ lets only one daily_active be in flight; a concurrent call returns at
    // once, even one for another day.
    if (pendingActiveDay_) return;
    if (defaults().string(lastDailyKey) == day) return;
    pendingActiveDay_ = day;
  }
  // Sent outside the lock so that other calls are not blocked during the request.
  const bool delivered = send("daily_active", Json{{"active_day", day}});
  std::lock_guard lock(mutex_);
  // A day that cannot be stored is at worst reported once more by the next run.
  if (delivered) static_cast<void>(defaults().set(lastDailyKey, day));
  // Cleared whether or not delivery worked, so an undelivered day is tried again by the next call.
  pendingActiveDay_.reset();
}

void Analytics::trackPanelOpen(Vendor vendor) {
  send("panel_open", Json{{"vendor", rawString(vendor)}});
  // Each panel open is also the trigger for reporting the day as active.
  trackDailyActiveIfNeeded(options_.clock());
}

void Analytics::trackCTAClick(AnalyticsAction action, Vendor vendor,
                              const std::optional<std::string>& planType,
                              const std::string& destination) {
  Json params = Json::object();
  params["action"] = rawString(action);
  params["campaign"] = std::string(campaign(action));
  params["vendor"] = rawString(vendor);
  params["plan_tier"] = normalizePlanTier(planType);
  // target_host is added only when the destination parses and has a host.
  if (auto url = Url::parse(destination); url && !url->host.empty()) {
    params["target_host"] = url->host;
  }
  send("cta_click", params);
}

void Analytics::trackUpdateClick(const std::string& fromVersion, const std::string& toVersion) {
  send("update_click", Json{{"from_version", fromVersion}, {"to_version", toVersion}});
}

std::string Analytics::validateConfiguration() {
  const Config config = loadConfig();
  // An unconfigured setup reports the cleaned id and a missing-secret message without any request.
  if (!isConfigured(config)) {
    return "GA4 衡量 ID：" + cleanOutsideText(config.measurementID) +
           "。缺少 Measurement Protocol API 密钥，事件上报未启用。";
  }
  const std::string clientID = loadOrCreateClientID();
  const std::int64_t sessionID = currentSessionID(options_.clock());
  const Json body = buildPayload("app_launch", Json::object(), clientID, sessionID);
  // The debug address is used: the debug collector path, or debug=1 on the relay.
  const auto url = endpointURL(config, true);
  std::string serialized;
  try {
    serialized = body.dump();
  } catch (const std::exception&) {
    return "无法构造 GA4 校验请求";
  }
  // The serialization check comes first, and a body that cannot be written gives the same message
  // as an address that cannot be formed.
  if (!url) return "无法构造 GA4 校验请求";

  std::string failure;
  const auto answer = post(*url, serialized, &failure);
  if (!answer) return masked("请求 GA4 校验端点失败：" + failure, config.apiSecret);
  // The collector's answer is shown on its own lines, cleaned line by line.
  return masked("HTTP " + std::to_string(answer->status) + "\nmeasurement_id: " +
                    cleanOutsideText(config.measurementID) + "\nclient_id: " + clientID +
                    "\n校验响应: " + cleanOutsideLines(answer->body),
                config.apiSecret);
}

}  // namespace meterly
