#include <gtest/gtest.h>

#include "core/util/Jwt.h"

namespace meterly {
namespace {

TEST(JwtTest, DecodesTheClaimsOfUnpaddedBase64Url) {
  // {"plan":"pro","exp":1735689600}
  const auto claims = JWT::decodePayload(
      std::string_view("eyJhbGciOiJub25lIn0.eyJwbGFuIjoicHJvIiwiZXhwIjoxNzM1Njg5NjAwfQ.c2ln"));
  ASSERT_TRUE(claims);
  EXPECT_EQ(str(*claims, "plan"), "pro");
  EXPECT_EQ(num(*claims, "exp"), 1735689600);

  // "-" and "_" stand for "+" and "/": {"k":"??>>~~"} and {"k":"???>"}.
  EXPECT_EQ(JWT::decodePayload(std::string_view("h.eyJrIjoiPz8-Pn5-In0")),
            Json::parse(R"({"k":"??>>~~"})"));
  EXPECT_EQ(JWT::decodePayload(std::string_view("h.eyJrIjoiPz8_PiJ9.")),
            Json::parse(R"({"k":"???>"})"));
  // Padding already present, and an empty header and signature.
  EXPECT_EQ(JWT::decodePayload(std::string_view(".eyJhIjoxfQ==.")), Json::parse(R"({"a":1})"));
}

TEST(JwtTest, AnythingElseGivesNoClaims) {
  const char* cases[] = {
      "",
      "eyJhIjoxfQ",                // one part
      "h.WzEsMl0.s",               // payload is the array [1,2]
      "h.Ingi.s",                  // payload is the string "x"
      "h..s",                      // empty payload
      "h.!!!!.s",                  // not base64
      "h.eyJhIjoxfQ===.s",         // too much padding
      "h.eyJh=IjoxfQ.s",           // padding inside
      "h.eyJhI joxfQ.s",           // blank inside
      "h.eyJhIjoxf.s",             // length 4n+1 cannot be base64
      "h.eyJhIjoxfQ%3D%3D.s",      // percent-encoded padding
      "h.__5.s",                   // decodes to bytes that are not JSON
      "h.eyJhIjo.s",               // truncated JSON
      ".",
      "..",
  };
  for (const char* token : cases) {
    EXPECT_EQ(JWT::decodePayload(std::string_view(token)), std::nullopt) << token;
  }
  EXPECT_EQ(JWT::decodePayload(std::nullopt), std::nullopt);
  // Binary garbage of every byte value never crashes.
  std::string garbage = "a.";
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i);
  EXPECT_EQ(JWT::decodePayload(std::string_view(garbage)), std::nullopt);
}

}  // namespace
}  // namespace meterly
