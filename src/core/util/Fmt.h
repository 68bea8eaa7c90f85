#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Date.h"

namespace meterly::Fmt {

struct ExpiryDisplay {
  std::string dateText;
  std::string remainingText;
  bool isExpired = false;
  bool isUrgent = false;

  bool operator==(const ExpiryDisplay&) const = default;
};

// "5 小时窗口", "每周", ...; "额度窗口" when absent, not above 0 or longer than any window can be.
std::string windowTitle(std::optional<double> seconds);
std::string tokens(std::int64_t count);                  // "999", "1.0K", "3.40M", "1.20B"
// The same count in ever shorter forms for where room is short, `tokens` first:
// "315.12M", "315.1M", "315M"; a count below 1,000 has its one form.
std::vector<std::string> tokenForms(std::int64_t count);
ExpiryDisplay expiry(Date date, bool isPlan, Date now);
std::string resetText(Date resetsAt, Date now);   // "2小时0分后重置 · 14:05"
std::string relativePast(Date date, Date now);    // "1.5 小时前 · 3/2 09:15"

// A double with a fixed number of decimals, as C's "%.Nf" prints it in the "C" locale (whatever
// locale the process runs in): fixed(42.25, 1) is "42.2", NaN "nan", infinity "inf". A value
// that prints as zero has no sign: fixed(-0.01, 1) is "0.0".
std::string fixed(double value, int decimals);

// An amount of money or credits, `unit` before `fixed`'s figure ("$12.30"); "—" for one no one
// could mean (Plausible::amount).
std::string amount(double value, int decimals, std::string_view unit = {});

}  // namespace meterly::Fmt
