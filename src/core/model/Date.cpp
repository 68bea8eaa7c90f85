/*
 * Reads the system clock as fractional seconds since the epoch into a Date.
 */
#include "core/model/Date.h"

#include <chrono>

namespace meterly {

Date Date::now() {
  using namespace std::chrono;
  return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace meterly
