#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/util/Shell.h"

namespace meterly::test {

// Running the built `meterly` as a user would, for the end-to-end tests of its command-line
// modes.
//
//   auto env = test::userEnvironment();
//   env["METERLY_ENDPOINTS"] = home.writeFile(
//       "endpoints.json", test::unreachableEndpoints({{"chatgptBackend", server.origin()}}));
//   const Shell::Result result = test::runMeterly({"--dump", "codex"}, env);

// Our environment without an admin key and without a session bus, so that no keyring answers:
// what a new user's shell hands the program.
Shell::Environment userEnvironment();

// An endpoints file's text that sends every remote origin to a closed loopback port, so that
// nothing leaves the machine; `overrides` then point some names at test servers.
std::string unreachableEndpoints(
    std::initializer_list<std::pair<const std::string, std::string>> overrides = {});

// Runs the program with `arguments` in exactly `environment`, for a minute at most. A program
// that cannot be started is a test failure and gives an empty result.
Shell::Result runMeterly(const std::vector<std::string>& arguments,
                         const Shell::Environment& environment);

}  // namespace meterly::test
