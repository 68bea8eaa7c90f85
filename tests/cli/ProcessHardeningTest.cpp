#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "core/util/Shell.h"
#include "platform/CoreDumps.h"
#include "providers/codex/CodexFixtures.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

namespace fs = std::filesystem;
using namespace test::codex;
using test::CannedResponse;

constexpr const char* kUsagePath = "/backend-api/wham/usage";

// `meterly --dump codex` of a user with a Codex login, against a loopback backend.
class ProcessHardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Date now{std::floor(Date::now().seconds)};
    home.writeFile(".codex/auth.json",
                   authFile(unsignedJwt(loginClaims("plus", "dev@example.com",
                                                    DateUtil::iso8601UTC(now + 86400 * 20))),
                            unsignedJwt({{"exp", now.seconds + 86400}})),
                   0600);
  }

  Shell::Result dumpCodex(Shell::Environment environment = test::userEnvironment()) {
    return test::runMeterly({"--dump", "codex"}, environment);
  }

  test::TempHome home{test::TempHome::Options{.runtimeDir = false, .toolHomes = false}};
  test::LoopbackServer server;
  test::EndpointsOverride endpoints{{"chatgptBackend", server.origin()}};
};

// The soft core-file limit of our running `meterly` child, as /proc shows it ("0", "unlimited").
std::optional<std::string> childCoreLimit() {
  const fs::path binary = fs::canonical(METERLY_BINARY);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) != binary || error) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool ours = false;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) ours = std::stol(line.substr(5)) == ::getpid();
    }
    if (!ours) continue;
    std::ifstream limits(entry.path() / "limits");
    while (std::getline(limits, line)) {
      if (line.rfind("Max core file size", 0) != 0) continue;
      const auto start = line.find_first_not_of(' ', 18);
      return line.substr(start, line.find(' ', start) - start);
    }
  }
  return std::nullopt;
}

TEST_F(ProcessHardeningTest, CoreDumpsAreOffUnlessAsked) {
  // Let core files be written as far as our own limits go, then look at the program's limit
  // while it waits for its answer.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
  if (saved.rlim_max == 0) GTEST_SKIP() << "core files are forbidden here altogether";
  struct rlimit raised = saved;
  raised.rlim_cur = saved.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &raised), 0);

  std::mutex mutex;
  std::optional<std::string> seen;
  server.handle("GET", kUsagePath, [&](const test::RecordedRequest&) {
    std::lock_guard lock(mutex);
    seen = childCoreLimit();
    return CannedResponse::json(usageAnswer());
  });

  // AddressSanitizer turns core dumps off by itself unless it is told not to.
  Shell::Environment plain = test::userEnvironment();
  plain["ASAN_OPTIONS"] += ":disable_coredump=0";
  EXPECT_EQ(dumpCodex(plain).status, 0);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, "0");
    seen.reset();
  }

  Shell::Environment asked = plain;
  asked[CoreDumps::keepVariable] = "1";
  EXPECT_EQ(dumpCodex(asked).status, 0);
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(seen);
    EXPECT_NE(*seen, "0");
  }
  ::setrlimit(RLIMIT_CORE, &saved);
}

// A usage answer of about 60 MB: the real fields, then `pad`.
std::string hugeAnswer(const std::string& pad) {
  std::string answer = usageAnswer();
  answer.pop_back();  // the closing brace
  return answer + R"(,"pad":)" + pad + "}";
}

// Whether this build runs under AddressSanitizer, which makes the program several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The CPU time (user and system) of the children this process has waited for, in all. (Their
// peak memory is no use here: a child's figure includes this process's own pages from before its
// program started.)
double childrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST_F(ProcessHardeningTest, SixtyMegabyteAnswersAreReadWithinTheirBounds) {
  // The work is bounded, not the time: whatever arrives, the program reads at most the answer's
  // byte bound and builds at most a million values, one request each. That takes a few CPU
  // seconds at most (about 1 s for the objects and 3.5 s for the text on a busy machine);
  // reading twenty million values would take tens of seconds and gigabytes. The wall time
  // depends on the machine's load and is left to the benchmarks.
  constexpr double cpuSecondsCeiling = 12;
  constexpr std::size_t size = 60'000'000;

  struct Case {
    const char* name;
    std::string pad;
    int status;
    const char* mark;  // printed somewhere
  };
  std::string objects = "[";
  objects.reserve(size);
  while (objects.size() < size) objects += "{},";
  objects.back() = ']';
  const Case cases[] = {
      // Twenty million values: refused at the value bound.
      {"small objects", objects, 1, "响应数据过大。"},
      // One long text is read whole.
      {"one long text", "\"" + std::string(size, 'x') + "\"", 0, "5 小时窗口: 42.5% 已用"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.get(kUsagePath, CannedResponse::json(hugeAnswer(c.pad)));
    const double cpuBefore = childrenCpuSeconds();
    const Shell::Result result = dumpCodex();
    const double cpuSeconds = childrenCpuSeconds() - cpuBefore;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, c.status) << result.stdoutText << result.stderrText;
    EXPECT_NE(result.stdoutText.find(c.mark), std::string::npos) << result.stdoutText;
    EXPECT_EQ(server.requests(kUsagePath).size(), 1u);  // one request, not read again
    server.clearRequests();
    if (!kSanitized) {
      EXPECT_LT(cpuSeconds, cpuSecondsCeiling);
    }
  }
}

}  // namespace
}  // namespace meterly
