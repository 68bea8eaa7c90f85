#include "platform/SecretStore.h"

namespace meterly::SecretStore {

std::optional<std::string> get(const std::string&) { return std::nullopt; }

}  // namespace meterly::SecretStore
