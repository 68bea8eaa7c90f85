/*
 * Checks that raw names parse back only on an exact, case-sensitive match, that each vendor lists
 * its kinds with the main one first and holds every kind that maps to it, and that quota windows
 * compare by identity as well as by their fields.
 */
#include <gtest/gtest.h>

#include "core/model/ProviderKind.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {
namespace {

TEST(ProviderKindTest, RawValuesAreExactAndCaseSensitive) {
  EXPECT_EQ(fromRawValue<ProviderKind>("codex"), ProviderKind::codex);
  EXPECT_EQ(fromRawValue<ProviderKind>("anthropicAPI"), ProviderKind::anthropicAPI);
  EXPECT_EQ(fromRawValue<ProviderKind>("Codex"), std::nullopt);
  EXPECT_EQ(fromRawValue<Vendor>("GPT"), std::nullopt);
  EXPECT_EQ(fromRawValue<Vendor>("gpt"), Vendor::gpt);
  // A trailing space fails like a wrong case does: no near match is accepted.
  EXPECT_EQ(fromRawValue<ProviderKind>("codex "), std::nullopt);
}

TEST(ProviderKindTest, VendorsListTheirKindsInOrder) {
  ASSERT_EQ(kinds(Vendor::claude).size(), 2u);
  EXPECT_EQ(kinds(Vendor::claude)[0], ProviderKind::claude);
  EXPECT_EQ(kinds(Vendor::claude)[1], ProviderKind::anthropicAPI);
  EXPECT_EQ(mainKind(Vendor::claude), ProviderKind::claude);
  EXPECT_EQ(shortName(Vendor::antigravity), "AGY");
  for (ProviderKind kind : allCases<ProviderKind>()) {
    const auto& list = kinds(vendor(kind));
    EXPECT_NE(std::find(list.begin(), list.end(), kind), list.end()) << rawValue(kind);
  }
}

TEST(ProviderKindTest, SeparatelyMadeWindowsAreNotEqual) {
  QuotaWindow a;
  a.title = ShownText::literal("每周");
  a.usedPercent = 40;
  QuotaWindow b;
  b.title = a.title;
  b.usedPercent = a.usedPercent;
  // Equal title and percentage are not enough, because each window made on its own carries its own
  // id; a copy keeps that id and compares equal.
  EXPECT_NE(a, b);
  QuotaWindow copy = a;
  EXPECT_EQ(a, copy);
}

}  // namespace
}  // namespace meterly
