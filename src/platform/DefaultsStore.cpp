#include "platform/DefaultsStore.h"

namespace meterly {

DefaultsStore::DefaultsStore(std::string path) : path_(std::move(path)) {}

DefaultsStore& DefaultsStore::standard() {
  static DefaultsStore store("");
  return store;
}

std::optional<double> DefaultsStore::number(const std::string&) const { return std::nullopt; }

}  // namespace meterly
