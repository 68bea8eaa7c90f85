#include "platform/CoreDumps.h"

#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

namespace meterly::CoreDumps {

void disableUnlessAsked() {
  const char* wish = std::getenv(keepVariable);
  if (wish && std::string_view(wish) == "1") return;
  // The limit rather than PR_SET_DUMPABLE: a process that is not dumpable also hides its /proc
  // entries from the user's own services, and the desktop portal then refuses to answer it.
  // Only the soft limit is lowered, so the tools we start can raise theirs again.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_CORE, &limit) != 0) return;
  limit.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &limit);
}

}  // namespace meterly::CoreDumps
