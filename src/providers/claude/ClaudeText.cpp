/*
 * Extracts the multiplier from a rate-limit tier string with one case-insensitive pattern,
 * compiled once and shared across calls.
 */
#include "providers/claude/ClaudeText.h"

#include <re2/re2.h>

#include "base/Ascii.h"

namespace meterly::ClaudeText {

std::optional<std::string> tierMultiplier(std::string_view tier) {
  static const RE2 pattern("(?i)(\\p{Nd}+x)");
  std::string match;
  if (!RE2::PartialMatch(tier, pattern, &match)) return std::nullopt;
  return asciiLowercased(match);
}

}  // namespace meterly::ClaudeText
