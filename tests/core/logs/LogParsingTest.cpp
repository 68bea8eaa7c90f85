/*
 * Checks the two log readers in LogFileParse against hand-built JSON lines. A Claude assistant
 * line yields exactly one usage event and one turn, or nothing. Codex token_count records hold
 * running totals, and each event is the growth since the last record. The model, effort, project
 * and context window come from session_meta and turn_context records seen earlier in the file.
 * Further tests cover the Codex rate-limit windows, how names taken from the logs are cleaned
 * before display, and the LogPaths helpers that turn a folder or path into a project name.
 */
#include <gtest/gtest.h>

#include "core/logs/CodexRateLimits.h"
#include "core/logs/LogFileParse.h"
#include "core/logs/LogPaths.h"

namespace meterly {
namespace {

// Builds one Claude assistant line with a fixed timestamp carrying half a second. `extra` is
// spliced in right after the timestamp, so it must start with a comma, and `message` must be a
// JSON value.
std::string assistant(const std::string& message, const std::string& extra = "") {
  return R"({"type":"assistant","timestamp":"2026-01-05T08:00:00.500Z")" + extra +
         R"(,"message":)" + message + "}";
}

TEST(ClaudeLogParsingTest, LinesYieldOneEventAndTurnOrNothing) {
  struct Case {
    const char* name;
    std::string line;
    bool accepted;
  };
  const std::string usage = R"("usage":{"input_tokens":1})";
  const Case cases[] = {
      {"user line with usage", R"({"type":"user","timestamp":"2026-01-05T08:00:00Z","message":{)" + usage + "}}", false},
      {"assistant without usage", assistant(R"({"id":"m","content":[],"x":"\"usage\""})"), false},
      {"usage not an object", assistant(R"({"usage":5})"), false},
      {"no timestamp", R"({"type":"assistant","message":{)" + usage + "}}", false},
      {"bad timestamp", R"({"type":"assistant","timestamp":"yesterday","message":{)" + usage + "}}", false},
      {"broken json", assistant("{" + usage + "}").substr(0, 60), false},
      {"top-level array", "[{\"usage\":1}]", false},
      {"two objects glued", assistant("{" + usage + "}") + "{}", false},
      {"plain assistant", assistant("{" + usage + "}"), true},
      {"escaped key is no needle", assistant(R"({"\u0075sage":{"input_tokens":1}})"), false},
  };
  for (const auto& c : cases) {
    // A line feed is appended so each case is a complete line, and no fallback project is given.
    const auto parse = LogFileParse::parseClaudeDetailed(c.line + "\n", "s", std::nullopt);
    EXPECT_EQ(parse.events.size(), c.accepted ? 1u : 0u) << c.name;
    // Events and turns come in pairs, so a refused line adds to neither.
    EXPECT_EQ(parse.turns.size(), parse.events.size()) << c.name;
  }
}

TEST(ClaudeLogParsingTest, ReadsCountsKeysModelsThinkingAndProject) {
  // Three lines separated by a bare line feed, then by a carriage return and blank lines that must
  // be skipped. The last line has no final line feed and must still be read. Counts arrive as a
  // string ("1200") and as a fraction (12.9).
  const std::string content =
      assistant(R"({"id":"msg_1","model":" claude-opus-4-5 ","usage":{"input_tokens":"1200","output_tokens":12.9,"cache_read_input_tokens":300,"cache_creation_input_tokens":40},"content":[{"type":"text"},{"type":"THINKING"}]})",
                R"(,"requestId":"req_9","cwd":"/Users/me/app")") +
      "\n" + assistant(R"({"id":"msg_1","model":"   ","usage":{},"content":[{"type":"redacted_thinking"},"text"]})") +
      "\r\n\n\r\n" + assistant(R"({"usage":{"output_tokens":5},"content":[{"type":"tool_use"}]})");  // no final line feed
  const auto parse = LogFileParse::parseClaudeDetailed(content, "sess", std::string("dirproj"));
  ASSERT_EQ(parse.events.size(), 3u);
  const auto& e = parse.events;
  // The ".500Z" timestamp keeps its half second.
  EXPECT_EQ(e[0].date(), Date(1767600000.5));
  // Tally order is input, output, cache read, cache write, requests. 12.9 is cut to 12, and the
  // string count is read as a number.
  EXPECT_EQ(e[0].tally(), (TokenTally{1200, 12, 300, 40, 1}));
  // The key is the message id and requestId joined by a colon. A missing requestId leaves the part
  // after the colon empty, and a missing id gives no key at all.
  EXPECT_EQ(e[0].key(), "msg_1:req_9");
  // Surrounding spaces are trimmed, and a model that is only spaces becomes no model.
  EXPECT_EQ(e[0].model(), "claude-opus-4-5");
  EXPECT_EQ(e[1].key(), "msg_1:");
  EXPECT_EQ(e[1].model(), std::nullopt);
  // An empty usage object still counts one request.
  EXPECT_EQ(e[1].tally(), (TokenTally{0, 0, 0, 0, 1}));
  EXPECT_EQ(e[2].key(), std::nullopt);

  const auto& t = parse.turns;
  EXPECT_EQ(t[0].sessionID, "sess");
  // The basename of the line's cwd wins over the directory name passed in, which is only used when
  // cwd is absent.
  EXPECT_EQ(t[0].projectName, "app");
  // The context is input plus both cache counts: 1200 + 300 + 40 = 1540.
  EXPECT_EQ(t[0].contextTokens, 1540);
  EXPECT_EQ(t[0].cacheReadTokens, 300);
  EXPECT_EQ(t[0].outputTokens, 12);
  // Content types are matched without regard to case.
  EXPECT_TRUE(t[0].hasThinking);
  EXPECT_FALSE(t[1].hasThinking) << "a content list holding a non-object counts as no list";
  EXPECT_EQ(t[1].projectName, "dirproj");
  EXPECT_FALSE(t[2].hasThinking);
  EXPECT_EQ(t[2].effort, std::nullopt);
  EXPECT_EQ(t[2].contextWindow, std::nullopt);
}

TEST(ClaudeLogParsingTest, HostileCountsSaturate) {
  // Counts beyond the 64-bit range clamp to its ends, and a "nan" string counts as zero.
  const auto parse = LogFileParse::parseClaudeDetailed(
      assistant(R"({"usage":{"input_tokens":1e300,"output_tokens":-1e300,"cache_read_input_tokens":"nan","cache_creation_input_tokens":9223372036854775807}})"),
      "s", std::nullopt);
  ASSERT_EQ(parse.events.size(), 1u);
  EXPECT_EQ(parse.events[0].tally().input, INT64_MAX);
  EXPECT_EQ(parse.events[0].tally().output, INT64_MIN);
  EXPECT_EQ(parse.events[0].tally().cacheRead, 0);
  // INT64_MAX + 0 + INT64_MAX clamps instead of wrapping.
  EXPECT_EQ(parse.turns[0].contextTokens, INT64_MAX);
}

// Builds one Codex token_count line. The rate_limits member is added only when `limits` is
// non-empty.
std::string counter(const std::string& time, const std::string& info,
                    const std::string& limits = "") {
  return R"({"timestamp":")" + time + R"(","type":"event_msg","payload":{"type":"token_count","info":)" +
         info + (limits.empty() ? "" : R"(,"rate_limits":)" + limits) + "}}\n";
}

// Builds an info object with running totals. `more` is spliced inside info after
// total_token_usage, so it must start with a comma.
std::string totals(int input, int cached, int output, const std::string& more = "") {
  return R"({"total_token_usage":{"input_tokens":)" + std::to_string(input) +
         R"(,"cached_input_tokens":)" + std::to_string(cached) + R"(,"output_tokens":)" +
         std::to_string(output) + "}" + more + "}";
}

TEST(CodexLogParsingTest, EventsAreGrowthOfRunningTotals) {
  const std::string t = "2026-01-05T08:00:00Z";
  // The line without a timestamp and the record whose info is null add no event, and neither does
  // the repeat with no growth.
  const std::string content =
      counter(t, totals(1500, 500, 200)) +                       // first record: everything
      counter(t, totals(1500, 500, 200)) +                       // repeat: nothing
      counter(t, totals(100, 0, 20)) +                           // counters started over
      counter(t, totals(1900, 800, 220)) +                       // growth
      R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":9999}}}})" "\n" +
      counter(t, "null") + counter(t, totals(100, 150, 230));    // cached above input
  const auto parse = LogFileParse::parseCodexDetailed(content, "s");
  ASSERT_EQ(parse.events.size(), 4u);
  // Input in a tally excludes cached input: 1500 with 500 cached gives 1000 input and 500 cache
  // reads.
  EXPECT_EQ(parse.events[0].tally(), (TokenTally{1000, 200, 500, 0, 1}));
  // 100 is below the previous 1500, so the new totals are taken whole.
  EXPECT_EQ(parse.events[1].tally(), (TokenTally{100, 20, 0, 0, 1}));
  // From 100/0/20 to 1900/800/220 the growth is 1800 input, 800 of it cached, and 200 output, so
  // 1000 uncached input.
  EXPECT_EQ(parse.events[2].tally(), (TokenTally{1000, 200, 800, 0, 1}));
  // 1100/800/220 → 0/800/230 is a reset (input fell): the totals themselves count.
  EXPECT_EQ(parse.events[3].tally(), (TokenTally{0, 230, 150, 0, 1}));
  // Codex events never carry a deduplication key.
  for (const auto& e : parse.events) EXPECT_EQ(e.key(), std::nullopt);
  // Without last_token_usage a turn falls back to the deltas.
  EXPECT_EQ(parse.turns[2].contextTokens, 1800);
  EXPECT_EQ(parse.turns[2].cacheReadTokens, 800);
  EXPECT_EQ(parse.turns[2].outputTokens, 200);
  EXPECT_FALSE(parse.turns[2].hasThinking);
}

TEST(CodexLogParsingTest, CarriesModelEffortProjectAndWindow) {
  const std::string t = "2026-01-05T08:00:00Z";
  auto line = [&](const std::string& type, const std::string& payload) {
    return R"({"timestamp":")" + t + R"(","type":")" + type + R"(","payload":)" + payload + "}\n";
  };
  // Four counter records give four turns. The payload "5" and the turn_context with no payload at
  // the end must be ignored without adding a turn.
  const std::string content =
      counter(t, totals(10, 0, 0)) +
      line("session_meta", R"({"cwd":"/home/me/one","model":"gpt-5"})") +
      counter(t, totals(20, 0, 0, R"(,"model_context_window":272000)")) +
      line("turn_context", R"({"model":"gpt-5-codex","effort":"  ","reasoning_effort":"high","cwd":"C:\\src\\two"})") +
      line("session_meta", R"({"model":"o3"})") +
      counter(t, totals(30, 0, 0, R"(,"model_context_window":0,"last_token_usage":{"input_tokens":7,"cached_input_tokens":3,"output_tokens":2,"reasoning_output_tokens":9})")) +
      line("turn_context", R"({"reasoning_effort":"high"})") + counter(t, totals(40, 0, 0)) +
      line("turn_context", "5") + R"({"type":"turn_context"})" "\n";
  const auto parse = LogFileParse::parseCodexDetailed(content, "rollout-1");
  ASSERT_EQ(parse.turns.size(), 4u);
  const auto& t0 = parse.turns[0];
  EXPECT_EQ(t0.model, std::nullopt);
  EXPECT_EQ(t0.projectName, std::nullopt);
  EXPECT_EQ(parse.turns[1].model, "gpt-5");
  EXPECT_EQ(parse.turns[1].projectName, "one");
  EXPECT_EQ(parse.turns[1].contextWindow, 272000);
  const auto& t2 = parse.turns[2];
  EXPECT_EQ(t2.model, "gpt-5-codex") << "a later session_meta never replaces a known model";
  // The blank effort also keeps the reasoning_effort beside it from applying, while a later
  // turn_context holding only reasoning_effort sets "high" for turn 3.
  EXPECT_EQ(t2.effort, std::nullopt) << "a blank effort leaves the effort unchanged";
  EXPECT_EQ(t2.projectName, "two");
  // A model_context_window of 0 leaves the earlier 272000 in place.
  EXPECT_EQ(t2.contextWindow, 272000);
  // With last_token_usage present, the turn's counts come from it rather than from the deltas. A
  // reasoning count there marks thinking.
  EXPECT_EQ(t2.contextTokens, 7);
  EXPECT_EQ(t2.reasoningTokens, 9);
  EXPECT_TRUE(t2.hasThinking);
  EXPECT_EQ(parse.turns[3].effort, "high");
  // Each event carries the model known at the time of its record.
  EXPECT_EQ(parse.events[2].model(), "gpt-5-codex");
  EXPECT_EQ(t2.sessionID, "rollout-1");
}

TEST(CodexLogParsingTest, RateLimitWindowsAndTheLastUsableRecord) {
  const Date at(1767600000);  // 2026-01-05T08:00:00Z
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::pair<std::string, std::optional<double>>> windows;  // title, reset
  };
  // Titles come from window_minutes, and a window without minutes gets the generic title.
  // resets_in_seconds counts from `at` (1767600000 + 3600). A numeric resets_at is in milliseconds
  // (1767700000000 gives 1767700000), and an ISO string is also accepted. A window without
  // used_percent is dropped, and a value that is not an object gives no window.
  const Case cases[] = {
      {"both", R"({"primary":{"used_percent":10,"window_minutes":300,"resets_in_seconds":3600},"secondary":{"used_percent":"40","window_minutes":10080,"resets_at":1767700000000}})",
       {{"5 小时窗口", 1767603600}, {"每周", 1767700000}}},
      {"only secondary", R"({"secondary":{"used_percent":1,"resets_at":"2026-01-06T00:00:00Z"}})",
       {{"额度窗口", 1767657600}}},
      {"primary without percent", R"({"primary":{"window_minutes":300},"secondary":{"used_percent":1}})",
       {{"额度窗口", std::nullopt}}},
      {"not objects", R"({"primary":5,"secondary":null})", {}},
  };
  for (const auto& c : cases) {
    const auto windows = CodexRateLimits::localWindows(Json::parse(c.json), at);
    ASSERT_EQ(windows.size(), c.windows.size()) << c.name;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      EXPECT_EQ(windows[i].title, c.windows[i].first) << c.name;
      EXPECT_EQ(windows[i].resetsAt ? std::optional(windows[i].resetsAt->seconds) : std::nullopt,
                c.windows[i].second)
          << c.name;
    }
  }
  // The first record supplies limits even though its info is null. The second has a primary window
  // with no percent, and the third has no timestamp, so neither replaces the first's limits or
  // date.
  const std::string t = "2026-01-05T08:00:00Z";
  const auto parse = LogFileParse::parseCodexDetailed(
      counter(t, "null", R"({"primary":{"used_percent":55}})") +
          counter("2026-01-05T09:00:00Z", totals(1, 0, 0), R"({"primary":{}})") +
          R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":99}}}})" "\n",
      "s");
  ASSERT_TRUE(parse.limits);
  EXPECT_EQ(parse.limits->date, at);
  ASSERT_EQ(parse.limits->windows.size(), 1u);
  EXPECT_EQ(parse.limits->windows[0].usedPercent, 55);
}

