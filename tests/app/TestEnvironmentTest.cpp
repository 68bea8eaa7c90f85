// The rule of tests/support/TestEnvironment.h: no test changes the environment while a thread
// that may read it runs, whoever started the thread (the test, Qt), and nothing is put back
// under one either.
#include "support/TestEnvironment.h"

#include <QDBusConnection>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/QtTestApp.h"
#include "support/EndpointsOverride.h"
#include "support/FakeExecutable.h"
#include "support/LoopbackServer.h"
#include "support/ScopedNumericLocale.h"
#include "support/ScopedTimeZone.h"
#include "support/TempHome.h"

namespace meterly::test {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A thread that waits until the object goes: one that may read the environment at any time,
// as Qt's do (it reads nothing, so that the raw changes below cannot meet it for real).
class ParkedThread {
 public:
  ParkedThread() : thread_([released = released_.get_future()] { released.wait(); }) {}
  ~ParkedThread() { join(); }
  void join() {
    if (!thread_.joinable()) return;
    released_.set_value();
    thread_.join();
  }
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;

 private:
  std::promise<void> released_;
  std::thread thread_;
};

struct HelperCase {
  const char* helper;
  const char* variable;  // one it changes
  std::function<void()> make;
};

TEST(TestEnvironmentTest, NoHelperChangesTheEnvironmentWhileAnotherThreadRuns) {
  const HelperCase cases[] = {
      {"TempHome", "HOME", [] { TempHome home; }},
      {"TempHome with a runtime folder", "XDG_RUNTIME_DIR",
       [] { TempHome home{TempHome::Options{.runtimeDir = true}}; }},
      {"ScopedTimeZone", "TZ", [] { ScopedTimeZone zone("CST-8"); }},
      {"EndpointsOverride", "METERLY_ENDPOINTS", [] { EndpointsOverride endpoints{{"appSite", ""}}; }},
      {"ScopedNumericLocale", "LOCPATH", [] { ScopedNumericLocale locale; }},
      {"FakeExecutable on PATH", "PATH", [] { FakeExecutable bin(true); }},
      {"ScopedEnv", "METERLY_TEST_VALUE", [] { ScopedEnv env; env.set("METERLY_TEST_VALUE", "1"); }},
  };
  ParkedThread reader;
  for (const HelperCase& c : cases) {
    const std::optional<std::string> before = variable(c.variable);
    EXPECT_THROW(c.make(), std::logic_error) << c.helper;
    EXPECT_EQ(variable(c.variable), before) << c.helper << " changed " << c.variable;
  }
}

TEST(TestEnvironmentTest, QtsOwnThreadsCountAsWell) {
  // The bus connections' thread, started by naming a connection, lives until the program ends.
  const QDBusConnection unconnected(QStringLiteral("meterly-test-no-bus"));
  EXPECT_FALSE(threadsThatMayReadTheEnvironment().empty());
  const std::optional<std::string> before = variable("TZ");
  EXPECT_THROW(ScopedTimeZone("CST-8"), std::logic_error);
  EXPECT_EQ(variable("TZ"), before);
}

TEST(TestEnvironmentTest, ARestoreUnderARunningThreadIsOwedUntilTheProcessIsQuiet) {
  const std::optional<std::string> before = variable("TZ");
  auto zone = std::make_unique<ScopedTimeZone>("CST-8");
  {
    ParkedThread reader;
    zone.reset();
    EXPECT_EQ(variable("TZ"), "CST-8");  // left as it was while the thread reads
    EXPECT_EQ(settledValue("TZ"), before);
    reader.join();
  }
  {
    ScopedEnv env;
    env.set("METERLY_TEST_VALUE", "1");  // the next quiet change pays what is owed first
    EXPECT_EQ(variable("TZ"), before);
  }
  EXPECT_EQ(variable("METERLY_TEST_VALUE"), std::nullopt);
}

TEST(TestEnvironmentTest, AChangeMadeBehindTheHelpersBackUnderAThreadFailsTheTest) {
  ParkedThread reader;
  EXPECT_NONFATAL_FAILURE(::setenv("METERLY_TEST_VALUE", "1", 1),
                          "setenv(METERLY_TEST_VALUE) while other threads may read the environment");
  EXPECT_NONFATAL_FAILURE(::unsetenv("METERLY_TEST_VALUE"),
                          "unsetenv(METERLY_TEST_VALUE) while other threads");
}

TEST(TestEnvironmentTest, TheLoopbackServersThreadsNeverReadItAndDoNotCount) {
  LoopbackServer server;
  server.get("/ping", CannedResponse::text("pong"));
  EndpointsOverride endpoints{{"appSite", server.origin()}};
  EXPECT_EQ(variable("METERLY_ENDPOINTS"), endpoints.path());
}

// Two tests that each see themselves alone in their process, and the run of both that shows it.
TEST(TestEnvironmentTest, ProcessRunsThisTestAlone) {
  EXPECT_EQ(::testing::UnitTest::GetInstance()->test_to_run_count(), 1);
}
TEST(TestEnvironmentTest, ProcessRunsThisTestAloneToo) {
  EXPECT_EQ(::testing::UnitTest::GetInstance()->test_to_run_count(), 1);
}

TEST(TestEnvironmentTest, AProgramAskedForSeveralTestsRunsEachInAProcessOfItsOwn) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  FILE* run = ::popen(
      ("'" + self + "' '--gtest_filter=TestEnvironmentTest.ProcessRunsThisTestAlone*' 2>&1").c_str(),
      "r");
  ASSERT_NE(run, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) output.append(buffer, n);
  EXPECT_EQ(::pclose(run), 0) << output;
  EXPECT_NE(output.find("2 tests, each in a process of its own"), std::string::npos) << output;
}

}  // namespace
}  // namespace meterly::test
