#include <gtest/gtest.h>

#include <string>

#include "core/util/Secrets.h"
#include "support/SharedRun.h"

namespace meterly {
namespace {

// A text and what it reads once masked.
struct Case {
  const char* name;
  std::string text;
  std::string masked;
};

TEST(Secrets, EveryCopyAndACutShortTailAreMasked) {
  const std::string secret = "sk-ant-0123456789";
  const Case cases[] = {
      {"none", "nothing here", "nothing here"},
      {"whole", "bad key " + secret + " (401)", "bad key *** (401)"},
      {"twice", secret + secret + " " + secret, "****** ***"},
      {"cut short at the end", "rejected " + secret.substr(0, 12), "rejected ***"},
      {"eight characters left", "x sk-ant-0", "x ***"},
      {"fewer than eight left", "x sk-ant-", "x sk-ant-"},
      {"start of it in the middle", "sk-ant-012 and more", "sk-ant-012 and more"},
      {"the whole text", secret, "***"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskSecret(c.text, secret), c.masked) << c.name;

  EXPECT_EQ(maskSecret("a secret b", ""), "a secret b");
  EXPECT_EQ(maskSecret("id=" + secret, secret, "****"), "id=****");
}

TEST(Secrets, EveryRunOfADozenCharactersSharedWithTheSecretIsMasked) {
  const std::string secret = "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0";
  const Case cases[] = {
      {"the middle twenty", "bad token " + secret.substr(12, 20) + " given",
       "bad token *** given"},
      {"twelve from the start", "key " + secret.substr(0, 12) + "… rejected", "key ***… rejected"},
      {"eleven stay", "x " + secret.substr(20, 11) + " y", "x " + secret.substr(20, 11) + " y"},
      {"two pieces with a gap", secret.substr(0, 14) + " and " + secret.substr(25, 15),
       "*** and ***"},
      {"pieces in another order are two runs", secret.substr(20, 12) + secret.substr(0, 12),
       "******"},
      {"a run against a character of more bytes", "é" + secret.substr(5, 13) + "ü", "é***ü"},
  };
  for (const Case& c : cases) {
    const std::string masked = maskSecret(c.text, secret);
    EXPECT_EQ(masked, c.masked) << c.name;
    EXPECT_LT(test::longestSharedRun(masked, secret), kShortestSharedRun) << c.name;
  }

  // Runs are counted in characters: "䯆" ends in the bytes of "密" but is another character, so
  // the run starts after it and the mask covers whole characters; a dozen characters of more
  // bytes each are a run, eleven are not.
  const std::string wide = "密-0123456789-abcdef";
  EXPECT_EQ(maskSecret("x 䯆-0123456789- y", wide), "x 䯆*** y");
  const std::string chinese = "密钥甲乙丙丁戊己庚辛壬癸子丑";
  EXPECT_EQ(maskSecret("口令" + chinese.substr(6, 36) + "无效", chinese), "口令***无效");
  EXPECT_EQ(maskSecret("口令" + chinese.substr(6, 33) + "无效", chinese),
            "口令" + chinese.substr(6, 33) + "无效");

  // A secret that repeats itself: its windows are all alike.
  EXPECT_EQ(maskSecret("x" + std::string(30, 'a') + "y", std::string(20, 'a')), "x***y");

  // Several secrets of one request at once.
  EXPECT_EQ(maskSecrets("a " + secret.substr(3, 16) + " b cookie-value-1234567890 c",
                        {secret, "session=cookie-value-1234567890"}),
            "a *** b *** c");
}

// A server that echoes the key with a character that draws nothing after every tenth one (or
// every one) shows text that reads as the key: the runs are matched as read, and the stretch
// masked holds the hidden characters too.
TEST(Secrets, RunsSharedOnceTheCharactersThatDrawNothingAreLeftOutAreMasked) {
  const std::string secret = "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0";
  const auto sprinkled = [](std::string_view shown, std::string_view hidden, std::size_t every) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      text += shown[i];
      if ((i + 1) % every == 0) text += hidden;
    }
    return text;
  };
  const struct {
    const char* name;
    std::string hidden;
  } hiddenCharacters[] = {
      {"soft hyphen", "\u00AD"},
      {"zero-width space", "\u200B"},
      {"zero-width non-joiner", "\u200C"},
      {"zero-width joiner", "\u200D"},
      {"word joiner", "\u2060"},
      {"invisible times", "\u2062"},
      {"invisible plus", "\u2064"},
      {"byte order mark", "\uFEFF"},
      {"Mongolian vowel separator", "\u180E"},
      {"combining grapheme joiner", "\u034F"},
      {"variation selector 16", "\uFE0F"},
      {"variation selector 17", "\U000E0100"},
      {"tag space", "\U000E0020"},
      {"cancel tag", "\U000E007F"},
      {"Hangul filler", "\u3164"},
      {"halfwidth Hangul filler", "\uFFA0"},
      {"Hangul choseong filler", "\u115F"},
      {"Hangul jungseong filler", "\u1160"},
      {"Mongolian free variation selector", "\u180B"},
      {"Mongolian free variation selector 4", "\u180F"},
      {"unassigned invisible U+2065", "\u2065"},
      {"inhibit symmetric swapping", "\u206A"},
      {"nominal digit shapes", "\u206F"},
      {"Khmer inherent vowel", "\u17B4"},
      {"musical begin beam", "\U0001D173"},
      {"two of them", "\u200B\u00AD"},
      {"a control cleaning drops", "\x01"},
      {"a bidirectional mark cleaning drops", "\u200E"},
  };
  for (const auto& h : hiddenCharacters) {
    for (const std::size_t every : {std::size_t{1}, std::size_t{10}}) {
      SCOPED_TRACE(std::string(h.name) + " after every " + std::to_string(every));
      const std::string echoed = sprinkled(secret, h.hidden, every);
      const std::string masked = maskSecret("unknown key " + echoed + " (403)", secret);
      EXPECT_LT(test::longestSharedRun(test::withoutInvisible(masked), secret), kShortestSharedRun)
          << masked;
      EXPECT_EQ(masked, "unknown key ***" + (echoed.ends_with(h.hidden) ? h.hidden : "") + " (403)");
      // A piece of it among other text, and its start where the text was cut short.
      const std::string piece = sprinkled(secret.substr(5, 22), h.hidden, every);
      EXPECT_EQ(test::withoutInvisible(maskSecret("a " + piece + " b", secret)), "a *** b");
      const std::string start = sprinkled(secret.substr(0, 10), h.hidden, every);
      EXPECT_EQ(test::withoutInvisible(maskSecret("cut: " + start, secret)), "cut: ***");
    }
  }
  // Characters that draw nothing elsewhere stay where they are.
  EXPECT_EQ(maskSecret("a\u200Bb soft\u00ADhyphen", secret), "a\u200Bb soft\u00ADhyphen");
  // The cost stays linear: a long text of hidden characters and pieces of the key.
  std::string big;
  while (big.size() < 1'000'000) big += sprinkled(secret, "\u200B", 3) + "\u00AD x ";
  EXPECT_LT(test::longestSharedRun(test::withoutInvisible(maskSecret(big, secret)).substr(0, 20'000),
                                   secret),
            kShortestSharedRun);
}

// The key as a server echoes it in full-width letters ("ｓｋ－ａｎｔ…") reads as the key: every
// copy, piece and cut-short start of it is masked, in whatever width each character comes.
TEST(Secrets, RunsSharedOnceWidthsAreFoldedAreMasked) {
  const std::string secret = "sk-ant-oat01-Zq8xV3mK9pL2wR7tY5nB4cD6fG1hJ0";
  const auto fullWidth = [](std::string_view ascii, std::size_t every = 1) {
    std::string wide;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
      if (i % every != 0) {
        wide += ascii[i];
        continue;
      }
      const char32_t c = static_cast<unsigned char>(ascii[i]) + 0xFEE0;  // U+FF01 to U+FF5E
      wide += static_cast<char>(0xE0 | (c >> 12));
      wide += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      wide += static_cast<char>(0x80 | (c & 0x3F));
    }
    return wide;
  };
  const Case cases[] = {
      {"a full-width copy", "unknown key " + fullWidth(secret) + " (403)", "unknown key *** (403)"},
      {"every other character wide", "key " + fullWidth(secret, 2) + ".", "key ***."},
      {"a full-width piece", "a " + fullWidth(secret.substr(9, 14)) + " b", "a *** b"},
      {"a full-width start cut short", "cut: " + fullWidth(secret.substr(0, 9)), "cut: ***"},
      {"wide with a variation selector inside",
       fullWidth(secret.substr(0, 6)) + "\uFE0F" + fullWidth(secret.substr(6, 10)) + "\U000E0020" +
           secret.substr(16, 8) + " x",
       "*** x"},
      {"eleven wide characters stay", "x " + fullWidth(secret.substr(20, 11)) + " y",
       "x " + fullWidth(secret.substr(20, 11)) + " y"},
  };
  for (const Case& c : cases) {
    const std::string masked = maskSecret(c.text, secret);
    EXPECT_EQ(masked, c.masked) << c.name;
    EXPECT_LT(test::longestSharedRun(test::asAReaderSeesIt(masked), secret), kShortestSharedRun)
        << c.name;
  }
  // A secret that is itself written wide masks its plain copy.
  EXPECT_EQ(maskSecret("bad " + secret, fullWidth(secret)), "bad ***");
}

TEST(Secrets, KeyLikeStringsAreMasked) {
  const Case cases[] = {
      {"plain text", "error: rate limited (429), retry in 20s", "error: rate limited (429), retry in 20s"},
      {"sk key", "invalid key sk-ant-api03-Ab_Cd-Ef0123 given", "invalid key sk-*** given"},
      {"sk inside a word is no key", "task-abcdefgh1234 and disk-0123456789", "task-abcdefgh1234 and disk-0123456789"},
      {"short sk", "sk-abc", "sk-abc"},
      {"bearer", "Authorization: Bearer abc.DEF-123_x/y+z== sent", "Authorization: Bearer *** sent"},
      {"bearer in lower case", "bearer\tabc", "bearer ***"},
      {"assignment", "api_key=abc123&x=1", "api_key=***&x=1"},
      {"json pair", R"({"x-api-key": "k-123", "apiKey":'v'})", R"({"x-api-key": "***", "apiKey":'***'})"},
      {"colon and case", "OPENAI_API_KEY: hunter2, Password=p@ss", "OPENAI_API_KEY: ***, Password=***"},
      {"token names", "access_token=a; refresh-token: b id_token=c", "access_token=***; refresh-token: *** id_token=***"},
      {"counts are not secrets", "output_tokens: 120, max_tokens=4096, token_count=3",
       "output_tokens: 120, max_tokens=4096, token_count=3"},
      {"jwt", "got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl back", "got *** back"},
      {"google key", "key AIzaSyA1234567890abcdefghijklmnopqrstu", "key AIza***"},
      {"value given as a bearer", "token: Bearer abcdef", "token: *** ***"},
      {"chinese around", "密钥 sk-1234567890abcdef 无效", "密钥 sk-*** 无效"},
      {"github token", "remote: ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8 denied",
       "remote: ghp_*** denied"},
      {"github app token", "gho_16C7e42F292c6912E7710c838347Ae178B4a", "gho_***"},
      {"github fine-grained token", "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz",
       "github_pat_***"},
      {"aws key id", "AccessKeyId AKIAIOSFODNN7EXAMPLE expired", "AccessKeyId AKIA*** expired"},
      {"slack bot token", "slack xoxb-123456789012-1234567890123-AbCdEfGhIjKl ok",
       "slack xoxb-*** ok"},
      {"slack user token", "xoxp-1234567890-abcdef", "xoxp-***"},
      {"authorization with another scheme", "Authorization: Basic dXNlcjpwYXNzd29yZA==",
       "Authorization: Basic ***"},
      {"authorization without a scheme", "authorization=abc123def (rejected)",
       "authorization=*** (rejected)"},
      {"token given after a blank", "using token 5f3c9a7e1b2d4c6a8e0f now",
       "using token *** now"},
      {"words after token stay", "token limit exceeded; invalid token provided",
       "token limit exceeded; invalid token provided"},
      {"google access token", "401 for ya29.a0AfH6SMBx3dEfGhIjKlMnOpQr_s-T expired",
       "401 for ya29.*** expired"},
      {"google client secret", "client_secret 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 rejected",
       "client_secret GOCSPX-*** rejected"},
      {"flag with its value after a blank",
       "language_server --csrf_token 4f1c2b9a-77de-4c0b-9d1e-5a6b7c8d9e0f --port 4242",
       "language_server --csrf_token *** --port 4242"},
      {"flag given last", "server --api-key=k1 --token abcdef0123", "server --api-key=*** --token ***"},
      {"session id", "GET /poll?session_id=8f2a61c0de&x=1 failed", "GET /poll?session_id=***&x=1 failed"},
      {"session id in json", R"({"sessionId": "s-7781-abcd"})", R"({"sessionId": "***"})"},
      {"url-encoded password", "body user%3Dme%26password%3Dhunter2%2521%26next%3D1 sent",
       "body user%3Dme%26password%3D***%26next%3D1 sent"},
      {"url-encoded token", "access_token%3Dabc.def-ghi", "access_token%3D***"},
      {"pwd", "db user=app pwd: Tr0ub4dor3 failed", "db user=app pwd: *** failed"},
      {"pwd with an equals sign", "PWD=s3cr3t;", "PWD=***;"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskKeyLikeStrings(c.text), c.masked) << c.name;
}

// The shapes are matched as the text reads, as the runs are: a character that draws nothing
// inside a key or after its prefix hides nothing, a full-width key is a key, and the stretch
// masked holds the hidden characters; a kept name or prefix stays as written.
TEST(Secrets, KeyShapesAreMatchedOnTheTextAsItReads) {
  const Case masked[] = {
      {"zero-width space inside an sk key", "key sk-abcdef\u200Bghijklmnopqrstuvwx given",
       "key sk-*** given"},
      {"zero-width space after the sk prefix", "sk-\u200Babcdefghijkl", "sk-***"},
      {"zero-width space after the github prefix",
       "remote: ghp_\u200BA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8 denied", "remote: ghp_*** denied"},
      {"word joiners all through a github token",
       "gh\u2060p_A1b2\u2060C3d4E5f6G7h8I9j0\u2060K1l2M3n4O5p6Q7r8", "gh\u2060p_***"},
      {"variation selector inside an AWS key id", "id AKIA\uFE0FIOSFODNN7EXAMPLE x", "id AKIA*** x"},
      {"soft hyphen inside a bearer token", "Bearer abc\u00ADdef.ghi-jkl sent", "Bearer *** sent"},
      {"tag character before the equals sign", "password\U000E0020=hunter2 x", "password=*** x"},
      {"Hangul filler inside a Google key", "AIzaSyA1234567890\u3164abcdefghijklmnopqrstu",
       "AIza***"},
      {"a full-width sk key", "密钥 ｓｋ－ａｂｃｄｅｆｇｈｉｊｋｌ 无效", "密钥 sk-*** 无效"},
      {"a full-width bearer token", "Ｂｅａｒｅｒ ａｂｃ１２３ｄｅｆ", "Ｂｅａｒｅｒ ***"},
      {"a key written partly wide", "sk-ａｂｃｄｅｆghijkl", "sk-***"},
  };
  for (const Case& c : masked) EXPECT_EQ(maskKeyLikeStrings(c.text), c.masked) << c.name;

  const std::string kept[] = {
      "ｔａｓｋ－ａｂｃｄｅｆｇｈ１２３４ is a task name",
      "sk-\u200Babc is short",
      "a\u200Bb soft\u00ADhyphen 全角ＡＢＣ",
  };
  for (const std::string& text : kept) EXPECT_EQ(maskKeyLikeStrings(text), text) << text;
}

TEST(Secrets, CommonShapesOfSecretsAreMaskedAndTheirNearMissesKept) {
  const Case masked[] = {
      {"aws secret", "aws_secret_access_key=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY x",
       "aws_secret_access_key=*** x"},
      {"aws secret in a config line", "AWS_SECRET_ACCESS_KEY: wJalrXUtnFEMI/K7MDENG",
       "AWS_SECRET_ACCESS_KEY: ***"},
      {"secret key", "SECRET_KEY: django-insecure-9x8y7z", "SECRET_KEY: ***"},
      {"private key value", "private_key=abcdef0123456789", "private_key=***"},
      {"camel case refresh token", R"({"refreshToken": "rt-9f8e7d6c5b4a"})",
       R"({"refreshToken": "***"})"},
      {"camel case access token", R"({"accessToken":"at.1234567890"})", R"({"accessToken":"***"})"},
      {"camel case secret", R"(clientSecret='cs-abcdef123')", R"(clientSecret='***')"},
      {"cookie header", "Cookie: session=abc123def456; theme=dark (rejected)",
       "Cookie: *** (rejected)"},
      {"set-cookie", "set-cookie: sid=0a1b2c3d4e5f", "set-cookie: ***"},
      {"cookie in json", R"({"cookie": "sid=0a1b2c3d; other=1"})", R"({"cookie": "***"})"},
      {"password in a url", "proxy https://alice:s3cr3t-pass@relay.example.com/v1 failed",
       "proxy https://alice:***@relay.example.com/v1 failed"},
      {"password without a user", "redis://:hunter2hunter2@127.0.0.1:6379",
       "redis://:***@127.0.0.1:6379"},
      {"gitlab token", "remote: glpat-xY7z8A9b0C1d2E3f4G5h denied", "remote: glpat-*** denied"},
      {"npm token", "//registry.npmjs.org/:_authToken=npm_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8",
       "//registry.npmjs.org/:_authToken=***"},
      {"npm token alone", "npm_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8 leaked", "npm_*** leaked"},
      {"hugging face token", "hf_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789 x", "hf_*** x"},
      {"stripe live key", "charge failed for sk_live_51H8abcdEFGHijklMNOP", "charge failed for sk_live_***"},
      {"stripe test key", "rk_test_51H8abcdEFGHijklMNOP", "rk_test_***"},
      {"slack app token", "xapp-1-A0123456789-1234567890123-abcdef0123", "xapp-***"},
      {"pem block",
       "key: -----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7x\n-----END RSA PRIVATE KEY----- end",
       "key: -----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY----- end"},
      {"pem block cut short", "-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0BAQEFAASC",
       "-----BEGIN PRIVATE KEY-----***"},
      {"openssh key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n-----END OPENSSH PRIVATE KEY-----",
       "-----BEGIN OPENSSH PRIVATE KEY-----***-----END OPENSSH PRIVATE KEY-----"},
  };
  for (const Case& c : masked) EXPECT_EQ(maskKeyLikeStrings(c.text), c.masked) << c.name;

  const std::string kept[] = {
      "the secret of good tests is patience",
      "secrets are never logged; see the secret key section",
      "https://example.com:8443/path?q=a@b",
      "https://user@example.com/repo.git",
      "mailto:someone@example.com",
      "glpat- is the prefix of a GitLab token",
      "npm_config_cache and npm_package_version",
      "hf_hub_download failed",
      "sk_live_ keys begin so",
      "the cookie jar is empty",
      "-----BEGIN PUBLIC KEY----- MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8A",
      "-----BEGIN CERTIFICATE----- MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkq",
      "tokenizer: cl100k_base, refresh interval 60s",
      "input_tokens=12 output_tokens=40 cache_tokens: 0",
      "--max_tokens 4096 --token-limit 5 --csrf_token --port 1",
      "session_identifier: the same as before; sessions=3",
      "ya29 and GOCSPX- alone are no keys",
      "%3D is an encoded equals sign; pwdx=1",
  };
  for (const std::string& text : kept) EXPECT_EQ(maskKeyLikeStrings(text), text) << text;
}

}  // namespace
}  // namespace meterly
