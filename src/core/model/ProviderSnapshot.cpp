#include "core/model/ProviderSnapshot.h"

namespace meterly {

std::string ProviderSnapshot::debugText(Date) const {
  return "== " + std::string(title(kind)) + " [" + rawString(state) + "] " + headline.value_or("");
}

}  // namespace meterly
