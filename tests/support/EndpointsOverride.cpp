/*
 * Keeps a JSON object of origin name to URL in a private temporary folder and names that file in
 * METERLY_ENDPOINTS while the object lives. Every set rewrites the whole file from origins_ by
 * writing a sibling and renaming it into place.
 */
#include "support/EndpointsOverride.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "support/TempHome.h"

namespace meterly::test {

EndpointsOverride::EndpointsOverride(
    std::initializer_list<std::pair<const std::string, std::string>> origins)
    : origins_(origins) {
  requireNoOtherThreads("EndpointsOverride");
  folder_ = makeTempFolder("meterly-endpoints");
  path_ = folder_ + "/endpoints.json";
  // The file exists before the variable names it.
  write();
  env_.set("METERLY_ENDPOINTS", path_);
}

EndpointsOverride::~EndpointsOverride() {
  // The variable is restored before its file is deleted.
  env_.restore();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void EndpointsOverride::set(const std::string& name, const std::string& origin) {
  origins_[name] = origin;
  write();
}

// A std::map dumps as a JSON object with keys in sorted order.
void EndpointsOverride::write() { writeRaw(nlohmann::json(origins_).dump(2)); }

void EndpointsOverride::writeRaw(const std::string& contents) {
  // Written beside and renamed, so a reader never sees half a file.
  const std::string temporary = path_ + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  // The inner block closes the stream first, so the rename moves the finished file.
  std::filesystem::rename(temporary, path_);
}

}  // namespace meterly::test
