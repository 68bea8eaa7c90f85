#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/logs/LogLineExtractor.h"
#include "core/logs/LogLineStats.h"

namespace meterly {
namespace {

namespace slp = SessionLogParser;

constexpr const char* kClaude =
    R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"id":"m","usage":{"input_tokens":5}}})";
constexpr const char* kCodex =
    R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":7}}}})";

// Hands a line to the extractor in a buffer of its own holding exactly `room` readable bytes
// after the line (spaces), so that a read past them is an error the sanitizers see; returns
// whether the line was accepted and how many records or lines it added.
struct Outcome {
  bool accepted = false;
  std::size_t added = 0;
};

Outcome read(bool claude, std::size_t room, std::ptrdiff_t capacityShift = 0) {
  const std::string line = claude ? kClaude : kCodex;
  const std::size_t size = line.size() + room;
  const std::unique_ptr<char[]> buffer(new char[size]);
  std::memcpy(buffer.get(), line.data(), line.size());
  std::memset(buffer.get() + line.size(), ' ', room);
  const std::size_t capacity = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(size) + capacityShift);
  slp::Extractor extractor;
  if (claude) {
    slp::ClaudeLines out;
    const bool ok = extractor.claude(buffer.get(), line.size(), capacity, out);
    return {ok, out.segment.records.size()};
  }
  slp::CodexLines out;
  const bool ok = extractor.codex(buffer.get(), line.size(), capacity, out);
  return {ok, out.lines.size()};
}

// A line is read only from a buffer that leaves the reader its padding after the line; one
// handed over without it is refused unread and counted (or stops the program in the builds
// made to find faults), whichever tool wrote it.
TEST(LogLineExtractorTest, LinesWithoutPaddingAfterThemAreRefused) {
  struct Case {
    const char* name;
    bool claude;
    std::size_t room;
    std::ptrdiff_t capacityShift;  // a capacity told apart from the buffer's size
    bool accepted;
  };
  const std::size_t pad = slp::kLinePadding;
  const Case cases[] = {
      {"claude, padded", true, pad, 0, true},
      {"claude, padded and more", true, pad + 100, 0, true},
      {"claude, one byte short", true, pad - 1, 0, false},
      {"claude, no room", true, 0, 0, false},
      {"claude, capacity shorter than the line", true, 0, -1, false},
      {"codex, padded", false, pad, 0, true},
      {"codex, one byte short", false, pad - 1, 0, false},
      {"codex, no room", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.accepted && slp::kStopOnUnpaddedLine) {
      EXPECT_DEATH(read(c.claude, c.room, c.capacityShift), "without its .* bytes of padding");
      continue;
    }
    const std::size_t refusedBefore = LogScan::unpaddedLinesRefused();
    const Outcome outcome = read(c.claude, c.room, c.capacityShift);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.added, c.accepted ? 1u : 0u);
    EXPECT_EQ(LogScan::unpaddedLinesRefused() - refusedBefore, c.accepted ? 0u : 1u);
  }
}

}  // namespace
}  // namespace meterly
