#pragma once

#include <string>
#include <string_view>

namespace meterly {

// `text` with every copy of `secret` replaced by `mask`, and a copy cut short at the very end of
// the text (at least its first 8 characters, as an answer or error snippet shortened before it
// reaches us carries it) masked as well. An empty secret masks nothing.
std::string maskSecret(std::string text, std::string_view secret, std::string_view mask = "***");

// `text` with key-like strings masked, for outside text (a tool's output or error) that goes
// into a result or report: "sk-..." keys keep "sk-", "AIza..." keys keep "AIza", GitHub tokens
// ("ghp_...", "github_pat_...") their prefix, AWS key ids ("AKIA...") and Slack tokens
// ("xoxb-...") theirs; "Bearer ..." keeps the word, "Authorization: ..." its name and scheme,
// "token ..." the word; the value of a key, token, secret or password given with "=" or ":" keeps
// its name, and a whole JWT becomes "***".
std::string maskKeyLikeStrings(std::string_view text);

}  // namespace meterly
