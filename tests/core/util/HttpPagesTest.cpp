#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/Http.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;
using test::RecordedRequest;

const HttpHeaders kHeaders = {{"x-api-key", "key"}, {"anthropic-version", "2023-06-01"}};

class HttpPagesTest : public ::testing::Test {
 protected:
  // Serves `bodies` by cursor: no "page" item gives bodies[""], "page=c" gives bodies["c"].
  void serve(std::map<std::string, std::string> bodies) {
    server.handle("GET", "/v1/report", [bodies](const RecordedRequest& request) {
      const auto it = bodies.find(request.queryItem("page").value_or(""));
      return it == bodies.end() ? CannedResponse::json(R"({"error":{"message":"no page"}})", 500)
                                : CannedResponse::json(it->second);
    });
  }
  std::vector<Json> fetch(int maxPages) {
    return HTTP::pages(server.url("/v1/report"),
                       {{"starting_at", "2025-03-01T00:00:00Z"}, {"group_by[]", "model"}},
                       kHeaders, maxPages);
  }
  LoopbackServer server;
};

TEST_F(HttpPagesTest, FollowsCursorsSendingOnlyTheLatestOne) {
  serve({{"", R"({"data":[1],"has_more":true,"next_page":"c 2+"})"},
         {"c 2+", R"({"data":[2],"has_more":1,"next_page":"c3"})"},
         {"c3", R"({"data":[3],"has_more":false,"next_page":"c4"})"}});

  const auto pages = fetch(10);

  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i]["data"][0], i + 1);
  const auto requests = server.requests("/v1/report");
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<std::string> cursors = {"", "c 2+", "c3"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::vector<std::pair<std::string, std::string>> expected = {
        {"starting_at", "2025-03-01T00:00:00Z"}, {"group_by[]", "model"}};
    if (!cursors[i].empty()) expected.emplace_back("page", cursors[i]);
    EXPECT_EQ(requests[i].queryItems(), expected) << i;
    EXPECT_EQ(requests[i].header("x-api-key"), "key") << i;
    EXPECT_EQ(requests[i].header("anthropic-version"), "2023-06-01") << i;
  }
}

TEST_F(HttpPagesTest, StopsWhenThereIsNoReasonToGoOn) {
  struct Case {
    const char* name;
    std::string firstPage;
    int maxPages;
    std::size_t expectedRequests;
  };
  const std::string last = R"({"has_more":false})";
  for (const Case& c : {
           Case{"has_more without next_page", R"({"has_more":true})", 10, 1},
           Case{"maxPages reached", R"({"has_more":true,"next_page":"p"})", 1, 1},
           Case{"has_more as text", R"({"has_more":"true","next_page":"p"})", 10, 1},
           Case{"has_more missing", R"({"next_page":"p"})", 10, 1},
           Case{"has_more zero", R"({"has_more":0,"next_page":"p"})", 10, 1},
           Case{"numeric cursor read as text", R"({"has_more":true,"next_page":7})", 10, 2},
       }) {
    server.clearRequests();
    serve({{"", c.firstPage}, {"p", last}, {"7", last}});
    EXPECT_EQ(fetch(c.maxPages).size(), c.expectedRequests) << c.name;
    EXPECT_EQ(server.requests("/v1/report").size(), c.expectedRequests) << c.name;
  }
}

TEST_F(HttpPagesTest, FailureOnALaterPageFailsTheWholeCall) {
  serve({{"", R"({"data":[1],"has_more":true,"next_page":"missing"})"}});
  try {
    fetch(5);
    FAIL() << "expected an HTTPStatusError";
  } catch (const HTTPStatusError& error) {
    EXPECT_EQ(error.code, 500);
    EXPECT_STREQ(error.what(), "HTTP 500：no page");
  }
}

}  // namespace
}  // namespace meterly
