#pragma once

// What the session-log reader held in memory for single lines, process-wide. Not a public
// header: tests and benchmarks read it.

#include <cstddef>

namespace meterly::LogScan {

// The longest line read whole into a buffer of its own (a line longer than the reading buffer
// that can matter) since the last reset, in bytes; 0 when none was.
std::size_t longestLineReadWhole();
void resetLongestLineReadWhole();
void noteLineReadWhole(std::size_t length);

// The lines handed to the line reader without simdjson's padding after them, refused unread,
// since the process started. Every caller pads its buffers, so this stays 0.
std::size_t unpaddedLinesRefused();

}  // namespace meterly::LogScan
