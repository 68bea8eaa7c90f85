#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/SecretStore.h"
#include "providers/Sources.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

// A source's secret goes through the real Secret Service of this session, under its row's
// account: a key an earlier Meterly stored is found, and a key stored now is where an earlier
// (or later) Meterly looks for it.
class SourceSecretTest : public ::testing::Test {
 protected:
  // The row's variable is set before the keyring's library starts its threads.
  explicit SourceSecretTest(std::optional<std::string> variable = std::nullopt) {
    env.set("ANTHROPIC_ADMIN_KEY", variable);
  }
  void SetUp() override { ASSERT_TRUE(SecretStore::set(std::nullopt, "anthropic_admin_key")); }
  void TearDown() override { (void)SecretStore::set(std::nullopt, "anthropic_admin_key"); }
  test::ScopedEnv env;
};

class SourceSecretWithVariableTest : public SourceSecretTest {
 protected:
  SourceSecretWithVariableTest() : SourceSecretTest(" sk-ant-admin-env ") {}
};

TEST_F(SourceSecretTest, ReadAndStoredUnderTheRowsAccount) {
  // Stored as the keyring item an existing user has: found through the source.
  ASSERT_TRUE(SecretStore::set("sk-ant-admin-earlier", "anthropic_admin_key"));
  const SecretStore::Lookup found = Sources::lookupSecret(ProviderKind::anthropicAPI);
  EXPECT_EQ(found.status, SecretStore::Lookup::Status::found);
  EXPECT_EQ(found.value, "sk-ant-admin-earlier");

  // Stored through the source: the same item, replaced; cleared through it: gone.
  ASSERT_TRUE(Sources::storeSecret(ProviderKind::anthropicAPI, "sk-ant-admin-now"));
  EXPECT_EQ(SecretStore::get("anthropic_admin_key"), "sk-ant-admin-now");
  ASSERT_TRUE(Sources::storeSecret(ProviderKind::anthropicAPI, std::nullopt));
  EXPECT_EQ(SecretStore::lookup("anthropic_admin_key").status, SecretStore::Lookup::Status::absent);
}

TEST_F(SourceSecretWithVariableTest, TheRowsVariableStandsInForTheItemSetOrNot) {
  EXPECT_EQ(Sources::lookupSecret(ProviderKind::anthropicAPI).value, "sk-ant-admin-env");
  ASSERT_TRUE(SecretStore::set("sk-ant-admin-earlier", "anthropic_admin_key"));
  EXPECT_EQ(Sources::lookupSecret(ProviderKind::anthropicAPI).value, "sk-ant-admin-env");
}

TEST_F(SourceSecretWithVariableTest, ASourceWithoutASecretNeitherReadsNorStoresOne) {
  ASSERT_TRUE(SecretStore::set("sk-ant-admin", "anthropic_admin_key"));
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (sourceTraits(kind).hasSecret()) continue;
    SCOPED_TRACE(std::string(rawValue(kind)));
    const SecretStore::Lookup none = Sources::lookupSecret(kind);
    EXPECT_EQ(none.status, SecretStore::Lookup::Status::absent);
    EXPECT_EQ(none.value, std::nullopt);
    EXPECT_FALSE(Sources::storeSecret(kind, "sk-elsewhere"));
  }
  EXPECT_EQ(SecretStore::get("anthropic_admin_key"), "sk-ant-admin");  // untouched
}

}  // namespace
}  // namespace meterly
