/*
 * Checks the URL helpers. whatwgHost takes a normalized host from a URL. Url::parse accepts only
 * absolute URLs with a host and splits them into parts. Other helpers read and append query items,
 * test for HTTP, loopback and credentials, and percent-encode text. Url::parse is stricter than
 * whatwgHost: spaces before the scheme, a backslash and non-ASCII hosts are rejected rather than
 * normalized.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/Url.h"

namespace meterly {
namespace {

// Numeric hosts follow the IPv4 rules. In "0x7f.1" the first part is 127 and the last part fills
// the remaining three bytes, giving 127.0.0.1. 2130706433 is 127·2^24+1, and 0177 is octal 127.
// With four parts the last one must fit a byte, so 256 fails. A last label that looks numeric, as
// in "a.0x", makes the whole host numeric, so it fails. Percent-escapes are decoded before
// checking, so %2E becomes a dot, while a decoded '@' or '%' is refused. A non-special scheme such
// as "foo" keeps the host's case.
TEST(UrlTest, WhatwgHosts) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"https://API.Example.com:8443/v1", "api.example.com"},
      {"  https://a.example\\b.example/", "a.example"},
      {"https:a.example", "a.example"},
      {"ws://u:p@a@b.example", "b.example"},
      {"https://b.example%2Ec%2Eexample/", "b.example.c.example"},
      {"https://a%40b.example/", std::nullopt},
      {"https://a%25b.example/", std::nullopt},
      {"https://a b.example/", std::nullopt},
      {"https://a.example./", "a.example."},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://1.2.3.256/", std::nullopt},
      {"http://1.2.3.4.5/", std::nullopt},
      {"http://0x/", "0.0.0.0"},  // "0x" is the number 0
      {"http://a.0x/", std::nullopt},
      {"http://[2001:DB8:0::1]:80/", "2001:db8::1"},
      {"http://[1.2.3.4]/", std::nullopt},
      {"https://\xef\xbd\x81\xef\xbd\x90\xef\xbd\x89\xef\xbc\x8e" "example/", "api.example"},
      {"https://B\xc3\xbc" "CHER.example/", "xn--bcher-kva.example"},
      {"foo://Opaque.Host/x", "Opaque.Host"},
      {"foo:no-authority", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"https://", std::nullopt},
      {"https://user@", std::nullopt},
      {"https://a.example:65536/", std::nullopt},
      {"no scheme.example/v1", std::nullopt},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(whatwgHost(url), host) << url;
}

// The scheme and host are lowercased. The query keeps its escapes undecoded, and toString rebuilds
// the input from the parts.
TEST(UrlTest, ParsesAbsoluteUrlsIntoParts) {
  const auto url = Url::parse("HTTPS://user:pw@API.Example.COM:8443/v1/usage?a=1&b=x%20y#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userInfo, "user:pw");
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/v1/usage");
  EXPECT_EQ(url->query, "a=1&b=x%20y");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(url->origin(), "https://api.example.com:8443");
  EXPECT_EQ(url->toString(), "https://user:pw@api.example.com:8443/v1/usage?a=1&b=x%20y#top");

  // When '?' follows the authority directly, the path is empty. origin() puts the brackets back
  // around an IPv6 host.
  const auto v6 = Url::parse("http://[::1]:9000?x");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->path, "");
  EXPECT_EQ(v6->origin(), "http://[::1]:9000");
  EXPECT_EQ(v6->toString(), "http://[::1]:9000?x");

  // Default ports belong to the same origin as no port.
  EXPECT_EQ(Url::parse("https://a.example:443/x")->origin(), "https://a.example");
  EXPECT_EQ(Url::parse("http://a.example:80")->origin(), "http://a.example");
  // 443 is not http's default port, so it stays in the origin.
  EXPECT_EQ(Url::parse("http://a.example:443")->origin(), "http://a.example:443");
  // The last "@" ends the user part: the host is what a client would connect to.
  EXPECT_EQ(Url::parse("http://evil.example@127.0.0.1/")->host, "127.0.0.1");
}

// Each case must give nullopt. Ports must be decimal and at most 65535. A '[' must close with a
// valid IPv6 address followed by ':' or '/'.
TEST(UrlTest, RejectsWhatIsNotAnAbsoluteUrlWithAHost) {
  const char* cases[] = {
      "",
      "example.com/path",
      "/relative",
      "mailto:a@b.c",
      "file:///etc/passwd",
      "https://",
      "https:///path",
      "https://:443/",
      "1http://a.example",
      "ht tp://a.example",
      "https://a.example:99999/",
      "https://a.example:12a/",
      "https://a.example:-1/",
      "https://[::1/",
      "https://[not-v6]/",
      "https://[::1]x/",
      "https://a b.example/",
      "https://a.example/pa th",
      "https://a.example/\n",
      "https://a.example/<script>",
      "https://bücher.example/",
      "https://a.example\\b/",
  };
  for (const char* text : cases) EXPECT_EQ(Url::parse(text), std::nullopt) << text;
}

// Going by this table, credentials are allowed only for https, or for http to a loopback host.
// Loopback means 127.x.x.x written in full, localhost in any case, ::1, or ::ffff:127.0.0.1. The
// shorthand "127.1", the octal form and look-alike suffixes do not count.
TEST(UrlTest, HttpAndLoopbackChecks) {
  struct Case {
    const char* url;
    bool http;
    bool loopback;
    bool credentials;
  };
  const Case cases[] = {
      {"https://api.example.com/x", true, false, true},
      {"http://api.example.com/x", true, false, false},
      {"http://127.0.0.1:8080/", true, true, true},
      {"http://127.45.6.7/", true, true, true},
      {"http://localhost:3000/", true, true, true},
      {"http://LOCALHOST/", true, true, true},
      {"http://[::1]:80/", true, true, true},
      {"http://[::ffff:127.0.0.1]/", true, true, true},
      {"http://128.0.0.1/", true, false, false},
      {"http://127.0.0.1.evil.example/", true, false, false},
      {"http://localhost.evil.example/", true, false, false},
      {"http://127.1/", true, false, false},
      {"http://0177.0.0.1/", true, false, false},
      {"http://[::2]/", true, false, false},
      {"ftp://127.0.0.1/", false, true, false},
      {"wss://a.example/", false, false, false},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->isHttpOrHttps(), c.http) << c.url;
    EXPECT_EQ(url->isLoopback(), c.loopback) << c.url;
    EXPECT_EQ(mayCarryCredentials(c.url), c.credentials) << c.url;
  }
  // Text that does not parse never allows credentials.
  EXPECT_FALSE(mayCarryCredentials("not a url"));
  EXPECT_FALSE(mayCarryCredentials(""));
}

// An empty pair between "&&" is skipped, and a key without '=' gets an empty value. '+' stays a
// literal plus rather than becoming a space.
TEST(UrlTest, QueryItemsDecodeAndAppendEncoded) {
  auto url = *Url::parse("https://shop.example/buy?utm_source=x&empty=&flag&&name=a%20b%26c+d");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"utm_source", "x"}, {"empty", ""}, {"flag", ""}, {"name", "a b&c+d"}};
  EXPECT_EQ(url.queryItems(), expected);
  EXPECT_TRUE(url.hasQueryItem("flag"));
  EXPECT_FALSE(url.hasQueryItem("utm_medium"));

  // The appended value is percent-encoded, including '/' and each UTF-8 byte. The existing query
  // text is kept exactly as it was.
  url.appendQueryItem("utm_content", "topup_gpt & more/中");
  EXPECT_TRUE(url.hasQueryItem("utm_content"));
  EXPECT_EQ(url.queryItems().back().second, "topup_gpt & more/中");
  EXPECT_EQ(url.toString(),
            "https://shop.example/buy?utm_source=x&empty=&flag&&name=a%20b%26c+d"
            "&utm_content=topup_gpt%20%26%20more%2F%E4%B8%AD");

  // With no query yet, the appended item starts one, placed before the fragment.
  auto bare = *Url::parse("https://shop.example/#frag");
  bare.appendQueryItem("a", "1");
  EXPECT_EQ(bare.toString(), "https://shop.example/?a=1#frag");
}

TEST(UrlTest, PercentEncodingRoundTripsAndToleratesBrokenEscapes) {
  // Unreserved characters pass through unchanged, and every other byte becomes % followed by two
  // uppercase hex digits.
  EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percentEncode(" /?#&=+%"), "%20%2F%3F%23%26%3D%2B%25");
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  // All 256 byte values must survive encoding followed by decoding.
  EXPECT_EQ(percentDecode(percentEncode(every)), every);

  // A '%' without two hex digits after it is kept literally. Lowercase hex decodes, and the
  // decoded bytes can form multi-byte UTF-8 characters.
  const std::pair<const char*, const char*> broken[] = {
      {"%", "%"}, {"%4", "%4"}, {"%zz", "%zz"}, {"100%", "100%"}, {"%41%4", "A%4"},
      {"%e4%b8%ad", "中"},
  };
  for (const auto& [text, decoded] : broken) EXPECT_EQ(percentDecode(text), decoded) << text;
}

}  // namespace
}  // namespace meterly
