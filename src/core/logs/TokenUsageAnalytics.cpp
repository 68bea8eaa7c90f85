/*
 * Turns model identifiers into grouping keys, display names and per-million-token prices, and
 * builds day, week and month token reports from usage events. makeDetailReport drops duplicate-key
 * and empty events, then buildPeriodReport runs once per period: makeBuckets lays out empty bars,
 * tallyEvents adds each in-range event to its bar, to the period totals and to its model's totals,
 * rankModels orders the models and gives each a colour index, applyBilledDays puts billed daily
 * costs in place of bar estimates, and chartBuckets turns the bars into chart buckets with
 * per-model segments and peaks. chartBuckets relies on the colours that rankModels hands out, so
 * that order must stay.
 */
#include "core/logs/TokenUsageAnalytics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "base/Ascii.h"
#include "base/Whitespace.h"
#include "core/logs/LogValues.h"
#include "core/model/VendorTable.h"
#include "core/util/Fmt.h"

namespace meterly::TokenUsageAnalytics {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lower-cases the whole text, then upper-cases only a leading ASCII letter: "MINI" gives "Mini"; a
// leading digit or non-ASCII byte is left as it is.
std::string capitalized(std::string_view s) {
  std::string out = asciiLowercased(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The pieces are views into `s`, which must outlive them.
std::vector<std::string_view> splitDash(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t dash = s.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? s.size() : dash;
    // Empty pieces are skipped, so "a--b-" gives {"a", "b"} and "" gives no pieces; callers may
    // index piece[0] safely.
    if (end > start) pieces.push_back(s.substr(start, end - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return pieces;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Whether the whole text is "-20dd[-]dd[-]dd".
bool isDateSuffix(std::string_view s) {
  // At least 9 characters: a dash, "20" and two more digits, then two groups of two digits, each
  // with an optional leading dash. "-20250514" passes with i reaching 9, and "-2025-05-14" passes
  // with i reaching 11.
  if (s.size() < 9 || s[0] != '-' || s[1] != '2' || s[2] != '0' || !isDigit(s[3]) || !isDigit(s[4])) {
    return false;
  }
  std::size_t i = 5;
  for (int group = 0; group < 2; ++group) {
    if (i < s.size() && s[i] == '-') ++i;
    if (i + 2 > s.size() || !isDigit(s[i]) || !isDigit(s[i + 1])) return false;
    i += 2;
  }
  // Text left after the two groups fails the test, so "-20250514-v2" is not a date suffix.
  return i == s.size();
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
template <typename... T>
bool any(std::string_view s, T... parts) { return (contains(s, parts) || ...); }

// Prices per million tokens, the unit cost() divides by; `friendly` makes pricing() show
// friendlyName of the id instead of the row name.
struct Row {
  const char* name;
  double input, output, cacheRead, cacheWrite;
  bool friendly;  // the name comes from the id, the row name is the fallback
};

// The Claude rows (every one needs a family word, so only keys of the Claude group reach them).
const Row* claudeRow(std::string_view k) {
  static constexpr Row C1{"Claude Fable", 8, 40, 0.2, 10, true};
  static constexpr Row C2{"Claude Opus 5.5", 4, 20, 0.2, 5, true};
  static constexpr Row C3{"Claude Opus 4.6", 5, 25, 0.5, 6.25, true};
  static constexpr Row C4{"Claude Opus", 15, 75, 1.5, 18.75, true};
  static constexpr Row C5{"Claude Sonnet 5.5", 2, 10, 0.1, 2.5, true};
  static constexpr Row C6{"Claude Sonnet", 3, 15, 0.3, 3.75, true};
  static constexpr Row C7{"Claude Haiku 5.5", 0.5, 2.5, 0.05, 0.625, true};
  static constexpr Row C8{"Claude Haiku 4.5", 1, 5, 0.1, 1.25, true};
  static constexpr Row C9{"Claude Haiku 3.5", 0.8, 4, 0.08, 1, true};
  static constexpr Row C10{"Claude Haiku", 0.25, 1.25, 0.03, 0.3, true};

  // Checks run in the order written and the first match wins. Example: "claude-opus-4-6" holds
  // none of "5-5", "5.5" or "opus-5" but holds "4-6", so it gets the second opus row;
  // "claude-opus-4-1" matches no version list and falls to the plain opus row.
  if (contains(k, "fable")) return &C1;
  if (contains(k, "opus")) {
    if (any(k, "5-5", "5.5", "opus-5")) return &C2;
    if (any(k, "4-7", "4.7", "4-6", "4.6", "4-5", "4.5")) return &C3;
    return &C4;
  }
  if (contains(k, "sonnet")) {
    if (any(k, "5-5", "5.5", "sonnet-5")) return &C5;
    return &C6;
  }
  if (contains(k, "haiku")) {
    if (any(k, "5-5", "5.5", "haiku-5")) return &C7;
    if (any(k, "4-5", "4.5", "haiku-4")) return &C8;
    if (any(k, "3-5", "3.5")) return &C9;
    return &C10;
  }
  return nullptr;
}

// The OpenAI rows, tried after the Claude rows.
const Row* openAIRow(std::string_view k) {
  static constexpr Row G1{"GPT-5.4 Nano", 0.2, 1.25, 0.02, 0, true};
  static constexpr Row G2{"GPT-5.4 Mini", 0.75, 4.5, 0.075, 0, true};
  static constexpr Row G3{"GPT-5.4 Pro", 15, 120, 1.5, 0, true};
  static constexpr Row G4{"GPT-5.4", 2.5, 15, 0.25, 0, true};
  static constexpr Row G5{"GPT-5.2 Mini", 0.35, 2.8, 0.035, 0, true};
  static constexpr Row G6{"GPT-5.2 Pro", 15, 120, 1.5, 0, true};
  static constexpr Row G7{"GPT-5.3 Codex", 1.75, 14, 0.175, 0, true};
  static constexpr Row G8{"GPT-5 Nano", 0.05, 0.4, 0.005, 0, true};
  static constexpr Row G9{"GPT-5 Mini", 0.25, 2, 0.025, 0, true};
  static constexpr Row G10{"GPT-5 Pro", 15, 120, 1.5, 0, true};
  static constexpr Row G11{"GPT-5", 1.25, 10, 0.125, 0, true};
  static constexpr Row G12{"Codex Mini", 1.5, 6, 0.375, 0, true};
  static constexpr Row G13{"GPT-4.1 Nano", 0.1, 0.4, 0.025, 0, true};
  static constexpr Row G14{"GPT-4.1 Mini", 0.4, 1.6, 0.1, 0, true};
  static constexpr Row G15{"GPT-4.1", 2, 8, 0.5, 0, true};
  static constexpr Row G16{"GPT-4o Mini", 0.15, 0.6, 0.075, 0, true};
  static constexpr Row G17{"GPT-4o", 2.5, 10, 1.25, 0, true};
  static constexpr Row G18{"o4-mini", 1.1, 4.4, 0.275, 0, false};
  static constexpr Row G19{"o3-pro", 20, 80, 5, 0, false};
  static constexpr Row G20{"o3-mini", 1.1, 4.4, 0.55, 0, false};
  static constexpr Row G21{"o3", 2, 8, 0.5, 0, false};
  static constexpr Row G22{"o1-mini", 1.1, 4.4, 0.55, 0, false};
  static constexpr Row G23{"o1", 15, 60, 7.5, 0, false};

  // The "gpt-5.4" and "gpt-5.3"/"gpt-5.2" groups are tested before the plain "gpt-5" group because
  // "gpt-5" is a substring of all of them; otherwise "gpt-5.4-mini" would take the GPT-5 Mini row.
  // Within a group "nano" and "mini" are tested before "pro".
  if (any(k, "gpt-5.4", "gpt-5-4")) {
    if (contains(k, "nano")) return &G1;
    if (contains(k, "mini")) return &G2;
    if (contains(k, "pro")) return &G3;
    return &G4;
  }
  if (any(k, "gpt-5.3", "gpt-5.2", "gpt-5-3", "gpt-5-2")) {
    if (contains(k, "mini")) return &G5;
    if (contains(k, "pro")) return &G6;
    return &G7;
  }
  if (contains(k, "gpt-5")) {
    if (contains(k, "nano")) return &G8;
    if (contains(k, "mini")) return &G9;
    if (contains(k, "pro")) return &G10;
    return &G11;
  }
  // Reached only when no "gpt-5" text matched, so "gpt-5-codex-mini" already took the GPT-5 Mini
  // row above.
  if (contains(k, "codex-mini")) return &G12;
  if (contains(k, "gpt-4.1")) {
    if (contains(k, "nano")) return &G13;
    if (contains(k, "mini")) return &G14;
    return &G15;
  }
  if (contains(k, "gpt-4o")) {
    if (contains(k, "mini")) return &G16;
    return &G17;
  }
  // "o3-pro" and "o3-mini" are tested by substring before the prefix test for "o3", which would
  // also accept them; the same holds for "o1-mini" before "o1-".
  if (startsWith(k, "o4-mini") || contains(k, "/o4-mini")) return &G18;
  if (contains(k, "o3-pro")) return &G19;
  if (contains(k, "o3-mini")) return &G20;
  if (k == "o3" || startsWith(k, "o3-")) return &G21;
  if (startsWith(k, "o1-mini")) return &G22;
  if (k == "o1" || startsWith(k, "o1-")) return &G23;
  return nullptr;
}

// The Gemini rows, tried last.
const Row* geminiRow(std::string_view k) {
  static constexpr Row G24{"Gemini Flash-Lite", 0.1, 0.4, 0.01, 0, true};
  static constexpr Row G25{"Gemini Flash", 0.3, 2.5, 0.03, 0, true};
  static constexpr Row G26{"Gemini Pro", 1.25, 10, 0.125, 0, true};

  if (contains(k, "gemini")) {
    // "flash-lite" goes before "flash", which it contains; any other key holding "gemini" gets the
    // last row.
    if (contains(k, "flash-lite")) return &G24;
    if (contains(k, "flash")) return &G25;
    return &G26;
  }
  return nullptr;
}

// The first row of the built-in table that matches the grouping key, or null.
const Row* matchRow(std::string_view k) {
  // The three tables are tried in turn and the first match wins, so a key that could match rows in
  // two tables takes the earlier table's row.
  if (const Row* row = claudeRow(k)) return row;
  if (const Row* row = openAIRow(k)) return row;
  return geminiRow(k);
}

}  // namespace

// Trims, maps an absent or blank model to "unknown", and keeps the text after the last slash,
// trimmed, unless that is empty: " team/model-x " gives "model-x", while "abc/" stays "abc/". Case
// is kept.
std::string canonicalModelID(std::optional<std::string_view> model) {
  const std::string_view t = trimWhitespaceView(model.value_or(std::string_view()));
  if (t.empty()) return "unknown";
  if (t == "<synthetic>") return std::string(t);
  const auto slash = t.rfind('/');
  if (slash != std::string_view::npos) {
    const std::string_view after = trimWhitespaceView(t.substr(slash + 1));
    return std::string(after.empty() ? t : after);
  }
  return std::string(t);
}

// Only the last 11 characters are searched, the length of the longest suffix "-20dd-dd-dd".
// Example: "claude-sonnet-4-20250514" (24 long) starts at 13; the dash there fails, the dash at 15
// passes, giving "claude-sonnet-4".
std::string stripDateSuffix(std::string_view id) {
  const std::size_t from = id.size() > 11 ? id.size() - 11 : 0;
  for (std::size_t i = from; i + 9 <= id.size(); ++i) {
    if (id[i] == '-' && isDateSuffix(id.substr(i))) return std::string(id.substr(0, i));
  }
  return std::string(id);
}

// The grouping key of the reports; pricing() and tallyEvents build the same key inline, so all
// three must change together.
std::string modelKey(std::optional<std::string_view> model) {
  return asciiLowercased(stripDateSuffix(canonicalModelID(model)));
}

std::string friendlyName(std::string_view id, std::string_view fallback) {
  const std::string name = stripDateSuffix(id);
  const std::string low = asciiLowercased(name);
  // Splits the text after `skip` on dashes, capitalizes pieces that do not start with a digit and
  // joins with spaces: "gpt-5-mini" gives "GPT-" + "5 Mini", and "gemini-2.5-flash-lite" gives
  // "Gemini 2.5 Flash Lite".
  auto prefixed = [&](std::size_t skip, const char* prefix) {
    std::vector<std::string> parts;
    for (auto piece : splitDash(std::string_view(name).substr(skip))) {
      parts.push_back(isDigit(piece[0]) ? std::string(piece) : capitalized(piece));
    }
    return std::string(prefix) + join(parts, " ");
  };
  if (startsWith(low, "claude-")) {
    const std::string_view rest = std::string_view(name).substr(7);
    const auto pieces = splitDash(rest);
    // With fewer than two pieces the rest is shown as logged, uncapitalized: "claude-opus" gives
    // "Claude opus".
    if (pieces.size() < 2) return "Claude " + std::string(rest);
    const std::string first = asciiLowercased(pieces.front());
    const std::string last = asciiLowercased(pieces.back());
    std::string family;
    std::vector<std::string> version;
    // A family word first takes the later pieces as the version ("claude-opus-4-6" gives "Claude
    // Opus 4.6"); a family word last takes the earlier ones ("claude-3-5-haiku" gives "Claude
    // Haiku 3.5"). Any other shape is shown as logged.
    if (first == "opus" || first == "sonnet" || first == "haiku" || first == "fable") {
      family = first;
      for (std::size_t i = 1; i < pieces.size(); ++i) version.emplace_back(pieces[i]);
    } else if (last == "opus" || last == "sonnet" || last == "haiku") {
      family = last;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) version.emplace_back(pieces[i]);
    } else {
      return "Claude " + std::string(rest);
    }
    return "Claude " + capitalized(family) + " " + join(version, ".");
  }
  if (startsWith(low, "gpt-")) return prefixed(4, "GPT-");
  if (startsWith(low, "gemini-")) return prefixed(7, "Gemini ");
  // Other names keep their date-stripped text and original case; only an empty result falls back.
  return name.empty() ? std::string(fallback) : name;
}

// The "<synthetic>" model is priced at zero without counting as a fallback. A matched row is never
// a fallback: "o3-2025-04-16" strips to "o3" and takes the plain "o3" row by its row name, since
// that row is not friendly.
ModelPricing pricing(std::optional<std::string_view> model, Vendor vendor) {
  const std::string id = canonicalModelID(model);
  if (id == "<synthetic>") return ModelPricing{"Synthetic", 0, 0, 0, 0, false};
  const std::string key = asciiLowercased(stripDateSuffix(id));
  if (const Row* row = matchRow(key)) {
    return ModelPricing{row->friendly ? friendlyName(id, row->name) : std::string(row->name),
                        row->input, row->output, row->cacheRead, row->cacheWrite, false};
  }
  // No row matched: the vendor's fallback prices are used and the result is flagged so the reports
  // can mark it.
  ModelPricing price;
  price.displayName = id == "unknown" ? std::string("未标注模型") : friendlyName(id, id);
  const FallbackPrices& fallback = vendorInfo(vendor).fallbackPrices;
  price.inputPerM = fallback.inputPerM;
  price.outputPerM = fallback.outputPerM;
  price.cacheReadPerM = fallback.cacheReadPerM;
  price.cacheWritePerM = fallback.cacheWritePerM;
  price.isFallback = true;
  return price;
}

// Negative counts are priced as zero. Example: 1,500,000 input tokens at 3 per million cost 4.5,
// and 2,000,000 output tokens at 15 cost 30.
double cost(const TokenTally& tally, const ModelPricing& price) {
  auto part = [](std::int64_t count, double perM) {
    return static_cast<double>(std::max<std::int64_t>(count, 0)) / 1'000'000.0 * perM;
  };
  double total = part(tally.input, price.inputPerM);
  total += part(tally.output, price.outputPerM);
  total += part(tally.cacheRead, price.cacheReadPerM);
  total += part(tally.cacheWrite, price.cacheWritePerM);
  return total;
}

// Money is written with a decimal point whatever the process's locale says.
std::string formatUSD(double usd) {
  // Zero, negative and NaN amounts all fail `usd > 0` and print as "$0.00"; below half a cent the
  // text is "<$0.01", and larger amounts get 0, 1 or 2 decimals by size.
  const double v = usd > 0 ? usd : 0;
  if (v == 0) return "$0.00";
  if (v < 0.005) return "<$0.01";
  if (v >= 1000) return "$" + Fmt::fixed(v, 0);
  if (v >= 100) return "$" + Fmt::fixed(v, 1);
  return "$" + Fmt::fixed(v, 2);
}

std::string formatCNY(double usd, double rate) {
  // The thresholds apply to the converted amount; a NaN or negative result fails `v > 0` and
  // prints "¥0".
  const double v = usd > 0 ? usd * rate : 0;
  if (!(v > 0)) return "¥0";
  if (v < 0.05) return "<¥0.1";
  if (v >= 1000) return "¥" + Fmt::fixed(v, 0);
  if (v >= 100) return "¥" + Fmt::fixed(v, 1);
  return "¥" + Fmt::fixed(v, 2);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A bar under construction covering [startDate, endDate); its per-model tallies and costs are
// keyed by modelKey, and modelOrder keeps first-seen order for the stable sort in chartBuckets.
struct MutableBucket {
  std::string id, label, fullLabel;
  Date startDate, endDate;
  bool isToday = false;
  std::optional<int> clockHour;
  TokenTally tally;
  double estimatedCostUSD = 0;
  std::vector<std::string> modelOrder;  // keys in first-seen order
  std::unordered_map<std::string, TokenTally> modelTallies;
  std::unordered_map<std::string, double> modelCosts;
};

// The period's tallies per model, keyed by the model's lower-cased name without its date.
struct ModelTotals {
  std::vector<std::string> keyOrder;  // first-seen order
  std::unordered_map<std::string, TokenTally> tallies;
  std::unordered_map<std::string, double> costs;
  std::unordered_map<std::string, std::string> firstID;  // the first identifier seen of a key
};

// A model's place in the colour order and its display name.
using ModelLooks = std::unordered_map<std::string, std::pair<int, std::string>>;

std::string twoDigits(int v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", v);
  return buffer;
}

bool isHourly(TokenPeriod period, bool isHourlyUnsupported) {
  return period == TokenPeriod::day && !isHourlyUnsupported;
}

// The empty buckets of the period: today's clock hours, today alone, or the last 7 or 30 days.
std::vector<MutableBucket> makeBuckets(TokenPeriod period, Date now, const Calendar& calendar,
                                       bool isHourlyUnsupported) {
  auto dayID = [&](Date d) { return calendar.format(d, "yyyy-MM-dd"); };
  auto shortForm = [&](Date d) { return calendar.format(d, "M/d"); };
  auto longForm = [&](Date d) { return calendar.format(d, "M月d日 (EEE)"); };
  const Date todayStart = calendar.startOfDay(now);
  const Calendar::Components today = calendar.components(todayStart);

  std::vector<MutableBucket> buckets;
  if (isHourly(period, isHourlyUnsupported)) {
    // Buckets follow the clock hours of today, so a day with a clock change keeps its hours.
    for (int h = 0; h < 24; ++h) {
      const auto start = calendar.date(today.year, today.month, today.day, h);
      const auto end = calendar.date(today.year, today.month, today.day, h + 1);
      if (!start || !end) continue;
      MutableBucket b;
      b.id = dayID(todayStart) + "-" + twoDigits(h);
      b.label = std::to_string(h) + "时";
      // Hour 23 ends at "00:00" through the modulo.
      b.fullLabel = "今日 " + twoDigits(h) + ":00-" + twoDigits((h + 1) % 24) + ":00";
      b.clockHour = h;
      b.startDate = *start;
      b.endDate = *end;
      buckets.push_back(std::move(b));
    }
  } else if (period == TokenPeriod::day) {
    MutableBucket b;
    b.id = dayID(todayStart);
    b.label = "今天";
    b.fullLabel = "今日（" + shortForm(todayStart) + "）";
    b.isToday = true;
    b.startDate = todayStart;
    // When the calendar cannot add a day, the bar ends 86400 seconds after today's start.
    b.endDate = calendar.addingDays(todayStart, 1).value_or(todayStart + 86400.0);
    buckets.push_back(std::move(b));
  } else {
    // Bars run from count - 1 days ago up to today, oldest first; a day whose start or end cannot
    // be computed is left out.
    const int count = period == TokenPeriod::week ? 7 : 30;
    for (int d = -(count - 1); d <= 0; ++d) {
      const auto start = calendar.addingDays(todayStart, d);
      if (!start) continue;
      const auto end = calendar.addingDays(*start, 1);
      if (!end) continue;
      MutableBucket b;
      b.id = dayID(*start);
      if (d == 0) {
        b.label = "今天";
        b.fullLabel = "今天（" + longForm(*start) + "）";
        b.isToday = true;
      } else {
        b.label = shortForm(*start);
        b.fullLabel = longForm(*start);
      }
      b.startDate = *start;
      b.endDate = *end;
      buckets.push_back(std::move(b));
    }
  }
  return buckets;
}

// Adds each event of the buckets' range to its bucket, to the period's totals and to its
// model's totals, priced for the vendor.
void tallyEvents(const std::vector<UsageEvent>& events, TokenPeriod period, bool hourly,
                 Vendor vendor, const Calendar& calendar, std::vector<MutableBucket>& buckets,
                 TokenPeriodReport& report, ModelTotals& models) {
  // Needs at least one bar; buildPeriodReport returns before this when there are none.
  const Date rangeStart = buckets.front().startDate;
  const Date rangeEnd = buckets.back().endDate;
  std::unordered_map<std::string, ModelPricing> priceByID;
  for (const auto& event : events) {
    const Date date = event.date();
    // The range is half-open: an event exactly at the last bar's end falls outside it.
    if (date < rangeStart || !(date < rangeEnd)) continue;
    std::size_t index = 0;
    // Hourly bars are indexed by the event's clock hour, clamped into the list; the single day bar
    // is index 0. Week and month bars use the day count from the first bar, so an event two days
    // after it lands in bar 2; out-of-range or unknown counts drop the event.
    if (hourly) {
      const int hour = calendar.components(date).hour;
      index = static_cast<std::size_t>(std::clamp(hour, 0, static_cast<int>(buckets.size()) - 1));
    } else if (period != TokenPeriod::day) {
      const auto diff = calendar.dayDifference(rangeStart, date);
      if (!diff || *diff < 0 || *diff >= static_cast<int>(buckets.size())) continue;
      index = static_cast<std::size_t>(*diff);
    }
    const std::string id = canonicalModelID(event.model());
    const std::string key = asciiLowercased(stripDateSuffix(id));
    // Prices are cached per canonical id, so each distinct id is priced once per period.
    auto priceIt = priceByID.find(id);
    if (priceIt == priceByID.end()) priceIt = priceByID.emplace(id, pricing(id, vendor)).first;
    const TokenTally tally = event.tally();
    const double c = cost(tally, priceIt->second);

    report.totalTally += tally;
    // The presence test must come before operator[] inserts the key, or first-seen order would be
    // lost; the same holds for the bar at 903.
    if (!models.tallies.count(key)) models.keyOrder.push_back(key);
    models.tallies[key] += tally;
    models.costs[key] += c;
    report.estimatedCostUSD += c;
    // emplace keeps the first id seen, so a key's raw model and display name come from its
    // earliest event in event order.
    models.firstID.emplace(key, id);

    MutableBucket& b = buckets[index];
    b.tally += tally;
    b.estimatedCostUSD += c;
    if (!b.modelTallies.count(key)) b.modelOrder.push_back(key);
    b.modelTallies[key] += tally;
    b.modelCosts[key] += c;
  }
}

// The report's models, largest first; gives each its colour and display name.
ModelLooks rankModels(ModelTotals& models, Vendor vendor, TokenPeriodReport& report) {
  std::vector<std::string> sorted = models.keyOrder;
  // Largest total first, then higher cost; the stable sort leaves full ties in first-seen order.
  // The position becomes the colour index.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    const auto ta = models.tallies[a].totalTokens();
    const auto tb = models.tallies[b].totalTokens();
    if (ta != tb) return ta > tb;
    return models.costs[a] > models.costs[b];
  });
  const std::int64_t periodTokens = report.totalTally.totalTokens();
  ModelLooks looks;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::string& key = sorted[i];
    TokenModelBreakdown m;
    m.id = key;
    const auto idIt = models.firstID.find(key);
    const std::string rawModel = idIt != models.firstID.end() ? idIt->second : key;
    // Repriced from the key's first id only for its display name and fallback flag; the cost comes
    // from the summed per-event costs.
    const ModelPricing price = pricing(rawModel, vendor);
    m.rawModel = rawModel == "unknown" ? std::string("未标注模型") : rawModel;
    m.displayName = price.displayName;
    m.isFallbackPricing = price.isFallback;
    m.colorIndex = static_cast<int>(i);
    m.tally = models.tallies[key];
    m.estimatedCostUSD = models.costs[key];
    // A model with 250 of the period's 1000 tokens gets 0.25; a period with no tokens gives every
    // model 0.
    m.tokenShare = periodTokens >= 1
                       ? static_cast<double>(m.tally.totalTokens()) / static_cast<double>(periodTokens)
                       : 0;
    m.costShare = report.estimatedCostUSD > 0
                      ? m.estimatedCostUSD / std::max(report.estimatedCostUSD, 1e-9)
                      : 0;
    looks[key] = {m.colorIndex, m.displayName};
    report.models.push_back(std::move(m));
  }
  return looks;
}

// Billed daily costs replace the estimates of their buckets.
void applyBilledDays(const std::optional<DailyCosts>& actualDailyCostsUTC,
                     std::optional<double> actualPeriodCostUSD, std::vector<MutableBucket>& buckets,
                     TokenPeriodReport& report) {
  if (!actualDailyCostsUTC || actualDailyCostsUTC->empty()) return;
  const Calendar utc = Calendar::utc();
  double sum = 0;
  bool hit = false;
  for (auto& b : buckets) {
    auto it = actualDailyCostsUTC->find(b.id);
    if (it == actualDailyCostsUTC->end()) it = actualDailyCostsUTC->find(utc.format(b.startDate, "yyyy-MM-dd"));
    if (it == actualDailyCostsUTC->end()) continue;
    b.estimatedCostUSD = it->second;
    sum += it->second;
    hit = true;
  }
  // A given period figure wins; otherwise the sum of the matched days, or nothing when no bar
  // matched.
  report.actualCostUSD = actualPeriodCostUSD ? actualPeriodCostUSD
                                             : (hit ? std::optional<double>(sum) : std::nullopt);
}

// The chart's buckets with their model segments, the peaks and the active count.
void chartBuckets(std::vector<MutableBucket>& buckets, ModelLooks& looks, TokenPeriodReport& report) {
  std::int64_t peakTokens = 0;
  double peakCost = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    MutableBucket& b = buckets[i];
    const std::int64_t tokens = b.tally.totalTokens();
    // A bar is active when it has tokens or requests.
    if (tokens != 0 || b.tally.requests != 0) ++report.activeBucketCount;
    // Peaks need a strictly larger value, so the earliest bar wins ties and a peak index stays
    // absent when every bar has zero tokens or no positive cost.
    if (tokens > peakTokens) {
      peakTokens = tokens;
      report.peakTokensBucketIndex = static_cast<int>(i);
    }
    if (b.estimatedCostUSD > peakCost) {
      peakCost = b.estimatedCostUSD;
      report.peakCostBucketIndex = static_cast<int>(i);
    }
    TokenChartBucket chart;
    chart.id = b.id;
    chart.label = b.label;
    chart.fullLabel = b.fullLabel;
    chart.startDate = b.startDate;
    chart.isToday = b.isToday;
    chart.clockHour = b.clockHour;
    chart.tally = b.tally;
    chart.estimatedCostUSD = b.estimatedCostUSD;
    std::vector<std::string> keys = b.modelOrder;
    // Segments follow the period's colour order, not the bar's own totals.
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& x, const std::string& y) {
      return looks[x].first < looks[y].first;
    });
    std::optional<std::int64_t> topTokens;
    for (const auto& key : keys) {
      const std::int64_t modelTokens = b.modelTallies[key].totalTokens();
      const auto& [color, name] = looks[key];
      // The top model is the first with the most tokens in colour order, so ties go to the
      // higher-ranked model; it can be set even when every model has zero tokens, though such
      // models get no segment.
      if (!topTokens || modelTokens > *topTokens) {
        topTokens = modelTokens;
        chart.topModelName = name;
      }
      if (modelTokens > 0) {
        PillarixSegment segment;
        segment.id = b.id + "-" + key;
        segment.modelID = key;
        segment.displayName = name;
        segment.colorIndex = color;
        segment.tokens = modelTokens;
        segment.costUSD = b.modelCosts[key];
        chart.segments.push_back(std::move(segment));
      }
    }
    report.buckets.push_back(std::move(chart));
  }
  report.totalBucketCount = static_cast<int>(report.buckets.size());
}

}  // namespace

