#pragma once

#include <optional>
#include <string_view>

#include "core/util/LooseJson.h"

namespace meterly::JWT {

// The claims (second part) of a JSON Web Token, read without checking its signature; absent when
// the token has fewer than two parts, is not base64url, or its payload is not a JSON object.
std::optional<Json> decodePayload(std::optional<std::string_view> token);

}  // namespace meterly::JWT
