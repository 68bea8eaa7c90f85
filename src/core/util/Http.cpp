#include "core/util/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string_view>

#include "core/model/ProviderError.h"
#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/Graphemes.h"
#include "core/util/Secrets.h"
#include "core/util/Url.h"
#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "platform/JsonText.h"
#include "base/SharedLibrary.h"

namespace meterly {
namespace {

constexpr std::size_t kErrorBodyBytes = 600;
constexpr std::size_t kSnippetCharacters = 160;
constexpr int kMaxRedirects = 5;
// Answers are small; this only keeps a hostile server from exhausting memory and time. Every
// parse of one is bounded in its number of values as well (JsonText::maxValues).
constexpr std::size_t kMaxBodyBytes = 64u * 1024 * 1024;

const char* const kInvalidResponse = "无效的 HTTP 响应";
const char* const kInvalidJson = "响应不是有效的 JSON";
const char* const kTooLarge = "响应数据过大。";

// ---------------------------------------------------------------------------------------------
// Text helpers

// The first `count` user-perceived characters of the text as one line of plain text (see
// cleanOutsideText), trimmed of white space at both ends.
std::string snippetOf(const std::string& text, std::size_t count) {
  return trimWhitespace(graphemePrefix(cleanOutsideText(text), count));
}

std::optional<Json> parseObject(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::string describeStatus(int code, const std::string& body) {
  if (code == 429) return "请求过于频繁（HTTP 429），稍后再试";
  std::string source = body;
  if (auto object = parseObject(body)) {
    const auto error = object->find("error");
    if (error != object->end() && error->is_object()) {
      source = str(*error, "message").value_or(body);
    } else if (auto message = str(*object, "message")) {
      source = *message;
    } else if (auto detail = str(*object, "detail")) {
      source = *detail;
    }
  }
  const std::string snippet = snippetOf(source, kSnippetCharacters);
  std::string head = (code == 401 || code == 403)
                         ? "认证失败（HTTP " + std::to_string(code) + "）"
                         : "HTTP " + std::to_string(code);
  if (!snippet.empty()) head += "：" + snippet;
  return head;
}

// ---------------------------------------------------------------------------------------------
// Request checks

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  static constexpr std::string_view kSeparators = "!#$%&'*+-.^_`|~";
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const char c = asciiLower(ch);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kSeparators.find(ch) != std::string_view::npos;
  });
}

// Headers whose value is a credential: never sent over plain http to another machine and never
// carried to another origin by a redirect.
bool isCredentialHeader(std::string_view name) {
  const std::string lower = asciiLowercased(name);
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") {
    return true;
  }
  for (std::string_view part : {"api-key", "api_key", "apikey", "token", "secret", "auth",
                                "session", "password"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

void checkRequest(const HttpRequest& request) {
  if (!isToken(request.method)) {
    throw ProviderError::failed("请求方法无效，已拒绝发送。");
  }
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) throw ProviderError::failed("请求头名称无效，已拒绝发送。");
    if (hasControlCharacter(value)) {
      // Never echo the value: it is usually a token.
      throw ProviderError::failed("请求头“" + name + "”的值包含控制字符，已拒绝发送。");
    }
  }
}

