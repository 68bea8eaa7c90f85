/*
 * Parses absolute URLs that have a "//" authority into a Url (scheme, user info, host, port, path,
 * query, fragment) and rebuilds text, origins and query items from those fields, using
 * percentEncode and percentDecode for the query. whatwgHost separately reads only the host, as the
 * WHATWG URL Standard would. It strips controls, finds the authority and splits off the port. It
 * then reads the host as an IPv6 literal, as an opaque host for non-special schemes, or as a
 * domain passed through IDNA via ICU, which becomes a dotted IPv4 address when it ends in a
 * number. mayCarryCredentials relies on Url::parse.
 */
#include "core/util/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Ascii.h"
#include "base/IcuLibrary.h"

namespace meterly {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that never appear unencoded in a URL: controls, blanks, non-ASCII bytes and the
// few printable ones the URL grammar excludes.
bool isForbidden(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

bool isRegNameChar(char c) {
  return isAlpha(c) || isDigit(c) || std::strchr("-._~%!$&'()*+,;=", c) != nullptr;
}

bool isIPv6Literal(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// ---------------------------------------------------------------------------------------------
// Hosts as the WHATWG URL Standard reads them

bool isSpecialScheme(std::string_view scheme) {
  // "file" is absent; authorityOf turns file URLs away before this is asked.
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

bool isForbiddenHostCodePoint(char c) {
  return c == '\0' || std::strchr("\t\n\r #/:<>?@[\\]^|", c) != nullptr;
}

bool isForbiddenDomainCodePoint(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Adds controls, '%' and DEL to the forbidden host characters.
  return isForbiddenHostCodePoint(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

std::vector<std::string_view> splitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    // Empty parts are kept, so "a..b" gives "a", "", "b" and empty text gives one empty part. A
    // length of npos takes the rest of the text.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, octal with a leading "0", or hexadecimal after "0x".
// Values past 2^40 are held at that (they fail the range checks all the same).
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal. "0x1A" gives 26 and "010" gives 8. "0x" gives 0, since no digits
  // remain, and "09" is refused because 9 is not octal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hexValue(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Holding the value at 2^40 keeps the next multiply-and-add within 64 bits (2^40 * 16 + 15).
    value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) +
                                        static_cast<std::uint64_t>(digit),
                                    std::uint64_t{1} << 40);
  }
  return value;
}

std::vector<std::string_view> ipv4Parts(std::string_view host) {
  std::vector<std::string_view> parts = splitDots(host);
  // Only one trailing dot is dropped: "1.2.3.4." has four parts, while "1.2.3.4.." keeps an empty
  // part that ipv4Number refuses.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool endsInANumber(std::string_view host) {
  // splitDots always yields a part and pop_back runs only when there are several, so a last part
  // always exists. "example.com" ends in "com", which fails as decimal, so the result is false.
  const std::string_view last = ipv4Parts(host).back();
  // The digits-only test counts "09" as a number even though ipv4Number refuses it, so such a host
  // is refused rather than kept as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), isDigit)) return true;
  return ipv4Number(last).has_value();
}

std::optional<std::string> ipv4Host(std::string_view host) {
  const std::vector<std::string_view> parts = ipv4Parts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = ipv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  std::uint64_t address = numbers.back();
  if (address >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
    // Part i lands in byte 3-i, so the earlier parts fill the high bytes.
    address += numbers[i] << (8 * (3 - i));
  }
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// IDNA (UTS #46) as the URL Standard sets it: no hyphen or DNS length checks, bidi and joiner
// checks on, non-transitional. ASCII needs only its case folded.
std::optional<std::string> domainToASCII(const std::string& domain) {
  // ASCII names bypass ICU, so ASCII labels get no IDNA validation, only lowercasing.
  if (std::all_of(domain.begin(), domain.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return asciiLowercased(domain);
  }
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr || domain.size() > 4096) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = icu->uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                         UIDNA_NONTRANSITIONAL_TO_ASCII |
                                         UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                     &status);
  if (U_FAILURE(status) || idna == nullptr) return std::nullopt;
  // An output that does not fit this buffer leaves ICU reporting a failure status, and the name is
  // refused below.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = icu->uidna_nameToASCII_UTF8(
      idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
      static_cast<int32_t>(out.size()), &info, &status);
  icu->uidna_close(idna);
  constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                               UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Any error bit outside the ignored set, a failure status or an empty result refuses the name.
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  // Unlike whatwgHost, nothing is trimmed: a space or non-ASCII byte anywhere refuses the whole
  // text.
  if (text.empty() || std::any_of(text.begin(), text.end(), isForbidden)) return std::nullopt;

  Url url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme = asciiLowercased(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // Only URLs with "//" after the scheme are read, so "mailto:x" is refused.
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // The last '@' ends the user information, so "u@v@host" keeps "u@v" as user info.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }

  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The host is stored without brackets. Any text after ']' other than ":port" is refused.
    url.host = asciiLowercased(authority.substr(1, close - 1));
    if (!isIPv6Literal(url.host)) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
    }
  } else {
    // Outside brackets the first colon starts the port, so "a:b:c" gives host "a" and port "b:c",
    // which the digit check refuses.
    const std::size_t portColon = authority.find(':');
    std::string_view host = authority.substr(0, portColon);
    if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    if (!std::all_of(host.begin(), host.end(), isRegNameChar)) return std::nullopt;
    url.host = asciiLowercased(host);
  }
  if (url.host.empty()) return std::nullopt;

