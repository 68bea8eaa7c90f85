#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // No test reaches a host other than loopback, even by mistake: every other host is behind a
  // proxy on a closed loopback port (the HTTP helpers never use a proxy for loopback addresses).
  // The child processes the tests start inherit this. Set before anything starts a thread.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    meterly::test::changeEnvironment(name, "http://127.0.0.1:9");
  }
  meterly::test::changeEnvironment("no_proxy", std::nullopt);
  meterly::test::changeEnvironment("NO_PROXY", std::nullopt);
  const std::vector<std::string> arguments(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  // What one test leaves running must never meet the next test's changes of the environment.
  if (const auto status = meterly::test::runEachTestInItsOwnProcess(arguments)) return *status;
  return RUN_ALL_TESTS();
}
