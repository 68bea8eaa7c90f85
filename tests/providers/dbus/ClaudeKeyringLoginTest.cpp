#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

#include "core/model/ProviderError.h"
#include "providers/claude/ClaudeCredentials.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

// The schema under which another program keeps its login: service and account attributes.
const SecretSchema* loginSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.example.ClaudeCodeLogin";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

class ClaudeKeyringLogin : public ::testing::Test {
 protected:
  void store(const std::string& secret) {
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(loginSchema(), SECRET_COLLECTION_DEFAULT,
                                           ClaudeProvider::keychainService, secret.c_str(), nullptr,
                                           &error, "service", ClaudeProvider::keychainService,
                                           "account", "me", nullptr));
    ASSERT_EQ(error, nullptr);
  }
  void TearDown() override {
    secret_password_clear_sync(loginSchema(), nullptr, nullptr, "service",
                               ClaudeProvider::keychainService, nullptr);
  }

  std::string token() {
    try {
      return ClaudeProvider::loadCredentials().accessToken;
    } catch (const ProviderError& error) {
      return error.what();
    }
  }

  test::TempHome home;
};

TEST_F(ClaudeKeyringLogin, TheKeyringItemComesBetweenTheConfiguredAndTheUsualFiles) {
  home.setEnv("CLAUDE_CONFIG_DIR", home.path("cfg"));
  home.writeFile(".claude/.credentials.json", "{broken", 0600);
  EXPECT_EQ(token(), "Claude Code 凭据格式无法识别（请重新登录 Claude Code）");

  store(R"({"claudeAiOauth":{"accessToken":"from-keyring","subscriptionType":"pro"}})");
  EXPECT_EQ(token(), "from-keyring");

  home.writeFile("cfg/.credentials.json", R"({"claudeAiOauth":{"accessToken":"from-config"}})",
                 0600);
  EXPECT_EQ(token(), "from-config");
}

}  // namespace
}  // namespace meterly