// The credentials a request carries, as an answer might echo them: each credential header's
// value, of an Authorization header the part after its scheme ("Bearer ..."; the scheme stays
// readable), of a Cookie header each cookie's value, and the password of the address. Values
// shorter than 8 characters are no real secret and masking them would only garble ordinary
// words.
std::vector<std::string> carriedSecrets(const HttpRequest& request,
                                        const std::vector<std::string>& passwords) {
  constexpr std::size_t shortestSecret = 8;
  std::vector<std::string> secrets;
  const auto add = [&secrets](std::string_view value) {
    const std::string trimmed = trimWhitespace(value);
    if (trimmed.size() >= shortestSecret) secrets.push_back(trimmed);
  };
  for (const auto& [name, value] : request.headers) {
    if (!isCredentialHeader(name)) continue;
    const std::string lower = asciiLowercased(name);
    if (lower == "authorization" || lower == "proxy-authorization") {
      const auto blank = value.find(' ');
      add(blank == std::string::npos ? std::string_view(value)
                                     : std::string_view(value).substr(blank + 1));
    } else if (lower != "cookie") {
      add(value);
    } else {
      for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        const std::string_view cookie = std::string_view(value).substr(start, end - start);
        if (const auto equals = cookie.find('='); equals != std::string_view::npos) {
          add(cookie.substr(equals + 1));
        }
        start = end + 1;
      }
    }
  }
  for (const std::string& password : passwords) add(password);
  return secrets;
}

bool carriesCredentials(const HttpRequest& request) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [](const auto& header) { return isCredentialHeader(header.first); });
}

// ---------------------------------------------------------------------------------------------
// curl, loaded and set up when the first request is made: a command-line mode that sends none
// never loads it nor the many libraries it depends on.

#define METERLY_CURL_FUNCTIONS(X)                                                              \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_cleanup)   \
  X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_get) X(url_cleanup) X(free)

struct CurlLibrary {
#define METERLY_DECLARE(name) decltype(&::curl_##name) name = nullptr;
  METERLY_CURL_FUNCTIONS(METERLY_DECLARE)
#undef METERLY_DECLARE
  bool usable = false;
};

const CurlLibrary& curl() {
  static const CurlLibrary table = [] {
    static const SharedLibrary library("libcurl.so.4");
    CurlLibrary t;
    bool ok = library.loaded();
#define METERLY_BIND(name) ok = library.bind(t.name, "curl_" #name) && ok;
    METERLY_CURL_FUNCTIONS(METERLY_BIND)
#undef METERLY_BIND
    t.usable = ok && t.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return t;
  }();
  if (!table.usable) throw TransportError(TransportError::Kind::other, "无法加载网络库 libcurl。");
  return table;
}

// ---------------------------------------------------------------------------------------------
// Addresses, parsed by curl itself so that what we check is exactly what it connects to.

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct Target {
  CurlUrl handle;
  std::string text;
  std::string scheme;
  std::string host;  // lower-cased, IPv6 without brackets
  long port = 0;
  bool hasUserInfo = false;
  // The password of the address's user information, as written and decoded.
  std::vector<std::string> passwords;

  std::string origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

  bool isLoopback() const {
    Url url;
    url.host = host;
    return url.isLoopback();
  }

  // The hosts whose self-signed certificate a trusting session accepts.
  bool isTrustedLocalHost() const { return host == "127.0.0.1" || host == "localhost"; }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl().url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl().free(value);
  return out;
}

