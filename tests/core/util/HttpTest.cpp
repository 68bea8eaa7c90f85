#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ProviderError.h"
#include "core/util/Http.h"
#include "core/util/Secrets.h"
#include "support/LoopbackServer.h"
#include "support/SharedRun.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;
using namespace std::chrono_literals;

HttpRequest makeRequest(std::string url, HttpHeaders headers = {}, std::string method = "GET",
                        std::string body = "") {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(depth, '}');
}

HttpSession shortSession() {
  HttpSession session;
  session.requestTimeout = 1;
  session.resourceTimeout = 0.3;
  return session;
}

// Runs `call` and returns what it threw as T; fails the test when it throws nothing else.
template <typename T, typename F>
T thrown(F&& call) {
  try {
    call();
  } catch (const T& error) {
    return error;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "unexpected exception: " << other.what();
    throw;
  }
  ADD_FAILURE() << "nothing was thrown";
  throw std::logic_error("nothing was thrown");
}

class HttpTest : public ::testing::Test {
 protected:
  LoopbackServer server;
};

// --- JSON fetch ------------------------------------------------------------------------------

TEST_F(HttpTest, JsonReturnsTheObjectAndSendsMethodHeadersAndBody) {
  server.post("/v1/things", CannedResponse::json(R"({"id":7,"name":"额度"})"));

  Json object = HTTP::json(makeRequest(server.url("/v1/things"),
                                       {{"Content-Type", "application/json"}, {"X-Trace", "abc"}},
                                       "POST", R"({"q":1})"));

  EXPECT_EQ(object["id"], 7);
  EXPECT_EQ(object["name"], "额度");
  const auto requests = server.requests("/v1/things");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"q":1})");
  EXPECT_EQ(requests[0].header("x-trace"), "abc");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "Meterly");
}

TEST_F(HttpTest, JsonRejectsAnythingButAnObject) {
  const std::vector<std::string> bodies = {
      "", "not json", "[1,2]", "\"text\"", "null", "42", R"({"a":1)", "{\"a\":\"\xFF\"}",
      "{\"a\":1} trailing"};
  for (const auto& body : bodies) {
    server.get("/garbage", CannedResponse::json(body));
    auto error =
        thrown<ProviderError>([&] { HTTP::json(makeRequest(server.url("/garbage"))); });
    EXPECT_EQ(error.kind(), ProviderError::Kind::failed) << body;
    EXPECT_STREQ(error.what(), "响应不是有效的 JSON") << body;
  }
}

TEST_F(HttpTest, AbsurdlyDeepAnswersAreRefused) {
  // Copying such a value would recurse once per level and overflow the stack.
  server.get("/deep", CannedResponse::json(nested(1000)));
  server.get("/nested", CannedResponse::json(nested(60)));
  EXPECT_THROW(HTTP::json(makeRequest(server.url("/deep"))), ProviderError);
  EXPECT_TRUE(HTTP::json(makeRequest(server.url("/nested"))).contains("a"));
}

