/*
 * Builds the canned inputs that the Codex provider tests feed in: unsigned three-part login
 * tokens, indented auth.json text, JSON bodies for the usage, accounts-check and reset-credit
 * requests, and two-line session logs. Every builder returns a string that is ready to write to a
 * file or to serve. The account id "acct-1" is shared by loginClaims, authFile's default and
 * accountsAnswer, so the pieces describe one account. Builders whose dates take nlohmann::json
 * accept either ISO text or a number of seconds, so tests can try both forms.
 */
#pragma once

// Test data of the Codex source: unsigned login tokens, auth.json files, realistic backend
// answers and session-log lines.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/model/Date.h"
#include "core/util/DateUtil.h"

namespace meterly::test::codex {

// Unpadded base64url encoding of raw bytes, as used in token segments. Each full group of three
// bytes becomes four characters. For example, "abc" (0x61 0x62 0x63) packs to 0x616263, which
// splits into the 6-bit values 24, 22, 9 and 35 and gives "YWJj".
inline std::string base64url(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // The loop stops while fewer than three bytes remain, which leaves 0, 1 or 2 trailing bytes for
  // the tail below.
  for (; i + 2 < bytes.size(); i += 3) {
    // Casting through uint8_t first stops bytes of 0x80 and above from sign-extending into the
    // high bits.
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // A lone trailing byte yields two characters and a pair yields three, with no '=' padding. For
  // example, "a" gives the values 24 and 16, that is "YQ".
  if (bytes.size() - i == 1) {
    const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
  }
  return out;
}

// A token with the given claims and a signature nobody checks.
inline std::string unsignedJwt(const nlohmann::json& claims) {
  // The header names RS256, but the third segment is a fixed string rather than a signature over
  // the first two.
  return base64url(R"({"alg":"RS256","typ":"JWT"})") + "." + base64url(claims.dump()) +
         ".c2lnbmF0dXJl";
}

// The claim key under which the plan type, account id and subscription date are nested.
inline constexpr const char* authClaim = "https://api.openai.com/auth";

// The claims of a ChatGPT login token.
inline nlohmann::json loginClaims(const std::string& plan, const std::string& email,
                                  const nlohmann::json& activeUntil) {
  // activeUntil is stored as given, so the caller chooses between ISO text and a seconds value for
  // the subscription date.
  nlohmann::json claims = {{"iss", "https://auth.openai.com"},
                           {"email", email},
                           {authClaim,
                            {{"chatgpt_plan_type", plan},
                             {"chatgpt_account_id", "acct-1"},
                             {"chatgpt_subscription_active_until", activeUntil}}}};
  return claims;
}

// auth.json of a ChatGPT login.
inline std::string authFile(const std::string& idToken, const std::string& accessToken,
                            const std::string& accountID = "acct-1") {
  // The API key is null and the refresh token is a placeholder; only the id token, access token
  // and account id vary between tests. dump(2) writes indented JSON.
  nlohmann::json file = {{"OPENAI_API_KEY", nullptr},
                         {"tokens",
                          {{"id_token", idToken},
                           {"access_token", accessToken},
                           {"refresh_token", "rt-not-used"},
                           {"account_id", accountID}}},
                         {"last_refresh", "2026-12-01T08:00:00Z"}};
  return file.dump(2);
}

// The usage answer of a Plus account: a 5-hour and a weekly window, a code-review window and
// a credit balance.
inline std::string usageAnswer(const std::string& email = "dev@example.com") {
  // Percent fields are numbers for the main windows but the text "3" for the code-review window,
  // and the balance is the text "12.5", so numbers sent as strings get parsed too. 18000 s is five
  // hours and 604800 s is a week.
  nlohmann::json answer = {
      {"plan_type", "plus"},
      {"email", email},
      {"rate_limit",
       {{"allowed", true},
        {"limit_reached", false},
        {"primary_window",
         {{"used_percent", 42.5}, {"limit_window_seconds", 18000}, {"reset_after_seconds", 7230}}},
        {"secondary_window",
         {{"used_percent", 18}, {"limit_window_seconds", 604800}, {"reset_after_seconds", 302430}}}}},
      {"code_review_rate_limit",
       {{"allowed", true},
        {"primary_window",
         {{"used_percent", "3"}, {"limit_window_seconds", 604800}, {"reset_after_seconds", 86430}}}}},
      {"credits", {{"has_credits", true}, {"unlimited", false}, {"balance", "12.5"}}}};
  return answer.dump();
}

// The accounts check of the same account with its membership date.
inline std::string accountsAnswer(const nlohmann::json& expiresAt, bool active = true) {
  // expiresAt may be seconds or text. active becomes has_active_subscription, which decides
  // whether a past date counts as expired.
  nlohmann::json answer = {
      {"accounts",
       {{"acct-1",
         {{"account", {{"account_id", "acct-1"}, {"is_most_recent_active_workspace", true}}},
          {"entitlement",
           {{"subscription_id", "sub-1"},
            {"has_active_subscription", active},
            {"subscription_plan", "chatgptplusplan"},
            {"expires_at", expiresAt},
            {"tier", "plus"}}}}}}},
      {"account_ordering", {"acct-1"}}};
  return answer.dump();
}

// available_count and the list of credits are separate fields, so tests can make them disagree.
inline std::string resetCreditsAnswer(int availableCount, const nlohmann::json& credits) {
  return nlohmann::json{{"available_count", availableCount}, {"credits", credits}}.dump();
}

// Two lines of a Codex session log: the turn context and one token counter with its
// rate-limit windows, logged at `at`.
inline std::string sessionLog(Date at, double primaryUsed, const nlohmann::json& primaryResetsAt,
                              double secondaryUsed) {
  // Both lines share one stamp. The secondary window's resets_in_seconds is counted from that
  // stamp, while the primary window carries an absolute resets_at.
  const std::string stamp = DateUtil::iso8601UTC(at);
  nlohmann::json context = {
      {"timestamp", stamp},
      {"type", "turn_context"},
      {"payload", {{"cwd", "/home/dev/project"}, {"model", "gpt-5-codex"}, {"effort", "high"}}}};
  // There are 12000 input tokens, of which 8000 are cached, and 900 output tokens. window_minutes
  // 300 is five hours and 10080 is a week.
  nlohmann::json counter = {
      {"timestamp", stamp},
      {"type", "event_msg"},
      {"payload",
       {{"type", "token_count"},
        {"info",
         {{"total_token_usage",
           {{"input_tokens", 12000},
            {"cached_input_tokens", 8000},
            {"output_tokens", 900},
            {"reasoning_output_tokens", 300}}},
          {"model_context_window", 272000}}},
        {"rate_limits",
         {{"primary",
           {{"used_percent", primaryUsed}, {"window_minutes", 300}, {"resets_at", primaryResetsAt}}},
          {"secondary",
           {{"used_percent", secondaryUsed}, {"window_minutes", 10080}, {"resets_in_seconds", 86400}}}}}}}};
  return context.dump() + "\n" + counter.dump() + "\n";
}

}  // namespace meterly::test::codex
