#include "core/model/SourceTraits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace meterly {
namespace {

TEST(SourceTraitsTest, EveryKindHasOneCompleteRowInKindOrder) {
  const auto rows = allSourceTraits();
  ASSERT_EQ(rows.size(), allCases<ProviderKind>().size());
  std::set<std::string_view> storedNames, titles, accounts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SourceTraits& row = rows[i];
    SCOPED_TRACE(std::string(rawValue(row.kind)));
    EXPECT_EQ(row.kind, allCases<ProviderKind>()[i]);
    EXPECT_EQ(&sourceTraits(row.kind), &row);
    EXPECT_EQ(findSourceTraits(row.kind), &row);
    // The stored name is the raw value: persisted, and typed on the command line.
    EXPECT_EQ(row.storedName, rawValue(row.kind));
    EXPECT_EQ(fromRawValue<ProviderKind>(row.storedName), row.kind);
    EXPECT_FALSE(row.title.empty());
    EXPECT_EQ(title(row.kind), row.title);
    EXPECT_FALSE(row.tokenDetailLabel.empty());
    EXPECT_FALSE(row.tokenSourceTitle.empty());
    EXPECT_FALSE(row.accountLabel.empty());
    // A source whose report is not recounted from local logs says what to do in an empty one.
    EXPECT_EQ(row.tokenDetailNote.empty(), row.tokenDetail == TokenDetailOrigin::localLogs);
    // A secret has its account, its variable and the card it is typed into, or none of them.
    EXPECT_EQ(row.hasSecret(), !row.secret.environmentVariable.empty());
    EXPECT_EQ(row.hasSecret(), !row.secret.title.empty());
    storedNames.insert(row.storedName);
    titles.insert(row.title);
    if (row.hasSecret()) {
      EXPECT_TRUE(accounts.insert(row.secret.account).second);
    }
  }
  EXPECT_EQ(storedNames.size(), rows.size());
  EXPECT_EQ(titles.size(), rows.size());
  EXPECT_EQ(findSourceTraits(static_cast<ProviderKind>(99)), nullptr);
}

// Where a source's secret is stored and which variable stands in for it are read back from the
// keyring and the environment of users who set them long ago: they never change.
TEST(SourceTraitsTest, SecretsKeepTheirStoredAccountAndVariable) {
  struct Case {
    ProviderKind kind;
    std::string_view account;
    std::string_view variable;
  };
  for (const Case& c : {Case{ProviderKind::codex, "", ""}, Case{ProviderKind::claude, "", ""},
                        Case{ProviderKind::anthropicAPI, "anthropic_admin_key", "ANTHROPIC_ADMIN_KEY"},
                        Case{ProviderKind::antigravity, "", ""}}) {
    SCOPED_TRACE(std::string(rawValue(c.kind)));
    EXPECT_EQ(sourceTraits(c.kind).secret.account, c.account);
    EXPECT_EQ(sourceTraits(c.kind).secret.environmentVariable, c.variable);
  }
}

}  // namespace
}  // namespace meterly
