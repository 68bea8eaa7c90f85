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

}  // namespace
}  // namespace meterly
