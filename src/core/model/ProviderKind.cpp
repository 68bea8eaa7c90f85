/*
 * Maps provider kinds to vendor tabs and back, and gives each vendor's display strings. vendor and
 * kinds agree: each kind is listed under exactly the vendor it maps to. The spans and string views
 * point at static storage, so callers may keep them.
 */
#include "core/model/ProviderKind.h"

namespace meterly {

Vendor vendor(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::codex: return Vendor::gpt;
    case ProviderKind::claude:
    case ProviderKind::anthropicAPI: return Vendor::claude;
    case ProviderKind::antigravity: return Vendor::antigravity;
  }
  // Reached only for a value outside the enumerators; it falls back to gpt.
  return Vendor::gpt;
}

std::span<const ProviderKind> kinds(Vendor vendor) {
  static constexpr ProviderKind gpt[] = {ProviderKind::codex};
  static constexpr ProviderKind claude[] = {ProviderKind::claude, ProviderKind::anthropicAPI};
  static constexpr ProviderKind antigravity[] = {ProviderKind::antigravity};
  switch (vendor) {
    case Vendor::gpt: return gpt;
    case Vendor::claude: return claude;
    case Vendor::antigravity: return antigravity;
  }
  return {};
}

// The first kind listed under the vendor: codex for gpt, claude for claude, antigravity for
// antigravity.
ProviderKind mainKind(Vendor vendor) { return kinds(vendor).front(); }

std::string_view title(Vendor vendor) {
  switch (vendor) {
    case Vendor::gpt: return "GPT";
    case Vendor::claude: return "Claude";
    case Vendor::antigravity: return "Antigravity";
  }
  return {};
}

std::string_view shortName(Vendor vendor) {
  switch (vendor) {
    case Vendor::gpt: return "GPT";
    case Vendor::claude: return "Claude";
    case Vendor::antigravity: return "AGY";
  }
  return {};
}

std::string_view letter(Vendor vendor) {
  switch (vendor) {
    case Vendor::gpt: return "G";
    case Vendor::claude: return "C";
    case Vendor::antigravity: return "A";
  }
  return {};
}

}  // namespace meterly
