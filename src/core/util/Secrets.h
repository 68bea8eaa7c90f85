#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace meterly {

// The fewest characters in a row a text must share with a secret to have them masked: shorter
// runs are ordinary words and numbers far more often than a piece of a key.
inline constexpr std::size_t kShortestSharedRun = 12;

// `text` with every run of kShortestSharedRun or more characters that also occurs in `secret`
// (a server that echoes the key it was sent, or a piece of it), every copy of a secret shorter
// than that, and a copy cut short at the very end of the text (at least its first 8
// characters, as an answer or error snippet shortened before it reaches us carries it)
// replaced by `mask`, one mask for each stretch of text they cover. Text and secret are
// matched as they read (base/AsRead.h): without the code points that draw nothing
// (Default_Ignorable_Code_Point: zero-width spaces and joiners, soft hyphen, variation
// selectors, tag characters, Hangul fillers, ...) and those cleaning drops, each character in
// its compatibility form (NFKC: full-width letters as the plain ones). A key echoed with such
// characters inside, or in full-width letters, is masked with them. A mask covers whole
// characters. An empty secret masks nothing. Linear in the length of the text and the secret.
std::string maskSecret(std::string text, std::string_view secret, std::string_view mask = "***");

// maskSecret with each of `secrets` in turn.
std::string maskSecrets(std::string text, const std::vector<std::string>& secrets,
                        std::string_view mask = "***");

// `text` with key-like strings masked, for outside text (a tool's output or error, a source's error
// text) that goes into a result or report: "sk-..." keys keep "sk-", "AIza..." keys keep "AIza",
// Google access tokens ("ya29....") and client secrets ("GOCSPX-...") their prefix, GitHub
// ("ghp_...", "github_pat_..."), GitLab ("glpat-..."), npm ("npm_..."), Hugging Face ("hf_..."),
// Stripe ("sk_live_...") tokens, AWS key ids ("AKIA...") and Slack tokens ("xoxb-...", "xapp-...")
// their prefix; "Bearer ..." keeps the word, "Authorization: ..." its name and scheme, "Cookie:
// ..." its name, "token ..." the word; the value of a key, token, secret, password, "pwd" or
// session id given with "=" or ":" keeps its name (also "aws_secret_access_key", "SECRET_KEY",
// "refreshToken", "session_id"), and so does one given URL-encoded ("password%3D...", up to the
// next "%26") or as a command line's flag with its value after a blank ("--csrf_token VALUE"); the
// password of an address keeps the rest of it; a whole JWT becomes "***" and a PEM private key
// keeps only its first and last lines. The shapes are matched on the text as it reads (as
// maskSecret reads it: "ｓｋ－…" or "sk-abc<zero-width space>def…" is a key), and then on the text
// as written; a masked stretch covers the characters it was read from, each kept name or
// prefix as written.
std::string maskKeyLikeStrings(std::string_view text);

}  // namespace meterly
