#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace meterly::test {

// One request as the server saw it.
struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // raw, still percent-encoded, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive), or absent.
  std::optional<std::string> header(std::string_view name) const;
  // The first query item of that name, decoded, or absent.
  std::optional<std::string> queryItem(std::string_view name) const;
  // Every query item in order, decoded.
  std::vector<std::pair<std::string, std::string>> queryItems() const;
};

// What the server answers.
struct CannedResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait this long before answering; cut short when the server stops, so a test of a client
  // time-out never waits for it.
  std::chrono::milliseconds delay{0};

  static CannedResponse json(std::string body, int status = 200) {
    CannedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
  }
  static CannedResponse text(std::string body, int status = 200) {
    CannedResponse response = json(std::move(body), status);
    response.contentType = "text/plain; charset=utf-8";
    return response;
  }
  static CannedResponse redirect(std::string location, int status = 302) {
    return text("", status).withHeader("Location", std::move(location));
  }
  CannedResponse withHeader(std::string name, std::string value) && {
    headers.emplace_back(std::move(name), std::move(value));
    return std::move(*this);
  }
  CannedResponse after(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
  }
};

// An HTTP(S) server on 127.0.0.1 with an ephemeral port, answering from canned responses per
// method and path, logging every request. Paths without a canned answer get 404 with a JSON body.
//
//   LoopbackServer server;
//   server.get("/api/usage", CannedResponse::json(R"({"ok":true})"));
//   server.get("/slow", CannedResponse::json("{}").after(std::chrono::seconds(5)));
//   ... HTTP::json({.url = server.url("/api/usage")}) ...
//   EXPECT_EQ(server.requests("/api/usage").size(), 1u);
//
// The https variant serves a self-signed certificate for 127.0.0.1 and localhost made for this
// server alone.
class LoopbackServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  explicit LoopbackServer(Scheme scheme = Scheme::http);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Answers `method` (upper case) on `path` (without query) with `response`, replacing any
  // earlier answer for them.
  void on(const std::string& method, const std::string& path, CannedResponse response);
  void get(const std::string& path, CannedResponse response) { on("GET", path, std::move(response)); }
  void post(const std::string& path, CannedResponse response) { on("POST", path, std::move(response)); }
  // Answers in turn; the last one repeats.
  void sequence(const std::string& method, const std::string& path,
                std::vector<CannedResponse> responses);
  // Computes the answer from the request (called on a server thread).
  void handle(const std::string& method, const std::string& path, Handler handler);

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT" (https for the https variant)
  std::string url(std::string_view pathAndQuery) const;  // origin() + pathAndQuery
  // The same server under the host name "localhost".
  std::string localhostUrl(std::string_view pathAndQuery) const;
  // The PEM certificate of the https variant (empty for http).
  const std::string& certificatePath() const { return certificatePath_; }

  // The request log, in arrival order.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view path) const;
  std::size_t requestCount() const;
  void clearRequests();

  // Stops serving; later connections are refused. Called by the destructor.
  void stop();

 private:
  struct Route {
    std::vector<CannedResponse> responses;
    std::size_t next = 0;
    Handler handler;
  };

  CannedResponse answer(const RecordedRequest& request);
  void waitOrStop(std::chrono::milliseconds delay);

  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string folder_;
  std::string certificatePath_;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> log_;
};

}  // namespace meterly::test
