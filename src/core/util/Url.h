#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meterly {

// The one URL helper: splits an absolute URL into its parts and builds query strings.
struct Url {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased, without brackets for IPv6
  std::optional<int> port;
  std::string path;  // starts with "/" or is empty
  std::string query;  // without "?", still percent-encoded
  std::string fragment;
  std::string userInfo;  // "user:password" before "@" in the authority, still percent-encoded

  // Absent unless the text is an absolute URL with a scheme and a host.
  static std::optional<Url> parse(std::string_view text);

  std::string origin() const;  // scheme://host[:port]
  std::string toString() const;
  bool isHttpOrHttps() const;
  bool isLoopback() const;  // 127.0.0.0/8, ::1 or localhost

  // Query items in order, decoded.
  std::vector<std::pair<std::string, std::string>> queryItems() const;
  bool hasQueryItem(std::string_view name) const;
  void appendQueryItem(std::string_view name, std::string_view value);
};

// The host that a URL parser following the WHATWG URL Standard finds in the text, as browsers and
// the HTTP clients of the coding tools connect to it: tabs and line breaks removed; in the special
// schemes (http, https, ws, wss, ftp) a backslash ends the authority like a slash; user
// information before the last "@" is not the host; the host is percent-decoded, mapped to ASCII
// (IDNA, which also folds case; non-ASCII hosts need ICU), and refused when it then holds a
// forbidden code point such as "@"; a host ending in a number is an IPv4 address in any of its
// forms ("0x7f.1" is 127.0.0.1). IPv6 hosts come without brackets, a trailing dot stays. Absent
// when the URL is invalid, has no host, or is a file URL.
std::optional<std::string> whatwgHost(std::string_view text);

std::string percentEncode(std::string_view text);  // RFC 3986 unreserved characters kept
std::string percentDecode(std::string_view text);

// Credentials (tokens, keys) go only to https origins or to loopback.
bool mayCarryCredentials(std::string_view url);

}  // namespace meterly
