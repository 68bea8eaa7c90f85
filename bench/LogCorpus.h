/*
 * Writes JSON-lines session files that imitate the two tools' logs, each line chosen by random
 * draws until a byte budget is reached. Writer keeps one seeded mt19937_64 that every method draws
 * from, so the files depend on both the seed and the order of the calls made on one Writer.
 * claudeFile and codexFile share brokenLine for malformed lines, timestamp for dates within the
 * configured span, and filler for bulky text; isoDate formats each date.
 */
#pragma once

// A generator of synthetic Claude Code and Codex session logs for the scanner's tests and
// benchmark: the record shapes the parsers read, the bulky records they skip, duplicated
// message ids, broken and truncated lines. Deterministic for a given seed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace meterly::LogCorpus {

// Copied into Writer when it is built; later changes to a caller's Options have no effect on it.
struct Options {
  double now = 1767600000;       // the newest timestamp written
  double spanSeconds = 6 * 86400;  // timestamps spread over this span before now
  double brokenShare = 0.01;     // share of lines that are broken or garbage
  // Read only by claudeFile, which writes the long line at most once per file, as the first line
  // not drawn as broken.
  std::size_t longLineBytes = 0;  // when set, one line of about this size is written
};

// UTC with milliseconds: the cast to time_t truncates to whole seconds, and the fraction left over
// gives the milliseconds, so 1767600000.25 ends in ".250Z".
inline std::string isoDate(double seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>((seconds - static_cast<double>(t)) * 1000) % 1000);
  return buffer;
}

// Appends a random word and a space until the size reaches `bytes`, so the result runs past it by
// up to one word and a space; the escaped words keep the JSON string values they are placed in
// valid, and one word is non-ASCII.
inline std::string filler(std::mt19937_64& rng, std::size_t bytes) {
  static const char* words[] = {"the",  "function", "returns", "value", "\\n", "config",
                                "error", "\\\"quoted\\\"", "中文", "file", "path", "update"};
  std::string s;
  s.reserve(bytes + 16);
  while (s.size() < bytes) {
    // The modulus must match the word count of 12.
    s += words[rng() % 12];
    s += ' ';
  }
  return s;
}

class Writer {
 public:
  Writer(std::uint64_t seed, Options options) : rng_(seed), options_(options) {}

  // Uniform over [now - spanSeconds, now].
  double timestamp() {
    std::uniform_real_distribution<double> d(0, options_.spanSeconds);
    return options_.now - d(rng_);
  }

  // Four kinds of bad line: an object cut off inside its usage; non-text bytes around a quoted
  // "usage"; a missing comma between two keys; two objects on one line with nothing between them.
  std::string brokenLine() {
    switch (rng_() % 4) {
      case 0: return R"({"type":"assistant","timestamp":")" + isoDate(timestamp()) +
                     R"(","message":{"id":"msg_broken","usage":{"input_tokens":12,)";
      case 1: return std::string("\x01\x02\xff\xfe garbage \"usage\" \x80\x81", 24);
      case 2: return R"({"type":"event_msg","payload":{"type":"token_count" "info":{}}})";
      default: return R"({"a":1}{"type":"assistant","message":{"usage":{}}})";
    }
  }

