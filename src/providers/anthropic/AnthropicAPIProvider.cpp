#include "providers/anthropic/AnthropicAPIProvider.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <exception>
#include <future>
#include <stop_token>
#include <string_view>

#include "core/logs/Calendar.h"
#include "core/model/ProviderError.h"
#include "base/Ascii.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/LooseJson.h"
#include "core/util/Plausible.h"
#include "core/util/Secrets.h"
#include "base/Whitespace.h"
#include "platform/Endpoints.h"
#include "core/model/SourceTraits.h"

namespace meterly::AnthropicAPIProvider {
namespace {

constexpr int kMaxPages = 6;
constexpr std::string_view kUsagePath = "/v1/organizations/usage_report/messages";
constexpr std::string_view kCostPath = "/v1/organizations/cost_report";

// ---------------------------------------------------------------------------------------------
// Reading the report pages

// Money sums stay finite however large the amounts a report claims.
double addFinite(double total, double amount) {
  return std::clamp(total + amount, -DBL_MAX, DBL_MAX);
}

// A token count: the loose number with any fraction dropped, saturated to the 64-bit range.
std::int64_t count(const Json& object, std::string_view key) {
  return saturatingInt64(num(object, key).value_or(0));
}

TokenTally tallyOf(const Json& result) {
  TokenTally tally;
  tally.input = count(result, "uncached_input_tokens");
  tally.output = count(result, "output_tokens");
  tally.cacheRead = count(result, "cache_read_input_tokens");
  if (const Json* creation = member(result, "cache_creation");
      creation != nullptr && creation->is_object()) {
    tally.cacheWrite = saturatingAdd(count(*creation, "ephemeral_1h_input_tokens"),
                                     count(*creation, "ephemeral_5m_input_tokens"));
  }
  return tally;
}

// The objects of an array member; anything else in the array is skipped.
template <typename Visit>
void forEachObject(const Json& object, std::string_view key, Visit&& visit) {
  const Json* array = member(object, key);
  if (array == nullptr || !array->is_array()) return;
  for (const Json& element : *array) {
    if (element.is_object()) visit(element);
  }
}

// Every bucket of every page, page by page.
template <typename Visit>
void forEachBucket(const std::vector<Json>& pages, Visit&& visit) {
  for (const Json& page : pages) forEachObject(page, "data", visit);
}

// Cents of one cost result.
double centsOf(const Json& result) { return num(result, "amount").value_or(0); }

double bucketCents(const Json& bucket) {
  double cents = 0;
  forEachObject(bucket, "results",
                [&](const Json& result) { cents = addFinite(cents, centsOf(result)); });
  return cents;
}

std::optional<Date> bucketStart(const Json& bucket) {
  const auto text = str(bucket, "starting_at");
  if (!text) return std::nullopt;
  return DateUtil::parseISO(std::string_view(*text));
}

std::optional<std::string> modelOf(const Json& result) {
  const auto text = shownStr(result, "model");
  if (!text) return std::nullopt;
  std::string model = trimWhitespace(*text);
  if (model.empty()) return std::nullopt;
  return model;
}

// ---------------------------------------------------------------------------------------------
// The snapshot

// "$12.34", or "—" for an amount no one could mean.
std::string dollars(double usd) { return Fmt::amount(usd, 2, "$"); }

// Passes the error in flight on, with the key cut out of it should a server have echoed it
// back (whole, or cut short at the end of an error snippet). Shorter strings are no real key and
// would only garble ordinary words.
[[noreturn]] void rethrowWithoutKey(const std::string& key) {
  constexpr std::size_t kShortestKey = 8;
  const auto carriesKey = [&key](const std::string& text) {
    return key.size() >= kShortestKey && maskSecret(text, key) != text;
  };
  try {
    throw;
  } catch (const HTTPStatusError& error) {
    if (carriesKey(error.body) || carriesKey(error.what())) {
      // The same status error, described from the masked body, when that is enough.
      HTTPStatusError clean(error.code, maskSecret(error.body, key));
      if (!carriesKey(clean.what())) throw clean;
      throw ProviderError::failed(maskSecret(clean.what(), key));
    }
    throw;
  } catch (const std::exception& error) {
    if (carriesKey(error.what())) throw ProviderError::failed(maskSecret(error.what(), key));
    throw;
  }
}

Metric metric(std::string label, std::string value, std::optional<std::string> detail,
              MetricFigure figure) {
  Metric row;
  row.label = ShownText::clean(std::move(label));
  row.value = ShownText::clean(std::move(value));
  row.detail = ShownText::clean(std::move(detail));
  row.figure = figure;
  return row;
}

ProviderSnapshot assemble(const TokenTally& month, const TokenTally& today, double cost,
                          double budget, Date now) {
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::anthropicAPI;
  snapshot.headline = ShownText::literal("本月（UTC）");
  const Date nextMonth = DateUtil::startOfNextMonthUTC(now);
  if (budget > 0) {
    QuotaWindow window;
    window.title = ShownText::literal("本月预算");
    // Not clamped: a budget spent many times over is a share of thousands of percent.
    window.usedPercent = cost / budget * 100;
    window.percentBasis = Plausible::amount(cost) && Plausible::budget(budget)
                              ? PercentBasis::workedOut
                              : PercentBasis::absurdAmount;
    window.resetsAt = nextMonth;
    window.note = ShownText::clean(dollars(cost) + " / " + dollars(budget));
    snapshot.windows.push_back(std::move(window));
  } else {
    ExpiryInfo expiry;
    expiry.label = ShownText::literal("本月账单周期重置");
    expiry.date = nextMonth;
    expiry.kind = ExpiryKind::billingReset;
    snapshot.expiries.push_back(std::move(expiry));
  }
  snapshot.metrics.push_back(metric("本月费用", dollars(cost), std::nullopt, MetricFigure::monthCost));
  snapshot.metrics.push_back(metric("本月 Token", Fmt::tokens(month.totalTokens()), month.breakdown(),
                                    MetricFigure::periodTokens));
  snapshot.metrics.push_back(metric("今日 Token（UTC）", Fmt::tokens(today.totalTokens()),
                                    today.breakdown(), MetricFigure::todayTokens));
  snapshot.state = SnapshotState::ok;
  snapshot.todayTokens = today;
  snapshot.periodTokensLabel = ShownText::literal("本月");
  snapshot.periodTokens = month;
  // A cost no one could mean is no figure to show; its row reads unknown.
  snapshot.monthCostUSD = Plausible::amount(std::optional<double>(cost));
  snapshot.updatedAt = Date::now();
  return snapshot;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

std::pair<TokenTally, TokenTally> usageTallies(const std::vector<Json>& usagePages,
                                               Date todayStart) {
  TokenTally month;
  TokenTally today;
  forEachBucket(usagePages, [&](const Json& bucket) {
    const auto start = bucketStart(bucket);
    const bool isToday = start && *start >= todayStart;
    forEachObject(bucket, "results", [&](const Json& result) {
      const TokenTally tally = tallyOf(result);
      month += tally;
      if (isToday) today += tally;
    });
  });
  return {month, today};
}

double sumCosts(const std::vector<Json>& costPages) {
  double cents = 0;
  forEachBucket(costPages,
                [&](const Json& bucket) { cents = addFinite(cents, bucketCents(bucket)); });
  return cents / 100;
}

std::vector<UsageEvent> usageEvents(const std::vector<Json>& usagePages) {
  std::vector<UsageEvent> events;
  forEachBucket(usagePages, [&](const Json& bucket) {
    const auto start = bucketStart(bucket);
    if (!start) return;
    forEachObject(bucket, "results", [&](const Json& result) {
      const TokenTally tally = tallyOf(result);
      if (tally.totalTokens() == 0) return;
      events.emplace_back(*start, tally, std::nullopt, modelOf(result));
    });
  });
  return events;
}

TokenUsageAnalytics::DailyCosts dailyCostsUTC(const std::vector<Json>& costPages) {
  TokenUsageAnalytics::DailyCosts costs;
  forEachBucket(costPages, [&](const Json& bucket) {
    const auto start = bucketStart(bucket);
    if (!start) return;
    double& day = costs[DateUtil::formatUTC(*start, "yyyy-MM-dd")];
    day = addFinite(day, bucketCents(bucket) / 100);
  });
  // A day's cost no one could mean is no billed figure: the day keeps its estimate.
  std::erase_if(costs, [](const auto& day) { return !Plausible::amount(day.second); });
  return costs;
}

TokenDetailReport buildTokenDetail(const std::vector<Json>& usagePages,
                                   const std::vector<Json>& costPages, double monthCostUSD,
                                   Date now) {
  return TokenUsageAnalytics::makeDetailReport(usageEvents(usagePages),
                                               vendor(ProviderKind::anthropicAPI),
                                               ProviderKind::anthropicAPI,
                                               std::string(sourceTraits(ProviderKind::anthropicAPI).tokenDetailLabel),
                                               now, Calendar::utc(), dailyCostsUTC(costPages),
                                               Plausible::amount(std::optional<double>(monthCostUSD)),
                                               std::nullopt);
}

ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now) {
  return fetch(key, budget, now, HTTP::PagingOptions{});
}

ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now,
                       const HTTP::PagingOptions& paging) {
  if (!key || key->empty()) {
    throw ProviderError::notConfigured("未配置 Anthropic Admin Key（点右上角齿轮填写）");
  }
  // A value with control characters cannot go into a header; it is never sent.
  if (hasControlCharacter(*key)) {
    throw ProviderError::notConfigured("Anthropic Admin Key 含有控制字符（点右上角齿轮重新填写）");
  }

  const std::string origin = Endpoints::origin("anthropicApi");
  const std::string startingAt = DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(now));
  const HttpHeaders headers{{"x-api-key", *key},
                            {"anthropic-version", "2023-06-01"},
                            {"Accept", "application/json"}};
  const QueryItems costQuery{{"starting_at", startingAt}, {"bucket_width", "1d"}, {"limit", "31"}};
  QueryItems usageQuery = costQuery;
  usageQuery.emplace_back("group_by[]", "model");
  const std::string usageBase = origin + std::string(kUsagePath);
  const std::string costBase = origin + std::string(kCostPath);

