#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/util/Http.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;
using namespace std::chrono_literals;

const HttpHeaders kHeaders = {{"x-api-key", "key"}};

TEST(HttpPagingOptionsTest, RedirectsCanBeRefusedOutright) {
  LoopbackServer server;
  server.get("/report", CannedResponse::redirect(server.url("/moved"), 307));
  server.get("/moved", CannedResponse::json(R"({"has_more":false})"));

  HTTP::PagingOptions options;
  options.followRedirects = false;
  try {
    HTTP::pages(server.url("/report"), {}, kHeaders, 3, options);
    ADD_FAILURE() << "a redirect answer was taken as a page";
  } catch (const HTTPStatusError& error) {
    EXPECT_EQ(error.code, 307);
  }
  EXPECT_TRUE(server.requests("/moved").empty());

  // The default still follows a redirect within the origin.
  EXPECT_EQ(HTTP::pages(server.url("/report"), {}, kHeaders, 3).size(), 1u);
  EXPECT_EQ(server.requests("/moved").size(), 1u);
}

TEST(HttpPagingOptionsTest, StopEndsAWaitingTransferAndLaterPages) {
  LoopbackServer server;
  server.get("/slow", CannedResponse::json(R"({"has_more":false})").after(30s));

  std::stop_source stop;
  HTTP::PagingOptions options;
  options.session = HttpSession{60, 60};
  options.stopToken = stop.get_token();
  std::jthread stopper([&server, &stop] {
    // Stop once the request is on the server.
    while (server.requestCount() == 0) std::this_thread::sleep_for(5ms);
    stop.request_stop();
  });
  try {
    HTTP::pages(server.url("/slow"), {}, kHeaders, 3, options);
    ADD_FAILURE() << "no error";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.kind, TransportError::Kind::cancelled);
  }

  // Once stopped, nothing more is sent.
  server.clearRequests();
  EXPECT_THROW(HTTP::pages(server.url("/slow"), {}, kHeaders, 3, options), TransportError);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpPagingOptionsTest, PageTimeoutAndSessionAreThoseGiven) {
  LoopbackServer server;
  server.get("/slow", CannedResponse::json(R"({"has_more":false})").after(30s));
  HTTP::PagingOptions options;
  options.session = HttpSession{60, 60};
  options.pageTimeoutSeconds = 0.2;
  try {
    HTTP::pages(server.url("/slow"), {}, kHeaders, 1, options);
    ADD_FAILURE() << "no error";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.kind, TransportError::Kind::timedOut);
  }
}

}  // namespace
}  // namespace meterly