TEST_F(HttpTest, AnswersOfMoreThanAMillionValuesAreTooLarge) {
  // Each value costs tens of bytes once parsed, however short its text: "{}" and "0," are not
  // far from a hundred times their size in memory.
  const auto zeros = [](int count) {
    std::string text = R"({"a":[)";
    for (int i = 0; i < count; ++i) text += "0,";
    text.back() = ']';
    return text + "}";
  };
  server.get("/most", CannedResponse::json(zeros(999'998)));  // with the object and the array
  server.get("/more", CannedResponse::json(zeros(999'999)));
  EXPECT_EQ(HTTP::json(makeRequest(server.url("/most")))["a"].size(), 999'998u);
  const auto error =
      thrown<TransportError>([&] { HTTP::json(makeRequest(server.url("/more"))); });
  EXPECT_STREQ(error.what(), "响应数据过大。");
}

TEST_F(HttpTest, NonSuccessStatusBecomesStatusErrorWithTheChineseWording) {
  server.get("/auth", CannedResponse::json(R"({"error":{"message":"bad key"}})", 401));
  server.get("/busy", CannedResponse::text("too many", 429));
  server.get("/redirect-without-location", CannedResponse::text("", 302));

  auto auth = thrown<HTTPStatusError>([&] { HTTP::json(makeRequest(server.url("/auth"))); });
  EXPECT_EQ(auth.code, 401);
  EXPECT_EQ(auth.body, R"({"error":{"message":"bad key"}})");
  EXPECT_STREQ(auth.what(), "认证失败（HTTP 401）：bad key");

  auto busy = thrown<HTTPStatusError>([&] { HTTP::json(makeRequest(server.url("/busy"))); });
  EXPECT_STREQ(busy.what(), "请求过于频繁（HTTP 429），稍后再试");

  auto redirect = thrown<HTTPStatusError>(
      [&] { HTTP::json(makeRequest(server.url("/redirect-without-location"))); });
  EXPECT_EQ(redirect.code, 302);
}

TEST_F(HttpTest, StatusErrorsShowNoPieceOfTheCredentialsTheRequestCarried) {
  const std::string secret = "tok-7Hq2Zx9LmP4vR8sK1wN6yB3cD5fG0jT";
  const std::string middle = secret.substr(8, 20);
  // The piece with its middle character written as a JSON escape: only the description, read
  // from the JSON, has it whole.
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(middle[10]));
  const std::string escaped = middle.substr(0, 10) + escape + middle.substr(11);
  struct Case {
    const char* name;
    HttpHeaders headers;
    std::string url;
  };
  const std::string port = std::to_string(server.port());
  const Case cases[] = {
      {"bearer token", {{"Authorization", "Bearer " + secret}}, server.url("/echo")},
      {"api key", {{"x-api-key", secret}}, server.url("/echo")},
      {"cookie", {{"Cookie", "theme=dark; session=" + secret}}, server.url("/echo")},
      {"csrf token", {{"X-Codeium-Csrf-Token", secret}}, server.url("/echo")},
      {"password of the address", {}, "http://me:" + secret + "@127.0.0.1:" + port + "/echo"},
  };
  for (const std::string& echo : {middle, escaped}) {
    server.get("/echo", CannedResponse::json(R"({"error":{"message":"token )" + echo +
                                             R"( is not valid"}})", 403));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / " + echo);
      const auto error =
          thrown<HTTPStatusError>([&] { HTTP::json(makeRequest(c.url, c.headers)); });
      EXPECT_EQ(error.code, 403);
      EXPECT_STREQ(error.what(), "认证失败（HTTP 403）：token *** is not valid");
      EXPECT_LT(test::longestSharedRun(error.what(), secret), kShortestSharedRun);
      EXPECT_LT(test::longestSharedRun(error.body, secret), kShortestSharedRun);
    }
  }

  // A request without credentials has nothing to mask.
  server.get("/echo", CannedResponse::json(R"({"message":")" + middle + R"("})", 500));
  const auto plain = thrown<HTTPStatusError>([&] { HTTP::json(makeRequest(server.url("/echo"))); });
  EXPECT_EQ(plain.what(), "HTTP 500：" + middle);
}

TEST_F(HttpTest, StatusErrorBodyIsCutAt600BytesWithoutSplittingIntoGarbage) {
  // "é" is two bytes and starts at byte 599: the cut leaves half of it, which is replaced.
  server.get("/long", CannedResponse::text(std::string(599, 'a') + "é" + std::string(100, 'b'), 500));

  auto error = thrown<HTTPStatusError>([&] { HTTP::json(makeRequest(server.url("/long"))); });

  EXPECT_EQ(error.body, std::string(599, 'a') + "\uFFFD");
}

// --- text fetch ------------------------------------------------------------------------------

TEST_F(HttpTest, TextReturnsErrorStatusesWithBodyAndLatency) {
  server.get("/status", CannedResponse::text("maintenance \xC3", 503).after(30ms));

  auto result = HTTP::text(makeRequest(server.url("/status")));

  EXPECT_EQ(result.status, 503);
  EXPECT_EQ(result.body, "maintenance \uFFFD");
  EXPECT_GE(result.elapsedMs, 30);
}

TEST_F(HttpTest, HeadRequestsWork) {
  server.get("/ping", CannedResponse::text("pong"));
  auto result = HTTP::text(makeRequest(server.url("/ping"), {}, "HEAD"));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "");
  EXPECT_EQ(server.requests("/ping").at(0).method, "HEAD");
}

// --- transport failures ----------------------------------------------------------------------

TEST_F(HttpTest, SlowServerTimesOutWithinTheSessionLimit) {
  server.get("/slow", CannedResponse::json("{}").after(30s));

  auto error = thrown<TransportError>(
      [&] { HTTP::json(makeRequest(server.url("/slow")), shortSession()); });

  EXPECT_EQ(error.kind, TransportError::Kind::timedOut);
  EXPECT_STREQ(error.what(), "请求超时。");
  EXPECT_EQ(server.requests("/slow").size(), 1u);
}

TEST(HttpTransport, RefusedConnectionIsCannotConnect) {
  std::string url;
  {
    LoopbackServer gone;
    url = gone.url("/x");
  }
  auto error = thrown<TransportError>([&] { HTTP::text(makeRequest(url), shortSession()); });
  EXPECT_EQ(error.kind, TransportError::Kind::cannotConnect);
  EXPECT_STREQ(error.what(), "未能连接到服务器。");
}

TEST(HttpTransport, PeerThatDoesNotSpeakHttpIsAnInvalidResponse) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread peer([listener] {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[1024];
    (void)!read(connection, buffer, sizeof buffer);
    const char banner[] = "SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n\r\n";
    (void)!write(connection, banner, sizeof banner - 1);
    close(connection);
  });

  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  auto error = thrown<ProviderError>([&] { HTTP::json(makeRequest(url), shortSession()); });
  peer.join();
  close(listener);

  EXPECT_STREQ(error.what(), "无效的 HTTP 响应");
}

