// The update feed and version texts (parts: feed \0 running version \0 another version).
#include "FuzzSupport.h"
#include "core/update/UpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const auto parts = fuzz::parts(fuzz::text(data, size), 3);
  const std::string version(parts.size() > 1 ? parts[1] : "0.1.0");
  const std::string other(parts.size() > 2 ? parts[2] : parts[0]);
  if (const auto feed = fuzz::json(parts[0])) {
    if (const auto update = UpdateChecker::evaluate(*feed, version, 1, "6.1.0", "x86_64")) {
      FUZZ_CHECK(UpdateChecker::compareVersions(update->version, version) >= 0);
    }
  }
  const int order = UpdateChecker::compareVersions(version, other);
  FUZZ_CHECK(order >= -1 && order <= 1);
  FUZZ_CHECK(UpdateChecker::compareVersions(other, version) == -order);
  FUZZ_CHECK(UpdateChecker::compareVersions(version, version) == 0);
  return 0;
}