TEST(LogNamesTest, ShownNamesFromTheLogsComeOutClean) {
  // A model or folder name that tries to steer a terminal or reorder a report line: both readers
  // (the whole-line one and the one that reads records in place) keep the shown text clean.
  const std::string content =
      assistant(R"({"id":"m1","model":"opus\u001b]52;c;eA==\u0007\u202e-x\u009b","usage":{"input_tokens":1}})",
                R"(,"cwd":"/home/me/ab\u2028cd\u0000")") +
      "\n";
  const auto parse = LogFileParse::parseClaudeDetailed(content, "s", std::nullopt);
  ASSERT_EQ(parse.events.size(), 1u);
  // Escape, bell, C1 and bidirectional control characters are removed, and the printable text
  // between them stays.
  EXPECT_EQ(parse.events[0].model(), "opus]52;c;eA==-x");
  ASSERT_EQ(parse.turns.size(), 1u);
  // The line separator becomes a space, and the NUL leaves nothing behind.
  EXPECT_EQ(parse.turns[0].projectName, "ab cd");
}

TEST(LogNamesTest, ProjectNamesAndPathComponents) {
  // Dash-encoded folder names keep their last dash-separated part, so "my-tool" shows as "tool".
  // The bare "projects" folder and a blank name give nothing, and a lone "-" is kept.
  const std::pair<const char*, std::optional<std::string>> projects[] = {
      {"-Users-me-code-app", "app"}, {"-Users-me-my-tool", "tool"}, {"projects", std::nullopt},
      {"   ", std::nullopt},        {"-", "-"},                     {"notes", "notes"},
  };
  for (const auto& [in, out] : projects) EXPECT_EQ(LogPaths::friendlyProjectName(in), out) << in;
  // Trailing separators are ignored, backslashes also separate, and surrounding spaces are
  // trimmed. A root or empty path has no basename.
  const std::pair<const char*, std::optional<std::string>> paths[] = {
      {"/Users/me/app/", "app"}, {"C:\\src\\app", "app"}, {"/", std::nullopt}, {"", std::nullopt},
      {" /a/b ", "b"},
  };
  for (const auto& [in, out] : paths) EXPECT_EQ(LogPaths::basename(in), out) << in;
}

}  // namespace
}  // namespace meterly