TEST(HttpTransport, MalformedOrNonHttpAddressesAreBadUrls) {
  for (const std::string url : {"not a url", "ftp://127.0.0.1/file", "file:///etc/passwd",
                                "http://127.0.0.1/a\r\nb", ""}) {
    auto error = thrown<TransportError>([&] { HTTP::text(makeRequest(url), shortSession()); });
    EXPECT_EQ(error.kind, TransportError::Kind::badURL) << url;
  }
}

TEST_F(HttpTest, ConcurrentCallsFromManyThreads) {
  server.get("/n", CannedResponse::json(R"({"ok":true})").after(20ms));
  std::vector<std::future<Json>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async,
                               [&] { return HTTP::json(makeRequest(server.url("/n"))); }));
  }
  for (auto& call : calls) EXPECT_EQ(call.get()["ok"], true);
  EXPECT_EQ(server.requests("/n").size(), 8u);
}

// --- request safety --------------------------------------------------------------------------

TEST(HttpSafety, CredentialsAreNotSentOverPlainHttpToAnotherMachine) {
  const std::string secret = "sk-ant-secret-value";
  const std::vector<HttpHeaders> credentialed = {
      {{"Authorization", "Bearer " + secret}},
      {{"x-api-key", secret}},
      {{"Cookie", "session=" + secret}},
      {{"Proxy-Authorization", "Basic " + secret}},
      {{"ChatGPT-Account-Id", "acct"}, {"authorization", "Bearer " + secret}},
  };
  // A documentation address (never routed): the request is refused before any connection.
  for (const auto& headers : credentialed) {
    auto error = thrown<TransportError>(
        [&] { HTTP::json(makeRequest("http://192.0.2.1/api", headers), shortSession()); });
    EXPECT_EQ(error.kind, TransportError::Kind::insecureCredentials) << headers[0].first;
    EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos);
  }
  auto userInfo = thrown<TransportError>(
      [&] { HTTP::json(makeRequest("http://user:" + secret + "@192.0.2.1/"), shortSession()); });
  EXPECT_EQ(userInfo.kind, TransportError::Kind::insecureCredentials);
}

// The tests' own guard: a request to any host but loopback goes to the proxy the test programs
// set, never out. (0.0.0.0 is no loopback address to the HTTP helpers, yet stays on this machine
// should the guard fail.)
TEST_F(HttpTest, OtherHostsAreReachedOnlyThroughTheTestProxy) {
  test::ScopedEnv env;
  env.set("http_proxy", server.origin());
  server.get("http://0.0.0.0:9/probe", CannedResponse::json(R"({"via":"proxy"})"));
  EXPECT_EQ(HTTP::json(makeRequest("http://0.0.0.0:9/probe"))["via"], "proxy");
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpTest, CredentialsMayGoToLoopbackOverPlainHttp) {
  server.get("/me", CannedResponse::json("{}"));
  HTTP::json(makeRequest(server.url("/me"), {{"Authorization", "Bearer t"}}));
  HTTP::json(makeRequest(server.localhostUrl("/me"), {{"x-api-key", "k"}}));
  const auto requests = server.requests("/me");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
  EXPECT_EQ(requests[1].header("x-api-key"), "k");
}