Target parseTarget(const std::string& text) {
  const auto bad = [] { return TransportError(TransportError::Kind::badURL, "URL 无效。"); };
  if (hasControlCharacter(text) || text.find(' ') != std::string::npos) throw bad();
  Target target;
  target.handle.reset(curl().url());
  if (!target.handle) throw bad();
  if (curl().url_set(target.handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) throw bad();
  auto scheme = urlPart(target.handle.get(), CURLUPART_SCHEME);
  auto host = urlPart(target.handle.get(), CURLUPART_HOST);
  auto port = urlPart(target.handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto full = urlPart(target.handle.get(), CURLUPART_URL);
  if (!scheme || !host || !port || !full || host->empty()) throw bad();
  target.scheme = asciiLowercased(*scheme);
  if (target.scheme != "http" && target.scheme != "https") throw bad();
  target.host = asciiLowercased(*host);
  if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']') {
    target.host = target.host.substr(1, target.host.size() - 2);
  }
  target.port = std::strtol(port->c_str(), nullptr, 10);
  for (unsigned flags : {0u, static_cast<unsigned>(CURLU_URLDECODE)}) {
    if (auto password = urlPart(target.handle.get(), CURLUPART_PASSWORD, flags)) {
      target.passwords.push_back(std::move(*password));
    }
  }
  target.hasUserInfo =
      urlPart(target.handle.get(), CURLUPART_USER).has_value() || !target.passwords.empty();
  target.text = *full;
  return target;
}

// `base` with `items` as its query (replacing any query it had).
std::string withQuery(const std::string& base, const QueryItems& items) {
  auto url = Url::parse(base);
  if (!url) return base;  // refused as a bad URL when fetched
  url->query.clear();
  for (const auto& [name, value] : items) url->appendQueryItem(name, value);
  return url->toString();
}

// ---------------------------------------------------------------------------------------------
// Transfers

struct CurlDeleter {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

struct Sink {
  std::string body;
  std::size_t limit = kMaxBodyBytes;
  bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (bytes > sink->limit - sink->body.size()) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body.append(data, bytes);
  return bytes;
}

TransportError transportError(CURLcode code) {
  using Kind = TransportError::Kind;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportError(Kind::timedOut, "请求超时。");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportError(Kind::cannotConnect, "未能连接到服务器。");
    case CURLE_COULDNT_RESOLVE_HOST:
      return TransportError(Kind::cannotFindHost, "未能找到使用指定主机名的服务器。");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return TransportError(Kind::secureConnectionFailed,
                            "发生了SSL错误，无法建立与该服务器的安全连接。");
    case CURLE_URL_MALFORMAT:
      return TransportError(Kind::badURL, "URL 无效。");
    case CURLE_TOO_MANY_REDIRECTS:
      return TransportError(Kind::other, "重定向次数过多。");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TransportError(Kind::other, "网络连接已中断。");
    default:
      return TransportError(Kind::other, "发生未知网络错误。");
  }
}

TransportError cancelledError() {
  return TransportError(TransportError::Kind::cancelled, "已取消。");
}

// Progress callback of a transfer that may be stopped: a non-zero answer aborts it.
int abortWhenStopped(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

double positiveOr(std::optional<double> value, double fallback) {
  if (value && std::isfinite(*value) && *value > 0) return *value;
  return fallback;
}

struct Answer {
  long status = 0;
  std::string body;  // raw bytes
  std::vector<std::string> secrets;  // what the request carried (carriedSecrets)
};

using Clock = std::chrono::steady_clock;

struct Hop {
  std::string method;
  std::string body;
};

// Where the request goes and how long it may take: the whole transfer ends at `deadline`, and a
// connection or a peer silent for `idleMs` ends it too. Redirects are not followed here.
void setTargetAndLimits(CURL* h, const Target& target, const HttpSession& session, long idleMs,
                        long remainingMs) {
  curl().easy_setopt(h, CURLOPT_CURLU, target.handle.get());
  curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, remainingMs);
  curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(idleMs, remainingMs));
  curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, (idleMs + 999) / 1000));
  curl().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (target.isLoopback()) curl().easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (session.trustLocalhost && target.scheme == "https" && target.isTrustedLocalHost()) {
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }
}

// The request's headers, and the session's User-Agent unless the request brings its own. The
// list returned must outlive the transfer.
std::unique_ptr<curl_slist, SlistDeleter> setHeaders(CURL* h, const HttpRequest& request,
                                                     const HttpSession& session) {
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool hasUserAgent = false;
  const auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl().slist_append(headers.get(), line.c_str());
    if (!next) throw TransportError(TransportError::Kind::other, "发生未知网络错误。");
    (void)headers.release();
    headers.reset(next);
  };
  for (const auto& [name, value] : request.headers) {
    if (asciiLowercased(name) == "user-agent") hasUserAgent = true;
    addHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  addHeader("Expect:");
  curl().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!hasUserAgent && !session.userAgent.empty()) {
    curl().easy_setopt(h, CURLOPT_USERAGENT, session.userAgent.c_str());
  }
  return headers;
}

