#include "core/util/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "base/Ascii.h"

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

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  if (text.empty() || std::any_of(text.begin(), text.end(), isForbidden)) return std::nullopt;

  Url url;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme = asciiLowercased(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }

  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = asciiLowercased(authority.substr(1, close - 1));
    if (!isIPv6Literal(url.host)) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
    }
  } else {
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

void Url::appendQueryItem(std::string_view name, std::string_view value) {
  if (!query.empty()) query += '&';
  query += percentEncode(name) + "=" + percentEncode(value);
}

std::string percentEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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

bool mayCarryCredentials(std::string_view url) {
  const auto parsed = Url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme == "https") return true;
  return parsed->scheme == "http" && parsed->isLoopback();
}

}  // namespace meterly