  if (!portText.empty()) {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), isDigit)) {
      return std::nullopt;
    }
    const int port = std::stoi(std::string(portText));
    if (port > 65535) return std::nullopt;
    url.port = port;
  }

  // The fragment is cut before the query, so a '?' inside the fragment stays there.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path = std::string(rest);
  return url;
}

std::string Url::origin() const {
  std::string text = scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  // The default port of the scheme is the same origin as no port.
  const bool defaultPort = port && ((scheme == "http" && *port == 80) ||
                                    (scheme == "https" && *port == 443));
  if (port && !defaultPort) text += ":" + std::to_string(*port);
  return text;
}

std::string Url::toString() const {
  std::string text = scheme + "://";
  if (!userInfo.empty()) text += userInfo + "@";
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port) text += ":" + std::to_string(*port);
  text += path;
  if (!query.empty()) text += "?" + query;
  if (!fragment.empty()) text += "#" + fragment;
  return text;
}

bool Url::isHttpOrHttps() const { return scheme == "http" || scheme == "https"; }

// The host is exactly "localhost" (parse lowercases it), any 127.x.x.x, ::1, or ::ffff:127.x.x.x.
// inet_pton with AF_INET takes only the dotted-quad form, so "127.1" is not loopback here.
bool Url::isLoopback() const {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// Items are split on '&' before decoding, so an encoded "%26" stays inside its value. Empty items
// are skipped and '+' is not turned into a space: "a=1&&b" gives ("a","1") and ("b","").
std::vector<std::pair<std::string, std::string>> Url::queryItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view item = std::string_view(query).substr(start, end - start);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        items.emplace_back(percentDecode(item), std::string());
      } else {
        items.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return items;
}

bool Url::hasQueryItem(std::string_view name) const {
  const auto items = queryItems();
  return std::any_of(items.begin(), items.end(),
                     [name](const auto& item) { return item.first == name; });
}

// Both parts are percent-encoded, so '=' and '&' in them become %3D and %26 and cannot split the
// item.
void Url::appendQueryItem(std::string_view name, std::string_view value) {
  if (!query.empty()) query += '&';
  query += percentEncode(name) + "=" + percentEncode(value);
}

std::string percentEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only unreserved characters pass through. Everything else, each UTF-8 byte included, becomes
    // %XX in uppercase hex, and a space becomes %20.
    if (isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 0xF];
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present, so "%4" and "%zz" are copied as written. A decoded byte may
    // be any value, NUL included.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// The input as a browser reads it: leading and trailing C0 controls and spaces go, and every tab
// and line break.
std::string withoutControls(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  return text;
}

struct Authority {
  std::string_view text;  // without the user information
  bool special = false;   // of a special scheme (http, https, ws, ...)
};

