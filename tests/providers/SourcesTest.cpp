#include <gtest/gtest.h>

#include <set>

#include "providers/Sources.h"

namespace meterly {
namespace {

TEST(SourcesTest, EveryKindHasOneRowInKindOrder) {
  const auto rows = Sources::all();
  ASSERT_EQ(rows.size(), allCases<ProviderKind>().size());
  std::set<std::string_view> titles;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SourceDescriptor& row = rows[i];
    EXPECT_EQ(row.kind, allCases<ProviderKind>()[i]);
    EXPECT_EQ(&Sources::of(row.kind), &row);
    EXPECT_EQ(row.storedName, rawValue(row.kind));
    EXPECT_NE(row.fetch, nullptr) << row.storedName;
    EXPECT_FALSE(row.title.empty()) << row.storedName;
    EXPECT_FALSE(row.tokenDetailLabel.empty()) << row.storedName;
    EXPECT_FALSE(row.accountLabel.empty()) << row.storedName;
    // Local logs are read through the row; a source without them says why in its note.
    EXPECT_EQ(row.usageEvents != nullptr, row.tokenDetail == TokenDetailOrigin::localLogs)
        << row.storedName;
    EXPECT_EQ(row.tokenDetailNote.empty(), row.tokenDetail == TokenDetailOrigin::localLogs)
        << row.storedName;
    titles.insert(row.title);
  }
  EXPECT_EQ(titles.size(), rows.size());
  EXPECT_EQ(Sources::find(static_cast<ProviderKind>(99)), nullptr);
}

}  // namespace
}  // namespace meterly
