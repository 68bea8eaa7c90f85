/*
 * Turns numbers and dates into short display texts. `fixed` is the decimal printer the others
 * build on: it uses `std::to_chars`, which no locale changes. Token counts take the first unit of
 * `kTokenUnits` that they reach. The expiry, reset and past-time texts take the difference to
 * `now` in seconds, cut it to whole minutes, and add a local date through `DateUtil::formatLocal`.
 */
#include "core/util/Fmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/util/DateUtil.h"
#include "core/util/LooseJson.h"
#include "core/util/Plausible.h"

namespace meterly::Fmt {

std::string fixed(double value, int decimals) {
  // `decimals` is clamped to 0 to 100, and the buffer is sized to the widest result. If `to_chars`
  // fails, the result is empty text.
  decimals = std::clamp(decimals, 0, 100);
  // The largest double has 309 integer digits.
  std::string buffer(320 + static_cast<std::size_t>(decimals), '\0');
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return {};
  buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
  // "-0.0" reads as a loss where there is none.
  if (buffer.starts_with('-') && buffer.find_first_not_of("0.", 1) == std::string::npos) {
    buffer.erase(0, 1);
  }
  return buffer;
}

std::string amount(double value, int decimals, std::string_view unit) {
  if (!Plausible::amount(value)) return "—";
  return std::string(unit) + fixed(value, decimals);
}

namespace {

// Rounded half away from zero, as a whole number (saturating).
std::int64_t roundedWhole(double value) { return saturatingInt64(std::round(value)); }

// Whole minutes in a number of seconds, fraction dropped.
std::int64_t wholeMinutes(double seconds) { return saturatingInt64(seconds / 60); }

}  // namespace

std::string windowTitle(std::optional<double> seconds) {
  // A length no window could have reads as a missing one.
  if (!seconds || !(*seconds > 0) || !Plausible::windowSeconds(*seconds)) return "额度窗口";
  const double s = *seconds;
  // Near-matches are taken first, each within its tolerance: 2 minutes for 5 hours, an hour for a
  // week, 10 minutes for a day. 90000 s misses the day by more than 600, so it becomes round(1.04)
  // = 1 "天窗口".
  if (std::fabs(s - 18000) < 120) return "5 小时窗口";
  if (std::fabs(s - 604800) < 3600) return "每周";
  if (std::fabs(s - 86400) < 600) return "每日";
  if (s >= 86400) return std::to_string(roundedWhole(s / 86400)) + " 天窗口";
  if (s >= 3600) return std::to_string(roundedWhole(s / 3600)) + " 小时窗口";
  return std::to_string(roundedWhole(s / 60)) + " 分钟窗口";
}

namespace {

// The units of a token count, largest first: from `from` tokens on, the count is shown in the
// unit with `decimals` decimals.
struct TokenUnit {
  std::int64_t from;
  const char* unit;
  int decimals;
};
// Must stay largest first: `unitOf` returns the first unit the count reaches.
constexpr TokenUnit kTokenUnits[] = {
    {1'000'000'000, "B", 2},
    {1'000'000, "M", 2},
    {1'000, "K", 1},
};

// The unit a count is shown in; none below 1,000.
const TokenUnit* unitOf(std::int64_t count) {
  for (const TokenUnit& unit : kTokenUnits) {
    if (count >= unit.from) return &unit;
  }
  return nullptr;
}

// The count in `unit` with `decimals` decimals: "3.40M".
std::string inUnit(std::int64_t count, const TokenUnit& unit, int decimals) {
  // Each count is divided by its unit's own threshold: 3,400,000 over 1,000,000 at 2 decimals is
  // "3.40M".
  return fixed(static_cast<double>(count) / static_cast<double>(unit.from), decimals) + unit.unit;
}

}  // namespace

std::string tokens(std::int64_t count) {
  const TokenUnit* unit = unitOf(count);
  return unit ? inUnit(count, *unit, unit->decimals) : std::to_string(count);
}

std::vector<std::string> tokenForms(std::int64_t count) {
  const TokenUnit* unit = unitOf(count);
  if (!unit) return {std::to_string(count)};
  std::vector<std::string> forms;
  // Decimals count down to none: 315,123,456 gives "315.12M", "315.1M" and "315M".
  for (int d = unit->decimals; d >= 0; --d) forms.push_back(inUnit(count, *unit, d));
  return forms;
}

ExpiryDisplay expiry(Date date, bool isPlan, Date now) {
  const double d = date - now;
  ExpiryDisplay display;
  if (isPlan) {
    // A plan within two days of `now`, either side, shows month, day and time; a plan further off
    // shows the full date.
    display.dateText =
        DateUtil::formatLocal(date, std::fabs(d) < 172800 ? "M/d HH:mm" : "yyyy/MM/dd");
  } else {
    display.dateText = DateUtil::isSameLocalDay(date, now)
                           ? DateUtil::formatLocal(date, "'今天' HH:mm")
                           : DateUtil::formatLocal(date, "M/d HH:mm");
  }
  if (d <= 0) {
    display.remainingText = "已过期";
  } else {
    // Remaining minutes never show below 1. For d = 5400, m is 90, which gives "剩 1 小时 30 分"; a
    // whole hour has no minutes part.
    const std::int64_t m = wholeMinutes(d);
    if (m < 60) {
      display.remainingText = "剩 " + std::to_string(std::max<std::int64_t>(m, 1)) + " 分钟";
    } else if (m < 1440) {
      display.remainingText = "剩 " + std::to_string(m / 60) + " 小时";
      if (m % 60 >= 1) display.remainingText += " " + std::to_string(m % 60) + " 分";
    } else {
      display.remainingText = "剩 " + std::to_string(m / 1440) + " 天";
    }
  }
  display.isExpired = d <= 0;
  // Urgent means less than seven days left for a plan and less than an hour otherwise. An expired
  // date is never urgent.
  display.isUrgent = d > 0 && d < (isPlan ? 604800 : 3600);
  return display;
}

std::string resetText(Date resetsAt, Date now) {
  const double d = resetsAt - now;
  if (d <= 0) return "即将重置";
  const std::int64_t m = wholeMinutes(d);
  std::string countdown;
  if (m < 60) {
    countdown = std::to_string(std::max<std::int64_t>(m, 1)) + "分钟";
  } else if (m < 1440) {
    // The minutes part is kept even when zero: 7200 s gives "2小时0分". 90000 s gives m = 1500, which
    // is "1天1小时".
    countdown = std::to_string(m / 60) + "小时" + std::to_string(m % 60) + "分";
  } else {
    countdown = std::to_string(m / 1440) + "天" + std::to_string(m % 1440 / 60) + "小时";
  }
  return countdown + "后重置 · " +
         DateUtil::formatLocal(resetsAt, d < 86400 ? "HH:mm" : "M/d HH:mm");
}

std::string relativePast(Date date, Date now) {
  double e = now - date;
  // A date in the future counts as now, and so reads "1 分钟前".
  if (e < 0) e = 0;
  std::string ago;
  if (e < 3600) {
    ago = std::to_string(std::max<std::int64_t>(wholeMinutes(e), 1)) + " 分钟前";
  } else if (e < 86400) {
    ago = fixed(e / 3600, 1) + " 小时前";
  } else {
    ago = fixed(e / 86400, 1) + " 天前";
  }
  return ago + " · " + DateUtil::formatLocal(date, "M/d HH:mm");
}

}  // namespace meterly::Fmt
