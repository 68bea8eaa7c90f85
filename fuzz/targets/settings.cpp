// The files of our own configuration: the settings file with its persisted records (alert
// states, IP history) and the endpoints file.
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "core/alerts/UsageAlertState.h"
#include "core/diagnosis/IPObservation.h"
#include "platform/DefaultsStore.h"
#include "platform/Endpoints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  const std::string file = fuzz::writeScratchFile("settings/defaults.json", input);
  {
    DefaultsStore store(file);
    for (const char* key : {"vendor", "refreshMinutes", "anthropicBudget", "disabledProviders",
                            "usageAlertStates", "ipHistory", "customRadarURL"}) {
      store.value(key);
      store.boolean(key);
      store.integer(key);
      store.number(key);
      store.string(key);
      store.stringArray(key);
      store.dictionary(key);
    }
    if (const auto states = store.dictionary("usageAlertStates")) {
      for (const auto& [key, state] : UsageAlertStateCoding::decodeAll(*states)) {
        // A stored key read back as a window's key of its title makes that key again.
        const std::string title = key.substr(0, key.find('\x1f'));
        if (const auto ordinal = UsageAlertStateCoding::windowOrdinal(key, title)) {
          FUZZ_CHECK(UsageAlertStateCoding::windowStateKey(title, *ordinal) == key);
        }
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(file).parent_path(), ignored);

  UsageAlertStateCoding::decodeAllText(input);
  IPObservationCoding::decodeAllText(input);

  static const bool named =
      ::setenv("METERLY_ENDPOINTS", (fuzz::scratchFolder() + "/endpoints.json").c_str(), 1) == 0;
  FUZZ_CHECK(named);
  fuzz::writeScratchFile("endpoints.json", input);
  const std::string origin = Endpoints::origin("chatgptBackend");
  FUZZ_CHECK(origin.empty() || origin.back() != '/');
  return 0;
}