  // One Claude Code session file of about `bytes` bytes; the last line is left without its
  // line feed when `unterminated` is set.
  void claudeFile(const std::filesystem::path& path, std::size_t bytes, bool unterminated = false) {
    // Creates the parent folders, so nested session paths can be given directly.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode, so each line ends in a single line feed on any platform.
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    std::size_t longLeft = options_.longLineBytes;
    std::uniform_real_distribution<double> unit(0, 1);
    std::string previous;
    while (written < bytes) {
      std::string line;
      // Both uniform draws are made on every line, whichever branch is taken.
      const double pick = unit(rng_);
      if (unit(rng_) < options_.brokenShare) {
        line = brokenLine();
      } else if (longLeft > 0) {
        line = R"({"type":"user","timestamp":")" + isoDate(timestamp()) +
               R"(","message":{"role":"user","content":[{"type":"tool_result","content":")" +
               filler(rng_, longLeft) + R"("}]},"toolUseResult":{"usage":null}})";
        longLeft = 0;
      } else if (pick < 0.45) {
        line = R"({"parentUuid":"p","isSidechain":false,"type":"user","cwd":"/home/me/code/app","timestamp":")" +
               isoDate(timestamp()) +
               R"(","message":{"role":"user","content":[{"type":"tool_result","content":")" +
               filler(rng_, 200 + rng_() % 6000) + R"("}]}})";
      } else if (pick < 0.5 && !previous.empty()) {
        line = previous;  // the same message written twice
      } else {
        const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-5", "claude-haiku-4-5",
                                "<synthetic>", " claude-3-7-sonnet-20250219 "};
        // The same id also gives the requestId as id % 7919, so different message ids can share a
        // request id.
        const std::uint64_t id = rng_();
        line = R"({"parentUuid":"p","cwd":"/home/me/code/proj)" + std::to_string(rng_() % 3) +
               R"(","sessionId":"s","version":"2.0.1","message":{"id":"msg_)" + std::to_string(id) +
               R"(","type":"message","role":"assistant","model":")" + models[rng_() % 5] +
               R"(","content":[)" +
               (rng_() % 3 == 0 ? R"({"type":"thinking","thinking":")" + filler(rng_, 300) + R"("},)" : std::string()) +
               R"({"type":"text","text":")" + filler(rng_, 100 + rng_() % 2500) +
               R"("}],"stop_reason":null,"usage":{"input_tokens":)" + std::to_string(rng_() % 5000) +
               R"(,"cache_creation_input_tokens":)" + std::to_string(rng_() % 20000) +
               R"(,"cache_read_input_tokens":)" + std::to_string(rng_() % 200000) +
               R"(,"output_tokens":)" + std::to_string(rng_() % 4000) +
               R"(,"service_tier":"standard"}},"requestId":"req_)" + std::to_string(id % 7919) +
               R"(","type":"assistant","uuid":"u","timestamp":")" + isoDate(timestamp()) + R"("})";
        // Only assistant records are remembered, so a duplicate may follow user or broken lines.
        previous = line;
      }
      // Counts the line feed even where it is left out. The loop stops once the count reaches
      // `bytes`, so the file can run past the budget by one line: 950 written plus a 300-byte line
      // gives 1251.
      written += line.size() + 1;
      out << line;
      // Only the line that brings the count to `bytes` is the last one, so at most that line loses
      // its feed.
      if (!(unterminated && written >= bytes)) out << '\n';
    }
  }

  // One Codex session file of about `bytes` bytes.
  void codexFile(const std::filesystem::path& path, std::size_t bytes, bool unterminated = false) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    // Running totals for the token_count records. They only grow until a reset.
    std::int64_t input = 0, cached = 0, output = 0;
    std::uniform_real_distribution<double> unit(0, 1);
    // The session starts at a random point in the span. Each later line moves 1 to 31 seconds
    // ahead, clamped at now, so a long file can end with many lines dated exactly now.
    double t = options_.now - options_.spanSeconds * unit(rng_);
    auto emit = [&](const std::string& line, bool last) {
      written += line.size() + 1;
      out << line;
      if (!(unterminated && last)) out << '\n';
    };
    // Every file opens with a session_meta record that holds about 2000 bytes of instructions. It
    // is never marked last, so it always keeps its feed.
    emit(R"({"timestamp":")" + isoDate(t) + R"(","type":"session_meta","payload":{"id":"x","cwd":"/home/me/code/cx)" +
             std::to_string(rng_() % 3) + R"(","originator":"codex_cli_rs","model":"gpt-5","instructions":")" +
             filler(rng_, 2000) + R"("}})", false);
    while (written < bytes) {
      t += 1 + unit(rng_) * 30;
      if (t > options_.now) t = options_.now;
      const double pick = unit(rng_);
      std::string line;
      if (unit(rng_) < options_.brokenShare) {
        line = brokenLine();
      } else if (pick < 0.1) {
        const char* models[] = {"gpt-5-codex", "gpt-5", "gpt-5.4-mini", "o3"};
        const char* efforts[] = {"high", "medium", " ", "low"};
        line = R"({"timestamp":")" + isoDate(t) + R"(","type":"turn_context","payload":{"cwd":"/home/me/code/cx)" +
               std::to_string(rng_() % 3) + R"(","approval_policy":"on-request","model":")" +
               models[rng_() % 4] + R"(",")" + (rng_() % 2 ? "effort" : "reasoning_effort") + R"(":")" +
               efforts[rng_() % 4] + R"(","summary":"auto"}})";
      } else if (pick < 0.45) {
        // About one token_count record in 40 restarts the totals from zero before adding.
        if (rng_() % 40 == 0) input = cached = output = 0;  // the counters start over
        const std::int64_t dIn = static_cast<std::int64_t>(rng_() % 30000);
        const std::int64_t dCached = static_cast<std::int64_t>(rng_() % 20000);
        // The input total includes the cached tokens: with dIn 100 and dCached 50, input grows by
        // 150 and cached by 50. last_token_usage reports the same deltas.
        input += dIn + dCached;
        cached += dCached;
        output += static_cast<std::int64_t>(rng_() % 3000);
        line = R"({"timestamp":")" + isoDate(t) +
               R"(","type":"event_msg","payload":{"type":"token_count","info":)" +
               (rng_() % 15 == 0 ? std::string("null")
                                 : R"({"total_token_usage":{"input_tokens":)" + std::to_string(input) +
                                       R"(,"cached_input_tokens":)" + std::to_string(cached) +
                                       R"(,"output_tokens":)" + std::to_string(output) +
                                       R"(,"reasoning_output_tokens":0,"total_tokens":1},"last_token_usage":{"input_tokens":)" +
                                       std::to_string(dIn + dCached) + R"(,"cached_input_tokens":)" +
                                       std::to_string(dCached) + R"(,"output_tokens":12,"reasoning_output_tokens":)" +
                                       std::to_string(rng_() % 500) + R"(},"model_context_window":272000})") +
               R"(,"rate_limits":{"primary":{"used_percent":)" + std::to_string(rng_() % 100) +
               R"(,"window_minutes":300,"resets_in_seconds":)" + std::to_string(rng_() % 18000) +
               R"(},"secondary":{"used_percent":)" + std::to_string(rng_() % 100) +
               R"(,"window_minutes":10080,"resets_at":)" + std::to_string(static_cast<long long>(t) + 86400) +
               R"(}}}})";
      } else {
        // The remaining roughly 55%: assistant text with no token counts.
        line = R"({"timestamp":")" + isoDate(t) +
               R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
               filler(rng_, 200 + rng_() % 5000) + R"("}]}})";
      }
      // The flag uses the same test as the loop's exit, so only the final line can lack its feed.
      emit(line, written + line.size() + 1 >= bytes);
    }
  }

 private:
  // Shared by all draws in both file writers, brokenLine, timestamp and filler.
  std::mt19937_64 rng_;
  Options options_;
};

}  // namespace meterly::LogCorpus
