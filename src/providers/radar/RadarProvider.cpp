/*
 * Builds each vendor's reset-radar snapshot from remote JSON: a user's custom address, two
 * reset-forecast services for gpt, and Statuspage summaries. fetch dispatches by vendor to one of
 * three builders. Each builder tries the custom address first, then falls back to a fixed snapshot
 * whose level and verdict say what could be learnt. For gpt and claude the status page is fetched
 * on its own thread while the other sources are asked; its result and failure text are read only
 * after the future's get(), which joins that thread. Failures become text on the snapshot instead
 * of exceptions leaving fetch.
 */
#include "providers/radar/RadarProvider.h"

#include <exception>
#include <future>

#include "base/Ascii.h"
#include "core/util/Http.h"
#include "core/util/Url.h"
#include "base/Whitespace.h"
#include "platform/Endpoints.h"

namespace meterly::RadarProvider {

namespace {

// The source name used when a custom address does not parse or parses to an empty host.
const char* const customSourceName = "自定义雷达";
const char* const summaryPath = "/api/v2/summary.json";

// Turns an empty origin into an absent link, so an unconfigured site never shows an empty address.
std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The user's address, trimmed, when its scheme is http or https; absent otherwise.
std::optional<std::string> validURL(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimWhitespace(*text);
  const auto colon = trimmed.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string scheme = asciiLowercased(trimmed.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return trimmed;
}

// The source name of a user address: its host, or a fixed name when it has none.
std::string customName(const std::string& url) {
  auto parsed = Url::parse(url);
  return parsed && !parsed->host.empty() ? parsed->host : customSourceName;
}

std::optional<std::string> hostOf(const std::string& url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  return parsed->host;
}

// Performs one GET expecting JSON; every caller catches std::exception around it.
Json getJSON(const std::string& url, double timeoutSeconds) {
  HttpRequest request;
  request.url = url;
  request.timeoutSeconds = timeoutSeconds;
  const std::string userAgent = "Meterly/1.0 (+" + appSiteURL() + ")";
  request.headers = {{"Accept", "application/json"}, {"User-Agent", userAgent}};
  // The session is a local copy of the shared one, so setting its user agent affects only this
  // request.
  HttpSession session = HTTP::shared();
  session.userAgent = userAgent;
  return HTTP::json(request, session);
}

// The status page's summary, or absent; a page that was asked and said nothing puts why in
// `failure`.
std::optional<OfficialServiceStatus> fetchStatuspage(const std::string& pageURL,
                                                     double timeoutSeconds,
                                                     std::optional<std::string>* failure) {
  // An empty origin means the page is not configured, which gives absent with no failure text.
  // `failure` must be non-null because it is written unchecked.
  if (pageURL.empty()) return std::nullopt;
  try {
    auto status = parseStatuspage(getJSON(pageURL + summaryPath, timeoutSeconds), pageURL);
    if (!status) *failure = "the answer holds no status";
    return status;
  } catch (const std::exception& error) {
    *failure = error.what();
    return std::nullopt;
  }
}

// Puts a source's failure, when there is one, into the radar's lines for the log.
void keepFailure(OfficialRadarSnapshot& radar, const char* source,
                 const std::optional<std::string>& failure) {
  // Each entry reads "<source>: <text>"; a source that did not fail adds nothing.
  if (failure) radar.sourceFailures.push_back(std::string(source) + ": " + *failure);
}

// The generic radar of a user address, or absent when there is none, it fails or it says
// nothing usable. `failure` receives the failure's text.
std::optional<OfficialRadarSnapshot> fetchCustom(const std::optional<std::string>& customURL,
                                                 Vendor vendor, double timeoutSeconds,
                                                 std::optional<std::string>* failure) {
  // An absent, blank or non-http(s) address is not asked and leaves `failure` untouched; so does a
  // reply that parses but yields no radar.
  const auto url = validURL(customURL);
  if (!url) return std::nullopt;
  try {
    const Json document = getJSON(*url, timeoutSeconds);
    return parseGenericRadar(document, vendor, customName(*url), *url, Date::now());
  } catch (const std::exception& error) {
    // `failure` may be null when the caller drops the reason, as the claude and antigravity
    // builders do.
    if (failure != nullptr) *failure = error.what();
    return std::nullopt;
  }
}

// Tries custom, then primary, then fallback, stopping at the first source that yields a snapshot.
// Each later failing source overwrites `lastError`, so the shown message is the last failure; a
// custom failure survives only when no forecast site threw after it.
OfficialRadarSnapshot fetchGPT(const std::optional<std::string>& customURL,
                               double timeoutSeconds) {
  std::optional<std::string> statusFailure;
  // `statusFailure` is written on the task's thread and may be read only after statusTask.get().
  auto statusTask = std::async(std::launch::async, [timeoutSeconds, &statusFailure] {
    return fetchStatuspage(openAIStatusPageURL(), timeoutSeconds, &statusFailure);
  });

  std::optional<std::string> lastError;
  std::optional<std::string> statsFailure;
  std::optional<std::string> customFailure;
  auto result = fetchCustom(customURL, Vendor::gpt, timeoutSeconds, &customFailure);
  if (customFailure) lastError = "自定义雷达查询失败：" + *customFailure;

  // A forecast site that is not configured has nothing to ask.
  const bool primarySite = !primaryForecastSiteURL().empty();
  const bool fallbackSite = !fallbackForecastSiteURL().empty();
  if (!result && primarySite) {
    try {
      result = parsePrimaryForecast(getJSON(primaryForecastURL(), timeoutSeconds), Date::now());
    } catch (const std::exception& error) {
      lastError = error.what();
    }
  }

  // Forecast and statistics are fetched in parallel. Only the forecast is required, so a
  // statistics failure is caught inside its task and becomes a log line instead of discarding the
  // snapshot.
  if (!result && fallbackSite) {
    auto forecastTask = std::async(std::launch::async, [timeoutSeconds] {
      return getJSON(fallbackForecastURL(), timeoutSeconds);
    });
    auto statsTask =
        std::async(std::launch::async, [timeoutSeconds, &statsFailure]() -> std::optional<Json> {
          try {
            return getJSON(fallbackStatsURL(), timeoutSeconds);
          } catch (const std::exception& error) {
            statsFailure = error.what();
            return std::nullopt;
          }
        });
    try {
      // get() rethrows the forecast request's exception here, so the parse is skipped.
      const Json forecast = forecastTask.get();
      const auto stats = statsTask.get();
      result = parseFallbackForecast(forecast, stats ? &*stats : nullptr, Date::now());
    } catch (const std::exception& error) {
      // The statistics are not needed any more; its future waits for it on destruction.
      lastError = error.what();
    }
  }

  // Joins the status thread before every later return, which also makes statusFailure safe to
  // read.
  const auto status = statusTask.get();
  if (result) {
    result->serviceStatus = status;
    keepFailure(*result, "the status page", statusFailure);
    keepFailure(*result, "the forecast statistics", statsFailure);
    return *result;
  }

  OfficialRadarSnapshot snapshot;
  snapshot.vendor = Vendor::gpt;
  // A custom address that answered without a usable radar sets no failure, so with no forecast
  // site configured it also ends up here.
  if (!primarySite && !fallbackSite && !customFailure) {
    // Nothing was asked, so nothing failed: the forecast is not available.
    snapshot.verdict = ShownText::literal("第三方雷达暂不可用");
    snapshot.level = RadarLevel::info;
    snapshot.signalNote = ShownText::literal(noForecastSiteText);
    snapshot.serviceStatus = status;
    snapshot.updatedAt = Date::now();
    keepFailure(snapshot, "the status page", statusFailure);
    return snapshot;
  }
  snapshot.verdict = ShownText::literal("第三方雷达暂不可达");
  snapshot.level = RadarLevel::info;
  // Names the primary site even when only the fallback was asked; both fields are absent when the
  // primary origin is empty.
  snapshot.sourceName = ShownText::clean(hostOf(primaryForecastSiteURL()));
  snapshot.sourceURL = nonEmpty(primaryForecastSiteURL());
  snapshot.serviceStatus = status;
  // Falls back to a generic message when every source that was asked returned nothing without
  // throwing.
  snapshot.errorMessage = ShownText::clean(lastError.value_or("网络无法连接第三方重置预测服务"));
  snapshot.updatedAt = Date::now();
  keepFailure(snapshot, "the status page", statusFailure);
  return snapshot;
}

OfficialRadarSnapshot fetchClaude(const std::optional<std::string>& customURL,
                                  double timeoutSeconds) {
  std::optional<std::string> statusFailure;
  auto statusTask = std::async(std::launch::async, [timeoutSeconds, &statusFailure] {
    return fetchStatuspage(anthropicStatusPageURL(), timeoutSeconds, &statusFailure);
  });
  auto custom = fetchCustom(customURL, Vendor::claude, timeoutSeconds, nullptr);
  const auto status = statusTask.get();
  if (custom) {
    custom->serviceStatus = status;
    keepFailure(*custom, "the status page", statusFailure);
    return *custom;
  }

  OfficialRadarSnapshot snapshot;
  snapshot.vendor = Vendor::claude;
  // No summary (not configured, failed, or lacking a status object) gives info. Any indicator
  // other than "none", or "none" with even one degraded component, gives high: "minor" gives high,
  // while "none" with an empty list gives low.
  if (!status) {
    snapshot.level = RadarLevel::info;
    snapshot.verdict = ShownText::literal("无法获取官方状态");
  } else if (status->indicator != "none" || !status->degradedComponents.empty()) {
    snapshot.level = RadarLevel::high;
    snapshot.verdict = ShownText::literal("官方服务异常（可能影响限额）");
  } else {
    snapshot.level = RadarLevel::low;
    snapshot.verdict = ShownText::literal("官方服务正常");
  }
  snapshot.signalNote = ShownText::literal("Claude 按个人 5h / 每周滚动窗口自动重置");
  snapshot.sourceName = ShownText::clean(hostOf(anthropicStatusPageURL()));
  snapshot.sourceURL = nonEmpty(anthropicStatusPageURL());
  snapshot.serviceStatus = status;
  snapshot.updatedAt = Date::now();
  keepFailure(snapshot, "the status page", statusFailure);
  return snapshot;
}

// No status page is fetched for this vendor; the Google status page serves only as the link.
OfficialRadarSnapshot fetchAntigravity(const std::optional<std::string>& customURL,
                                       double timeoutSeconds) {
  if (auto custom = fetchCustom(customURL, Vendor::antigravity, timeoutSeconds, nullptr)) {
    return *custom;
  }
  OfficialRadarSnapshot snapshot;
  snapshot.vendor = Vendor::antigravity;
  snapshot.verdict = ShownText::literal("各模型按独立窗口重置");
  snapshot.level = RadarLevel::info;
  snapshot.signalNote = ShownText::literal("可在设置中填写自定义第三方重置雷达 URL");
  snapshot.sourceName = ShownText::literal("Google 状态页");
  snapshot.sourceURL = nonEmpty(googleStatusPageURL());
  snapshot.updatedAt = Date::now();
  return snapshot;
}

}  // namespace

// The API addresses append fixed paths to the origin, so an empty origin yields a bare path such
// as "/api/forecast". That is why fetchGPT checks the site origins before asking.
std::string primaryForecastSiteURL() { return Endpoints::origin("forecastPrimary"); }
std::string primaryForecastURL() { return primaryForecastSiteURL() + "/api/forecast"; }
std::string fallbackForecastSiteURL() { return Endpoints::origin("forecastFallback"); }
std::string fallbackForecastURL() { return fallbackForecastSiteURL() + "/api/v1/forecast"; }
std::string fallbackStatsURL() { return fallbackForecastSiteURL() + "/api/v1/stats"; }
std::string openAIStatusPageURL() { return Endpoints::origin("openaiStatus"); }
std::string anthropicStatusPageURL() { return Endpoints::origin("anthropicStatus"); }
std::string googleStatusPageURL() { return Endpoints::origin("googleCloudStatus"); }
std::string appSiteURL() { return Endpoints::origin("appSite"); }

OfficialRadarSnapshot fetch(Vendor vendor, const std::optional<std::string>& customURL,
                            double timeoutSeconds) {
  // The switch covers each listed vendor; a value outside them leaves the switch and gets an empty
  // snapshot.
  try {
    switch (vendor) {
      case Vendor::gpt: return fetchGPT(customURL, timeoutSeconds);
      case Vendor::claude: return fetchClaude(customURL, timeoutSeconds);
      case Vendor::antigravity: return fetchAntigravity(customURL, timeoutSeconds);
    }
  } catch (const std::exception& error) {
    // Nothing above should throw (a thread that cannot start does); the radar still answers.
    return unreachable(vendor, error.what(), Date::now());
  }
  return {};
}

// Carries only vendor, verdict, level, message and time: no source, link or service status.
OfficialRadarSnapshot unreachable(Vendor vendor, std::string message, Date now) {
  OfficialRadarSnapshot snapshot;
  snapshot.vendor = vendor;
  snapshot.verdict = ShownText::literal("第三方雷达暂不可达");
  snapshot.level = RadarLevel::info;
  snapshot.errorMessage = ShownText::clean(std::move(message));
  snapshot.updatedAt = now;
  return snapshot;
}

}  // namespace meterly::RadarProvider
