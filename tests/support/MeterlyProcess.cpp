/*
 * Starts the built program as an end-to-end test needs: a child environment without two variables,
 * an endpoints file that sends every origin to loopback port 9, and a capped run.
 */
#include "support/MeterlyProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Endpoints.h"

namespace meterly::test {

Shell::Environment userEnvironment() {
  Shell::Environment env = Shell::childEnvironment();
  env.erase("ANTHROPIC_ADMIN_KEY");
  env.erase("DBUS_SESSION_BUS_ADDRESS");
  return env;
}

std::string unreachableEndpoints(
    std::initializer_list<std::pair<const std::string, std::string>> overrides) {
  nlohmann::json origins = nlohmann::json::object();
  // Every default name gets the closed address first, so overrides name only servers under test.
  for (const auto& [name, origin] : Endpoints::defaults()) origins[name] = "http://127.0.0.1:9";
  for (const auto& [name, origin] : overrides) origins[name] = origin;
  return origins.dump();
}

Shell::Result runMeterly(const std::vector<std::string>& arguments,
                         const Shell::Environment& environment) {
  auto result = Shell::run(METERLY_BINARY, arguments, 60, std::nullopt, environment);
  // A program that cannot start adds a non-fatal test failure and yields a default Result.
  if (!result) ADD_FAILURE() << "cannot start " METERLY_BINARY;
  return result.value_or(Shell::Result{});
}

}  // namespace meterly::test
