// The update feed and version texts (parts: feed \0 running version \0 another version).
// The texts of an offered update are clean.
#include "FuzzSupport.h"
#include "core/update/UpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const auto parts = fuzz::parts(fuzz::text(data, size), 3);
  const std::string version(parts.size() > 1 ? parts[1] : "0.1.0");
  const std::string other(parts.size() > 2 ? parts[2] : parts[0]);
  if (const auto feed = fuzz::json(parts[0])) {
    if (const auto update = UpdateChecker::evaluate(*feed, version, 1, "6.1.0", "x86_64")) {
      // A version cut to the shown bound may have lost the part that made it newer.
      FUZZ_CHECK(update->version.view().ends_with("…") ||
                 UpdateChecker::compareVersions(update->version, version) >= 0);
      // Its texts are clean and bounded; the notes keep their lines, each of them shown text.
      FUZZ_CHECK(fuzz::isShownText(update->version));
      FUZZ_CHECK(fuzz::isCleanLine(update->downloadURL));
      if (update->releaseNotes) {
        std::string_view notes = *update->releaseNotes;
        for (std::size_t end; (end = notes.find('\n')) != std::string_view::npos;
             notes.remove_prefix(end + 1)) {
          FUZZ_CHECK(fuzz::isShownText(notes.substr(0, end)));
        }
        FUZZ_CHECK(fuzz::isShownText(notes));
      }
    }
  }
  const int order = UpdateChecker::compareVersions(version, other);
  FUZZ_CHECK(order >= -1 && order <= 1);
  FUZZ_CHECK(UpdateChecker::compareVersions(other, version) == -order);
  FUZZ_CHECK(UpdateChecker::compareVersions(version, version) == 0);
  return 0;
}
