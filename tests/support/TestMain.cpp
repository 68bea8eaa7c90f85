#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // No test reaches a host other than loopback, even by mistake: every other host is behind a
  // proxy on a closed loopback port (the HTTP helpers never use a proxy for loopback addresses).
  // The child processes the tests start inherit this.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv(name, "http://127.0.0.1:9", 1);
  }
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
