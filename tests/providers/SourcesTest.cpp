#include <gtest/gtest.h>

#include "providers/Sources.h"

namespace meterly {
namespace {

TEST(SourcesTest, EveryKindHasOneRowInKindOrder) {
  const auto rows = Sources::all();
  ASSERT_EQ(rows.size(), allCases<ProviderKind>().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SourceFetch& row = rows[i];
    const SourceTraits& traits = row.traits();
    EXPECT_EQ(row.kind, allCases<ProviderKind>()[i]);
    EXPECT_EQ(&Sources::of(row.kind), &row);
    EXPECT_EQ(traits.kind, row.kind);
    EXPECT_NE(row.fetch, nullptr) << traits.storedName;
    // Local logs are read through the row; a source without them says why in its note.
    EXPECT_EQ(row.usageEvents != nullptr, traits.tokenDetail == TokenDetailOrigin::localLogs)
        << traits.storedName;
  }
  EXPECT_EQ(Sources::find(static_cast<ProviderKind>(99)), nullptr);
}

}  // namespace
}  // namespace meterly
