// The command line reads what the app's settings stored: a value set through AppSettings is what
// the built `meterly` uses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/QtTestApp.h"
#include "core/util/DateUtil.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;

TEST(CommandLineSettingsTest, TheCommandLineReadsWhatTheAppStored) {
  test::TempHome home;
  test::LoopbackServer server;
  const std::string monthStart = DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(Date::now()));
  server.get("/v1/organizations/usage_report/messages",
             CannedResponse::json(R"({"data":[],"has_more":false,"next_page":null})"));
  server.get("/v1/organizations/cost_report",
             CannedResponse::json(R"({"data":[{"starting_at":")" + monthStart +
                                  R"(","results":[{"currency":"USD","amount":"1000"}]}],
                                  "has_more":false,"next_page":null})"));
  server.get("/mine", CannedResponse::json(R"({"probability_24h": 0.42})"));

  struct Case {
    const char* setting;
    std::function<void(AppSettings&)> store;
    std::vector<std::string> arguments;
    std::string shown;  // a line the stored value brings
  };
  const std::vector<Case> cases{
      {"budget", [](AppSettings& s) { s.set<Setting::anthropicBudget>(50); },
       {"--dump", "anthropicAPI"}, "$10.00 / $50.00\n"},
      {"radar address", [&](AppSettings& s) { s.set<Setting::customRadarURL>(server.url("/mine")); },
       {"--dump"}, "== [官方重置雷达] GPT: 较可能近期重置\n  24h 重置概率: 42%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    DefaultsStore defaults(home.configHome() + "/meterly/defaults.json");
    AppSettings::Options options;
    options.defaults = &defaults;
    options.loadSecret = [](ProviderKind) { return std::optional<std::string>(); };
    options.runInBackground = [](std::function<void()> job) { job(); };
    {
      AppSettings settings(options);
      test::deliverPosted();
      c.store(settings);
    }

    auto env = test::userEnvironment();
    env["ANTHROPIC_ADMIN_KEY"] = "sk-ant-admin01-settings";
    env["METERLY_ENDPOINTS"] = home.writeFile(
        "endpoints.json", test::unreachableEndpoints({{"anthropicApi", server.origin()}}));
    const Shell::Result result = test::runMeterly(c.arguments, env);
    EXPECT_NE(result.stdoutText.find(c.shown), std::string::npos) << result.stdoutText;
  }
}

}  // namespace
}  // namespace meterly