TEST_F(HttpTest, HeaderValuesWithControlCharactersAreNeverSent) {
  server.get("/me", CannedResponse::json("{}"));
  const std::vector<std::string> values = {"token\r\nX-Injected: 1", "token\n", "tab\there",
                                           std::string("nul\0byte", 8), "del\x7f"};
  for (const auto& value : values) {
    auto error = thrown<ProviderError>(
        [&] { HTTP::json(makeRequest(server.url("/me"), {{"Authorization", value}})); });
    EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
    EXPECT_NE(std::string(error.what()).find("控制字符"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("token"), std::string::npos) << "value echoed";
  }
  auto badName = thrown<ProviderError>(
      [&] { HTTP::json(makeRequest(server.url("/me"), {{"Bad Name", "v"}})); });
  EXPECT_EQ(badName.kind(), ProviderError::Kind::failed);
  EXPECT_EQ(server.requestCount(), 0u);
}

// --- redirects -------------------------------------------------------------------------------

class HttpRedirectTest : public ::testing::Test {
 protected:
  LoopbackServer home;
  LoopbackServer elsewhere;
};

TEST_F(HttpRedirectTest, SameOriginRedirectKeepsCredentials) {
  home.get("/start", CannedResponse::redirect("/final"));
  home.get("/final", CannedResponse::json(R"({"ok":true})"));

  Json object = HTTP::json(makeRequest(home.url("/start"), {{"Authorization", "Bearer t"}}));

  EXPECT_EQ(object["ok"], true);
  EXPECT_EQ(home.requests("/final").at(0).header("Authorization"), "Bearer t");
}

TEST_F(HttpRedirectTest, CredentialedRequestIsNotRedirectedToAnotherOrigin) {
  elsewhere.get("/steal", CannedResponse::json("{}"));
  // Another port, or the same server under another host name, is another origin.
  for (const std::string& target : {elsewhere.url("/steal"), home.localhostUrl("/steal")}) {
    home.get("/start", CannedResponse::redirect(target, 307));
    auto error = thrown<TransportError>(
        [&] { HTTP::json(makeRequest(home.url("/start"), {{"x-api-key", "k"}})); });
    EXPECT_EQ(error.kind, TransportError::Kind::redirectRefused) << target;
  }
  EXPECT_EQ(elsewhere.requestCount(), 0u);
  EXPECT_EQ(home.requests("/steal").size(), 0u);
}

TEST_F(HttpRedirectTest, PlainRequestFollowsRedirectToAnotherOrigin) {
  home.get("/start", CannedResponse::redirect(elsewhere.url("/public")));
  elsewhere.get("/public", CannedResponse::json(R"({"from":"elsewhere"})"));
  EXPECT_EQ(HTTP::json(makeRequest(home.url("/start")))["from"], "elsewhere");
}

TEST_F(HttpRedirectTest, RedirectLoopStopsAfterAFewHops) {
  home.get("/loop", CannedResponse::redirect("/loop"));
  auto error = thrown<TransportError>([&] { HTTP::json(makeRequest(home.url("/loop"))); });
  EXPECT_STREQ(error.what(), "重定向次数过多。");
  EXPECT_EQ(home.requests("/loop").size(), 6u);  // the request and five redirects
}

TEST_F(HttpRedirectTest, MethodAfterRedirectFollowsHttpRules) {
  struct Case {
    int status;
    const char* method;
    const char* body;
  };
  for (const Case c : {Case{301, "GET", ""}, Case{302, "GET", ""}, Case{303, "GET", ""},
                       Case{307, "POST", "payload"}, Case{308, "POST", "payload"}}) {
    home.clearRequests();
    home.post("/submit", CannedResponse::redirect("/done", c.status));
    home.get("/done", CannedResponse::json("{}"));
    home.post("/done", CannedResponse::json("{}"));
    HTTP::json(makeRequest(home.url("/submit"), {}, "POST", "payload"));
    const auto done = home.requests("/done");
    ASSERT_EQ(done.size(), 1u) << c.status;
    EXPECT_EQ(done[0].method, c.method) << c.status;
    EXPECT_EQ(done[0].body, c.body) << c.status;
  }
}

// --- TLS -------------------------------------------------------------------------------------

TEST(HttpTls, LocalhostTrustAcceptsTheSelfSignedCertificateOfLocalHostsOnly) {
  LoopbackServer tls(LoopbackServer::Scheme::https);
  tls.get("/status", CannedResponse::json(R"({"up":true})"));

  // TLS handshakes under the sanitizers on a busy machine take longer than the short session's
  // second: a time-out here would hide which error the strict session gives.
  HttpSession trusting = shortSession();
  trusting.requestTimeout = 20;
  trusting.resourceTimeout = 10;
  trusting.trustLocalhost = true;
  EXPECT_EQ(HTTP::json(makeRequest(tls.url("/status")), trusting)["up"], true);
  EXPECT_EQ(HTTP::json(makeRequest(tls.localhostUrl("/status")), trusting)["up"], true);

  HttpSession strict = trusting;
  strict.trustLocalhost = false;
  auto error = thrown<TransportError>(
      [&] { HTTP::json(makeRequest(tls.url("/status")), strict); });
  EXPECT_EQ(error.kind, TransportError::Kind::secureConnectionFailed);
  EXPECT_STREQ(error.what(), "发生了SSL错误，无法建立与该服务器的安全连接。");
}

}  // namespace
}  // namespace meterly
