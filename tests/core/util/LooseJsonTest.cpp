#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util/LooseJson.h"

namespace meterly {
namespace {

const Json kObject = Json::parse(R"({
  "text": "hello", "int": 42, "epoch": 1700000000, "neg": -3, "half": 1.5, "tenth": 0.1,
  "wholeFloat": 1700000000.0, "huge": 1e300, "small": 1e-7, "yes": true, "no": false,
  "null": null, "list": [1], "obj": {"a": 1}, "umax": 18446744073709551615,
  "numText": "12.5", "spaced": " 12", "trailing": "12 ", "plus": "+5", "minus": "-5",
  "nanText": "NaN", "infText": "inf", "overflow": "1e400", "hex": "0x10", "empty": "",
  "expText": "1e3", "signs": "+-5", "word": "abc", "intText": "1735689600"
})");

TEST(LooseJsonTest, StrReadsTextNumbersAndBooleans) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"text", "hello"},
      {"int", "42"},
      {"epoch", "1700000000"},
      {"neg", "-3"},
      {"half", "1.5"},
      {"tenth", "0.1"},
      {"wholeFloat", "1700000000"},
      {"huge", "1e+300"},
      {"small", "1e-07"},
      {"yes", "1"},
      {"no", "0"},
      {"umax", "18446744073709551615"},
      {"numText", "12.5"},
      {"null", std::nullopt},
      {"list", std::nullopt},
      {"obj", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(str(kObject, key), expected) << key;
}

TEST(LooseJsonTest, NumReadsNumbersAndWholeNumericText) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"int", 42},
      {"half", 1.5},
      {"huge", 1e300},
      {"yes", 1},
      {"no", 0},
      {"umax", 18446744073709551615.0},
      {"numText", 12.5},
      {"plus", 5},
      {"minus", -5},
      {"expText", 1000},
      {"intText", 1735689600},
      {"spaced", std::nullopt},
      {"trailing", std::nullopt},
      {"nanText", std::nullopt},
      {"infText", std::nullopt},
      {"overflow", std::nullopt},
      {"hex", std::nullopt},
      {"empty", std::nullopt},
      {"signs", std::nullopt},
      {"word", std::nullopt},
      {"null", std::nullopt},
      {"list", std::nullopt},
      {"obj", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(num(kObject, key), expected) << key;
}

TEST(LooseJsonTest, NonFiniteNumbersAndNonObjectsReadAsAbsent) {
  Json built = Json::object();
  built["nan"] = std::nan("");
  built["inf"] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(num(built, "nan"), std::nullopt);
  EXPECT_EQ(num(built, "inf"), std::nullopt);
  EXPECT_NO_THROW(str(built, "nan"));

  for (const Json& notObject : {Json(), Json(5), Json("text"), Json::array({1, 2})}) {
    EXPECT_EQ(str(notObject, "a"), std::nullopt);
    EXPECT_EQ(num(notObject, "a"), std::nullopt);
    EXPECT_EQ(member(notObject, "a"), nullptr);
  }
  ASSERT_NE(member(kObject, "obj"), nullptr);
  EXPECT_EQ(member(kObject, "obj")->size(), 1u);
}

TEST(LooseJsonTest, ParseJsonNeverThrows) {
  EXPECT_EQ(parseJson(R"({"a": [1, 2]})"), Json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(parseJson("\"text\""), Json("text"));
  for (const char* broken : {"", "{", "{\"a\":}", "[1,2", "nul", "{} trailing", "\xff\xfe",
                             "{\"a\": \"\xc3\"}", "1e99999"}) {
    EXPECT_EQ(parseJson(broken), std::nullopt) << broken;
  }
  // Hostile nesting is refused instead of exhausting the stack later; real depths pass.
  const auto nested = [](int depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
  };
  EXPECT_EQ(parseJson(nested(200'000)), std::nullopt);
  EXPECT_EQ(parseJson(nested(129)), std::nullopt);
  EXPECT_TRUE(parseJson(nested(60)));
  EXPECT_EQ(parseJson(std::string(100'000, '{')), std::nullopt);
}

// Every parse of outside text stops at a million values, whatever its caller: each costs memory
// however short its text.
TEST(LooseJsonTest, ParseJsonStopsAtAMillionValues) {
  const auto zeros = [](std::size_t count) {  // an array of `count` zeros: count + 1 values
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "0" : ",0";
    return text + "]";
  };
  EXPECT_TRUE(parseJson(zeros(999'999)));
  EXPECT_EQ(parseJson(zeros(1'000'000)), std::nullopt);
}

TEST(LooseJsonTest, ConversionsToIntegersSaturate) {
  constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
  constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto maxInt = std::numeric_limits<int>::max();
  constexpr auto minInt = std::numeric_limits<int>::min();
  struct Case {
    double value;
    std::int64_t as64;
    int asInt;
  };
  const Case cases[] = {
      {std::nan(""), 0, 0},
      {HUGE_VAL, max64, maxInt},
      {-HUGE_VAL, min64, minInt},
      {1e300, max64, maxInt},
      {-1e300, min64, minInt},
      {9223372036854775808.0, max64, maxInt},
      {-9223372036854775808.0, min64, minInt},
      {4e9, 4'000'000'000, maxInt},
      {-4e9, -4'000'000'000, minInt},
      {1.9, 1, 1},
      {-1.9, -1, -1},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturatingInt64(c.value), c.as64) << c.value;
    EXPECT_EQ(saturatingInt(c.value), c.asInt) << c.value;
  }
}

}  // namespace
}  // namespace meterly
