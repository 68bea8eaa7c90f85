#include "providers/claude/ClaudeProvider.h"

#include <array>
#include <exception>
#include <utility>

#include "core/model/ProviderError.h"
#include "base/Ascii.h"
#include "core/util/DateUtil.h"
#include "core/util/Secrets.h"
#include "platform/Endpoints.h"
#include "providers/Providers.h"
#include "providers/claude/ClaudeText.h"

namespace meterly::ClaudeProvider {

namespace {

constexpr const char* expiredText = "登录令牌已过期，打开一次 Claude Code 即可自动刷新";
constexpr const char* revokedText = "登录令牌已失效，打开一次 Claude Code 即可刷新";
constexpr const char* unreadableText = "Claude Code 凭据格式无法识别（请重新登录 Claude Code）";
constexpr const char* nothingToShowText = "没有可显示的数据";
constexpr const char* failurePrefix = "额度获取失败：";

struct KnownWindow {
  const char* key;
  const char* title;
};
constexpr std::array<KnownWindow, 5> knownWindows{{
    {"five_hour", "5 小时窗口"},
    {"seven_day", "每周 · 全部模型"},
    {"seven_day_opus", "每周 · Opus"},
    {"seven_day_sonnet", "每周 · Sonnet"},
    {"seven_day_oauth_apps", "每周 · OAuth 应用"},
}};
constexpr const char* extraUsageKey = "extra_usage";

// "utilization" of a window object: a JSON number, else a text that is wholly a number (no
// booleans).
std::optional<double> utilization(const Json& window) {
  const Json* value = member(window, "utilization");
  if (!value || value->is_boolean()) return std::nullopt;
  return num(window, "utilization");
}

std::optional<QuotaWindow> windowFrom(const Json* value, std::string title) {
  if (!value || !value->is_object()) return std::nullopt;
  const std::optional<double> used = utilization(*value);
  if (!used) return std::nullopt;
  QuotaWindow window;
  window.title = ShownText::clean(std::move(title));
  window.usedPercent = *used;
  if (const Json* resets = member(*value, "resets_at"); resets && resets->is_string()) {
    window.resetsAt = DateUtil::parseISO(resets->get_ref<const std::string&>());
  }
  return window;
}

bool isKnownWindowKey(std::string_view key) {
  for (const KnownWindow& known : knownWindows) {
    if (key == known.key) return true;
  }
  return false;
}

// The failure kept from a fetch: the case and the text of a ProviderError.
struct Failure {
  ProviderError::Kind kind;
  std::string text;
};

Failure failureOf(const std::exception& error) {
  if (const auto* providerError = dynamic_cast<const ProviderError*>(&error)) {
    return {providerError->kind(), providerError->message()};
  }
  return {ProviderError::Kind::failed, error.what()};
}

// The token never goes into a text shown to the user, even when a server echoes it back (whole
// or cut short at the end of an error snippet). Shorter strings are no real token and would only
// garble ordinary words.
std::string withoutToken(std::string text, const std::string& token) {
  constexpr std::size_t shortestMaskedToken = 8;
  if (token.size() < shortestMaskedToken) return text;
  return maskSecret(std::move(text), token);
}

HttpRequest usageRequest(const std::string& origin, const std::string& token, double timeout) {
  HttpRequest request;
  request.method = "GET";
  request.url = origin + usagePath;
  request.timeoutSeconds = timeout;
  request.headers = {
      {"Authorization", "Bearer " + token},
      {"anthropic-beta", "oauth-2025-04-20"},
      {"Accept", "application/json"},
      {"User-Agent", "claude-code/2.0.0 (Meterly)"},
  };
  return request;
}

LocalUsageSummary scannedSummary(Date now) { return LocalLogScanner::shared().claudeSummary(now); }

}  // namespace

std::vector<QuotaWindow> parseOAuthUsage(const Json& answer) {
  std::vector<QuotaWindow> windows;
  if (!answer.is_object()) return windows;

  for (const KnownWindow& known : knownWindows) {
    if (auto window = windowFrom(member(answer, known.key), known.title)) {
      windows.push_back(std::move(*window));
    }
  }
  // The object's keys iterate in ascending order.
  for (const auto& [key, value] : answer.items()) {
    if (isKnownWindowKey(key) || key == extraUsageKey) continue;
    if (auto window = windowFrom(&value, key)) windows.push_back(std::move(*window));
  }
  if (const Json* extra = member(answer, extraUsageKey); extra && extra->is_object()) {
    // The flag may come as a boolean or a number (1 / 0).
    const std::optional<double> used = num(*extra, "utilization");
    if (flag(*extra, "is_enabled").value_or(false) && used) {
      QuotaWindow window;
      window.title = ShownText::literal("额外用量（按月）");
      window.usedPercent = *used;
      windows.push_back(std::move(window));
    }
  }
  return windows;
}

std::optional<Date> membershipDate(const Json& answer) {
  for (const char* key : {"subscription_expires_at", "active_until", "current_period_end"}) {
    if (auto date = DateUtil::parseFlexible(member(answer, key))) return date;
  }
  return std::nullopt;
}

std::optional<std::string> planHeadline(const Credentials& credentials) {
  if (!credentials.subscription) return std::nullopt;
  std::string headline = "套餐：" + capitalizedWords(*credentials.subscription);
  if (credentials.rateLimitTier && !credentials.rateLimitTier->empty()) {
    if (auto multiplier = ClaudeText::tierMultiplier(*credentials.rateLimitTier)) {
      headline += " (" + *multiplier + ")";
    }
  }
  return headline;
}

ProviderSnapshot fetch(const FetchOptions& options) {
  const Date now = options.now;
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::claude;
  snapshot.state = SnapshotState::ok;
  snapshot.updatedAt = now;

  std::optional<Failure> failure;
  std::optional<Credentials> credentials;
  try {
    credentials = options.credentials ? options.credentials() : loadCredentials();
  } catch (const std::exception& error) {
    failure = failureOf(error);
  }

  if (credentials) {
    snapshot.headline = ShownText::clean(planHeadline(*credentials));
    snapshot.planType = credentials->subscription;

    if (credentials->expiresAt && *credentials->expiresAt < now) {
      failure = Failure{ProviderError::Kind::failed, expiredText};
    } else if (hasControlCharacter(credentials->accessToken)) {
      // Such a token cannot go into a header; it is no usable login.
      failure = Failure{ProviderError::Kind::notConfigured, unreadableText};
    } else {
      const std::string origin = options.origin ? *options.origin : Endpoints::origin(endpointName);
      try {
        const Json answer = HTTP::json(
            usageRequest(origin, credentials->accessToken, options.requestTimeout), options.session);
        snapshot.windows = parseOAuthUsage(answer);
        if (auto until = membershipDate(answer)) {
          ExpiryInfo expiry;
          expiry.label = ShownText::literal("套餐到期");
          expiry.date = *until;
          expiry.kind = ExpiryKind::membership;
          snapshot.expiries.push_back(std::move(expiry));
        }
      } catch (const HTTPStatusError& error) {
        failure = error.code == 401 ? Failure{ProviderError::Kind::failed, revokedText}
                                    : failureOf(error);
      } catch (const std::exception& error) {
        failure = failureOf(error);
      }
    }
    if (failure) failure->text = withoutToken(std::move(failure->text), credentials->accessToken);
  }

  const LocalUsageSummary summary =
      options.localSummary ? options.localSummary(now) : scannedSummary(now);
  const bool localActivity = Providers::addLocalUsage(snapshot, summary);

  if (!snapshot.windows.empty() || localActivity) {
    if (failure) snapshot.message = ShownText::clean(failurePrefix + failure->text);
    return snapshot;
  }
  if (failure) {
    throw failure->kind == ProviderError::Kind::notConfigured
        ? ProviderError::notConfigured(failure->text)
        : ProviderError::failed(failure->text);
  }
  throw ProviderError::failed(nothingToShowText);
}

ProviderSnapshot fetch() { return fetch(FetchOptions{}); }

}  // namespace meterly::ClaudeProvider
