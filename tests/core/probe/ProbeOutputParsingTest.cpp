#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/probe/ParsedProbeOutput.h"

namespace meterly {
namespace {

using namespace LiveIQProbe;

struct ParseCase {
  const char* name;
  std::string output;
  ParsedProbeOutput expected;
};

ParsedProbeOutput reply(std::string text, std::optional<std::string> model = {},
                        std::optional<std::int64_t> thinking = {},
                        std::optional<std::int64_t> output = {},
                        std::optional<std::int64_t> durationMs = {}) {
  return {std::move(text), ShownText::clean(model), thinking, output, durationMs};
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A reply of several MiB: many events, one long line of noise.
std::string hugeCodexOutput() {
  std::string output;
  for (int i = 0; i < 20000; ++i) {
    output += R"({"type":"item.completed","item":{"type":"reasoning","text":"step )" +
              std::to_string(i) + "\"}}\n";
  }
  output += std::string(3 * 1024 * 1024, 'x') + "\n";
  output += R"({"type":"item.completed","item":{"type":"agent_message","text":"ANSWER=27"}})";
  return output;
}

TEST(ProbeOutputParsingTest, Codex) {
  const ParseCase cases[] = {
      {"good output",
       R"({"type":"thread.started","thread_id":"t","model":"gpt-5-codex"}
{"type":"turn.started"}
{"type":"item.completed","item":{"id":"item_0","type":"reasoning","text":"thinking"}}
{"type":"item.completed","item":{"id":"item_1","type":"agent_message","text":"  ANSWER=27\n"}}
{"type":"turn.completed","usage":{"input_tokens":900,"output_tokens":120,"reasoning_output_tokens":64}})",
       reply("ANSWER=27", "gpt-5-codex", 64, 120)},
      {"noise around the events",
       "Reading prompt from stdin...\r\n  "
       "\t{\"type\":\"item.completed\",\"item\":{\"type\":\"message\",\"text\":\"ANSWER=5\"}}  \n"
       "[2025] warning: something\n{not json at all}\n[1,2]\n",
       reply("ANSWER=5")},
      {"the later message wins",
       "{\"item\":{\"type\":\"agent_message\",\"text\":\"first\"}}\n{\"item\":{\"type\":\"agent_"
       "message\","
       "\"text\":\"ANSWER=12\"}}\n{\"item\":{\"type\":\"agent_message\",\"text\":\"  \"}}",
       reply("ANSWER=12")},
      {"a top-level text with the answer wins over the item of its line",
       R"({"text":"answer=9","item":{"type":"agent_message","text":"other","model":"o4"}})",
       reply("answer=9", "o4")},
      {"a top-level text without the answer is ignored",
       "{\"item\":{\"type\":\"agent_message\",\"text\":\"ANSWER=3\"}}\n{\"text\":\"progress 50%\"}",
       reply("ANSWER=3")},
      {"no JSON line at all", "  error: not logged in\nrun codex login  ",
       reply("error: not logged in\nrun codex login")},
      {"broken JSON", "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_mess",
       reply("{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_mess")},
      {"null counts are not reported, other values are 0",
       "{\"usage\":{\"output_tokens\":7,\"reasoning_output_tokens\":8}}\n"
       "{\"usage\":{\"output_tokens\":null,\"reasoning_output_tokens\":\"many\"}}",
       reply("{\"usage\":{\"output_tokens\":7,\"reasoning_output_tokens\":8}}\n"
             "{\"usage\":{\"output_tokens\":null,\"reasoning_output_tokens\":\"many\"}}",
             std::nullopt, 0, 7)},
      {"counts are cut toward zero and saturate",
       R"({"usage":{"output_tokens":"12.9","reasoning_output_tokens":1e300}})",
       reply(R"({"usage":{"output_tokens":"12.9","reasoning_output_tokens":1e300}})", std::nullopt,
             INT64_MAX, 12)},
      {"line separators split events",
       "{\"model\":\"a\"}\u2028{\"item\":{\"type\":\"message\",\"text\":\"ANSWER=1\"}}\u0085{"
       "\"model\":\"b\"}",
       reply("ANSWER=1", "b")},
      {"empty output", " \n\t ", reply("")},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parseCodexOutput(c.output), c.expected) << c.name;

