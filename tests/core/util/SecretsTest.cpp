#include <gtest/gtest.h>

#include <string>

#include "core/util/Secrets.h"

namespace meterly {
namespace {

TEST(Secrets, EveryCopyAndACutShortTailAreMasked) {
  const std::string secret = "sk-ant-0123456789";
  struct Case {
    const char* name;
    std::string text;
    std::string masked;
  };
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

TEST(Secrets, KeyLikeStringsAreMasked) {
  struct Case {
    const char* name;
    std::string text;
    std::string masked;
  };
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
  };
  for (const Case& c : cases) EXPECT_EQ(maskKeyLikeStrings(c.text), c.masked) << c.name;
}

}  // namespace
}  // namespace meterly
