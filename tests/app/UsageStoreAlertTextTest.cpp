#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/StoreFixture.h"
#include "base/OutsideText.h"
#include "base/ShownText.h"
#include "providers/claude/ClaudeProvider.h"

namespace meterly::test {
namespace {

using AlertTextTest = StoreFixture;

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

// A Claude usage answer whose own window keys hold a line break, terminal escapes, a
// right-to-left override and a megabyte of text reaches the notifications and the stored alert
// states only cleaned and bounded.
TEST_F(AlertTextTest, HostileWindowKeysReachNotificationsAndStoredStatesClean) {
  const std::string hugeKey(1024 * 1024, 'k');
  const auto answer = nlohmann::json::parse(
      R"({"a\nforged line":{"utilization":95},"b\u001b]0;owned\u0007":{"utilization":95},)"
      R"("\u202ec":{"utilization":95},")" +
      hugeKey + R"(":{"utilization":95}})");
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::claude;
  snapshot.updatedAt = clock.now;
  snapshot.windows = ClaudeProvider::parseOAuthUsage(answer);
  ASSERT_EQ(snapshot.windows.size(), 4u);
  cannedSnapshots[ProviderKind::claude] = snapshot;
  makeStore();
  store->refresh();
  runAll();

  ASSERT_EQ(notifier.deliveries.size(), 1u);
  ASSERT_EQ(notifier.deliveries[0].events.size(), 4u);
  for (const UsageAlertEvent& event : notifier.deliveries[0].events) {
    for (const std::string* text : {&event.title, &event.body, &event.windowTitle}) {
      EXPECT_LE(codePoints(*text), ShownText::maxCharacters + 100);
    }
    for (const std::string* text : {&event.title, &event.windowTitle}) {
      EXPECT_EQ(cleanOutsideText(*text), *text);
    }
    // The body holds the title in a directional isolate of our own, which cleaning drops, and
    // nothing else cleaning would change.
    const std::string isolated = "\u2068" + event.windowTitle + "\u2069";
    ASSERT_TRUE(event.body.starts_with(isolated)) << event.body.substr(0, 40);
    EXPECT_EQ(cleanOutsideText(event.body),
              event.windowTitle + event.body.substr(isolated.size()));
  }
  EXPECT_TRUE(notifier.deliveries[0].events[0].body.starts_with("\u2068a forged line\u2069 "));

  const auto stored = nlohmann::json::parse(
      DefaultsStore(defaults.path()).string(AppSettings::alertStatesKey).value_or("{}"));
  ASSERT_EQ(stored.size(), 4u) << stored.dump().substr(0, 300);
  for (const auto& [key, state] : stored.items()) {
    EXPECT_EQ(cleanOutsideText(key), key);
    EXPECT_LE(codePoints(key), ShownText::maxCharacters + std::string_view("claude::").size());
  }
  EXPECT_TRUE(stored.contains("claude::a forged line"));
  EXPECT_TRUE(stored.contains("claude::c"));
}

}  // namespace
}  // namespace meterly::test