// The hop's method and, for any but GET and HEAD, its body (which must outlive the transfer).
void setMethod(CURL* h, const Hop& hop) {
  if (hop.method == "GET") {
    curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (hop.method != "POST") curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    curl().easy_setopt(h, CURLOPT_POST, 1L);
    curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    curl().easy_setopt(h, CURLOPT_POSTFIELDS, hop.body.data());
  }
}

// Runs the prepared transfer into `sink`, stopping when the request's stop token is triggered,
// and turns curl's failures into the errors callers see.
void performInto(CURL* h, const HttpRequest& request, Sink& sink) {
  curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
  curl().easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  if (request.stopToken.stop_possible()) {
    if (request.stopToken.stop_requested()) throw cancelledError();
    curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &abortWhenStopped);
    curl().easy_setopt(h, CURLOPT_XFERINFODATA, &request.stopToken);
    curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = curl().easy_perform(h);
  if (request.stopToken.stop_requested()) throw cancelledError();
  if (code == CURLE_WRITE_ERROR && sink.tooLarge) {
    throw TransportError(TransportError::Kind::other, kTooLarge);
  }
  if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL) {
    // The scheme was checked above, so this is a peer that does not speak HTTP.
    throw ProviderError::failed(kInvalidResponse);
  }
  if (code != CURLE_OK) throw transportError(code);
}

// One request without following redirects; `location` receives the absolute redirect target.
Answer transfer(const Target& target, const Hop& hop, const HttpRequest& request,
                const HttpSession& session, double idleSeconds, Clock::time_point deadline,
                std::string& location) {
  std::unique_ptr<CURL, CurlDeleter> easy(curl().easy_init());
  if (!easy) throw TransportError(TransportError::Kind::other, "发生未知网络错误。");
  CURL* h = easy.get();

  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (remaining <= 0) throw transportError(CURLE_OPERATION_TIMEDOUT);
  const long idleMs = static_cast<long>(std::ceil(idleSeconds * 1000));

  setTargetAndLimits(h, target, session, idleMs, static_cast<long>(remaining));
  const auto headers = setHeaders(h, request, session);
  setMethod(h, hop);

  Sink sink;
  sink.limit = std::min(request.maxBodyBytes.value_or(kMaxBodyBytes), kMaxBodyBytes);
  performInto(h, request, sink);

  Answer answer;
  curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status < 100 || answer.status > 999) throw ProviderError::failed(kInvalidResponse);
  answer.body = std::move(sink.body);
  location.clear();
  char* redirect = nullptr;
  if (curl().easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
    location = redirect;
  }
  return answer;
}

Answer perform(const HttpRequest& request, const HttpSession& session) {
  checkRequest(request);
  Target target = parseTarget(request.url);
  const bool credentials = carriesCredentials(request) || target.hasUserInfo;
  // Both our reading of the address and curl's must agree that it is safe.
  if (credentials && (!mayCarryCredentials(request.url) ||
                      (target.scheme != "https" && !target.isLoopback()))) {
    throw TransportError(TransportError::Kind::insecureCredentials,
                         "出于安全考虑，凭据只能通过 HTTPS 或本机连接发送。");
  }

  const double idle = positiveOr(request.timeoutSeconds, positiveOr(session.requestTimeout, 15));
  const double total = positiveOr(session.resourceTimeout, 30);
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(total));

  Hop hop{asciiUppercased(request.method), request.body};
  const std::string firstOrigin = target.origin();
  std::vector<std::string> secrets = carriedSecrets(request, target.passwords);

  for (int redirects = 0;; ++redirects) {
    std::string location;
    Answer answer = transfer(target, hop, request, session, idle, deadline, location);
    const bool isRedirect = answer.status == 301 || answer.status == 302 ||
                            answer.status == 303 || answer.status == 307 ||
                            answer.status == 308;
    if (!isRedirect || location.empty() || !request.followRedirects) {
      answer.secrets = std::move(secrets);
      return answer;
    }
    if (redirects >= kMaxRedirects) throw transportError(CURLE_TOO_MANY_REDIRECTS);

    Target next = parseTarget(location);
    if (credentials && next.origin() != firstOrigin) {
      throw TransportError(TransportError::Kind::redirectRefused,
                           "服务器试图把带有凭据的请求重定向到其他来源，已停止。");
    }
    if (answer.status == 303 ||
        ((answer.status == 301 || answer.status == 302) && hop.method == "POST")) {
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body.clear();
    }
    target = std::move(next);
  }
}

}  // namespace

