#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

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


// Counts are kept in 32 bits when they fit and whole otherwise: every tally, key and model must
// come back as set, through copies and assignments between the two forms.
TEST(UsageEventTest, EveryTallyKeyAndModelComesBackThroughCopies) {
  constexpr std::int64_t kMax32 = 0xffffffffLL;
  const TokenTally tallies[] = {
      {},                                               // nothing, no request
      {1200, 12, 300, 40, 1},                           // one request
      {kMax32, kMax32, kMax32, kMax32, 1},              // the largest that fit
      {kMax32 + 1, 0, 0, 0, 1},                         // one more
      {0, 0, 0, 5'000'000'000, 0},
      {INT64_MAX, INT64_MIN, 0, 0, 1},                  // saturated by the parser
      {-1, 0, 0, 0, 1},                                 // a negative count
      {10, 0, 0, 0, 2},                                 // requests of a usage report
      {10, 0, 0, 0, -1},
      {0, 0, 0, 0, INT64_MAX},
  };
  const std::optional<EventKey> keys[] = {std::nullopt, EventKey("msg_1:req_9"), EventKey()};
  const std::optional<SharedName> models[] = {std::nullopt, SharedName("gpt-5"), SharedName("")};
  std::vector<UsageEvent> events;
  for (const auto& tally : tallies) {
    for (const auto& key : keys) {
      for (const auto& model : models) {
        const UsageEvent e(Date(1767600000.25), tally, key, model);
        EXPECT_EQ(e.date(), Date(1767600000.25));
        EXPECT_EQ(e.tally(), tally) << tally.input << " " << tally.requests;
        EXPECT_EQ(e.key(), key);
        EXPECT_EQ(e.model(), model);
        events.push_back(e);  // copies, and moves on growth
      }
    }
  }
  std::size_t i = 0;
  for (const auto& tally : tallies) {
    for (const auto& key : keys) {
      for (const auto& model : models) {
        EXPECT_EQ(events[i], UsageEvent(Date(1767600000.25), tally, key, model)) << i;
        EXPECT_EQ(events[i].tally(), tally) << i;
        EXPECT_EQ(events[i].key(), key) << i;
        EXPECT_EQ(events[i].model(), model) << i;
        ++i;
      }
    }
  }
  // Each event assigned over every other, then itself, keeps what it was given.
  for (std::size_t a = 0; a < events.size(); a += 5) {
    for (std::size_t b = 0; b < events.size(); b += 7) {
      UsageEvent e = events[a];
      e = events[b];
      const UsageEvent& same = e;
      e = same;
      EXPECT_EQ(e, events[b]) << a << " " << b;
      EXPECT_EQ(e.tally(), events[b].tally()) << a << " " << b;
    }
  }
  // Any one field set differently makes the events differ.
  const UsageEvent base(Date(10), TokenTally{1, 2, 3, 4, 1}, EventKey("k"), SharedName("m"));
  UsageEvent other = base;
  other.setTally(TokenTally{1, 2, 3, 4, 0});
  EXPECT_NE(other, base);
  other.setTally(TokenTally{1, 2, 3, 4, 1});
  EXPECT_EQ(other, base);
  other.setKey(std::nullopt);
  EXPECT_NE(other, base);
  other.setKey(EventKey("k"));
  other.setModel(std::nullopt);
  EXPECT_NE(other, base);
  EXPECT_EQ(other.tally(), base.tally());
  EXPECT_EQ(other.key(), base.key());
  other.setModel(SharedName("m"));
  other.setDate(Date(11));
  EXPECT_NE(other, base);
}

}  // namespace
}  // namespace meterly
