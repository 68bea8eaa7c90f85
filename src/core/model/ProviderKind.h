#pragma once

#include <span>
#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

// One quota source. Raw values are persisted and typed on the command line: never change them.
// What a source is called and how it behaves is its row in core/model/SourceTraits.h; how it is
// fetched, its row in providers/Sources.h.
enum class ProviderKind { codex, claude, anthropicAPI, antigravity };

// One vendor tab of the panel. What a vendor is called and what the code asks of it is its row in
// core/model/VendorTable.h.
enum class Vendor { gpt, claude, antigravity };

template <>
struct EnumTraits<ProviderKind> {
  static constexpr std::array cases{ProviderKind::codex, ProviderKind::claude,
                                    ProviderKind::anthropicAPI, ProviderKind::antigravity};
  static constexpr auto names =
      std::to_array<std::string_view>({"codex", "claude", "anthropicAPI", "antigravity"});
};
static_assert(enumTraitsAgree<ProviderKind>(),
              "ProviderKind.h: EnumTraits<ProviderKind> needs one case and one name per "
              "enumerator, in declaration order");

template <>
struct EnumTraits<Vendor> {
  static constexpr std::array cases{Vendor::gpt, Vendor::claude, Vendor::antigravity};
  static constexpr auto names = std::to_array<std::string_view>({"gpt", "claude", "antigravity"});
};
static_assert(enumTraitsAgree<Vendor>(),
              "ProviderKind.h: EnumTraits<Vendor> needs one case and one name per "
              "enumerator, in declaration order");

// Reads of the vendor table.
Vendor vendor(ProviderKind kind);           // the tab that shows the kind

std::span<const ProviderKind> kinds(Vendor vendor);  // the kinds under the tab, in order
ProviderKind mainKind(Vendor vendor);
std::string_view title(Vendor vendor);      // "GPT", "Claude", "Antigravity"
std::string_view shortName(Vendor vendor);  // "GPT", "Claude", "AGY"
std::string_view letter(Vendor vendor);     // "G", "C", "A"

}  // namespace meterly