TokenPeriodReport buildPeriodReport(const std::vector<UsageEvent>& events, TokenPeriod period,
                                    Vendor vendor, Date now, const Calendar& calendar,
                                    const std::optional<DailyCosts>& actualDailyCostsUTC,
                                    std::optional<double> actualPeriodCostUSD,
                                    bool isHourlyUnsupported) {
  TokenPeriodReport report;
  report.period = period;
  // Set first so that it survives the early return and the case without billed days.
  report.actualCostUSD = actualPeriodCostUSD;
  report.isHourlyUnsupported = isHourlyUnsupported;

  std::vector<MutableBucket> buckets = makeBuckets(period, now, calendar, isHourlyUnsupported);
  // No bars means no totals or models either; tallyEvents must not run on an empty list.
  if (buckets.empty()) return report;
  ModelTotals models;
  tallyEvents(events, period, isHourly(period, isHourlyUnsupported), vendor, calendar, buckets,
              report, models);
  ModelLooks looks = rankModels(models, vendor, report);
  applyBilledDays(actualDailyCostsUTC, actualPeriodCostUSD, buckets, report);
  chartBuckets(buckets, looks, report);
  return report;
}

TokenDetailReport makeDetailReport(const std::vector<UsageEvent>& events, Vendor vendor,
                                   ProviderKind sourceKind, const std::string& sourceLabel,
                                   Date now, const Calendar& calendar,
                                   const std::optional<DailyCosts>& actualDailyCostsUTC,
                                   std::optional<double> actualMonthCostUSD,
                                   std::optional<std::string> note) {
  std::vector<UsageEvent> kept;
  kept.reserve(events.size());
  std::unordered_set<EventKey> seen;
  for (const auto& event : events) {
    // Events are compared by their de-duplication key, so only the first event of a key is kept;
    // events without a key are all kept. The key is recorded before the empty test, so a later
    // non-empty event whose key matches an empty one is dropped too.
    if (const auto key = event.key(); key && !seen.insert(key->compared()).second) continue;
    if (const TokenTally tally = event.tally(); tally.totalTokens() == 0 && tally.requests == 0) {
      continue;
    }
    kept.push_back(event);
  }
  TokenDetailReport report;
  report.vendor = vendor;
  report.sourceKind = sourceKind;
  report.sourceLabel = sourceLabel;
  report.generatedAt = now;
  // With billed daily figures the day period is one bar that a day's figure can replace, instead
  // of hours. Day and week take no period figure, so their actual cost is the sum of matched
  // billed days; only the month uses the given period figure.
  report.day = buildPeriodReport(kept, TokenPeriod::day, vendor, now, calendar, actualDailyCostsUTC,
                                 std::nullopt, actualDailyCostsUTC.has_value());
  report.week = buildPeriodReport(kept, TokenPeriod::week, vendor, now, calendar,
                                  actualDailyCostsUTC, std::nullopt, false);
  report.month = buildPeriodReport(kept, TokenPeriod::month, vendor, now, calendar,
                                   actualDailyCostsUTC, actualMonthCostUSD, false);
  // Data counts as present when any period holds tokens or requests.
  auto any = [](const TokenPeriodReport& p) {
    return p.totalTally.totalTokens() != 0 || p.totalTally.requests != 0;
  };
  report.hasData = any(report.day) || any(report.week) || any(report.month);
  report.note = std::move(note);
  return report;
}

}  // namespace meterly::TokenUsageAnalytics
