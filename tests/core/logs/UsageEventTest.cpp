#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "core/logs/UsageEvent.h"

namespace meterly {
namespace {

// Keys are compared by their hashes only: texts that differ anywhere, including in their last
// bytes or only in length, must give different keys.
TEST(EventKeyTest, NearTextsGiveDifferentKeysAndEqualTextsEqualOnes) {
  const std::string base = "msg_01ABCDEFGHJKLMNPQRSTUVWXYZ:req_011CVZabcdefghijklmnopqrstuv";
  std::unordered_set<EventKey> seen;
  std::size_t made = 0;
  for (std::size_t length = 0; length <= base.size(); ++length) {
    const std::string prefix = base.substr(0, length);
    EXPECT_TRUE(seen.insert(EventKey(prefix)).second) << prefix;
    ++made;
    for (std::size_t at = 0; at < length; ++at) {
      std::string flipped = prefix;
      flipped[at] ^= 1;
      seen.insert(EventKey(flipped));
      ++made;
    }
    std::string padded = prefix;
    padded.push_back('\0');  // a zero byte more is another text
    seen.insert(EventKey(padded));
    ++made;
  }
  EXPECT_EQ(seen.size(), made);
  EXPECT_EQ(EventKey(base), EventKey(std::string_view(base)));
  EXPECT_EQ(EventKey(std::string_view()), EventKey(""));
  EXPECT_NE(EventKey(""), EventKey());  // an empty text is still a key
}

TEST(SharedNameTest, EqualTextsShareOneCopy) {
  const SharedName a(std::string("claude-sonnet-4-5-20250929"));
  const SharedName b("claude-sonnet-4-5-20250929");
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == SharedName("claude-sonnet-4-5"));
  EXPECT_EQ(std::string_view(a), "claude-sonnet-4-5-20250929");
}

}  // namespace
}  // namespace meterly
