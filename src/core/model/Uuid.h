#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace meterly {

// A random 128-bit identity; every value made by random() differs from every other.
struct Uuid {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  static Uuid random();
  std::string toString() const;  // 8-4-4-4-12 lower-case hex

  bool operator==(const Uuid&) const = default;
};

}  // namespace meterly

template <>
struct std::hash<meterly::Uuid> {
  std::size_t operator()(const meterly::Uuid& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.high ^ (id.low * 0x9e3779b97f4a7c15ULL));
  }
};