// -----------------------------------------------------------------------------------------------

HTTPStatusError::HTTPStatusError(int code, std::string body,
                                 const std::vector<std::string>& secrets)
    : code(code),
      body(maskSecrets(repairUtf8(body), secrets)),
      // Masked again once described: the JSON escapes and the cleaning of the snippet may join
      // what the body held apart.
      description_(maskSecrets(describeStatus(code, this->body), secrets)) {}

namespace HTTP {

const HttpSession& shared() {
  static const HttpSession session{};
  return session;
}

Json json(const HttpRequest& request, const HttpSession& session) {
  Answer answer = perform(request, session);
  if (answer.status < 200 || answer.status > 299) {
    const std::string_view head =
        std::string_view(answer.body).substr(0, std::min(answer.body.size(), kErrorBodyBytes));
    throw HTTPStatusError(static_cast<int>(answer.status), repairUtf8(head), answer.secrets);
  }
  JsonText::Failure failure{};
  auto object = JsonText::parse(answer.body, JsonText::maxValues, &failure);
  if (!object && failure == JsonText::Failure::tooManyValues) {
    throw TransportError(TransportError::Kind::other, kTooLarge);
  }
  if (!object || !object->is_object()) throw ProviderError::failed(kInvalidJson);
  return std::move(*object);
}

TextResult text(const HttpRequest& request, const HttpSession& session) {
  const auto start = Clock::now();
  Answer answer = perform(request, session);
  const double elapsed =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  TextResult result;
  result.status = static_cast<int>(answer.status);
  // Valid text (nearly every answer) is kept as it came, without a second copy of a large body.
  result.body = isValidUtf8(answer.body) ? std::move(answer.body) : repairUtf8(answer.body);
  result.elapsedMs = std::max<std::int64_t>(0, std::llround(elapsed));
  return result;
}

std::vector<Json> pages(const std::string& base, const QueryItems& query,
                        const HttpHeaders& headers, int maxPages) {
  return pages(base, query, headers, maxPages, PagingOptions{});
}

std::vector<Json> pages(const std::string& base, const QueryItems& query,
                        const HttpHeaders& headers, int maxPages, const PagingOptions& options) {
  const HttpSession& session = options.session ? *options.session : shared();
  std::vector<Json> fetched;
  std::optional<std::string> cursor;
  while (true) {
    if (options.stopToken.stop_requested()) throw cancelledError();
    QueryItems items = query;
    if (cursor) items.emplace_back("page", *cursor);
    HttpRequest request;
    request.url = withQuery(base, items);
    request.headers = headers;
    request.timeoutSeconds = options.pageTimeoutSeconds;
    request.followRedirects = options.followRedirects;
    request.stopToken = options.stopToken;
    fetched.push_back(json(request, session));

    const Json& page = fetched.back();
    const auto more = page.find("has_more");
    const bool hasMore =
        more != page.end() &&
        ((more->is_boolean() && more->get<bool>()) ||
         (more->is_number() && more->get<double>() != 0));
    cursor = str(page, "next_page");
    if (!hasMore || !cursor || static_cast<int>(fetched.size()) >= maxPages) return fetched;
  }
}

}  // namespace HTTP
}  // namespace meterly