  // The key goes to this origin only: no redirect is followed, not even within it.
  HTTP::PagingOptions usageOptions = paging;
  usageOptions.followRedirects = false;
  HTTP::PagingOptions costOptions = usageOptions;
  std::stop_source stopCost;
  costOptions.stopToken = stopCost.get_token();
  const std::stop_callback forwardStop(paging.stopToken, [&stopCost] { stopCost.request_stop(); });

  std::vector<Json> usagePages;
  std::vector<Json> costPages;
  try {
    // Both futures wait for their download when they go, so neither outlives this call.
    auto usage = std::async(std::launch::async, [&] {
      return HTTP::pages(usageBase, usageQuery, headers, kMaxPages, usageOptions);
    });
    auto cost = std::async(std::launch::async, [&] {
      return HTTP::pages(costBase, costQuery, headers, kMaxPages, costOptions);
    });
    try {
      usagePages = usage.get();
    } catch (...) {
      stopCost.request_stop();
      cost.wait();
      throw;
    }
    costPages = cost.get();
  } catch (...) {
    rethrowWithoutKey(*key);
  }

  const Date todayStart = Calendar::utc().startOfDay(now);
  const auto [month, today] = usageTallies(usagePages, todayStart);
  const double cost = sumCosts(costPages);
  ProviderSnapshot snapshot = assemble(month, today, cost, budget, now);
  snapshot.tokenDetail = buildTokenDetail(usagePages, costPages, cost, now);
  return snapshot;
}

}  // namespace meterly::AnthropicAPIProvider
