#pragma once

namespace meterly::CoreDumps {

// The environment variable that keeps core dumps on when it is "1".
inline constexpr const char* keepVariable = "METERLY_CORE_DUMPS";

// The program holds tokens and keys in memory, and a core file would keep copies of them: turns
// core dumps off for the process (its soft core-file limit becomes 0) unless METERLY_CORE_DUMPS
// is "1". Called first thing in main().
void disableUnlessAsked();

}  // namespace meterly::CoreDumps
