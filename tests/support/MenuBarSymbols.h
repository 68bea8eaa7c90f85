#pragma once

// The symbol names the tray label shows, as tests expect them.
namespace meterly::test {

inline constexpr const char* gauge0 = "gauge.with.dots.needle.0percent";
inline constexpr const char* gauge33 = "gauge.with.dots.needle.33percent";
inline constexpr const char* gauge67 = "gauge.with.dots.needle.67percent";
inline constexpr const char* gauge100 = "gauge.with.dots.needle.100percent";
inline constexpr const char* triangle = "exclamationmark.triangle";
inline constexpr const char* triangleFill = "exclamationmark.triangle.fill";

}  // namespace meterly::test
