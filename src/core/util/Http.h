#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/util/LooseJson.h"

namespace meterly {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// A prepared request.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Per-request idle time-out in seconds; absent = the session's request time-out.
  std::optional<double> timeoutSeconds;
  // false: a redirect answer is taken as the answer (a 3xx status) instead of being followed.
  bool followRedirects = true;
  // A stop request ends the transfer early with a TransportError of kind cancelled.
  std::stop_token stopToken;
  // The most bytes of answer this request accepts (never more than 64 MiB); a longer one fails
  // with "响应数据过大。". Absent: 64 MiB.
  std::optional<std::size_t> maxBodyBytes;
};

// The settings of a client "session"; every call makes its own transfer, no state is kept
// between calls (no cookies, no cache).
struct HttpSession {
  double requestTimeout = 15;   // seconds without progress before the request fails
  double resourceTimeout = 30;  // seconds for the whole transfer
  // Accept any certificate from 127.0.0.1 and localhost (the local language server's
  // self-signed one); other hosts are verified as usual.
  bool trustLocalhost = false;
  std::string userAgent = "Meterly";
};

// A non-2xx answer. what() is the Chinese description shown to the user.
class HTTPStatusError : public std::exception {
 public:
  // `secrets`: the credentials the request carried; any piece of them the answer echoes is
  // masked in the body and the description (see maskSecret).
  HTTPStatusError(int code, std::string body, const std::vector<std::string>& secrets = {});
  int code;
  std::string body;  // the first 600 bytes of the answer, invalid UTF-8 replaced
  const std::string& errorDescription() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string description_;
};

// A transport failure (time-out, refused connection, unknown host, TLS failure, a refused
// redirect). what() is a Chinese description in the style of the platform's own messages.
class TransportError : public std::exception {
 public:
  enum class Kind { timedOut, cannotConnect, cannotFindHost, secureConnectionFailed,
                    redirectRefused, badURL, insecureCredentials, cancelled, other };
  TransportError(Kind kind, std::string message) : kind(kind), message_(std::move(message)) {}
  Kind kind;
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace HTTP {

// The shared session: 15 s request and 30 s resource time-out.
const HttpSession& shared();

// Performs the request and returns the top-level JSON object.
// Throws TransportError (also "响应数据过大。" for an answer of more than 64 MiB or a million
// values), ProviderError::failed("无效的 HTTP 响应" / "响应不是有效的 JSON") and
// HTTPStatusError for a status outside 200...299.
//
// Requests that carry credentials (Authorization, x-api-key, Cookie and similar headers) are
// refused unless the URL is https or loopback, header values with control characters are
// refused, and such requests never follow a redirect to another origin.
// The credentials a request carried are masked in the HTTPStatusError of its answer, also a
// piece of a dozen characters or more of one.
Json json(const HttpRequest& request, const HttpSession& session = shared());

struct TextResult {
  int status = 0;
  std::string body;  // invalid UTF-8 replaced
  std::int64_t elapsedMs = 0;
};

// Performs the request and returns status, body and latency; no status check. Throws as `json`
// does for the transfer (also "响应数据过大。" past the request's byte bound).
TextResult text(const HttpRequest& request, const HttpSession& session = shared());

// Cursor paging over `HTTP::json` on the shared session: follows "has_more" / "next_page" with
// a "page" query item, at most `maxPages` pages, 60 s time-out per page.
std::vector<Json> pages(const std::string& base, const QueryItems& query,
                        const HttpHeaders& headers, int maxPages);

// How a paged download runs; the defaults are those of the overload above.
struct PagingOptions {
  std::optional<HttpSession> session;  // absent: the shared session
  double pageTimeoutSeconds = 60;
  bool followRedirects = true;
  std::stop_token stopToken;  // checked before each page and during each transfer
};

std::vector<Json> pages(const std::string& base, const QueryItems& query,
                        const HttpHeaders& headers, int maxPages, const PagingOptions& options);

}  // namespace HTTP
}  // namespace meterly