  EXPECT_EQ(parseCodexOutput(hugeCodexOutput()), reply("ANSWER=27"));
}

TEST(ProbeOutputParsingTest, Claude) {
  const ParseCase cases[] = {
      {"good output",
       R"({"type":"result","subtype":"success","result":"ANSWER=27","duration_ms":8123.6,"model":"claude-opus","usage":{"output_tokens":42}})",
       reply("ANSWER=27", "claude-opus", std::nullopt, 42, 8124)},
      {"model usage: the smallest key, its count only without usage",
       R"({"result":"ANSWER=27","duration_ms":8123.6,"modelUsage":{"b-model":{"outputTokens":9},"a-model":{"outputTokens":7}}})",
       reply("ANSWER=27", "a-model", std::nullopt, 7, 8124)},
      {"usage wins over model usage, missing output count is 0",
       R"({"response":"ANSWER=1","usage":{},"modelUsage":{"m":{"outputTokens":7}}})",
       reply("ANSWER=1", "m", std::nullopt, 0)},
      {"a null output count is not reported, so model usage gives it",
       R"({"result":"x","usage":{"output_tokens":null},"modelUsage":{"m":{"outputTokens":null}}})",
       reply("x", "m")},
      {"negative duration is 0", R"({"result":"ANSWER=2","duration_ms":-5})",
       reply("ANSWER=2", std::nullopt, std::nullopt, std::nullopt, 0)},
      {"duration as text, half rounds away from zero", R"({"result":"r","duration_ms":"2.5"})",
       reply("r", std::nullopt, std::nullopt, std::nullopt, 3)},
      // Longer than any run could take: unknown, as a missing one.
      {"a huge duration is unknown", R"({"result":"r","duration_ms":1e308})", reply("r")},
      {"a day is too long", R"({"result":"r","duration_ms":86400001})", reply("r")},
      {"a day is not", R"({"result":"r","duration_ms":86400000})",
       reply("r", std::nullopt, std::nullopt, std::nullopt, 86400000)},
      {"no result field: the whole output", R"({"type":"result","is_error":true})",
       reply(R"({"type":"result","is_error":true})")},
      {"not JSON: an error message", "Invalid API key · Please run /login",
       reply("Invalid API key · Please run /login")},
      {"noise around the JSON", "Loading...\n{\"result\":\"ANSWER=27\"}\n",
       reply("Loading...\n{\"result\":\"ANSWER=27\"}")},
      {"broken JSON", "{\"result\":\"ANSWER=27\"", reply("{\"result\":\"ANSWER=27\"")},
      {"an array", "[{\"result\":\"ANSWER=27\"}]", reply("[{\"result\":\"ANSWER=27\"}]")},
      {"a number result is its text", R"({"result":27})", reply("27")},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parseClaudeOutput(c.output), c.expected) << c.name;

  const std::string huge = R"({"result":")" + std::string(4 * 1024 * 1024, 'a') + R"( ANSWER=27"})";
  EXPECT_EQ(parseClaudeOutput(huge).responseText.size(), 4 * 1024 * 1024 + 10);

  // A document of more than a million values is not read as one; it is the reply text itself.
  std::string many = R"({"result":"ANSWER=27","x":[)";
  for (int i = 0; i < 1'000'000; ++i) many += "{},";
  many += "{}]}";
  EXPECT_EQ(parseClaudeOutput(many).responseText, many);
}

TEST(ProbeOutputParsingTest, Agy) {
  const ParseCase cases[] = {
      {"good output",
       R"({"response":"ANSWER=27","model":"gemini-3-pro","duration_seconds":3.2,"usage":{"thinking_tokens":300,"output_tokens":12}})",
       reply("ANSWER=27", "gemini-3-pro", 300, 12, 3200)},
      {"negative duration", R"({"response":"ANSWER=27","duration_seconds":-1})",
       reply("ANSWER=27", std::nullopt, std::nullopt, std::nullopt, 0)},
      {"null and text counts",
       R"({"response":"r","usage":{"thinking_tokens":null,"output_tokens":"x"}})",
       reply("r", std::nullopt, std::nullopt, 0)},
      {"zero thinking is reported", R"({"response":"r","usage":{"thinking_tokens":0}})",
       reply("r", std::nullopt, 0)},
      {"a huge duration is unknown", R"({"response":"r","duration_seconds":1e308})", reply("r")},
      {"no response: the whole output", R"({"error":"quota"})", reply(R"({"error":"quota"})")},
      {"not JSON", "agy: command failed", reply("agy: command failed")},
      {"noise around the JSON", "update available\n{\"response\":\"ANSWER=1\"}",
       reply("update available\n{\"response\":\"ANSWER=1\"}")},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parseAgyOutput(c.output), c.expected) << c.name;
}

TEST(ProbeOutputParsingTest, AHugeReportedModelIsCut) {
  // Each tool's form of naming the model, with a name of 300,000 characters.
  const std::string huge = "gpt-5-" + std::string(300000, 'x');
  struct Case {
    Vendor vendor;
    std::string output;
  };
  for (const Case& c : {
           Case{Vendor::gpt, R"({"type":"turn.started","model":")" + huge + R"("})"},
           Case{Vendor::claude, R"({"result":"ANSWER=1","model":")" + huge + R"("})"},
           Case{Vendor::claude,
                R"({"result":"ANSWER=1","modelUsage":{")" + huge + R"(":{"outputTokens":3}}})"},
           Case{Vendor::antigravity, R"({"response":"ANSWER=1","model":")" + huge + R"("})"}}) {
    SCOPED_TRACE(c.output.substr(0, 40));
    const auto model = parseOutput(c.vendor, c.output).reportedModel;
    ASSERT_TRUE(model);
    const std::string_view text(*model);
    EXPECT_LE(text.size(), 3 * 300u);
    EXPECT_TRUE(text.starts_with("gpt-5-xxxx"));
    EXPECT_TRUE(text.ends_with("…"));
  }
}

TEST(ProbeOutputParsingTest, ParseOutputPicksTheVendorsReader) {
  const std::string output = R"({"result":"A","response":"B"})";
  EXPECT_EQ(parseOutput(Vendor::claude, output).responseText, "A");
  EXPECT_EQ(parseOutput(Vendor::antigravity, output).responseText, "B");
  EXPECT_EQ(parseOutput(Vendor::gpt, output).responseText, output);
}

TEST(ProbeOutputParsingTest, ExtractAnswer) {
  struct Case {
    std::string reply;
    std::optional<std::int64_t> answer;
    bool strict;
  };
  const Case cases[] = {
      {"ANSWER=27", 27, true},
      {"answer = -5", -5, true},
      {"  ANSWER=27 \n", 27, true},
      {"Result: ANSWER=27", 27, true},
      {"ANSWER=27\nbecause p = 11", 27, false},
      {"ANSWER=12 then ANSWER=27", 27, true},
      {"ANSWER=12\nANSWER=27", 27, false},
      {std::string(24, 'z') + "ANSWER=27", 27, false},     // 33 characters
      {std::string(23, 'z') + "ANSWER=27", 27, true},      // 32 characters
      {"答案：ANSWER=27" + repeated("啊", 20), 27, true},  // 32 characters of many bytes
      {"答案：ANSWER=27" + repeated("啊", 21), 27, false},
      {"ANSWER=27" + repeated("👨‍👩‍👧", 23), 27, true},  // family emoji: one each
      {"The value is 27.", 27, false},
      {"x = 3, y = 4, so 31", 31, false},
      {"ANSWER=99999999999999999999 so 12", 12, false},
      {"ANSWER=99999999999999999999", std::nullopt, false},
      {"ANSWER=", std::nullopt, false},
      {"ANSWER=\u0662\u0667 or 5", 5, false},  // Arabic-Indic digits match but do not parse
      {"ANSWER\u3000=\u00A0 8", 8, true},
      {"no digits here", std::nullopt, false},
      {"", std::nullopt, false},
      {" \n ", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ExtractedAnswer found = extractAnswer(c.reply);
    EXPECT_EQ(found.answer, c.answer) << c.reply;
    EXPECT_EQ(found.strictFormat, c.strict) << c.reply;
  }

  std::string many;
  for (int i = 0; i < 300000; ++i) many += "ANSWER=" + std::to_string(i) + " ";
  EXPECT_EQ(extractAnswer(many), (ExtractedAnswer{299999, false}));
}

}  // namespace
}  // namespace meterly
