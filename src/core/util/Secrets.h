#pragma once

#include <string>
#include <string_view>

namespace meterly {

// `text` with every copy of `secret` replaced by `mask`, and a copy cut short at the very end of
// the text (at least its first 8 characters, as an answer or error snippet shortened before it
// reaches us carries it) masked as well. An empty secret masks nothing.
std::string maskSecret(std::string text, std::string_view secret, std::string_view mask = "***");

// `text` with key-like strings masked as "***": OpenAI/Anthropic-style keys ("sk-..."), Google
// API keys ("AIza..."), bearer credentials ("Bearer ...") and the values of key, token, secret
// and password assignments ("api_key=...", "token: ..."). For texts from local files or tool
// output that go into a report.
std::string maskKeyLikeStrings(std::string_view text);

}  // namespace meterly
