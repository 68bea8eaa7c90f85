#pragma once

#include <map>
#include <string>
#include <string_view>

namespace meterly::Endpoints {

// Every remote origin by name. Defaults are the real public origins of named vendor services,
// or empty (the source then behaves as unreachable). A JSON object in the file named by
// $METERLY_ENDPOINTS maps names to origins and overrides any entry, e.g.
//   {"chatgptBackend": "http://127.0.0.1:8123"}
// Origins carry no trailing slash.
std::string origin(std::string_view name);

// The built-in defaults, for docs/reference.md and tests.
const std::map<std::string, std::string, std::less<>>& defaults();

}  // namespace meterly::Endpoints
