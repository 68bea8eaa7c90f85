#include "platform/JsonText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace meterly {
namespace {

using nlohmann::json;

std::string nestedArrays(int depth, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonTextTest, GivesWhatAnOrdinaryParseGives) {
  for (const char* text : {
           R"({"a": [1, -2, 3.5, 1e300, 18446744073709551615, -9223372036854775808], "b": null})",
           R"({"dup": 1, "x": {"dup": [true, false]}, "dup": "last wins"})",
           R"(["\u00e9\ud83d\ude00 \"quoted\" \\ \/ \n", "", {}, [], [[]], {"": {"": {}}}])",
           R"("just text")", "42", "  true  ", "null", "[{\"k\": [{}, {\"l\": [[], {}]}]}]"}) {
    SCOPED_TRACE(text);
    const auto parsed = JsonText::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, json::parse(text));
    EXPECT_EQ(parsed->dump(), json::parse(text).dump());  // member order and number kinds too
  }
}

TEST(JsonTextTest, BrokenTextIsInvalid) {
  for (const char* text : {"", " ", "{", "{\"a\":}", "[1,2", "nul", "{} trailing", "[1,]",
                           "\xff\xfe", "{\"a\": \"\xc3\"}", "1e99999", "{\"a\" 1}", "[\"\x01\"]",
                           "// comment\n{}", "{'a': 1}"}) {
    SCOPED_TRACE(text);
    JsonText::Failure failure = JsonText::Failure::tooDeep;
    EXPECT_EQ(JsonText::parse(text, 1000, &failure), std::nullopt);
    EXPECT_EQ(failure, JsonText::Failure::invalid);
    EXPECT_EQ(JsonText::parse(text), std::nullopt);
  }
}

TEST(JsonTextTest, NestingStopsAtTheLimit) {
  // Exactly the limit passes, empty or not; one level more does not, however it ends.
  EXPECT_TRUE(JsonText::parse(nestedArrays(JsonText::maxDepth)));
  EXPECT_TRUE(JsonText::parse(nestedArrays(JsonText::maxDepth, "1")));
  std::string objects;
  for (int i = 0; i < JsonText::maxDepth; ++i) objects += R"({"a":)";
  EXPECT_TRUE(JsonText::parse(objects + "1" + std::string(JsonText::maxDepth, '}')));

  for (const std::string& deep :
       {nestedArrays(JsonText::maxDepth + 1), nestedArrays(JsonText::maxDepth + 1, "1"),
        R"({"a":)" + objects + "1" + std::string(JsonText::maxDepth + 1, '}'),
        nestedArrays(200'000), std::string(100'000, '[')}) {
    JsonText::Failure failure = JsonText::Failure::invalid;
    EXPECT_EQ(JsonText::parse(deep, 1'000'000, &failure), std::nullopt) << deep.size();
    EXPECT_EQ(failure, JsonText::Failure::tooDeep) << deep.size();
  }
  EXPECT_EQ(JsonText::parse(std::string(100'000, '{')), std::nullopt);  // "{{" is broken first
}

// No caller can lift the bound: a larger budget is the default one, and a text past it is
// refused before anything of it is built.
TEST(JsonTextTest, EveryParseStopsAtAMillionValues) {
  std::string text = "[";
  for (std::size_t i = 0; i < JsonText::maxValues; ++i) text += "{},";
  text += "{}]";
  for (std::size_t budget : {JsonText::maxValues, JsonText::maxValues + 1, SIZE_MAX}) {
    JsonText::Failure failure = JsonText::Failure::invalid;
    EXPECT_EQ(JsonText::parse(text, budget, &failure), std::nullopt) << budget;
    EXPECT_EQ(failure, JsonText::Failure::tooManyValues) << budget;
  }
  EXPECT_EQ(JsonText::parse(text), std::nullopt);
}

TEST(JsonTextTest, ValueBudgetCountsScalarsAndContainers) {
  const std::string text = R"({"a": [1, {}, "x"], "b": null})";  // 6 values
  EXPECT_TRUE(JsonText::parse(text, 6));
  JsonText::Failure failure = JsonText::Failure::invalid;
  EXPECT_EQ(JsonText::parse(text, 5, &failure), std::nullopt);
  EXPECT_EQ(failure, JsonText::Failure::tooManyValues);
  EXPECT_EQ(JsonText::parse("[]", 0, &failure), std::nullopt);
  EXPECT_EQ(failure, JsonText::Failure::tooManyValues);

  // The budget stops a text that is too big before its end, even a broken one.
  std::string many = "[";
  for (int i = 0; i < 100'000; ++i) many += "{},";
  many += "oops";
  EXPECT_EQ(JsonText::parse(many, 1000, &failure), std::nullopt);
  EXPECT_EQ(failure, JsonText::Failure::tooManyValues);
}

// A depth-checked parse through nlohmann's callback parser looked through the whole parent after
// each object, so its time grew with the square of their number: 80,000 empty objects took
// 3.5 s on the development machine, these would take about nine minutes, well past the suite's
// time-out, and now take a fraction of a second. bench/meterly-jsonbench measures the time per MB.
TEST(JsonTextTest, ManyObjectsInOneContainerParseWhole) {
  // As many as every parse allows: the container and its members.
  constexpr int count = static_cast<int>(JsonText::maxValues) - 1;
  std::string inArray = "[";
  std::string inObject = "{";
  for (int i = 0; i < count; ++i) {
    inArray += "{},";
    inObject += "\"" + std::to_string(i) + "\":{},";
  }
  inArray.back() = ']';
  inObject.back() = '}';

  const auto array = JsonText::parse(inArray);
  ASSERT_TRUE(array);
  ASSERT_EQ(array->size(), static_cast<std::size_t>(count));
  EXPECT_EQ(array->back(), json::object());

  const auto object = JsonText::parse(inObject);
  ASSERT_TRUE(object);
  ASSERT_EQ(object->size(), static_cast<std::size_t>(count));
  EXPECT_EQ((*object)[std::to_string(count - 1)], json::object());
}

}  // namespace
}  // namespace meterly
