/*
 * Lists the tracked outbound purchase links and gives each one a raw name through EnumTraits,
 * which enumTraitsAgree checks at compile time. campaign groups the five actions into three
 * campaigns, used for the utm tags and the click event parameters.
 */
#pragma once

#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

// A tracked outbound link: purchase, renewal or top-up.
enum class AnalyticsAction { renew, expiryRenew, upgrade, topup, creditsPlus };

template <>
struct EnumTraits<AnalyticsAction> {
  static constexpr std::array cases{AnalyticsAction::renew, AnalyticsAction::expiryRenew,
                                    AnalyticsAction::upgrade, AnalyticsAction::topup,
                                    AnalyticsAction::creditsPlus};
  // These are the raw strings sent in events and links; expiryRenew, for example, is sent as
  // expiry_renew.
  static constexpr auto names = std::to_array<std::string_view>({
      "renew", "expiry_renew", "upgrade", "topup", "credits_plus"});
};
static_assert(enumTraitsAgree<AnalyticsAction>(),
              "AnalyticsAction.h: EnumTraits<AnalyticsAction> needs one case and one name per "
              "enumerator, in declaration order");

// The campaign an action belongs to: "renew", "upgrade" or "topup".
constexpr std::string_view campaign(AnalyticsAction action) {
  // Both renewal actions map to renew and both top-up actions to topup; the empty view after the
  // switch is reached only for a value outside the enumerators.
  switch (action) {
    case AnalyticsAction::renew:
    case AnalyticsAction::expiryRenew: return "renew";
    case AnalyticsAction::upgrade: return "upgrade";
    case AnalyticsAction::topup:
    case AnalyticsAction::creditsPlus: return "topup";
  }
  return {};
}

}  // namespace meterly
