#pragma once

#include <optional>
#include <string>

#include "core/model/ProviderSnapshot.h"

namespace meterly::AnthropicAPIProvider {

// The organisation's month-to-date usage and cost through the Admin API. Throws ProviderError
// (not configured without a key), HTTPStatusError or TransportError.
ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now);

}  // namespace meterly::AnthropicAPIProvider
