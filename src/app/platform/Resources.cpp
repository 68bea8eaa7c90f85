#include "app/platform/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE names a function at global scope.
static void initMeterlyResources() { Q_INIT_RESOURCE(resources); }

namespace meterly {

void ensureResources() {
  static std::once_flag once;
  std::call_once(once, initMeterlyResources);
}

}  // namespace meterly
