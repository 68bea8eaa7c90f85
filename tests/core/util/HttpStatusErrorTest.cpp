#include <gtest/gtest.h>

#include <string>

#include "core/util/Http.h"

namespace meterly {
namespace {

struct DescriptionCase {
  const char* name;
  int code;
  std::string body;
  std::string expected;
};

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kLongErrorBody =
    R"({"error":{"type":"not_found_error"},"padding":")" + std::string(300, 'x') + R"("})";

class HTTPStatusErrorDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(HTTPStatusErrorDescription, MatchesTheUserFacingWording) {
  const DescriptionCase& c = GetParam();
  HTTPStatusError error(c.code, c.body);
  EXPECT_EQ(error.what(), c.expected);
  EXPECT_EQ(error.errorDescription(), c.expected);
  EXPECT_EQ(error.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPStatusErrorDescription,
    ::testing::Values(
        DescriptionCase{"AuthWithErrorObject", 401, R"({"error":{"message":"bad key"}})",
                        "认证失败（HTTP 401）：bad key"},
        DescriptionCase{"ForbiddenWithoutBody", 403, "", "认证失败（HTTP 403）"},
        DescriptionCase{"RateLimitIgnoresBody", 429, R"({"error":{"message":"slow down"}})",
                        "请求过于频繁（HTTP 429），稍后再试"},
        DescriptionCase{"ServerErrorWithoutBody", 500, "", "HTTP 500"},
        DescriptionCase{"DetailIsTrimmed", 500, "{\"detail\":\"  busy \\n \"}", "HTTP 500：busy"},
        DescriptionCase{"StringErrorFallsBackToMessage", 400,
                        R"({"error":"invalid_request","message":"use this","detail":"not this"})",
                        "HTTP 400：use this"},
        DescriptionCase{"ErrorObjectWinsOverTopLevel", 400,
                        R"({"error":{"message":"inner"},"message":"outer"})", "HTTP 400：inner"},
        DescriptionCase{"ErrorObjectWithoutMessageUsesWholeBody", 404, kLongErrorBody,
                        "HTTP 404：" + kLongErrorBody.substr(0, 160)},
        DescriptionCase{"EmptyMessageGivesNoSnippet", 502, R"({"error":{"message":""}})",
                        "HTTP 502"},
        DescriptionCase{"NumericMessageReadLoosely", 500, R"({"message":42})", "HTTP 500：42"},
        DescriptionCase{"NotJsonUsedWhole", 502, "<html> Bad gateway </html>\n",
                        "HTTP 502：<html> Bad gateway </html>"},
        DescriptionCase{"ArrayUsedWhole", 500, "[1, 2]", "HTTP 500：[1, 2]"},
        // A server's message is outside text: no terminal escape, no line of its own.
        DescriptionCase{"ControlsDroppedAndLinesFolded", 500,
                        R"({"message":"a\u001b]52;c;eA==\u0007\u001b[2J\u009b1m\u202eb\nc"})",
                        "HTTP 500：a]52;c;eA==[2J1mb c"},
        DescriptionCase{"UnicodeWhiteSpaceTrimmed", 418, "\u3000\u00A0teapot\u2028",
                        "HTTP 418：teapot"},
        // 160 user-perceived characters, counted before trimming: two blanks, then 158
        // emoji with a skin-tone modifier (8 bytes each).
        DescriptionCase{"CutsAtUserPerceivedCharacters", 500, "  " + repeat("👍🏽", 200),
                        "HTTP 500：" + repeat("👍🏽", 158)},
        DescriptionCase{"CombiningMarksStayWithTheirBase", 500, repeat("e\u0301", 170),
                        "HTTP 500：" + repeat("e\u0301", 160)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HTTPStatusError, ReplacesInvalidUtf8InTheBody) {
  HTTPStatusError error(500, "bad \xFF\xC3 end\xE2\x82");
  EXPECT_EQ(error.body, "bad \uFFFD\uFFFD end\uFFFD");
  EXPECT_EQ(std::string(error.what()), "HTTP 500：bad \uFFFD\uFFFD end\uFFFD");
}

}  // namespace
}  // namespace meterly