// The authority of `text` (whose bytes it views), after its scheme and slashes; absent for a
// file URL, a non-special URL without "//", or an empty authority after user information.
std::optional<Authority> authorityOf(std::string_view text) {
  // The scheme runs to the first character that cannot be in one, and a ':' must stand there.
  if (text.empty() || !isAlpha(text[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < text.size() && (isAlpha(text[colon]) || isDigit(text[colon]) ||
                                 text[colon] == '+' || text[colon] == '-' || text[colon] == '.')) {
    ++colon;
  }
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  const std::string scheme = asciiLowercased(text.substr(0, colon));
  if (scheme == "file") return std::nullopt;
  const bool special = isSpecialScheme(scheme);
  std::string_view rest = text.substr(colon + 1);
  if (special) {
    // Any run of slashes and backslashes leads to the authority.
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else {
    // A non-special scheme needs exactly "//", so "foo:/x" has no authority.
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
  }

  // Special schemes also end the authority at a backslash, so "https:\\a.b\c" has authority "a.b".
  std::string_view authority = rest.substr(0, rest.find_first_of(special ? "/?#\\" : "/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    // An empty authority without '@' is still returned; hostOf then yields an empty host, which
    // whatwgHost refuses.
    if (authority.empty()) return std::nullopt;
  }
  return Authority{authority, special};
}

// The host part of an authority; absent when the port after it is not a number up to 65535. The
// port follows the first ":" outside brackets.
std::optional<std::string_view> hostOf(std::string_view authority) {
  // "[::1]:8080" gives host "[::1]". An unclosed '[' hides every later colon, and ipv6Host then
  // refuses the host for lacking a closing ']'.
  std::size_t portColon = std::string_view::npos;
  bool inBrackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') inBrackets = true;
    if (authority[i] == ']') inBrackets = false;
    if (authority[i] == ':' && !inBrackets) {
      portColon = i;
      break;
    }
  }
  if (portColon != std::string_view::npos) {
    std::string_view port = authority.substr(portColon + 1);
    if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    // Leading zeros are stripped first, so "000080" passes as 80. An empty port, as in "a.b:", is
    // allowed.
    if (port.size() > 5 || (!port.empty() && std::stoi(std::string(port)) > 65535)) {
      return std::nullopt;
    }
  }
  return authority.substr(0, portColon);
}

// An IPv6 literal in brackets, in its shortest form.
std::optional<std::string> ipv6Host(std::string_view host) {
  // The caller has checked the '['. The result carries no brackets, and inet_ntop gives the
  // compressed form: "[0:0::1]" becomes "::1".
  if (host.size() < 2 || host.back() != ']') return std::nullopt;
  const std::string literal(host.substr(1, host.size() - 2));
  in6_addr address{};
  if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) return std::nullopt;
  char shown[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, &address, shown, sizeof shown) == nullptr) return std::nullopt;
  return std::string(shown);
}

// An opaque host: kept as written. (The standard would percent-encode controls; a host with one
// is refused here instead.)
std::optional<std::string> opaqueHost(std::string_view host) {
  if (std::any_of(host.begin(), host.end(), [](char c) {
        return isForbiddenHostCodePoint(c) || static_cast<unsigned char>(c) < 0x20 ||
               static_cast<unsigned char>(c) == 0x7F;
      })) {
    return std::nullopt;
  }
  return std::string(host);
}

// The host of a special URL: a domain in ASCII, or an IPv4 address when it ends in a number.
std::optional<std::string> domainHost(std::string_view host) {
  // Percent-decoding comes before IDNA and the forbidden check after it, so "ex%41mple.com"
  // becomes "example.com" while "a%2Fb" is refused for its '/'.
  const auto ascii = domainToASCII(percentDecode(host));
  if (!ascii || ascii->empty()) return std::nullopt;
  if (std::any_of(ascii->begin(), ascii->end(), isForbiddenDomainCodePoint)) return std::nullopt;
  if (endsInANumber(*ascii)) return ipv4Host(*ascii);
  return ascii;
}

}  // namespace

// An IPv6 host comes back without brackets, an IPv4 host dotted, a domain as lowercase ASCII and
// an opaque host as written; every other outcome is absent.
std::optional<std::string> whatwgHost(std::string_view input) {
  const std::string text = withoutControls(input);
  const auto authority = authorityOf(text);
  if (!authority) return std::nullopt;
  const auto host = hostOf(authority->text);
  if (!host || host->empty()) return std::nullopt;
  if (host->front() == '[') return ipv6Host(*host);
  if (!authority->special) return opaqueHost(*host);
  return domainHost(*host);
}

// The stricter Url::parse decides this, so text it refuses, such as text with surrounding spaces,
// never carries credentials. Plain http counts only when the host is loopback.
bool mayCarryCredentials(std::string_view url) {
  const auto parsed = Url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme == "https") return true;
  return parsed->scheme == "http" && parsed->isLoopback();
}

}  // namespace meterly
